// wifi, lan and bluetooth: a network module's settings shown as Get Information reads them, or
// written as the Setup page writes them (through settings set) and read back. Their secrets never
// come from the arguments, which every user of the machine can list.
#include "cli/Commands.h"
#include "cli/Progress.h"
#include "cli/SecretInput.h"
#include "cli/SettingsWriting.h"
#include "cli/TerminalText.h"
#include "driver/Outcome.h"
#include "driver/PrinterInformation.h"
#include "driver/PrinterText.h"
#include "driver/TDPrinter.h"
#include "profile/SettingsTable.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iomanip>
#include <optional>
#include <string>

namespace quillset::cli {

namespace {

// Ties a command word to its settings group and to the words used for it in messages. The views
// point at string literals, so copies stay valid. An empty secret means the module has none, and
// ParseNetwork then refuses --password-file.
struct NetworkGroup {
    std::string_view command;
    SettingGroup group;
    std::string_view module; // as the Setup page names its group
    std::string_view secret; // the setting's name after the group's, or empty for none
    std::string_view prompt;
};

// The first row doubles as the answer GroupOf gives for a word it doesn't find, so reordering the
// rows changes that fallback.
constexpr std::array<NetworkGroup, 3> NetworkGroups{{
    {"wifi", SettingGroup::Wifi, "WiFi", "password", "WiFi password: "},
    {"lan", SettingGroup::Lan, "LAN", "", ""},
    {"bluetooth", SettingGroup::Bluetooth, "Bluetooth", "pairing-key", "Bluetooth pairing key: "},
}};

// The reference points into the constant table and stays valid for the whole run. An unknown word
// gets the first row, wifi, rather than an error, so callers must pass one of the three command
// words.
const NetworkGroup& GroupOf(std::string_view command) {
    const auto* found =
        std::find_if(NetworkGroups.begin(), NetworkGroups.end(),
                     [command](const NetworkGroup& group) { return group.command == command; });
    return found == NetworkGroups.end() ? NetworkGroups.front() : *found;
}

std::string FullName(const NetworkGroup& group, std::string_view name) {
    return std::string(group.command) + "." + std::string(name);
}

// The group's setting of that name, with or without the group's prefix ("ssid", "wifi.ssid").
const SettingDefinition* FindGroupSetting(const NetworkGroup& group, std::string_view name) {
    // The prefixed name is tried first: "ssid" is looked up as "wifi.ssid". An argument already
    // written "wifi.ssid" becomes "wifi.wifi.ssid" here, misses, and is found as it stands by the
    // second lookup.
    const SettingDefinition* setting = FindSetting(FullName(group, name));
    if (!setting)
        setting = FindSetting(name);
    // The second lookup searches the settings of all groups, so without this test the wifi command
    // would accept another module's full name.
    return setting && setting->group == group.group ? setting : nullptr;
}

// An unknown name counts as not secret, which sends it on to ParseAssignment for the "there is no
// ... setting" message.
bool IsSecretName(const NetworkGroup& group, std::string_view name) {
    const SettingDefinition* setting = FindGroupSetting(group, name);
    return setting && setting->secret;
}

struct NetworkArguments {
    SettingValues wanted;
    std::optional<std::string> passwordFile;
    bool askSecret = false;
    // An empty secret is what is wanted: given alone, it is the secret; with a file or the prompt,
    // an empty line is taken. Otherwise an empty one is a mistake (a failed "> pw.txt" in a script).
    bool emptySecret = false;
};

constexpr std::string_view EmptySecretOption = "--empty-password";

// Accepts "--password-file=key.txt" and "--password-file key.txt". Only the second form advances
// i, so that the caller's loop doesn't read the path as a setting.
bool TakePasswordFile(const Arguments& arguments, std::size_t& i, std::optional<std::string>& file) {
    const std::string& argument = arguments[i];
    constexpr std::string_view Option = "--password-file";
    if (argument.rfind(std::string(Option) + "=", 0) == 0)
        file = argument.substr(Option.size() + 1);
    else if (argument == Option && i + 1 < arguments.size())
        file = arguments[++i];
    else
        return false;
    // Both branches that get here have set file. An empty path, as in "--password-file=", is
    // refused like a missing one.
    return !file->empty();
}

std::string SecretRefusal(const NetworkGroup& group) {
    return "the " + std::string(group.module) + " " + std::string(group.secret) +
           " is not taken from the command line, where other users can see it: give --password-file FILE "
           "(its first line), or " +
           std::string(group.secret) + " alone to be asked for it";
}

// The order of the checks matters: the name must exist, then must not be secret, and only then is
// the text after the equals sign looked at. On false, error holds the reason and wanted is
// unchanged.
bool ParseAssignment(const NetworkGroup& group, const std::string& assignment, SettingValues& wanted,
                     std::string& error) {
    const std::size_t equals = assignment.find('=');
    // Splits at the first equals sign, so "ssid=a=b" gives the name "ssid" and the value "a=b".
    // Without one, find returns npos and the whole argument is the name.
    const std::string name = assignment.substr(0, equals);
    const SettingDefinition* setting = FindGroupSetting(group, name);
    if (!setting) {
        error = "there is no " + std::string(group.module) + " setting " + name +
                " (quillset-cli settings lists them)";
        return false;
    }
    // Must stay ahead of the messages below, which can repeat the argument: a password typed as
    // "password=..." would otherwise be echoed in the error.
    if (setting->secret) {
        error = SecretRefusal(group);
        return false;
    }
    if (equals == std::string::npos) {
        error = std::string(group.command) + " takes NAME=VALUE, not " + assignment;
        return false;
    }
    const std::optional<SettingValue> value = ParseValueText(*setting, assignment.substr(equals + 1), error);
    if (!value || !ValueAllowed(*setting, *value, error))
        return false;
    // Keyed by the definition's own name, so "ssid=x" and "wifi.ssid=y" fill the same entry and
    // the later one wins.
    wanted[std::string(setting->name)] = *value;
    return true;
}

std::optional<NetworkArguments> ParseNetwork(const NetworkGroup& group, const Arguments& arguments,
                                             std::string& error) {
    NetworkArguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.rfind("--password-file", 0) == 0) {
            if (group.secret.empty()) {
                error = std::string(group.command) + " has no password to give";
                return std::nullopt;
            }
            if (!TakePasswordFile(arguments, i, parsed.passwordFile)) {
                error = "--password-file needs the file that holds the " + std::string(group.secret);
                return std::nullopt;
            }
        } else if (argument == EmptySecretOption && group.command == "wifi") {
            parsed.emptySecret = true;
        } else if (argument.find('=') == std::string::npos && IsSecretName(group, argument)) {
            parsed.askSecret = true;
        } else if (!ParseAssignment(group, argument, parsed.wanted, error)) {
            return std::nullopt;
        }
    }
    if (parsed.askSecret && parsed.passwordFile) {
        error = "give the " + std::string(group.secret) + " one way: --password-file FILE or the prompt";
        return std::nullopt;
    }
    if (parsed.askSecret && !StandardInputIsTerminal()) {
        error = "standard input is no terminal to ask for the " + std::string(group.secret) +
                " at: give --password-file FILE";
        return std::nullopt;
    }
    return parsed;
}

// The first line of the file, without its line end; nothing after a line on err.
std::optional<std::string> ReadPasswordFile(const std::string& path, std::ostream& err) {
    std::string error;
    const std::optional<std::string> line = ReadSecretFile(path, error);
    if (!line) {
        err << "quillset-cli: cannot read the password file " << path << ": " << error
            << "; nothing was sent\n";
        return std::nullopt;
    }
    // Only a warning: the line already read is still used.
    if (OthersMayRead(path))
        err << "quillset-cli: warning: other users can read " << path << " (chmod 600 " << path << ")\n";
    return line;
}

// An empty secret from a file or the prompt is a file that was not written or a key pressed too
// soon, never a wish to clear the printer's: that takes --empty-password, and a pairing key cannot
// be cleared at all.
int RefuseEmptySecret(const NetworkGroup& group, const NetworkArguments& parsed, std::ostream& err) {
    err << "quillset-cli: the " << group.module << " " << group.secret << " "
        << (parsed.passwordFile ? "in " + *parsed.passwordFile + " is empty" : std::string("typed is empty"))
        << (group.command == "wifi" ? "; give " + std::string(EmptySecretOption) + " to clear the printer's"
                                    : "; the printer takes one of 1 to 8 characters")
        << "; nothing was sent\n";
    return ExitUsage;
}

// The secret the arguments ask for, from the file or the prompt, checked as the setting takes it
// (UTF-8 of the printer's characters, no control character); an exit status after a line on err
// otherwise.
int TakeSecret(const NetworkGroup& group, const NetworkArguments& parsed, SettingValues& wanted,
               std::ostream& err) {
    // The LAN has no secret, and its arguments cannot ask for one.
    if (group.secret.empty())
        return ExitOk;
    const SettingDefinition& setting = *FindGroupSetting(group, group.secret);
    if (!parsed.passwordFile && !parsed.askSecret) {
        if (parsed.emptySecret)
            wanted[std::string(setting.name)] = std::string();
        return ExitOk;
    }
    const std::optional<std::string> secret =
        parsed.passwordFile ? ReadPasswordFile(*parsed.passwordFile, err)
                            : ReadSecretFromTerminal(group.prompt, err, InterruptCancels::Interrupted);
    if (!secret) {
        if (parsed.askSecret)
            err << "quillset-cli: no " << group.secret << " was typed; nothing was sent\n";
        return parsed.askSecret ? ExitUsage : ExitFailed;
    }
    if (secret->empty() && !parsed.emptySecret)
        return RefuseEmptySecret(group, parsed, err);
    // The reason names the rule, never the value.
    std::string error;
    const std::optional<SettingValue> value = ParseValueText(setting, *secret, error);
    if (!value) {
        err << "quillset-cli: " << error << "; nothing was sent\n";
        return ExitUsage;
    }
    wanted[std::string(setting.name)] = *value;
    return ExitOk;
}

void ShowSetting(const SettingDefinition& setting, const SettingReadings& readings, std::ostream& out) {
    const auto value = readings.values.find(setting.name);
    out << std::left << std::setw(24) << setting.name << " " << std::setw(22)
        << (value == readings.values.end() ? std::string(NotReadText)
                                           : PrinterTerminalText(ValueText(setting, value->second)))
        << " " << AllowedText(setting) << "\n";
}

int ShowGroup(const NetworkGroup& group, const PrinterSession& session, std::ostream& out,
              std::ostream& err) {
    TDPrinter printer;
    if (!ConnectSession(printer, session, err))
        return ExitFailed;
    Outcome outcome(printer, std::string(group.command));
    const PrinterInformation info = ReadPrinterSettings(printer, outcome);
    printer.Disconnect();
    const SettingReadings readings = ReadSettingValues(printer, info);
    bool offered = false;
    for (const SettingDefinition& setting : SettingDefinitions())
        if (setting.group == group.group && readings.Offers(setting.name)) {
            ShowSetting(setting, readings, out);
            offered = true;
        }
    if (group.group == SettingGroup::Lan && info.lan.value)
        out << std::left << std::setw(24) << "lan.mac"
            << " " << PrinterTerminalText(info.lan.value->mac.value_or(std::string(NotReadText)))
            << " (read only)\n";
    if (!offered && !outcome.Failed()) {
        err << "quillset-cli: the " << PrinterTerminalText(printer.PrinterName()) << " has no "
            << group.module << " settings\n";
        return ExitLacksIt;
    }
    return Finish(outcome, err);
}

int NetworkCommand(const NetworkGroup& group, const PrinterSession& session, const Arguments& arguments,
                   std::ostream& out, std::ostream& err) {
    std::string error;
    std::optional<NetworkArguments> parsed = ParseNetwork(group, arguments, error);
    if (!parsed) {
        err << "quillset-cli: " << error << "\n";
        return ExitUsage;
    }
    if (parsed->wanted.empty() && !parsed->passwordFile && !parsed->askSecret && !parsed->emptySecret)
        return ShowGroup(group, session, out, err);
    if (const int status = TakeSecret(group, *parsed, parsed->wanted, err); status != ExitOk)
        return status;
    return WriteSettingsCommand(session, parsed->wanted, group.command, out, err);
}

} // namespace

// Runs the same parse as the command itself and drops the result, so both accept and refuse the
// same arguments.
int CheckNetwork(std::string_view command, const Arguments& arguments, std::ostream& err) {
    std::string error;
    if (ParseNetwork(GroupOf(command), arguments, error))
        return ExitOk;
    err << "quillset-cli: " << error << "\n";
    return ExitUsage;
}

int WifiCommand(const PrinterSession& session, const Arguments& arguments, std::ostream& out,
                std::ostream& err) {
    return NetworkCommand(GroupOf("wifi"), session, arguments, out, err);
}

// The word must match its row in NetworkGroups exactly, since GroupOf would answer a misspelled
// one with the wifi row.
int LanCommand(const PrinterSession& session, const Arguments& arguments, std::ostream& out,
               std::ostream& err) {
    return NetworkCommand(GroupOf("lan"), session, arguments, out, err);
}

int BluetoothCommand(const PrinterSession& session, const Arguments& arguments, std::ostream& out,
                     std::ostream& err) {
    return NetworkCommand(GroupOf("bluetooth"), session, arguments, out, err);
}

} // namespace quillset::cli
