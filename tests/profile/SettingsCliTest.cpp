// backup, settings set, restore and clone through the command line's own code, against simulated
// printers on pseudo-terminals, with real profile files.
#include "cli/Commands.h"
#include "cli/Options.h"
#include "link/Clock.h"
#include "profile/SettingsProfile.h"
#include "support/CommandRecord.h"
#include "support/FixedWallClock.h"
#include "support/NamedCase.h"
#include "support/SimulatorStart.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

namespace {

using quillset::sim::Model;
using quillset::sim::PrinterConfig;
using quillset::sim::PrinterSimulator;

// The outcome of one command line. The status starts at -1, so a run that was never filled in
// cannot pass for a success.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs one command line inside the test process: the arguments are parsed, then the command runs
// with string streams in place of the terminal. When parsing fails no command runs, and the
// parser's message comes back as err with the usage status, so tests look at both kinds of refusal
// in the same way.
CliRun Cli(const std::vector<std::string>& arguments) {
    std::string error;
    const std::optional<quillset::cli::Options> options = quillset::cli::ParseOptions(arguments, error);
    if (!options)
        return {quillset::cli::ExitUsage, {}, error};
    std::ostringstream out;
    std::ostringstream err;
    CliRun run;
    run.status = quillset::cli::RunCommand(*options, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// Puts the family and port of the given simulator in front of the command. It names a single port;
// the clone test builds its own list because it needs one --port for each printer.
std::vector<std::string> On(const PrinterSimulator& printer, std::vector<std::string> command) {
    std::vector<std::string> arguments{"--family",
                                       std::to_string(quillset::sim::FamilyOf(printer.Config().model)),
                                       "--port", printer.PortName()};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return arguments;
}

// Reads the bytes as they are, white space included. A file that cannot be opened gives an empty
// string, so tests that compare two files first assert that the backups succeeded.
std::string FileText(const std::filesystem::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), {}};
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search goes on one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The flash pauses pass at once (they are the printer's, not what is tested here), from every
// thread a clone runs.
class QuickPauses {
public:
    QuickPauses() {
        // Keeps the hook that was set before, so the destructor can put it back and later tests
        // get their real pauses again.
        previous_ = quillset::SetSleepHook([](std::uint32_t) {});
    }
    ~QuickPauses() { quillset::SetSleepHook(std::move(previous_)); }
    // A copy would put the old hook back a second time, perhaps while another object still needs
    // its own.
    QuickPauses(const QuickPauses&) = delete;
    QuickPauses& operator=(const QuickPauses&) = delete;

private:
    quillset::SleepHook previous_;
};

// Gives each test a folder of its own, simulated printers and a stopped clock. The two helper
// members are built before SetUp and destroyed after TearDown, so they cover the whole test.
class SettingsCli : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("quillset-settings-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process number may have left, so no old
        // profile is taken for a new one.
        std::filesystem::remove_all(folder_);
        // The name of a parameterised test contains a slash, as in "Name/RT37", so the path can be
        // two folders deep. That is why the whole chain is created.
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string File(const std::string& name) const { return (folder_ / name).string(); }

    // Starts a simulator, with the change applied to its configuration if one is given. ASSERT
    // macros cannot be used in a function that returns a value, so a failure is recorded here and
    // the caller must still check the pointer before using it.
    static std::unique_ptr<PrinterSimulator> Printer(Model model,
                                                     const quillset::test::ConfigChange& change = {}) {
        auto printer = quillset::test::StartSimulator(model, change);
        if (!printer)
            ADD_FAILURE() << "no pseudo-terminal";
        return printer;
    }

    // A backup of the printer with one setting changed in it, as an operator edits a profile.
    std::string ChangedProfile(const PrinterSimulator& printer, const std::string& name,
                               const quillset::SettingValue& value) const {
        // Starting from the printer's own backup means that the changed setting is the only
        // difference a later restore finds.
        const CliRun backup = Cli(On(printer, {"backup", "--out", File("before.json")}));
        EXPECT_EQ(backup.status, 0) << backup.err;
        std::string error;
        std::optional<quillset::SettingsProfile> profile =
            quillset::ReadProfileFile(File("before.json"), error);
        EXPECT_TRUE(profile) << error;
        if (!profile)
            return {};
        // Replaces the value the backup holds under that name. The new value has to differ from
        // the printer's, or the restore would have nothing to write.
        profile->settings[name] = value;
        EXPECT_TRUE(quillset::WriteProfileFile(File("changed.json"), *profile, error)) << error;
        return File("changed.json");
    }

    std::filesystem::path folder_;
    QuickPauses pauses_;
    // Backups carry the time of reading. With the clock standing still, two backups of the same
    // settings are equal byte for byte, which the comparison of whole files relies on.
    FixedWallClock clock_{quillset::WallTime{2024, 6, 14, 9, 30, 0}};
};

// What one family brings to the shared tests. Each entry of changes must differ from the
// simulator's starting value, because the restore is expected to write as many settings as there
// are entries: 3 for the RT37 and 4 for the KVD730. The fault set by ignoring must hit the write
// of ignoredSetting.
struct FamilyCase {
    const char* name;
    Model model;
    std::vector<std::string> changes;    // settings set, NAME=VALUE
    std::string ignoredSetting;          // a setting whose write the printer ignores
    quillset::SettingValue ignoredValue; // the value that differs from the printer's
    quillset::test::ConfigChange ignoring;
};

// Takes the parameter through WithParamInterface because SettingsCli already derives from Test;
// TestWithParam would bring in that base a second time.
class SettingsCliFamily : public SettingsCli, public ::testing::WithParamInterface<FamilyCase> {};

// Goes round once: backup, change, backup, restore, backup. The last file must equal the first, so
// the restore has to undo what was set and leave the rest as it was.
TEST_P(SettingsCliFamily, BackupChangeRestoreAndBackupAgainGiveTheSameFile) {
    const auto printer = Printer(GetParam().model);
    ASSERT_TRUE(printer);
    ASSERT_EQ(Cli(On(*printer, {"backup", "--out", File("first.json")})).status, 0);

    std::vector<std::string> set{"settings", "set"};
    set.insert(set.end(), GetParam().changes.begin(), GetParam().changes.end());
    const CliRun changed = Cli(On(*printer, set));
    ASSERT_EQ(changed.status, 0) << changed.out << changed.err;
    EXPECT_NE(changed.out.find("Wrote " + std::to_string(GetParam().changes.size()) + " settings"),
              std::string::npos)
        << changed.out;
    ASSERT_EQ(Cli(On(*printer, {"backup", "--out", File("changed.json")})).status, 0);
    // Shows that the changes reached the printer. Without this, a set that did nothing would still
    // let the first and last files match.
    EXPECT_NE(FileText(File("changed.json")), FileText(File("first.json")));

    const CliRun restored = Cli(On(*printer, {"restore", File("first.json")}));
    EXPECT_EQ(restored.status, 0) << restored.out << restored.err;
    EXPECT_NE(restored.out.find("Wrote " + std::to_string(GetParam().changes.size()) + " settings"),
              std::string::npos)
        << restored.out;
    EXPECT_NE(restored.out.find("Read back: all"), std::string::npos) << restored.out;
    ASSERT_EQ(Cli(On(*printer, {"backup", "--out", File("again.json")})).status, 0);
    EXPECT_EQ(FileText(File("again.json")), FileText(File("first.json")));

    // Once it holds the profile, a restore has nothing to write.
    printer->ClearTranscript();
    const CliRun again = Cli(On(*printer, {"restore", File("first.json")}));
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("Nothing to write"), std::string::npos) << again.out;
    EXPECT_TRUE(quillset::test::CommandsNamed(*printer, "ESC T").empty()) << "no self-test without a write";
}

TEST_P(SettingsCliFamily, AWriteThePrinterIgnoresIsReportedAsExactlyThatSetting) {
    const auto printer = Printer(GetParam().model, GetParam().ignoring);
    ASSERT_TRUE(printer);
    const std::string profile = ChangedProfile(*printer, GetParam().ignoredSetting, GetParam().ignoredValue);
    const CliRun restored = Cli(On(*printer, {"restore", profile}));
    EXPECT_EQ(restored.status, 1);
    // The count shows that one setting is reported and no more; the next check shows that it is
    // the right one. The space after the name there keeps a longer name with the same beginning
    // from matching.
    EXPECT_EQ(Count(restored.out, "Did not take: "), 1u) << restored.out;
    EXPECT_NE(restored.out.find("Did not take: " + GetParam().ignoredSetting + " "), std::string::npos)
        << restored.out;
    // The newline straight after the name closes the list, so a second setting behind it would
    // fail the test.
    EXPECT_NE(restored.err.find("Settings that did not take: " + GetParam().ignoredSetting + "\n"),
              std::string::npos)
        << restored.err;
}

TEST_P(SettingsCliFamily, DryRunSaysWhatItWouldWriteAndSendsNoSetting) {
    const auto printer = Printer(GetParam().model);
    ASSERT_TRUE(printer);
    const std::string profile = ChangedProfile(*printer, GetParam().ignoredSetting, GetParam().ignoredValue);
    // Making the profile has already sent the commands of a backup. They are dropped here, so the
    // transcript holds what the dry run sends.
    printer->ClearTranscript();
    const CliRun dry = Cli(On(*printer, {"restore", profile, "--dry-run"}));
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("Would write 1 settings:\n  " + GetParam().ignoredSetting + " = "),
              std::string::npos)
        << dry.out;
    // Each of these commands must be absent from the transcript; the name in the message tells
    // which one was sent.
    for (const char* store : {"ESC >", "ESC ^", "ESC T"})
        EXPECT_TRUE(quillset::test::CommandsNamed(*printer, store).empty()) << store;
}

// The RT37 fault makes the printer ignore writes to a single register, the KVD730 fault those of
// its switches. In both rows the ignored value is the opposite of the one the printer starts with.
INSTANTIATE_TEST_SUITE_P(
    Families, SettingsCliFamily,
    ::testing::Values(FamilyCase{"RT37",
                                 Model::RT37,
                                 {"usb-a-wakeup=off", "sound=off", "profile=Palm Z22"},
                                 "usb-a-wakeup",
                                 false,
                                 [](PrinterConfig& config) { config.faults.ignoredRegisterWrites = {16}; }},
                      FamilyCase{"KVD730",
                                 Model::KVD730,
                                 {"switch3=on", "country=Korea", "wifi.ssid=SHOP", "bluetooth.name=SHOP-1"},
                                 "switch3",
                                 true,
                                 [](PrinterConfig& config) { config.faults.ignoresSwitchWrites = true; }}),
    [](const auto& test) { return std::string(test.param.name); });

struct CutReadBackCase {
    const char* name;
    bool restore; // a profile whose one changed setting is wifi.ssid, or settings set
};

class ReadBackCutShort : public SettingsCli, public ::testing::WithParamInterface<CutReadBackCase> {};

// The line goes away in the read-back, after the general block came back and before the WiFi
// block did: the country written reads back, the SSID written is not read back, and the settings
// never written (all the rest of a restored profile) are not judged at all.
TEST_P(ReadBackCutShort, TellsWhatWasNotReadBackAndNothingOfWhatWasNotWritten) {
    const auto printer = Printer(Model::KVD730);
    ASSERT_TRUE(printer);
    std::vector<std::string> command{"settings", "set", "country=Korea", "wifi.ssid=SHOP"};
    if (GetParam().restore) {
        const std::string profile = ChangedProfile(*printer, "wifi.ssid", std::string("SHOP"));
        std::string error;
        std::optional<quillset::SettingsProfile> changed = quillset::ReadProfileFile(profile, error);
        ASSERT_TRUE(changed) << error;
        changed->settings["country"] = std::string("Korea");
        ASSERT_TRUE(quillset::WriteProfileFile(profile, *changed, error)) << error;
        command = {"restore", profile};
    }
    // The settings are read (blocks 1, 5, 6 and 4) before the write and again after it.
    printer->Update([](PrinterConfig& config) {
        config.faults.hangUpOnCommand = "ESC s";
        config.faults.hangUpPasses = 6;
    });
    const CliRun run = Cli(On(*printer, command));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("Wrote 2 settings:\n  country = Korea\n  wifi.ssid = SHOP\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Did not take"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Not read back: wifi.ssid\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Read back: 1 of 2 settings as written\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("went away"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Writes, ReadBackCutShort,
                         ::testing::Values(CutReadBackCase{"SettingsSet", false},
                                           CutReadBackCase{"Restore", true}),
                         [](const auto& test) { return std::string(test.param.name); });

// The KVD switches come back with the identification asked again: when its answer does not
// come, they are not read back, never "did not take" with the value from before the write.
TEST_F(SettingsCli, SwitchesWhoseIdentificationDidNotComeBackAreNotReadBack) {
    const auto printer = Printer(Model::KVD730, [](PrinterConfig& config) {
        config.faults.hangUpOnCommand = "ESC Z";
        config.faults.hangUpPasses = 1; // the connection's
    });
    ASSERT_TRUE(printer);
    const CliRun run = Cli(On(*printer, {"settings", "set", "switch3=on"}));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.out.find("Did not take"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Not read back: switch3\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Read back: 0 of 1 settings as written\n"), std::string::npos) << run.out;
}

// A write the printer stopped taking part-way is no write of its settings, and there is nothing
// to read back from a printer that went away.
TEST_F(SettingsCli, AWriteCutShortSaysHowFarItGotAndReadsNothingBack) {
    const auto printer =
        Printer(Model::KVD730, [](PrinterConfig& config) { config.faults.hangUpOnCommand = "GS )"; });
    ASSERT_TRUE(printer);
    const CliRun run = Cli(On(*printer, {"settings", "set", "country=Korea", "switch3=on"}));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("Began to write 2 settings ("), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Wrote"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Did not take"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Read back: 0 of 2 settings as written"), std::string::npos) << run.out;
}

// A write and one reading of its read-back that the line loses.
struct WithheldCase {
    std::string name;
    Model model;
    bool restore; // the changes as a profile to restore, or settings set
    std::vector<std::pair<std::string, quillset::SettingValue>> changes;
    quillset::test::ConfigChange printer;
    std::vector<std::string> readBack; // every reading of the read-back, in order (ReadingName)
    std::size_t withheld;              // the one lost, by its place in readBack
    std::vector<std::string> carries;  // the settings written that it carries, in the table's order
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class ReadBackWithheld : public SettingsCli, public ::testing::WithParamInterface<WithheldCase> {
protected:
    std::vector<std::string> Command(const PrinterSimulator& printer) const {
        const WithheldCase& c = GetParam();
        if (!c.restore) {
            std::vector<std::string> command{"settings", "set"};
            for (const auto& [name, value] : c.changes)
                command.push_back(name + "=" + quillset::ValueText(*quillset::FindSetting(name), value));
            return command;
        }
        std::string error;
        const std::string path = ChangedProfile(printer, c.changes.front().first, c.changes.front().second);
        std::optional<quillset::SettingsProfile> profile = quillset::ReadProfileFile(path, error);
        EXPECT_TRUE(profile) << error;
        for (const auto& [name, value] : c.changes)
            profile->settings[name] = value;
        EXPECT_TRUE(quillset::WriteProfileFile(path, *profile, error)) << error;
        return {"restore", path};
    }
};

// One reading of the read-back is lost, its command taken and left unanswered: the report says
// "not read back" for exactly the settings that reading carries, nothing of whether they took, and
// the others as written; the counts are those of what was written and read back, and the run fails
// unless nothing written went unread and the reading came another way or was of a part that the
// printer may not have.
TEST_P(ReadBackWithheld, IsNotReadBackAndNothingElse) {
    const WithheldCase& c = GetParam();
    const std::size_t written = c.changes.size();
    // Where the reading comes in a clean run.
    std::vector<quillset::sim::Command> clean;
    std::size_t lost = 0;
    {
        const auto printer = Printer(c.model, c.printer);
        ASSERT_TRUE(printer);
        const std::vector<std::string> command = Command(*printer);
        printer->ClearTranscript();
        const CliRun run = Cli(On(*printer, command));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        ASSERT_NE(run.out.find("Read back: all " + std::to_string(written) + " settings as written\n"),
                  std::string::npos)
            << run.out;
        clean = printer->Commands();
        const quillset::test::ReadBack readBack = quillset::test::ReadBackOf(clean);
        ASSERT_EQ(readBack.readings, c.readBack) << "the read-back reads otherwise";
        lost = readBack.first + c.withheld;
    }
    const auto printer = Printer(c.model, c.printer);
    ASSERT_TRUE(printer);
    const std::vector<std::string> command = Command(*printer);
    printer->Update(
        [&](PrinterConfig& config) { quillset::test::WithholdReplyTo(config.faults, clean, lost); });
    const CliRun run = Cli(On(*printer, command));

    EXPECT_NE(run.out.find("Wrote " + std::to_string(written) + " settings:\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Did not take"), std::string::npos) << run.out;
    std::string notReadLine;
    for (const std::string& setting : c.carries)
        notReadLine += " " + setting;
    if (c.carries.empty()) {
        EXPECT_EQ(run.out.find("Not read back:"), std::string::npos) << run.out;
    } else {
        EXPECT_NE(run.out.find("Not read back:" + notReadLine + "\n"), std::string::npos) << run.out;
        EXPECT_TRUE(run.err.find("Not read: ") != std::string::npos ||
                    run.err.find("not read back: ") != std::string::npos)
            << run.err;
    }
    const std::string readBack =
        c.carries.empty() ? "all " + std::to_string(written)
                          : std::to_string(written - c.carries.size()) + " of " + std::to_string(written);
    EXPECT_NE(run.out.find("Read back: " + readBack + " settings as written\n"), std::string::npos)
        << run.out;
    const std::string key = c.readBack[c.withheld];
    const bool cameAnotherWay = key == "ESC N" && !quillset::test::CommandsNamed(*printer, "ESC n").empty();
    const bool ofAPartMaybeNotFitted = key == "ESC s 4" || key == "ESC s 5" || key == "ESC s 6";
    EXPECT_EQ(run.status, (cameAnotherWay || ofAPartMaybeNotFitted) && c.carries.empty() ? 0 : 1)
        << run.out << run.err;
}

// Every reading of the read-back of each write, lost in turn.
std::vector<WithheldCase> WithheldCases() {
    struct Write {
        std::string name;
        Model model;
        bool restore;
        std::vector<std::pair<std::string, quillset::SettingValue>> changes;
        quillset::test::ConfigChange printer;
        std::vector<std::string> readBack;
        // The settings written that each reading carries; a reading not named carries none.
        std::map<std::string, std::vector<std::string>> carries;
        // Readings the printer never answers, so that there is no reply to lose.
        std::set<std::string> unanswered = {};
    };
    const std::vector<Write> writes{
        {"Rt37SettingsSet",
         Model::RT37,
         false,
         {{"sound", false},
          {"usb-a-wakeup", false},
          {"auto-off-seconds", 600},
          {"profile", std::string("Palm Z22")}},
         // Already in the link protocol, as a printer that an earlier session switched on.
         [](PrinterConfig& config) { config.startInLinkMode = true; },
         {"GS ) 6", "GS ) 0", "GS ) 1", "GS ) 2", "GS ) 3", "GS ) 4", "GS ) 5", "GS ) 16", "GS ) 17",
          "GS ) 99", "GS ) 30", "GS ) 31", "GS ) 32", "GS ) 33", "ESC N", "ESC s 4"},
         {{"GS ) 0", {"sound"}},
          {"GS ) 16", {"usb-a-wakeup"}},
          {"GS ) 30", {"auto-off-seconds"}},
          {"GS ) 31", {"auto-off-seconds"}},
          {"GS ) 99", {"profile"}}},
         {"ESC s 4"}}, // no LAN module
        {"Kvd730Restore",
         Model::KVD730,
         true,
         {{"switch3", true},
          {"country", std::string("Korea")},
          {"bluetooth.name", std::string("SHOP-1")},
          {"wifi.ssid", std::string("SHOP")},
          {"lan.port", 9200}},
         // With a LAN module, so that every settings block is read back.
         [](PrinterConfig& config) {
             config.info.lan = quillset::sim::SettingsFields{
                 {1, "C0A8000A"}, {2, "FFFFFF00"}, {3, "C0A80001"}, {4, "2710"}, {5, "00:1B:2C:3D:4E:5F"}};
         },
         {"ESC Z", "ESC N", "ESC s 1", "ESC s 5", "ESC s 6", "ESC s 4"},
         {{"ESC Z", {"switch3"}},
          {"ESC s 1", {"country"}},
          {"ESC s 5", {"bluetooth.name"}},
          {"ESC s 6", {"wifi.ssid"}},
          {"ESC s 4", {"lan.port"}}}},
    };
    std::vector<WithheldCase> cases;
    for (const Write& write : writes)
        for (std::size_t at = 0; at < write.readBack.size(); ++at) {
            if (write.unanswered.contains(write.readBack[at]))
                continue;
            std::string key = write.readBack[at];
            std::erase_if(key, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
            const auto carried = write.carries.find(write.readBack[at]);
            cases.push_back({write.name + "Without" + key, write.model, write.restore, write.changes,
                             write.printer, write.readBack, at,
                             carried == write.carries.end() ? std::vector<std::string>{} : carried->second});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Writes, ReadBackWithheld, ::testing::ValuesIn(WithheldCases()),
                         [](const auto& test) { return test.param.name; });

TEST_F(SettingsCli, AProfileOfAnotherFamilyIsRefusedBeforeAnythingIsSent) {
    const auto kvd = Printer(Model::KVD730);
    const auto rt37 = Printer(Model::RT37);
    ASSERT_TRUE(kvd && rt37);
    ASSERT_EQ(Cli(On(*kvd, {"backup", "--out", File("kvd.json")})).status, 0);
    ASSERT_EQ(Cli(On(*rt37, {"backup", "--out", File("rt37.json")})).status, 0);
    const std::size_t before = rt37->Connections();
    const CliRun refused = Cli(On(*rt37, {"restore", File("kvd.json")}));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("holds settings of the KVD family"), std::string::npos) << refused.err;
    EXPECT_EQ(rt37->Connections(), before) << "not even a connection";

    // A printer of another model of the family: nothing written unless asked, and then a setting
    // of the profile it lacks still keeps it from writing anything.
    const auto kvd630 = Printer(Model::KVD630);
    ASSERT_TRUE(kvd630);
    const CliRun otherModel = Cli(On(*kvd630, {"restore", File("kvd.json")}));
    EXPECT_EQ(otherModel.status, 1);
    EXPECT_NE(otherModel.err.find(
                  "holds the settings of a KVD-730, and the printer is a KVD-630; nothing was sent"),
              std::string::npos)
        << otherModel.err;
    const CliRun lacking = Cli(On(*kvd630, {"restore", File("kvd.json"), "--other-model"}));
    EXPECT_EQ(lacking.status, 3) << "the printer lacks it";
    EXPECT_NE(lacking.err.find("the KVD-630 has no setting wifi."), std::string::npos) << lacking.err;
    for (const char* write : {"ESC ^", "GS )", "ESC yWAN:", "ESC pair=", "ESC T"})
        EXPECT_TRUE(quillset::test::CommandsNamed(*kvd630, write).empty()) << write;
}

TEST_F(SettingsCli, ABrokenFileIsRefusedByItsLineBeforeAnythingIsSent) {
    const auto printer = Printer(Model::KVD730);
    ASSERT_TRUE(printer);
    ASSERT_EQ(Cli(On(*printer, {"backup", "--out", File("whole.json")})).status, 0);
    const std::string whole = FileText(File("whole.json"));
    std::ofstream(File("cut.json")) << whole.substr(0, whole.find("\"density\""));
    const std::size_t before = printer->Connections();
    const CliRun cut = Cli(On(*printer, {"restore", File("cut.json")}));
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.err.find("cut.json: line 22: the file ends"), std::string::npos) << cut.err;
    EXPECT_NE(cut.err.find("nothing was sent"), std::string::npos) << cut.err;
    EXPECT_EQ(printer->Connections(), before);
}

TEST_F(SettingsCli, SettingsListsEveryValueWithWhatItTakesAndSetRefusesNonsenseBeforeConnecting) {
    const auto printer = Printer(Model::KVD730);
    ASSERT_TRUE(printer);
    const CliRun listed = Cli(On(*printer, {"settings"}));
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("country                  U.S.A."), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("auto-off-minutes         10                     0-60"), std::string::npos);
    EXPECT_NE(listed.out.find("bluetooth.pairing-key    ****"), std::string::npos) << "secrets are not shown";
    const std::size_t before = printer->Connections();
    for (const std::string wrong : {"country=Atlantis", "auto-off-minutes=61", "nosuch=1", "country",
                                    "wifi.password=Zq9WvXk7", "bluetooth.pairing-key=8642"}) {
        const CliRun refused = Cli(On(*printer, {"settings", "set", wrong}));
        EXPECT_EQ(refused.status, 2) << wrong;
        if (wrong.find("password") != std::string::npos || wrong.find("pairing") != std::string::npos) {
            EXPECT_NE(refused.err.find("not taken from the command line"), std::string::npos) << refused.err;
        }
    }
    EXPECT_EQ(printer->Connections(), before);
    const CliRun otherFamily = Cli(On(*printer, {"settings", "set", "sound=off"}));
    EXPECT_EQ(otherFamily.status, 3) << "the printer lacks it";
    EXPECT_NE(otherFamily.err.find("the KVD-730 has no setting sound"), std::string::npos) << otherFamily.err;
}

TEST_F(SettingsCli, ClonesToSeveralPrintersAtOnceAndOneUnpluggedFailsAlone) {
    constexpr std::size_t Count = 4;
    constexpr std::size_t Unplugged = 2;
    std::vector<std::unique_ptr<PrinterSimulator>> printers;
    for (std::size_t i = 0; i < Count; ++i) {
        printers.push_back(Printer(Model::RT37, [i](PrinterConfig& config) {
            config.info.serial = "TRV37004" + std::to_string(i) + "RT02";
            if (i == Unplugged)
                config.faults.hangUpOnCommand = "ESC >";
        }));
        ASSERT_TRUE(printers.back());
    }
    const std::string profile = ChangedProfile(*printers[0], "auto-off-seconds", 600);
    std::vector<std::string> arguments{"--family", "1"};
    for (const auto& printer : printers) {
        arguments.push_back("--port");
        arguments.push_back(printer->PortName());
    }
    arguments.insert(arguments.end(), {"restore", profile});
    const CliRun clone = Cli(arguments);
    EXPECT_EQ(clone.status, 1) << clone.out << clone.err;
    for (std::size_t i = 0; i < Count; ++i) {
        const std::string row = printers[i]->PortName();
        const std::size_t at = clone.out.rfind("\n" + row + " ");
        ASSERT_NE(at, std::string::npos) << clone.out;
        const std::string line = clone.out.substr(at + 1, clone.out.find('\n', at + 1) - at - 1);
        // The whole serial, as the printer sends it; a write cut short wrote only part of its
        // settings, and none of them read back.
        EXPECT_NE(line.find("TRV37004" + std::to_string(i) + "RT02"), std::string::npos) << line;
        if (i == Unplugged) {
            EXPECT_NE(line.find("  partly         0  "), std::string::npos) << line;
            EXPECT_NE(line.find("went away"), std::string::npos) << line;
            continue;
        }
        EXPECT_NE(line.find("       1         1  -"), std::string::npos) << line;
        EXPECT_EQ(printers[i]->Config().info.registers.at(31), 600 % 256);
    }
    // Every RT-37 write ends with the store, which keeps the density the connection set: told once.
    EXPECT_EQ(::Count(clone.out, "Note: the store command also keeps the density 100% that every connection "
                                 "sets; add print-density=VALUE to keep another\n"),
              1u)
        << clone.out;
}

// --- Settings the printer cannot report, and what a store keeps unasked ---------------------------

// Every setting the simulated printer keeps in its memory, by a name of its own: the registers,
// the KVD general settings with the line spacing it does not report, the RT-37's density, the
// switches, the network blocks, the user text and the serial speed.
std::map<std::string, std::string> StoredSettings(const PrinterConfig& config) {
    std::map<std::string, std::string> stored;
    const quillset::sim::InformationConfig& info = config.info;
    for (const auto& [number, value] : info.registers)
        stored["register " + std::to_string(number)] = std::to_string(value);
    if (info.general) {
        stored["country"] = std::to_string(info.general->country);
        stored["code-page"] = std::to_string(info.general->codePage);
        stored["density"] = std::to_string(info.general->density);
        stored["print speed"] = std::to_string(info.general->printSpeed);
        stored["auto-off-minutes"] = std::to_string(info.general->autoOffMinutes);
        stored["line-spacing"] = std::to_string(info.general->lineSpacing);
    }
    if (quillset::sim::FamilyOf(config.model) == 1)
        stored["print-density"] = std::to_string(info.rt37Density);
    stored["switches"] = info.switches;
    const auto fields = [&stored](const std::string& block, const auto& values) {
        if (values)
            for (const auto& [id, value] : *values)
                stored[block + "." + std::to_string(id)] = value;
    };
    fields("lan", info.lan);
    fields("bluetooth", info.bluetooth);
    fields("wifi", info.wifi);
    stored["user text"] = info.userText;
    stored["speed"] = std::to_string(config.speed);
    return stored;
}

std::set<std::string> Changed(const std::map<std::string, std::string>& before,
                              const std::map<std::string, std::string>& after) {
    std::set<std::string> changed;
    for (const auto& [name, value] : after)
        if (!before.contains(name) || before.at(name) != value)
            changed.insert(name);
    for (const auto& [name, value] : before)
        if (!after.contains(name))
            changed.insert(name);
    return changed;
}

struct StoredCase {
    const char* name;
    Model model;
    quillset::test::ConfigChange stored; // what the printer held before
    std::vector<std::string> command;    // settings set ..., or restore of the printer's backup
    std::set<std::string> asked;         // what the command asked to change, as stored
    std::set<std::string> told;          // what changed unasked: the output must name each
    std::string profileSetting{};        // restore: the setting changed in the backup, and to what
    quillset::SettingValue profileValue{};
};

class StoredSettingsCli : public SettingsCli, public ::testing::WithParamInterface<StoredCase> {};

// Whatever the write, a stored setting changes only when it was asked for, or the output says it
// did: the store commands keep the print state every connection sets along with what was sent.
TEST_P(StoredSettingsCli, ChangeOnlyAsAskedOrAsTheOutputSays) {
    const StoredCase& c = GetParam();
    const auto printer = Printer(c.model, c.stored);
    ASSERT_TRUE(printer);
    std::vector<std::string> command = c.command;
    if (command.front() == "restore")
        command.push_back(ChangedProfile(*printer, c.profileSetting, c.profileValue));
    const std::map<std::string, std::string> before = StoredSettings(printer->Config());
    const CliRun run = Cli(On(*printer, command));
    const std::map<std::string, std::string> after = StoredSettings(printer->Config());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::set<std::string> expected = c.asked;
    expected.insert(c.told.begin(), c.told.end());
    EXPECT_EQ(Changed(before, after), expected) << run.out;
    for (const std::string& name : c.told)
        EXPECT_NE(run.out.find("add " + name + "="), std::string::npos) << name << " is not named\n"
                                                                        << run.out;
    if (c.told.empty()) {
        EXPECT_EQ(run.out.find("Note: "), std::string::npos) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, StoredSettingsCli,
    testing::Values(
        // The general write ends with the store, which keeps the line spacing of the connection.
        StoredCase{"KvdCountry",
                   Model::KVD730,
                   [](PrinterConfig& config) { config.info.general->lineSpacing = 50; },
                   {"settings", "set", "country=Korea"},
                   {"country"},
                   {"line-spacing"}},
        StoredCase{"KvdCountryWithItsLineSpacing",
                   Model::KVD730,
                   [](PrinterConfig& config) { config.info.general->lineSpacing = 50; },
                   {"settings", "set", "country=Korea", "line-spacing=60"},
                   {"country", "line-spacing"},
                   {}},
        // The switches have no store of their own.
        StoredCase{"KvdSwitch", Model::KVD730, {}, {"settings", "set", "switch3=on"}, {"switches"}, {}},
        StoredCase{"KvdRestore",
                   Model::KVD630,
                   [](PrinterConfig& config) { config.info.general->lineSpacing = 50; },
                   {"restore"},
                   {"auto-off-minutes"},
                   {"line-spacing"},
                   "auto-off-minutes",
                   25},
        // A profile may hold what the printer cannot report: it is written like the rest.
        StoredCase{"KvdRestoreWithLineSpacing",
                   Model::KVD630,
                   [](PrinterConfig& config) { config.info.general->lineSpacing = 50; },
                   {"restore"},
                   {"line-spacing"},
                   {},
                   "line-spacing",
                   40},
        // The RT-37's store keeps the density of the connection.
        StoredCase{"Rt37Sound",
                   Model::RT37,
                   [](PrinterConfig& config) { config.info.rt37Density = 1; },
                   {"settings", "set", "sound=off"},
                   {"register 0"},
                   {"print-density"}},
        StoredCase{"Rt37SoundWithItsDensity",
                   Model::RT37,
                   [](PrinterConfig& config) { config.info.rt37Density = 1; },
                   {"settings", "set", "sound=off", "print-density=80%"},
                   {"register 0"},
                   {}},
        StoredCase{"Rt37SpeedWithItsDensity",
                   Model::RT37,
                   [](PrinterConfig& config) { config.info.rt37Density = 1; },
                   {"settings", "set", "speed=57600", "print-density=80%"},
                   {"speed"},
                   {}},
        StoredCase{"KvdSpeed", Model::KVD730, {}, {"settings", "set", "speed=57600"}, {"speed"}, {}},
        StoredCase{"Rt37Restore",
                   Model::RT37,
                   [](PrinterConfig& config) { config.info.rt37Density = 5; },
                   {"restore"},
                   {"register 30", "register 31"},
                   {"print-density"},
                   "auto-off-seconds",
                   600},
        // The speed is written last, and the printer then answers at it.
        StoredCase{"KvdRestoreWithASpeed", Model::KVD730, {}, {"restore"}, {"speed"}, {}, "speed", 57600}),
    [](const testing::TestParamInfo<StoredCase>& row) { return std::string(row.param.name); });

class SpeedSettingCli : public SettingsCli, public ::testing::WithParamInterface<Model> {};

// A new speed is written, the command line reconnects at it to read back, and says so; a search
// then finds the printer there, and the next command at that speed reaches it.
TEST_P(SpeedSettingCli, IsWrittenAndThePrinterIsFoundAtItAfterwards) {
    const auto printer = Printer(GetParam());
    ASSERT_TRUE(printer);
    const std::size_t connections = printer->Connections();
    const CliRun set = Cli(On(*printer, {"settings", "set", "speed=57600"}));
    EXPECT_EQ(set.status, 0) << set.out << set.err;
    EXPECT_NE(set.out.find("  speed = 57600 (written; the printer cannot report it back)\n"),
              std::string::npos)
        << set.out;
    EXPECT_NE(set.out.find("The printer now runs at 57600 bit/s and answers there: give --speed 57600 from "
                           "now on\n"),
              std::string::npos)
        << set.out;
    EXPECT_EQ(printer->Config().speed, 57600u);
    EXPECT_EQ(printer->Connections(), connections + 2) << "a second connection, at the new speed";

    const CliRun detect = Cli({"detect", "--port", printer->PortName()});
    EXPECT_EQ(detect.status, 0) << detect.err;
    EXPECT_NE(detect.out.find("--speed 57600"), std::string::npos) << detect.out;
    std::vector<std::string> again = On(*printer, {"settings", "set", "speed=57600"});
    again.insert(again.begin(), {"--speed", "57600"});
    const CliRun same = Cli(again);
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_NE(same.out.find("Nothing to write"), std::string::npos) << same.out;
}

INSTANTIATE_TEST_SUITE_P(Families, SpeedSettingCli, testing::Values(Model::RT37, Model::KVD730),
                         [](const testing::TestParamInfo<Model>& row) {
                             return std::string(quillset::sim::ModelKey(row.param));
                         });

// What cannot be read is listed as such, may be set, and a speed the family has no code of its
// own for is refused before anything is sent.
TEST_F(SettingsCli, WriteOnlySettingsAreListedAsNotReportedAndAnImpossibleSpeedIsRefused) {
    const auto printer = Printer(Model::RT37);
    ASSERT_TRUE(printer);
    const CliRun listed = Cli(On(*printer, {"settings"}));
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("print-density            (not reported)         70% | 80%"), std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("speed                    (not reported)         1200 | 2400"),
              std::string::npos)
        << listed.out;
    EXPECT_EQ(Cli(On(*printer, {"settings", "set", "speed=12345"})).status, 2);
    const std::size_t stores = printer->State().settings.stores;
    const CliRun refused = Cli(On(*printer, {"settings", "set", "speed=38400"}));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("the RT37 Mobile cannot run at 38400 bit/s"), std::string::npos)
        << refused.err;
    EXPECT_EQ(printer->State().settings.stores, stores);
    EXPECT_EQ(printer->Config().speed, 115200u);
}

} // namespace
