// Every command of quillset-cli that talks to a printer, stopped by each of the signals that ask a
// program to stop (SIGINT, SIGTERM, SIGHUP, SIGPIPE) and killed outright (SIGKILL), at three
// moments: while it connects, part-way through its operation, and while it reads back what it
// wrote. The moment is one the printer makes: it takes its time over the command of that moment,
// so the program is waiting there when the signal comes. Whatever the signal, the program ends
// with its status (128 + the signal), a report on standard error that the printer's record bears
// out, and a port that the next run opens and uses at once.
#include "link/Clock.h"
#include "sim/PrinterSimulator.h"
#include "support/CommandRecord.h"
#include "support/NamedCase.h"
#include "support/ScratchFolder.h"
#include "support/SimulatorStart.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using quillset::Millis;
using quillset::NowMs;
using quillset::sim::Model;
using quillset::test::ScratchFolder;

// Long enough for the signal to meet the program in its wait, short of the second after which
// the program would send the frame again.
constexpr std::uint32_t HoldMs = 600;
constexpr std::uint32_t RunLimitMs = 30000;

// How a run of the program ended.
struct Ended {
    bool exited = false;
    int status = -1; // the exit status, or the signal that ended it
    std::string out;
    std::string err;
};

// quillset-cli as a process of its own, its output in files of the folder, or its standard output
// into a pipe whose reader has gone.
class CliProcess {
public:
    enum class Output { ToFile, ToClosedPipe };
    CliProcess(const std::vector<std::string>& arguments, const ScratchFolder& folder, const std::string& tag,
               Output output = Output::ToFile)
        : folder_(folder), tag_(tag) {
        std::vector<std::string> all{QUILLSET_CLI};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const std::string out = (folder.Path() / (tag + ".out")).string();
        const std::string err = (folder.Path() / (tag + ".err")).string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        std::array<int, 2> pipe{-1, -1};
        if (output == Output::ToClosedPipe && pipe2(pipe.data(), O_CLOEXEC) == 0)
            posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        if (posix_spawn(&pid_, QUILLSET_CLI, &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        for (const int end : pipe)
            if (end >= 0)
                close(end);
    }
    ~CliProcess() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    void Signal(int signal) const { kill(pid_, signal); }

    // Its end, or a hung run killed at the limit (exited false, status -1).
    Ended Wait(std::uint32_t limitMs = RunLimitMs) {
        Ended ended;
        const Millis deadline = NowMs() + limitMs;
        int raw = 0;
        while (waitpid(pid_, &raw, WNOHANG) == 0) {
            if (NowMs() >= deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &raw, 0);
                ended_ = true;
                ended.err = "hung";
                return ended;
            }
            quillset::PlainSleepMs(5);
        }
        ended_ = true;
        ended.exited = WIFEXITED(raw);
        ended.status = ended.exited ? WEXITSTATUS(raw) : WTERMSIG(raw);
        ended.out = folder_.Read(tag_ + ".out");
        ended.err = folder_.Read(tag_ + ".err");
        return ended;
    }

private:
    const ScratchFolder& folder_;
    std::string tag_;
    pid_t pid_ = -1;
    bool ended_ = false;
};

std::string Joined(const std::vector<std::string>& entries, const std::string& between) {
    std::string text;
    for (const std::string& entry : entries)
        text += (text.empty() ? "" : between) + entry;
    return text;
}

enum class Moment { Connecting, MidOperation, ReadBack };

std::string MomentName(Moment moment) {
    switch (moment) {
    case Moment::Connecting:
        return "Connecting";
    case Moment::MidOperation:
        return "MidOperation";
    case Moment::ReadBack:
        return "ReadBack";
    }
    return "?";
}

using Bytes = std::vector<std::uint8_t>;

// One command line of the table, on the printer it runs against.
struct CommandCase {
    std::string name;
    Model model;
    std::vector<std::string> arguments; // {logo}, {image}, {text}, {profile}, {out} stand for files
    // Where its read-back begins: behind the last frame that starts with one of these, the last of
    // its writes. None: it reads nothing back.
    std::vector<Bytes> readBackAfter{};
    // A logo store: a stopped run may send what a clean run does not, the blank rows that finish
    // its picture and the erase behind them.
    bool logo = false;
    // Its command goes in two frames, a logo's header and bitmap, a barcode's header and data:
    // killed between them it leaves the printer waiting for the rest. The next run must then find
    // the port free and the printer silent.
    bool leftWaitingWhenKilled = false;
    // Its work is to read: a cancel may end it once all it sends has gone.
    bool reads = false;
    // Its clean run ends with what leaves the printer as it should be (a reader released, a
    // reader's channel closed, the RT-37's link protocol switched off): a stopped one must too.
    bool cleansUp = false;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

// What the commands of the table need: a logo file and a picture of many frames, a text, a
// settings profile that differs from the printer's, and a place for a backup.
class Files {
public:
    Files() : folder_("signal-cli-files") {
        std::string logo{48, static_cast<char>(240)};
        for (int i = 0; i < 48 * 240; ++i)
            logo.push_back(static_cast<char>(i % 2 ? 0xAA : 0x55));
        logo_ = folder_.Write("logo.bin", logo);
        std::string image = "P4\n384 240\n";
        image.append(48 * 240, static_cast<char>(0xF0));
        image_ = folder_.Write("logo.pbm", image);
        text_ = folder_.Write("text.txt", "[+B][=C]RECEIPT\nCaf\xc3\xa9 au lait  2.40\n[-B]Thank you\n");
    }
    // The printer's own settings with four groups changed: general, switches, Bluetooth, WiFi.
    void MakeProfile(const std::string& backup) {
        std::string profile = backup;
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"\"switch3\": false", "\"switch3\": true"},
                 {"\"auto-off-minutes\": 10", "\"auto-off-minutes\": 20"},
                 {"\"bluetooth.name\": \"KVD-730\"", "\"bluetooth.name\": \"SIGNALS\""},
                 {"\"wifi.ssid\": \"QUILLSET\"", "\"wifi.ssid\": \"SIGNALS\""}})
            if (const std::size_t at = profile.find(from); at != std::string::npos)
                profile.replace(at, from.size(), to);
        profile_ = folder_.Write("profile.json", profile);
    }
    const ScratchFolder& Folder() const { return folder_; }
    std::vector<std::string> With(std::vector<std::string> arguments, const std::string& out) const {
        for (std::string& argument : arguments)
            for (const auto& [mark, path] :
                 {std::pair{std::string("{logo}"), logo_}, std::pair{std::string("{image}"), image_},
                  std::pair{std::string("{text}"), text_}, std::pair{std::string("{profile}"), profile_},
                  std::pair{std::string("{out}"), out}})
                if (argument == mark)
                    argument = path;
        return arguments;
    }

private:
    ScratchFolder folder_;
    std::string logo_;
    std::string image_;
    std::string text_;
    std::string profile_;
};

// The printer of one run, its readers ready so that a clean run completes: a card and a scan that
// come a while after they are asked for.
std::unique_ptr<quillset::sim::PrinterSimulator> StartPrinter(Model model, std::size_t slowFrame) {
    return quillset::test::StartSimulator(model, [slowFrame](quillset::sim::PrinterConfig& config) {
        config.faults.slowFrame = slowFrame;
        config.faults.slowFrameMs = HoldMs;
        auto& magnetic = config.peripherals.magnetic;
        magnetic.swipes.items.push_back({"%B4000123412341234^SIGNALS/TEST^25121010000000000000?", "", ""});
        magnetic.swipeDelayMs = 1500;
        config.peripherals.scanner.scans.items.push_back({2, "4006381333931"});
        config.peripherals.scanner.scanDelayMs = 1500;
    });
}

std::vector<std::string> Line(const quillset::sim::PrinterSimulator& simulator, Model model,
                              const std::vector<std::string>& arguments, std::uint32_t speed = 115200) {
    std::vector<std::string> line{"--family", std::to_string(quillset::sim::FamilyOf(model)),
                                  "--port",   simulator.PortName(),
                                  "--speed",  std::to_string(speed)};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

bool StartsWith(const Bytes& bytes, const Bytes& prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// What the printer got, frame by frame: each data frame by its channel and bytes (the clock set
// from this computer's time by its command alone), and the channels opened and closed. The polls
// are left out: how many a reply takes is the line's, not the operation's.
std::vector<std::string> RecordOf(const quillset::sim::PrinterSimulator& simulator) {
    using quillset::sim::FrameKind;
    std::vector<std::string> record;
    for (const quillset::sim::Received& frame : simulator.Transcript()) {
        std::string entry = "ch" + std::to_string(frame.channel);
        if (frame.kind == FrameKind::Open || frame.kind == FrameKind::Close)
            entry += frame.kind == FrameKind::Open ? " open" : " close";
        else if (frame.kind != FrameKind::Data)
            continue;
        else if (frame.channel == 1 && StartsWith(frame.bytes, {0x1D, 0x63}))
            entry += " GS c";
        else
            for (const std::uint8_t byte : frame.bytes)
                entry += " " + std::to_string(byte);
        record.push_back(entry);
    }
    return record;
}

// A logo's blank rows and its erase.
bool LogoCleanUp(const std::string& entry) {
    return entry == "ch1 29 42 0 0" ||
           (entry.starts_with("ch1 ") && entry.find_first_not_of(" 0", 3) == std::string::npos);
}

std::vector<Bytes> DataFrames(const quillset::sim::PrinterSimulator& simulator) {
    std::vector<Bytes> frames;
    for (const quillset::sim::Received& frame : simulator.Transcript())
        if (frame.kind == quillset::sim::FrameKind::Data)
            frames.push_back(frame.bytes);
    return frames;
}

// Whether every entry of part comes in whole, in order (a logo's clean-up aside).
bool Within(const std::vector<std::string>& part, const std::vector<std::string>& whole, bool logo) {
    std::size_t at = 0;
    for (const std::string& entry : part) {
        if (logo && LogoCleanUp(entry))
            continue;
        while (at < whole.size() && whole[at] != entry)
            ++at;
        if (at == whole.size())
            return false;
        ++at;
    }
    return true;
}

bool WaitForDataFrames(const quillset::sim::PrinterSimulator& simulator, std::size_t count) {
    return simulator.WaitFor(
        [count](const std::vector<quillset::sim::Received>& transcript) {
            return static_cast<std::size_t>(
                       std::count_if(transcript.begin(), transcript.end(), [](const auto& f) {
                           return f.kind == quillset::sim::FrameKind::Data;
                       })) >= count;
        },
        RunLimitMs);
}

// A clean run: its record judges the stopped runs, its frames give the moments.
struct CleanRun {
    Ended ended;
    std::vector<std::string> record;
    std::map<Moment, std::size_t> moments; // the data frame held at each moment, counting from 1
    // The moments after which the operation still has frames of its own to send: a run stopped
    // there must not send them all.
    std::set<Moment> workLeft;
};

CleanRun RunClean(const CommandCase& c, const Files& files) {
    CleanRun clean;
    auto simulator = StartPrinter(c.model, 0);
    if (!simulator)
        return clean;
    CliProcess run(Line(*simulator, c.model,
                        files.With(c.arguments, (files.Folder().Path() / (c.name + "-clean.json")).string())),
                   files.Folder(), c.name + "-clean");
    clean.ended = run.Wait();
    quillset::test::WaitUntilTheRecordStandsStill(*simulator);
    clean.record = RecordOf(*simulator);
    const std::vector<Bytes> frames = DataFrames(*simulator);
    std::size_t connection = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (StartsWith(frames[i], {0x1B, 0x5A}) && !clean.moments.contains(Moment::Connecting))
            clean.moments[Moment::Connecting] = i + 1;
        // The barcode state block ends the connection.
        if (connection == 0 && frames[i].size() == 12 && StartsWith(frames[i], {0x1B, 0x61}))
            connection = i + 1;
    }
    if (connection > 0 && connection < frames.size())
        clean.moments[Moment::MidOperation] = connection + 1;
    std::optional<std::size_t> lastWrite;
    for (std::size_t i = connection; i < frames.size(); ++i)
        for (const Bytes& prefix : c.readBackAfter)
            if (StartsWith(frames[i], prefix))
                lastWrite = i;
    if (lastWrite && *lastWrite + 1 < frames.size())
        clean.moments[Moment::ReadBack] = *lastWrite + 2;
    // The RT-37's protocol-off packet goes whatever happened.
    const Bytes protocolOff{0x16, 0x4E, 0xAA, 0x81, 0xBC, 0x44};
    for (const auto& [moment, frame] : clean.moments)
        for (std::size_t i = std::max(frame, connection); i < frames.size(); ++i)
            if (frames[i] != protocolOff)
                clean.workLeft.insert(moment);
    return clean;
}

// One stopped run and what is wrong with how it ended, in words.
struct StoppedRun {
    std::string name;
    std::vector<std::string> faults;
};

// A reader's operation owes its channel's close once it has opened one; stopped before that, it
// opens none and owes none.
bool OpenedAChannel(const std::vector<std::string>& record) {
    return std::any_of(record.begin(), record.end(),
                       [](const std::string& entry) { return entry.ends_with(" open"); });
}

bool SaysCancelled(const std::string& report) {
    return report.find("ancel") != std::string::npos || report.find("Stopped") != std::string::npos;
}

void JudgeReport(const CommandCase& c, const CleanRun& clean, Moment moment, const Ended& ended,
                 const std::vector<std::string>& record, StoppedRun& run) {
    if (!Within(record, clean.record, c.logo))
        run.faults.push_back("the printer got what a clean run does not send:\n  clean: " +
                             Joined(clean.record, "\n         ") +
                             "\n  got:   " + Joined(record, "\n         "));
    if (c.cleansUp && OpenedAChannel(record) &&
        (record.empty() || clean.record.empty() || record.back() != clean.record.back()))
        run.faults.push_back("ended without the clean-up: " + (record.empty() ? "nothing" : record.back()) +
                             " in place of " + (clean.record.empty() ? "nothing" : clean.record.back()));
    const bool done = Within(clean.record, record, false);
    if (done && clean.workLeft.contains(moment))
        run.faults.push_back("went on to the end after the signal: " + ended.err);
    if (SaysCancelled(ended.err) && done && !c.reads)
        run.faults.push_back("reported as cancelled, yet the printer got all a clean run sends: " +
                             ended.err);
    if (!SaysCancelled(ended.err) && !done)
        run.faults.push_back("reported as done, yet the printer did not get all a clean run sends: " +
                             ended.err + "\n  clean: " + Joined(clean.record, "\n         ") +
                             "\n  got:   " + Joined(record, "\n         "));
}

// The next run on the same port: it works at once, or where the printer cannot answer, it finds
// the port free and says the printer is silent.
void JudgeNextRun(const Ended& next, bool printerGone, StoppedRun& run) {
    if (!printerGone && (!next.exited || next.status != 0 || next.out.find("Printer: ") == std::string::npos))
        run.faults.push_back("the next run did not work: exit " + std::to_string(next.status) + ", " +
                             next.err);
    if (printerGone && next.err.find("no answer from the printer") == std::string::npos)
        run.faults.push_back("the next run did not find the port free: " + next.err);
}

StoppedRun RunStopped(const CommandCase& c, const CleanRun& clean, const Files& files, Moment moment,
                      int signal) {
    StoppedRun run{MomentName(moment) + " " + (signal == SIGKILL ? "SIGKILL" : strsignal(signal)), {}};
    const std::string tag = c.name + "-" + MomentName(moment) + "-" + std::to_string(signal);
    auto simulator = StartPrinter(c.model, clean.moments.at(moment));
    if (!simulator)
        return run.faults.push_back("no simulator"), run;
    CliProcess process(Line(*simulator, c.model,
                            files.With(c.arguments, (files.Folder().Path() / (tag + ".json")).string())),
                       files.Folder(), tag);
    if (!WaitForDataFrames(*simulator, clean.moments.at(moment)))
        return run.faults.push_back("the moment never came"), run;
    process.Signal(signal);
    const Millis signalled = NowMs();
    const Ended ended = process.Wait();
    const Millis took = NowMs() - signalled;
    quillset::test::WaitUntilTheRecordStandsStill(*simulator);
    const std::vector<std::string> record = RecordOf(*simulator);

    if (signal == SIGKILL) {
        if (ended.exited || ended.status != SIGKILL)
            run.faults.push_back("not ended by SIGKILL: " + ended.err);
    } else {
        const std::string name = signal == SIGINT    ? "SIGINT"
                                 : signal == SIGTERM ? "SIGTERM"
                                 : signal == SIGHUP  ? "SIGHUP"
                                                     : "SIGPIPE";
        if (!ended.exited || ended.status != 128 + signal)
            run.faults.push_back("exit " + std::to_string(ended.status) + (ended.exited ? "" : " (killed)") +
                                 ", not " + std::to_string(128 + signal) + ": " + ended.err);
        if (ended.err.find("stopped by " + name) == std::string::npos)
            run.faults.push_back("no report of the signal: " + ended.err);
        if (took > 5000)
            run.faults.push_back("took " + std::to_string(took) + " ms to end");
        JudgeReport(c, clean, moment, ended, record, run);
    }
    const bool printerGone = moment == Moment::MidOperation && signal == SIGKILL && c.leftWaitingWhenKilled;
    // The printer's slowness at the moment is this test's, not the next run's to wait out.
    if (const Millis held = NowMs() - signalled; held < HoldMs)
        quillset::PlainSleepMs(static_cast<std::uint32_t>(HoldMs - held));
    CliProcess next(Line(*simulator, c.model, {"identify"}), files.Folder(), tag + "-next");
    JudgeNextRun(next.Wait(), printerGone, run);
    return run;
}

class SignalCli : public testing::TestWithParam<CommandCase> {
protected:
    static void SetUpTestSuite() {
        // The profile restore writes: the printer's own settings, four of them changed.
        auto simulator = StartPrinter(Model::KVD730, 0);
        ASSERT_TRUE(simulator);
        const std::string backup = (files_->Folder().Path() / "backup.json").string();
        CliProcess run(Line(*simulator, Model::KVD730, {"backup", "--out", backup}), files_->Folder(),
                       "backup");
        ASSERT_EQ(run.Wait().status, 0);
        files_->MakeProfile(files_->Folder().Read("backup.json"));
    }
    static inline std::unique_ptr<Files> files_ = std::make_unique<Files>();
};

// Each moment with each signal, all at once, each on a printer of its own.
TEST_P(SignalCli, EndsWithItsStatusATrueReportAndAPortTheNextRunUses) {
    const CommandCase& c = GetParam();
    const CleanRun clean = RunClean(c, *files_);
    ASSERT_TRUE(clean.ended.exited) << clean.ended.err;
    ASSERT_TRUE(clean.moments.contains(Moment::Connecting)) << Joined(clean.record, " ");
    ASSERT_EQ(clean.moments.contains(Moment::ReadBack), !c.readBackAfter.empty())
        << Joined(clean.record, " ");
    std::vector<std::pair<Moment, int>> cases;
    for (const auto& [moment, frame] : clean.moments)
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGKILL})
            cases.emplace_back(moment, signal);
    std::vector<StoppedRun> runs(cases.size());
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < cases.size(); ++i)
            threads.emplace_back(
                [&, i] { runs[i] = RunStopped(c, clean, *files_, cases[i].first, cases[i].second); });
    }
    for (const StoppedRun& run : runs)
        for (const std::string& fault : run.faults)
            ADD_FAILURE() << c.name << " " << run.name << ": " << fault;
}

std::vector<CommandCase> Commands() {
    const Bytes selfTest{0x1B, 0x54};
    const Bytes wifiWrite{0x1B, 'y', 'W', 'A', 'N', ':'};
    const Bytes bluetoothWrite{0x1B, 'y', 'B', 'T', 'H', ':'};
    return {
        {.name = "Identify", .model = Model::KVD730, .arguments = {"identify"}},
        {.name = "Info", .model = Model::KVD730, .arguments = {"info"}},
        {.name = "Rt37Info", .model = Model::RT37, .arguments = {"info"}, .cleansUp = true},
        {.name = "SetClock",
         .model = Model::KVD730,
         .arguments = {"set-clock"},
         .readBackAfter = {{0x1D, 0x63}}},
        {.name = "Swipe", .model = Model::KVD730, .arguments = {"swipe", "5"}, .cleansUp = true},
        {.name = "Scan", .model = Model::KVD730, .arguments = {"scan"}},
        {.name = "PrintBarcode",
         .model = Model::KVD730,
         .arguments = {"print-barcode", "EAN-13", "4006381333931"},
         .leftWaitingWhenKilled = true},
        {.name = "SmartCardReset",
         .model = Model::KVD730,
         .arguments = {"smartcard-reset"},
         .cleansUp = true},
        {.name = "Mifare", .model = Model::KVD730, .arguments = {"mifare"}, .cleansUp = true},
        {.name = "LogoFile",
         .model = Model::KVD730,
         .arguments = {"logo-file", "{logo}"},
         .logo = true,
         .leftWaitingWhenKilled = true},
        {.name = "LogoPrint", .model = Model::KVD730, .arguments = {"logo-print", "1"}},
        {.name = "LogoErase", .model = Model::KVD730, .arguments = {"logo-erase"}},
        {.name = "LogoLoad",
         .model = Model::KVD730,
         .arguments = {"logo-load", "{image}"},
         .logo = true,
         .leftWaitingWhenKilled = true},
        {.name = "Feed", .model = Model::KVD730, .arguments = {"feed", "40"}},
        {.name = "Beep", .model = Model::KVD730, .arguments = {"beep"}},
        {.name = "Detect", .model = Model::KVD730, .arguments = {"detect"}, .reads = true},
        {.name = "Settings", .model = Model::KVD730, .arguments = {"settings"}},
        {.name = "SettingsSet",
         .model = Model::KVD730,
         .arguments = {"settings", "set", "switch3=on", "auto-off-minutes=20"},
         .readBackAfter = {selfTest}},
        {.name = "Rt37SettingsSet",
         .model = Model::RT37,
         .arguments = {"settings", "set", "sound=off"},
         .readBackAfter = {selfTest},
         .cleansUp = true},
        {.name = "Backup", .model = Model::KVD730, .arguments = {"backup", "--out", "{out}"}},
        {.name = "Restore",
         .model = Model::KVD730,
         .arguments = {"restore", "{profile}"},
         .readBackAfter = {selfTest, wifiWrite, bluetoothWrite}},
        {.name = "PrintText", .model = Model::KVD730, .arguments = {"print-text", "{text}"}},
        {.name = "SelfTest", .model = Model::KVD730, .arguments = {"self-test"}},
        {.name = "Reset", .model = Model::KVD730, .arguments = {"reset"}},
        {.name = "PowerOff", .model = Model::KVD730, .arguments = {"power-off"}},
        {.name = "Wifi", .model = Model::KVD730, .arguments = {"wifi"}},
        {.name = "WifiSet",
         .model = Model::KVD730,
         .arguments = {"wifi", "ssid=SIGNALS"},
         .readBackAfter = {wifiWrite}},
        {.name = "Lan", .model = Model::SQT90, .arguments = {"lan"}},
        {.name = "Bluetooth", .model = Model::KVD730, .arguments = {"bluetooth"}},
        {.name = "BluetoothSet",
         .model = Model::KVD730,
         .arguments = {"bluetooth", "name=SIGNALS"},
         .readBackAfter = {bluetoothWrite}},
    };
}

INSTANTIATE_TEST_SUITE_P(Commands, SignalCli, testing::ValuesIn(Commands()),
                         [](const testing::TestParamInfo<CommandCase>& row) { return row.param.name; });

// A reader of the output that goes away, as `quillset-cli swipe | head -c 0` has it: the program
// learns of it when it tells the operator to swipe, and stops waiting for the card; its report
// goes to standard error, and the reader is released.
TEST_F(SignalCli, AReaderOfTheOutputThatGoesAwayStopsTheWorkCleanly) {
    auto simulator = StartPrinter(Model::KVD730, 0);
    ASSERT_TRUE(simulator);
    CliProcess run(Line(*simulator, Model::KVD730, {"swipe", "5"}), files_->Folder(), "broken-pipe",
                   CliProcess::Output::ToClosedPipe);
    const Millis start = NowMs();
    const Ended ended = run.Wait();
    EXPECT_LT(NowMs() - start, 1500u) << "the swipe was waited out";
    ASSERT_TRUE(ended.exited);
    EXPECT_EQ(ended.status, 128 + SIGPIPE);
    EXPECT_EQ(ended.err, "quillset-cli: stopped by SIGPIPE: Card reading cancelled\n");
    quillset::test::WaitUntilTheRecordStandsStill(*simulator);
    const std::vector<std::string> record = RecordOf(*simulator);
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.back(), "ch1 0") << "the magnetic reader released";
}

// The report of a write cut short names what the printer took and what it never got, as its
// record shows: a restore stopped while its second setting crosses the line.
TEST_F(SignalCli, AStoppedRestoreNamesWhatWasTakenAndWhatWasNotSentAsThePrinterGotThem) {
    const std::vector<std::string> restore = files_->With({"restore", "{profile}"}, {});
    // The writes of its steps, as the printer gets them.
    // clang-format off
    const std::vector<std::pair<std::string, Bytes>> steps{
        {"the auto-off time", {0x1B, 'x'}},
        {"the code page", {0x1B, 'u'}},
        {"the country", {0x1B, 'R'}},
        {"the print density", {0x1B, 'Y'}},
        {"the store command", {0x1B, '^'}},
        {"the switches", {0x1D, ')'}},
        {"the self-test", {0x1B, 'T'}},
        {"the save-pairing flag", {0x1B, 'p', 'a', 'i', 'r', '='}},
        {"the pairing key", {0x1B, 'p', 'w', 'd', '='}},
        {"the device name", {0x1B, 'y', 'B', 'T', 'H', ':'}},
        {"the WiFi settings", {0x1B, 'y', 'W', 'A', 'N', ':'}},
    };
    // clang-format on
    // Past the connection, whose state block holds an ESC Y of its own.
    const auto frameOf = [](const std::vector<Bytes>& frames,
                            const Bytes& prefix) -> std::optional<std::size_t> {
        for (std::size_t i = 4; i < frames.size(); ++i)
            if (StartsWith(frames[i], prefix))
                return i + 1;
        return std::nullopt;
    };
    std::optional<std::size_t> codePage;
    {
        auto clean = StartPrinter(Model::KVD730, 0);
        ASSERT_TRUE(clean);
        CliProcess run(Line(*clean, Model::KVD730, restore), files_->Folder(), "restore-clean");
        ASSERT_EQ(run.Wait().status, 0);
        quillset::test::WaitUntilTheRecordStandsStill(*clean);
        codePage = frameOf(DataFrames(*clean), steps[1].second);
    }
    ASSERT_TRUE(codePage);

    auto simulator = StartPrinter(Model::KVD730, *codePage);
    ASSERT_TRUE(simulator);
    CliProcess run(Line(*simulator, Model::KVD730, restore), files_->Folder(), "restore-stopped");
    ASSERT_TRUE(WaitForDataFrames(*simulator, *codePage));
    run.Signal(SIGTERM);
    const Ended ended = run.Wait();
    quillset::test::WaitUntilTheRecordStandsStill(*simulator);
    EXPECT_EQ(ended.status, 128 + SIGTERM);
    EXPECT_EQ(ended.err,
              "quillset-cli: stopped by SIGTERM: Cancelled: 2 of 11 commands taken (the auto-off time, "
              "the code page); not sent: the country, the print density, the store command, the "
              "switches, the self-test, the save-pairing flag, the pairing key, the device name, the WiFi "
              "settings\n");
    const std::vector<Bytes> frames = DataFrames(*simulator);
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(frameOf(frames, steps[i].second).has_value(), i < 2) << steps[i].first;
}

// Ctrl+C during a logo store at 9600 bit/s: the program says at once that it finishes the
// picture, and how long that takes; Ctrl+C again stops it within half a second, with what that
// leaves the printer waiting for.
TEST_F(SignalCli, ASecondCtrlCDuringACancelledLogoStoreStopsAtOnceWithTheWarning) {
    auto simulator = quillset::test::StartSimulator(
        Model::KVD730, [](quillset::sim::PrinterConfig& config) { config.speed = 9600; });
    ASSERT_TRUE(simulator);
    std::vector<std::string> line =
        Line(*simulator, Model::KVD730, files_->With({"logo-file", "{logo}"}, {}));
    line[5] = "9600";
    CliProcess run(line, files_->Folder(), "logo-twice");
    // The connection's four frames, the logo's header and its first frame of bitmap.
    ASSERT_TRUE(WaitForDataFrames(*simulator, 6));
    run.Signal(SIGINT);
    const Millis first = NowMs();
    const std::string said =
        "Cancelling: finishing the picture with blank rows so the printer stays usable (";
    while (files_->Folder().Read("logo-twice.err").find(said) == std::string::npos && NowMs() - first < 5000)
        quillset::PlainSleepMs(5);
    EXPECT_LT(NowMs() - first, 500u) << "not said at once";
    run.Signal(SIGINT);
    const Millis second = NowMs();
    const Ended ended = run.Wait();
    EXPECT_LT(NowMs() - second, 500u);
    ASSERT_TRUE(ended.exited);
    EXPECT_EQ(ended.status, 128 + SIGINT);
    EXPECT_NE(ended.err.find(said), std::string::npos) << ended.err;
    EXPECT_NE(
        ended.err.find(" s left); Ctrl+C again to stop now and leave the printer waiting for its bitmap "
                       "(switch it off and on)\n"),
        std::string::npos)
        << ended.err;
    EXPECT_NE(
        ended.err.find("quillset-cli: stopped by SIGINT: Stopped at once during the logo: the printer is "
                       "left waiting for the rest of it (switch it off and on)\n"),
        std::string::npos)
        << ended.err;
}

} // namespace
