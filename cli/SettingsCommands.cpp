// settings, settings set, backup and restore: a printer's settings as data, written as the Setup
// pages write them and read back; restore to several ports clones (Clone.cpp).
#include "cli/Clone.h"
#include "cli/Commands.h"
#include "cli/JsonOutput.h"
#include "cli/Progress.h"
#include "cli/SettingsWriting.h"
#include "cli/TerminalText.h"
#include "driver/Outcome.h"
#include "driver/PrinterInformation.h"
#include "driver/PrinterText.h"
#include "driver/TDPrinter.h"
#include "profile/Json.h"
#include "profile/SettingsProfile.h"
#include "profile/SettingsWrites.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

namespace quillset::cli {

namespace {

struct BackupArguments {
    std::string out;
    bool withSecrets = false;
    // A backup that could not read everything keeps what it read beside the file, never over it.
    bool keepPartial = false;
};

// Where a backup that did not read everything keeps what it read, when asked to.
std::string PartialPath(const std::string& out) {
    return out + ".partial";
}

struct RestoreArguments {
    std::string file;
    bool dryRun = false;
    bool otherModel = false; // a profile of another model of the family is written all the same
};

// "--out FILE" or "--out=FILE".
bool TakeOut(const Arguments& arguments, std::size_t& i, std::string& out) {
    // On entry i is the argument to look at. It moves on only for the two-word form, so that the
    // caller's loop skips the file name.
    const std::string& argument = arguments[i];
    // The prefix is six characters long, so "--out=a.json" gives "a.json"; "--out=" with nothing
    // after it is refused.
    if (argument.rfind("--out=", 0) == 0) {
        out = argument.substr(6);
        return !out.empty();
    }
    // A closing --out without a name is refused. Otherwise the next argument is taken as the name
    // whatever it looks like, even when it starts with dashes.
    if (argument != "--out" || i + 1 >= arguments.size())
        return false;
    out = arguments[++i];
    return true;
}

std::optional<BackupArguments> ParseBackup(const Arguments& arguments) {
    BackupArguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--with-secrets")
            parsed.withSecrets = true;
        else if (arguments[i] == "--keep-partial")
            parsed.keepPartial = true;
        else if (!TakeOut(arguments, i, parsed.out))
            return std::nullopt;
    }
    if (parsed.out.empty())
        return std::nullopt;
    return parsed;
}

std::optional<RestoreArguments> ParseRestore(const Arguments& arguments) {
    RestoreArguments parsed;
    for (const std::string& argument : arguments) {
        if (argument == "--dry-run")
            parsed.dryRun = true;
        else if (argument == "--other-model")
            parsed.otherModel = true;
        else if (parsed.file.empty() && argument.rfind("--", 0) != 0)
            parsed.file = argument;
        else
            return std::nullopt;
    }
    if (parsed.file.empty())
        return std::nullopt;
    return parsed;
}

// Other users can list a program's arguments, so a secret is never taken from them: the network
// commands ask for it or read it from a file.
std::string SecretArgumentRefusal(const SettingDefinition& setting) {
    // Only the choice between the two commands hangs on this: a secret of any other group than
    // Wifi is sent to the bluetooth command.
    const bool wifi = setting.group == SettingGroup::Wifi;
    return std::string(setting.name) +
           " is not taken from the command line, where other users can see it: set it with quillset-cli " +
           (wifi ? "wifi password" : "bluetooth pairing-key") +
           ", which asks for it, or with --password-file FILE in place of the name";
}

// NAME=VALUE ... as the settings table takes them; the printer decides later whether it has them.
std::optional<SettingValues> ParseAssignments(const Arguments& arguments, std::string& error) {
    SettingValues wanted;
    // Starts at 1 because the first argument is the word "set".
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& assignment = arguments[i];
        // The first equals sign divides the two, so a value may contain more of them: "name=a=b"
        // has the value "a=b". Without one, substr keeps the whole argument as the name.
        const std::size_t equals = assignment.find('=');
        const std::string name = assignment.substr(0, equals);
        const SettingDefinition* setting = FindSetting(name);
        // The missing equals sign is named first, since without it the whole argument was looked
        // up as a name and a complaint about an unknown setting would mislead.
        if (equals == std::string::npos || !setting) {
            error = equals == std::string::npos
                        ? "settings set takes NAME=VALUE, not " + assignment
                        : "there is no setting " + name + " (see quillset-cli settings)";
            return std::nullopt;
        }
        // Refused before the value is parsed, and the message holds only the setting's name, so
        // the secret is not repeated on the screen.
        if (setting->secret) {
            error = SecretArgumentRefusal(*setting);
            return std::nullopt;
        }
        std::optional<SettingValue> value = ParseValueText(*setting, assignment.substr(equals + 1), error);
        if (!value)
            return std::nullopt;
        // When a name is given twice the later value replaces the earlier one.
        wanted[name] = std::move(*value);
    }
    return wanted;
}

bool HasSettings(const TDPrinter& printer, const SettingReadings& readings, std::ostream& err) {
    if (!readings.values.empty() || !readings.notRead.empty())
        return true;
    err << "quillset-cli: the " << PrinterTerminalText(printer.PrinterName())
        << " has no settings that this program sets\n";
    return false;
}

int ListSettings(TDPrinter& printer, std::ostream& out, std::ostream& err) {
    Outcome outcome(printer, "settings");
    const SettingReadings readings = ReadCurrentSettings(printer, outcome, false);
    if (!HasSettings(printer, readings, err))
        return ExitLacksIt;
    for (const SettingDefinition& setting : SettingDefinitions()) {
        if (!readings.Offers(setting.name))
            continue;
        const auto value = readings.values.find(setting.name);
        const std::string shown = readings.writeOnly.contains(setting.name) ? std::string(WriteOnlyText)
                                  : value == readings.values.end()
                                      ? std::string(NotReadText)
                                      : PrinterTerminalText(ValueText(setting, value->second));
        out << std::left << std::setw(24) << setting.name << " " << std::setw(22) << shown << " "
            << AllowedText(setting) << "\n";
    }
    return Finish(outcome, err);
}

std::string_view KindName(SettingKind kind) {
    switch (kind) {
    case SettingKind::Switch:
        return "switch";
    case SettingKind::Number:
        return "number";
    case SettingKind::Choice:
        return "choice";
    case SettingKind::Text:
        return "text";
    // Address leaves the switch and takes the return below it, which also gives the compiler a
    // value for every path.
    case SettingKind::Address:
        break;
    }
    return "address";
}

// A switch as a boolean, a number as a number, the rest as the listing shows it (secrets hidden).
JsonOut ValueJson(const SettingDefinition& setting, const SettingValue& value) {
    // The type held in the value decides, not the kind of the setting: a bool and an int keep
    // their JSON types, and everything else goes through ValueText.
    if (const bool* on = std::get_if<bool>(&value))
        return JsonOut::Boolean(*on);
    if (const int* number = std::get_if<int>(&value))
        return JsonOut::Integer(*number);
    return PrinterString(ValueText(setting, value));
}

int ListSettingsJson(TDPrinter& printer, std::ostream& out, std::ostream& err) {
    Outcome outcome(printer, "settings");
    const SettingReadings readings = ReadCurrentSettings(printer, outcome, false);
    JsonOut settings = JsonOut::Array();
    for (const SettingDefinition& setting : SettingDefinitions()) {
        if (!readings.Offers(setting.name))
            continue;
        const auto value = readings.values.find(setting.name);
        JsonOut entry = JsonOut::Object();
        entry.Set("name", JsonOut::String(setting.name))
            .Set("kind", JsonOut::String(KindName(setting.kind)))
            .Set("value",
                 value == readings.values.end() ? JsonOut::Null() : ValueJson(setting, value->second))
            .Set("write_only", JsonOut::Boolean(readings.writeOnly.contains(setting.name)))
            .Set("allowed", JsonOut::String(AllowedText(setting)));
        settings.Append(std::move(entry));
    }
    JsonOut answer = JsonAnswer("settings");
    answer.Set("printer", PrinterString(printer.PrinterName())).Set("settings", std::move(settings));
    std::ostringstream none;
    if (!HasSettings(printer, readings, none)) {
        const std::string reason = none.str().substr(std::string_view("quillset-cli: ").size());
        answer.Set("error", PrinterString(reason.substr(0, reason.size() - 1)));
        WriteJson(answer, out);
        err << none.str();
        return ExitLacksIt;
    }
    return FinishJson(answer, outcome, out, err);
}

void ReportChanges(const SettingsWriteResult& result, const SettingValues& wanted, bool dry,
                   std::ostream& out) {
    const std::size_t count = result.changed.size();
    if (dry)
        out << "Would write " << count << " settings:\n";
    else if (result.written)
        out << "Wrote " << count << " settings:\n";
    else
        out << "Began to write " << count << " settings (" << result.commandsTaken << " of "
            << result.commands << " commands taken):\n";
    for (const std::string& name : result.changed) {
        const bool writeOnly =
            std::find(result.writeOnly.begin(), result.writeOnly.end(), name) != result.writeOnly.end();
        out << "  " << name << " = "
            << PrinterTerminalText(ValueText(*FindSetting(name), wanted.find(name)->second))
            << (writeOnly && !dry ? " (written; the printer cannot report it back)" : "") << "\n";
    }
}

// What the read-back found of the settings written, and only of them: one that did not come back
// is not read, never "did not take".
void ReportReadBack(const SettingsWriteResult& result, std::ostream& out) {
    for (const SettingNotTaken& setting : result.notTaken)
        out << "Did not take: " << setting.name << " (written " << PrinterTerminalText(setting.wanted)
            << ", reads " << PrinterTerminalText(setting.readBack) << ")\n";
    if (!result.notReadBack.empty()) {
        out << "Not read back:";
        for (const std::string& name : result.notReadBack)
            out << " " << name;
        out << "\n";
    }
    const std::size_t count = result.changed.size() - result.writeOnly.size();
    if (count == 0)
        return;
    if (result.verified == count)
        out << "Read back: all " << count << " settings as written\n";
    else
        out << "Read back: " << result.verified << " of " << count << " settings as written\n";
}

void Report(const SettingsWriteResult& result, const SettingValues& wanted, bool dry, std::ostream& out) {
    if (result.refusal)
        return;
    if (result.changed.empty()) {
        out << "Nothing to write: the printer holds every one of these settings already\n";
        return;
    }
    ReportChanges(result, wanted, dry, out);
    if (dry)
        return;
    ReportReadBack(result, out);
    if (!result.keptByStore.empty())
        out << KeptByStoreNote(result.keptByStore);
    if (result.newSpeed)
        out << NewSpeedNote(*result.newSpeed);
}

// The line that says why nothing was written, when the outcome's own message does not.
// A write refused because the printer lacks a setting asked for ends as what the printer lacks.
int Finished(const Outcome& outcome, const SettingsWriteResult& result, std::ostream& err) {
    const int status = Finish(outcome, err);
    if (result.refusal && outcome.Message().find(*result.refusal) == std::string::npos)
        err << "quillset-cli: " << *result.refusal << "\n";
    return result.lacking ? ExitLacksIt : status;
}

// What restore checks before it writes a profile, besides the family: the model it was read from.
struct ProfileCheck {
    const SettingsProfile* profile = nullptr;
    std::string file;
};

int WriteOne(const PrinterSession& session, const SettingValues& wanted, bool dry, std::string_view operation,
             std::ostream& out, std::ostream& err, const ProfileCheck& check = {}) {
    TDPrinter printer;
    if (!ConnectSession(printer, session, err))
        return ExitFailed;
    if (const std::optional<std::string> other =
            check.profile ? OtherModel(*check.profile, printer) : std::nullopt) {
        printer.Disconnect();
        err << "quillset-cli: " << check.file << " holds " << PrinterTerminalText(*other)
            << "; nothing was sent (--other-model writes it all the same)\n";
        return ExitFailed;
    }
    Outcome outcome(printer, std::string(operation));
    const SettingsWriteResult result = WriteSettings(printer, outcome, wanted, dry);
    printer.Disconnect();
    Report(result, wanted, dry, out);
    return Finished(outcome, result, err);
}

// Gives nothing when the file cannot be used, after writing the reason, so callers only have to
// return a status.
std::optional<SettingsProfile> ReadProfile(const std::string& file, std::ostream& err) {
    std::string error;
    std::optional<SettingsProfile> profile = ReadProfileFile(file, error);
    if (!profile)
        err << "quillset-cli: " << error << "; nothing was sent\n";
    return profile;
}

} // namespace

int CheckSettings(std::string_view, const Arguments& arguments, std::ostream& err) {
    if (arguments.empty())
        return ExitOk;
    // The word "set" alone is refused too: at least one assignment must follow it.
    if (arguments.front() != "set" || arguments.size() < 2) {
        err << "quillset-cli: settings takes nothing, or set NAME=VALUE ...\n";
        return ExitUsage;
    }
    std::string error;
    // The parsed values are thrown away; this only finds errors early, and SettingsCommand parses
    // the same arguments again.
    if (!ParseAssignments(arguments, error)) {
        err << "quillset-cli: " << error << "\n";
        return ExitUsage;
    }
    return ExitOk;
}

// Without arguments it lists the settings, otherwise it writes the assignments.
int SettingsCommand(const PrinterSession& session, const Arguments& arguments, std::ostream& out,
                    std::ostream& err) {
    if (arguments.empty()) {
        TDPrinter printer;
        if (!ConnectSession(printer, session, err))
            return ExitFailed;
        const int status = ListSettings(printer, out, err);
        printer.Disconnect();
        return status;
    }
    std::string error;
    // The result is used below without a test, so CheckSettings must have accepted these arguments
    // first.
    const std::optional<SettingValues> wanted = ParseAssignments(arguments, error);
    return WriteOne(session, *wanted, false, "settings set", out, err);
}

int SettingsJsonCommand(const PrinterSession& session, const Arguments& arguments, std::ostream& out,
                        std::ostream& err) {
    if (!arguments.empty()) {
        err << "quillset-cli: settings set does not take --json\n";
        return ExitUsage;
    }
    TDPrinter printer;
    StopOnSignals(printer);
    const std::string& port = session.ports.front();
    printer.SetTrafficSink(session.trace);
    if (!printer.Connect(static_cast<std::uint8_t>(session.family), port, session.speed))
        return JsonFailure("settings", "Printer connection failed! " + ConnectFailureReason(printer, port),
                           ExitFailed, out, err);
    const int status = ListSettingsJson(printer, out, err);
    printer.Disconnect();
    return status;
}

int CheckBackup(std::string_view, const Arguments& arguments, std::ostream& err) {
    if (ParseBackup(arguments))
        return ExitOk;
    err << "quillset-cli: backup takes --out FILE and, if wanted, --with-secrets and --keep-partial\n";
    return ExitUsage;
}

namespace {

// "wifi.password, wifi.key-index": the settings the printer has whose readings did not come.
std::string NotReadNames(const SettingReadings& readings) {
    std::string names;
    for (const std::string& name : readings.notRead)
        names += (names.empty() ? "" : ", ") + name;
    return names;
}

// A backup that did not read everything leaves the file as it was: a nightly backup that met a
// busy printer must not cost the only good copy. What it read is kept beside it only when asked.
int BackupCut(const Outcome& outcome, const SettingReadings& readings, const SettingsProfile& profile,
              const BackupArguments& parsed, std::ostream& out, std::ostream& err) {
    std::string kept;
    if (parsed.keepPartial) {
        std::string error;
        if (!WriteProfileFile(PartialPath(parsed.out), profile, error)) {
            err << "quillset-cli: " << error << "\n";
            return ExitFailed;
        }
        out << "What was read, " << profile.settings.size() << " settings, is in "
            << TerminalText(PartialPath(parsed.out)) << "\n";
        kept = "; what was read is in " + TerminalText(PartialPath(parsed.out));
    }
    const std::string notRead = NotReadNames(readings);
    const std::string why = outcome.Failed() ? outcome.Message() : std::string();
    err << "quillset-cli: " << why << (why.empty() || notRead.empty() ? "" : "; ")
        << (notRead.empty() ? "" : "not read: " + notRead) << "; " << TerminalText(parsed.out)
        << " was left as it was" << kept << "\n";
    return ExitFailed;
}

} // namespace

int BackupCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const BackupArguments parsed = *ParseBackup(arguments);
    Outcome outcome(printer, "backup");
    const PrinterInformation info = ReadPrinterSettings(printer, outcome);
    const SettingReadings readings = ReadSettingValues(printer, info);
    if (!HasSettings(printer, readings, err))
        return ExitLacksIt;
    const SettingsProfile profile =
        ProfileOf(printer, readings, info.serialAsSent, parsed.withSecrets, WallTimeNow());
    if (outcome.Failed() || !readings.notRead.empty())
        return BackupCut(outcome, readings, profile, parsed, out, err);
    std::string error;
    if (!WriteProfileFile(parsed.out, profile, error)) {
        err << "quillset-cli: " << error << "\n";
        return ExitFailed;
    }
    out << "Kept " << profile.settings.size() << " settings of the " << TerminalText(profile.model) << " in "
        << TerminalText(parsed.out)
        << (HoldsSecrets(profile) ? " (with its secrets; only you can read the file)" : "") << "\n";
    return Finish(outcome, err);
}

int CheckRestore(std::string_view, const Arguments& arguments, std::ostream& err) {
    const std::optional<RestoreArguments> parsed = ParseRestore(arguments);
    if (!parsed) {
        err << "quillset-cli: restore takes a profile FILE and, if wanted, --dry-run and --other-model\n";
        return ExitUsage;
    }
    return ReadProfile(parsed->file, err) ? ExitOk : ExitFailed;
}

int RestoreCommand(const PrinterSession& session, const Arguments& arguments, std::ostream& out,
                   std::ostream& err) {
    const RestoreArguments parsed = *ParseRestore(arguments);
    const std::optional<SettingsProfile> profile = ReadProfile(parsed.file, err);
    if (!profile)
        return ExitFailed;
    if (FamilyNumber(profile->family) != session.family) {
        const std::string_view printerFamily = FamilyKey(static_cast<Family>(session.family));
        err << "quillset-cli: " << parsed.file << " holds settings of the " << FamilyKey(profile->family)
            << " family, and the printer is "
            << (printerFamily.empty() ? "of a family without them"
                                      : "of the " + std::string(printerFamily) + " family")
            << "; nothing was sent\n";
        return printerFamily.empty() ? ExitLacksIt : ExitFailed;
    }
    if (session.ports.size() > 1)
        return CloneSettings(session, *profile, parsed.dryRun, parsed.otherModel, out);
    return WriteOne(session, profile->settings, parsed.dryRun, "restore", out, err,
                    parsed.otherModel ? ProfileCheck{} : ProfileCheck{&*profile, parsed.file});
}

std::string KeptByStoreNote(const std::vector<KeptByStore>& kept) {
    // The settings that keep another value when given: "add line-spacing=N".
    std::string names;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const SettingDefinition* setting = FindSetting(kept[i].setting);
        const bool number = setting && setting->kind == SettingKind::Number;
        names +=
            std::string(i == 0 ? "" : " or ") + std::string(kept[i].setting) + (number ? "=N" : "=VALUE");
    }
    return "Note: " + KeptByStoreText(kept) + "; add " + names + " to keep another\n";
}

std::string NewSpeedNote(std::uint32_t speed) {
    return "The printer now runs at " + std::to_string(speed) + " bit/s and answers there: give --speed " +
           std::to_string(speed) + " from now on\n";
}

// Opens WriteOne to callers outside this namespace block with values they have prepared
// themselves; it always writes, never as a dry run.
int WriteSettingsCommand(const PrinterSession& session, const SettingValues& wanted,
                         std::string_view operation, std::ostream& out, std::ostream& err) {
    return WriteOne(session, wanted, false, operation, out, err);
}

} // namespace quillset::cli
