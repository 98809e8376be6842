// Every command of quillset-cli against a printer that turns bad once the connection is made:
// it hangs up (right after the handshake or part-way through the command), answers every data
// frame "busy", sends every reply twice, lets its replies trickle in at a byte every 50 ms, or
// says nothing at all. Whatever happens, the exit status tells the truth: 0 only for a run that
// printed what a clean run prints and left the printer with what a clean run leaves it, and
// otherwise a failure with its reason, with no line printed that a clean run would not print
// unless it says "(not read)".
#include "sim/PrinterSimulator.h"
#include "support/CommandRecord.h"
#include "support/HostilePeer.h"
#include "support/NamedCase.h"
#include "support/ProgramRun.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using quillset::sim::Model;
using quillset::test::Hostility;

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<std::string> commands; // the printer's decoded commands, by name and bytes
};

// What each command of the table needs: a logo file, an image.
class Files {
public:
    Files()
        : folder_(std::filesystem::temp_directory_path() / ("quillset-hostile-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(folder_);
        std::ofstream logo(LogoFile(), std::ios::binary);
        const std::array<char, 2> size{4, 16};
        logo.write(size.data(), size.size());
        for (int i = 0; i < 4 * 16; ++i)
            logo.put(static_cast<char>(i % 2 ? 0xAA : 0x55));
        std::ofstream image(ImageFile(), std::ios::binary);
        image << "P4\n32 16\n";
        for (int i = 0; i < 4 * 16; ++i)
            image.put(static_cast<char>(0xF0));
        std::ofstream(TextFile()) << "[+B][=C]RECEIPT\nCaf\xc3\xa9 au lait  2.40\n";
    }
    ~Files() { std::filesystem::remove_all(folder_); }
    std::string LogoFile() const { return (folder_ / "logo.bin").string(); }
    std::string ImageFile() const { return (folder_ / "logo.pbm").string(); }
    std::string TextFile() const { return (folder_ / "text.txt").string(); }
    std::string BackupFile() const { return (folder_ / "backup.json").string(); }

private:
    std::filesystem::path folder_;
};

// At the model's own speed, as an operator who knows the printer connects.
CliRun RunCli(const std::string& port, Model model, const std::string& command) {
    const quillset::test::ProgramStreams streams = quillset::test::RunProgramApart(
        std::string(QUILLSET_CLI) + " --family " + std::to_string(quillset::sim::FamilyOf(model)) +
        " --port " + port + " --speed " + std::to_string(quillset::sim::FactorySpeed(model)) + " " + command);
    CliRun run;
    run.status = streams.status;
    run.out = streams.out;
    run.err = streams.err;
    return run;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The clock set from this computer may tick over between two runs.
std::string Comparable(const std::string& line) {
    std::string masked = line;
    if (line.starts_with("Real-time clock: "))
        for (char& c : masked)
            if (c >= '0' && c <= '9')
                c = '#';
    return masked;
}

struct Session {
    explicit Session(Model model) : simulator(model), peer((simulator.Start(), simulator.PortPath())) {
        started = peer.Start();
    }
    // What is still on its way when the program ends belongs to the run before.
    void Settle() const { quillset::test::WaitUntilTheRecordStandsStill(simulator); }
    // The clock set from this computer may tick over between two runs: the time set is not compared.
    std::vector<std::string> Commands() const {
        std::vector<std::string> record = quillset::test::CommandRecord(simulator);
        for (std::string& command : record)
            if (command.starts_with("GS c "))
                command = "GS c";
        return record;
    }
    quillset::sim::PrinterSimulator simulator;
    quillset::test::HostilePeer peer;
    bool started = false;
};

enum class When { RightAfterConnecting, PartWay, FromTheStart };

struct HostileCase {
    std::string name;
    Model model;
    std::string command; // with its arguments; {logo}, {image} and {text} stand for the files
    Hostility hostility;
    When when;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

std::string WithFiles(std::string command, const Files& files) {
    for (const auto& [mark, path] : {std::pair{std::string("{logo}"), files.LogoFile()},
                                     std::pair{std::string("{image}"), files.ImageFile()},
                                     std::pair{std::string("{text}"), files.TextFile()},
                                     std::pair{std::string("{backup}"), files.BackupFile()}})
        if (const std::size_t at = command.find(mark); at != std::string::npos)
            command.replace(at, mark.size(), path);
    return command;
}

// The first line two outputs differ in, for a failure message that shows it.
std::string FirstDifference(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        const std::string mine = i < got.size() ? got[i] : "(no line)";
        const std::string theirs = i < want.size() ? want[i] : "(no line)";
        if (mine != theirs)
            return "line " + std::to_string(i + 1) + ": got \"" + mine + "\", a clean printer gives \"" +
                   theirs + "\"";
    }
    return "none";
}

class HostileCli : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileCli, TheExitStatusTellsWhatHappenedAndNothingPrintedIsInvented) {
    const HostileCase& c = GetParam();
    const Files files;
    const std::string command = WithFiles(c.command, files);

    // A clean printer: what the connection alone sends back, and what the command does.
    Session clean(c.model);
    ASSERT_TRUE(clean.started);
    const CliRun identify = RunCli(clean.peer.PortName(), c.model, "identify");
    ASSERT_EQ(identify.status, 0) << identify.err;
    const std::size_t connectionBytes = clean.peer.ReplyBytes();
    clean.Settle();
    clean.peer.Behave({});
    clean.simulator.ClearTranscript();
    CliRun expected = RunCli(clean.peer.PortName(), c.model, command);
    ASSERT_EQ(expected.status, 0) << expected.err;
    clean.Settle();
    expected.commands = clean.Commands();
    // The clean run connects again: what it got back beyond a connection is the command's.
    const std::size_t commandBytes =
        clean.peer.ReplyBytes() - std::min(clean.peer.ReplyBytes(), connectionBytes);

    quillset::test::Behaviour behaviour;
    behaviour.hostility = c.hostility;
    behaviour.afterReplyBytes = c.when == When::FromTheStart ? 0
                                : c.when == When::PartWay    ? connectionBytes + (commandBytes + 1) / 2
                                                             : connectionBytes;
    Session bad(c.model);
    ASSERT_TRUE(bad.started);
    bad.peer.Behave(behaviour);
    CliRun run = RunCli(bad.peer.PortName(), c.model, command);
    bad.Settle();
    run.commands = bad.Commands();
    std::printf("[ hostile  ] %s: exit %d, %s", c.name.c_str(), run.status, run.err.c_str());

    ASSERT_NE(run.status, 2) << "no mistake on the command line here\n" << run.err;
    if (run.status == 0) {
        std::vector<std::string> got = Lines(run.out);
        std::vector<std::string> want = Lines(expected.out);
        std::transform(got.begin(), got.end(), got.begin(), Comparable);
        std::transform(want.begin(), want.end(), want.begin(), Comparable);
        EXPECT_TRUE(got == want) << "exit 0, yet not what a clean printer gives: "
                                 << FirstDifference(got, want);
        EXPECT_TRUE(quillset::test::GotWhatACleanRunSends(expected.commands, run.commands))
            << "exit 0, yet the printer did not get what a clean run sends\n"
            << quillset::test::BothRecords(expected.commands, run.commands);
        EXPECT_TRUE(run.err.empty()) << run.err;
        return;
    }
    EXPECT_FALSE(run.err.empty()) << "a failure says why";
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    const std::vector<std::string> truth = Lines(expected.out);
    for (const std::string& line : Lines(run.out)) {
        const bool true_ = std::any_of(truth.begin(), truth.end(), [&](const std::string& t) {
            return Comparable(t) == Comparable(line);
        });
        EXPECT_TRUE(true_ || line.find("(not read)") != std::string::npos) << "invented: " << line;
    }
}

std::vector<HostileCase> Cases() {
    struct Command {
        std::string name;
        std::string line;
        bool reads = false; // takes replies with data, which a header repeated apart splices
    };
    struct Target {
        std::string name;
        Model model;
        std::vector<Command> commands;
        bool link;
        bool doubledOnly = false; // the other faults meet the same code on another target
    };
    const std::vector<Target> targets{
        {"Kvd730",
         Model::KVD730,
         {{"Identify", "identify", true},
          {"Info", "info", true},
          {"SetClock", "set-clock", true},
          {"Swipe", "swipe 3", true},
          {"Scan", "scan", true},
          {"PrintBarcode", "print-barcode EAN-13 4006381333931"},
          {"PrintQr", "print-barcode qr HELLO 2"},
          {"SmartCardReset", "smartcard-reset --sam", true},
          {"Mifare", "mifare", true},
          {"LogoFile", "logo-file {logo}"},
          {"LogoPrint", "logo-print 1"},
          {"LogoErase", "logo-erase"},
          {"LogoLoad", "logo-load {image}"},
          {"Feed", "feed 40"},
          {"FeedBack", "feed back"},
          {"Beep", "beep"},
          {"PrintText", "print-text {text}"},
          {"SelfTest", "self-test"},
          {"Reset", "reset"},
          {"PowerOff", "power-off"},
          {"Wifi", "wifi", true},
          {"Bluetooth", "bluetooth", true},
          {"Settings", "settings", true},
          {"Backup", "backup --out {backup} --with-secrets", true}},
         true},
        {"Rt37",
         Model::RT37,
         {{"Info", "info", true},
          {"SetClock", "set-clock", true},
          {"LogoPrint", "logo-print"},
          {"Settings", "settings", true},
          {"Backup", "backup --out {backup}", true}},
         true},
        {"Sqt90", Model::SQT90, {{"Info", "info", true}, {"Lan", "lan", true}}, true, true},
        {"Mvt26",
         Model::MVT26,
         {{"Info", "info", true}, {"Beep", "beep"}, {"Feed", "feed 10"}, {"PrintText", "print-text {text}"}},
         false},
        {"Rt21", Model::RT21, {{"Info", "info", true}}, false, true},
    };
    struct Fault {
        std::string name;
        Hostility hostility;
        When when;
        bool linkOnly;
    };
    const std::vector<Fault> faults{
        {"HangsUpAfterConnecting", Hostility::HangUp, When::RightAfterConnecting, false},
        {"HangsUpPartWay", Hostility::HangUp, When::PartWay, false},
        {"AnswersBusy", Hostility::Busy, When::RightAfterConnecting, true},
        {"RepliesTwice", Hostility::Twice, When::RightAfterConnecting, false},
        {"RepliesTwiceHeaderApart", Hostility::TwiceApart, When::RightAfterConnecting, true},
        {"Trickles", Hostility::Trickle, When::RightAfterConnecting, false},
        {"SaysNothing", Hostility::Silent, When::FromTheStart, false},
    };
    const auto doubled = [](const Fault& fault) {
        return fault.hostility == Hostility::Twice || fault.hostility == Hostility::TwiceApart;
    };
    std::vector<HostileCase> cases;
    for (const Target& target : targets)
        for (const Command& command : target.commands)
            for (const Fault& fault : faults) {
                // Without data in its replies a command meets a header repeated apart as it meets
                // one repeated whole.
                const bool apartSaysMore = fault.hostility != Hostility::TwiceApart || command.reads;
                if ((!fault.linkOnly || target.link) && (!target.doubledOnly || doubled(fault)) &&
                    apartSaysMore)
                    cases.push_back({target.name + command.name + fault.name, target.model, command.line,
                                     fault.hostility, fault.when});
            }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Commands, HostileCli, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<HostileCase>& row) { return row.param.name; });

std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

struct BackupCase {
    std::string name;
    Model model;
    Hostility hostility;
    When when;
    bool keepPartial = false;
};

class BackupOnABadLine : public testing::TestWithParam<BackupCase> {};

// A nightly backup that meets a busy printer, a line that goes away or one that repeats what it
// carries keeps the good copy of the night before as it was, byte for byte, and says so; what it
// read goes beside it only when asked for, never over it.
TEST_P(BackupOnABadLine, LeavesTheEarlierFileByteIdenticalAndClaimsNoSuccess) {
    const BackupCase& c = GetParam();
    const Files files;
    const std::string backup =
        "backup --out " + files.BackupFile() + (c.keepPartial ? " --keep-partial" : "");
    Session clean(c.model);
    ASSERT_TRUE(clean.started);
    ASSERT_EQ(RunCli(clean.peer.PortName(), c.model, "identify").status, 0);
    const std::size_t connectionBytes = clean.peer.ReplyBytes();
    clean.Settle();
    clean.peer.Behave({});
    const CliRun good = RunCli(clean.peer.PortName(), c.model, backup);
    ASSERT_EQ(good.status, 0) << good.err;
    const std::string before = FileText(files.BackupFile());
    ASSERT_NE(before.find("\"settings\""), std::string::npos) << before;
    const std::size_t commandBytes =
        clean.peer.ReplyBytes() - std::min(clean.peer.ReplyBytes(), connectionBytes);

    Session bad(c.model);
    ASSERT_TRUE(bad.started);
    quillset::test::Behaviour behaviour;
    behaviour.hostility = c.hostility;
    behaviour.afterReplyBytes =
        c.when == When::PartWay ? connectionBytes + commandBytes / 2 : connectionBytes;
    bad.peer.Behave(behaviour);
    const CliRun run = RunCli(bad.peer.PortName(), c.model, backup);
    bad.Settle();

    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(FileText(files.BackupFile()), before) << "the good backup was replaced";
    EXPECT_EQ(run.out.find("Kept"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(files.BackupFile() + " was left as it was"), std::string::npos) << run.err;
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    const std::string partial = FileText(files.BackupFile() + ".partial");
    if (c.keepPartial) {
        EXPECT_NE(partial.find("\"settings\""), std::string::npos) << "what was read, beside the file";
        EXPECT_NE(run.out.find(files.BackupFile() + ".partial"), std::string::npos) << run.out;
    } else {
        EXPECT_TRUE(partial.empty()) << "a partial backup only where asked";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BackupOnABadLine,
    testing::Values(BackupCase{"Kvd730Busy", Model::KVD730, Hostility::Busy, When::RightAfterConnecting},
                    BackupCase{"Kvd730HangsUpPartWay", Model::KVD730, Hostility::HangUp, When::PartWay},
                    BackupCase{"Kvd730RepliesTwiceHeaderApart", Model::KVD730, Hostility::TwiceApart,
                               When::RightAfterConnecting},
                    BackupCase{"Kvd730BusyKeepingWhatWasRead", Model::KVD730, Hostility::Busy, When::PartWay,
                               true},
                    BackupCase{"Rt37Busy", Model::RT37, Hostility::Busy, When::RightAfterConnecting},
                    BackupCase{"Rt37HangsUpPartWay", Model::RT37, Hostility::HangUp, When::PartWay},
                    BackupCase{"Rt37RepliesTwiceHeaderApart", Model::RT37, Hostility::TwiceApart,
                               When::RightAfterConnecting}),
    [](const testing::TestParamInfo<BackupCase>& row) { return row.param.name; });

} // namespace
