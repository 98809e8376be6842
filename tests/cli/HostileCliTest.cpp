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

private:
    std::filesystem::path folder_;
};

CliRun RunCli(const std::string& port, int family, const std::string& command) {
    const quillset::test::ProgramStreams streams =
        quillset::test::RunProgramApart(std::string(QUILLSET_CLI) + " --family " + std::to_string(family) +
                                        " --port " + port + " --speed 115200 " + command);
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

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

std::string WithFiles(std::string command, const Files& files) {
    for (const auto& [mark, path] : {std::pair{std::string("{logo}"), files.LogoFile()},
                                     std::pair{std::string("{image}"), files.ImageFile()},
                                     std::pair{std::string("{text}"), files.TextFile()}})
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
    const int family = quillset::sim::FamilyOf(c.model);
    const std::string command = WithFiles(c.command, files);

    // A clean printer: what the connection alone sends back, and what the command does.
    Session clean(c.model);
    ASSERT_TRUE(clean.started);
    const CliRun identify = RunCli(clean.peer.PortName(), family, "identify");
    ASSERT_EQ(identify.status, 0) << identify.err;
    const std::size_t connectionBytes = clean.peer.ReplyBytes();
    clean.Settle();
    clean.peer.Behave({});
    clean.simulator.ClearTranscript();
    CliRun expected = RunCli(clean.peer.PortName(), family, command);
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
    CliRun run = RunCli(bad.peer.PortName(), family, command);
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
    struct Target {
        std::string name;
        Model model;
        std::vector<std::pair<std::string, std::string>> commands; // name, command line
        bool link;
    };
    const std::vector<Target> targets{
        {"Kvd730",
         Model::KVD730,
         {{"Identify", "identify"},
          {"Info", "info"},
          {"SetClock", "set-clock"},
          {"Swipe", "swipe 3"},
          {"Scan", "scan"},
          {"PrintBarcode", "print-barcode EAN-13 4006381333931"},
          {"PrintQr", "print-barcode qr HELLO 2"},
          {"SmartCardReset", "smartcard-reset --sam"},
          {"Mifare", "mifare"},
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
          {"Wifi", "wifi"}},
         true},
        {"Rt37",
         Model::RT37,
         {{"Info", "info"}, {"SetClock", "set-clock"}, {"LogoPrint", "logo-print"}},
         true},
        {"Mvt26",
         Model::MVT26,
         {{"Info", "info"}, {"Beep", "beep"}, {"Feed", "feed 10"}, {"PrintText", "print-text {text}"}},
         false},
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
        {"Trickles", Hostility::Trickle, When::RightAfterConnecting, false},
        {"SaysNothing", Hostility::Silent, When::FromTheStart, false},
    };
    std::vector<HostileCase> cases;
    for (const Target& target : targets)
        for (const auto& [name, command] : target.commands)
            for (const Fault& fault : faults)
                if (!fault.linkOnly || target.link)
                    cases.push_back({target.name + name + fault.name, target.model, command, fault.hostility,
                                     fault.when});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Commands, HostileCli, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<HostileCase>& row) { return row.param.name; });

} // namespace
