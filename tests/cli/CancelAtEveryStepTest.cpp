// Every operation of the command line that has several steps, stopped by Ctrl+C once the printer
// has the command of its k-th step, for every k: the report names exactly the steps the printer
// took and the ones it never got, nothing but the clean-up the operation promises reaches the
// printer after the stop, and the next run of the operation works on the same port. The signal is
// raised the moment the printer's record holds step k, from the run's own traffic, so it comes
// at that step boundary and no other, at full speed, without a slow printer to wait for.
#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/Progress.h"
#include "link/Clock.h"
#include "link/StopSignals.h"
#include "link/Traffic.h"
#include "sim/PrinterSimulator.h"
#include "support/ScratchFolder.h"
#include "support/SimulatorStart.h"

#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using quillset::TDPrinter;
using quillset::sim::FrameKind;
using quillset::sim::Model;
using quillset::sim::PrinterConfig;
using quillset::sim::PrinterSimulator;
using quillset::sim::Received;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t Printer = 1;
constexpr std::uint8_t Readers = 16;

enum class Kind {
    Command,
    Reading,
    Part, // a frame of a transfer that belongs to the step before it: a stop there lands inside it
};

// One step as the printer gets it: the frame that carries it begins with the marker (an empty
// marker is any data frame), and the report names it so.
struct Step {
    std::string name;
    Kind kind = Kind::Command;
    Bytes marker;
    std::uint8_t channel = Printer;
};

Step Command(std::string name, Bytes marker, std::uint8_t channel = Printer) {
    return {std::move(name), Kind::Command, std::move(marker), channel};
}
Step Reading(std::string name, Bytes marker, std::uint8_t channel = Printer) {
    return {std::move(name), Kind::Reading, std::move(marker), channel};
}
Step Part(Bytes marker = {}) {
    return {{}, Kind::Part, std::move(marker), Printer};
}

// The commands an operation counts beforehand ("3 of 11 commands taken"): `count` of them, the
// count told from step `from` on.
struct Counted {
    std::size_t from = 0;
    std::size_t count = 0;
};

using CleanUp = std::function<bool(const Received&)>;

struct OperationCase {
    std::string name;
    Model model;
    // The command line after the options: {logo}, {image}, {text}, {profile} and {out} stand for
    // files of the test.
    std::vector<std::string> line;
    std::vector<Step> steps;
    std::optional<Counted> counted{};
    // What may reach the printer after the stop: what leaves it as it should be.
    CleanUp cleanUp = [](const Received&) { return false; };
};

bool StartsWith(const Bytes& bytes, const Bytes& prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// A reader's channel closed behind it.
bool ReaderClosed(const Received& entry) {
    return entry.kind == FrameKind::Close && entry.channel == Readers;
}

// The blank rows that finish a stopped picture, and the erase behind them.
bool PictureFinished(const Received& entry) {
    if (entry.kind != FrameKind::Data || entry.channel != Printer)
        return false;
    return entry.bytes == Bytes{0x1D, 0x2A, 0x00, 0x00} ||
           std::all_of(entry.bytes.begin(), entry.bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

// --- What the printer got ---------------------------------------------------------------------

// The connection ends with the barcode state block; the operation's steps come behind it.
std::optional<std::size_t> OperationStart(const std::vector<Received>& transcript) {
    for (std::size_t i = 0; i < transcript.size(); ++i)
        if (transcript[i].kind == FrameKind::Data && transcript[i].channel == Printer &&
            transcript[i].bytes.size() == 12 && StartsWith(transcript[i].bytes, {0x1B, 0x61}))
            return i + 1;
    return std::nullopt;
}

bool Carries(const Received& entry, const Step& step);

// How many of the steps the printer has received, in order, since the operation began.
std::size_t StepsReceived(const std::vector<Received>& transcript, const std::vector<Step>& steps) {
    const std::optional<std::size_t> start = OperationStart(transcript);
    if (!start)
        return 0;
    std::size_t received = 0;
    for (std::size_t i = *start; i < transcript.size() && received < steps.size(); ++i) {
        if (Carries(transcript[i], steps[received]))
            ++received;
    }
    return received;
}

std::string Shown(const Received& entry) {
    std::string text =
        "ch" + std::to_string(entry.channel) + " kind " + std::to_string(int(entry.kind)) + ":";
    for (std::size_t i = 0; i < std::min<std::size_t>(entry.bytes.size(), 12); ++i)
        text += " " + std::to_string(entry.bytes[i]);
    return text + (entry.bytes.size() > 12 ? " ..." : "");
}

bool Carries(const Received& entry, const Step& step) {
    return entry.kind == FrameKind::Data && entry.channel == step.channel &&
           StartsWith(entry.bytes, step.marker);
}

// What reached the printer after the signal came, the k-th step's own last frames and the
// operation's clean-up aside. The step in flight goes on to its end, which is told by no frame of
// its own: everything up to the first frame of a later step is taken for the rest of it.
std::vector<std::string> SentAfterTheStop(const OperationCase& c, std::size_t k,
                                          const std::vector<Received>& transcript, std::size_t stopAt) {
    std::vector<std::string> faults;
    bool stepOver = k == 0;
    for (std::size_t i = stopAt; i < transcript.size(); ++i) {
        const Received& entry = transcript[i];
        if (entry.kind == FrameKind::Poll || entry.kind == FrameKind::Status || c.cleanUp(entry))
            continue;
        stepOver = stepOver || std::any_of(c.steps.begin() + static_cast<std::ptrdiff_t>(k), c.steps.end(),
                                           [&](const Step& step) { return Carries(entry, step); });
        if (stepOver)
            faults.push_back(Shown(entry));
    }
    return faults;
}

// Raises the stop signal, once, when the printer has the first `steps` steps: as the run's traffic
// goes, so on the driver's own thread, before it asks whether to go on.
class StopAtStep : public quillset::TrafficSink {
public:
    StopAtStep(const PrinterSimulator& printer, const std::vector<Step>& steps, std::size_t at)
        : printer_(printer), steps_(steps), at_(at) {}
    void OnTraffic(const quillset::TrafficEvent&) override {
        if (stopAt_)
            return;
        const std::vector<Received> transcript = printer_.Transcript();
        if (!OperationStart(transcript) || StepsReceived(transcript, steps_) < at_)
            return;
        stopAt_ = transcript.size();
        std::raise(SIGINT);
    }
    // Where the printer's record stood when the signal came.
    std::optional<std::size_t> StopAt() const { return stopAt_; }

private:
    const PrinterSimulator& printer_;
    const std::vector<Step>& steps_;
    std::size_t at_;
    std::optional<std::size_t> stopAt_;
};

// --- What the report must say -----------------------------------------------------------------

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::string Counting(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The report of a stop once the printer had the first k steps: how far it got ("3 of 11 commands
// taken" where the operation counts its commands beforehand, "after 2 readings" otherwise), the
// commands taken and the ones not sent where the stop ends a counted write, and otherwise the step
// it came before, or during, when it lands inside a transfer.
std::string StopReport(const OperationCase& c, std::size_t k) {
    const std::vector<Step>& steps = c.steps;
    const bool during = steps[k].kind == Kind::Part;
    std::size_t stopped = k;
    while (steps[stopped].kind == Kind::Part)
        --stopped;
    std::vector<std::string> taken;
    std::size_t readings = 0;
    for (std::size_t i = 0; i < stopped; ++i) {
        if (steps[i].kind == Kind::Command)
            taken.push_back(steps[i].name);
        readings += steps[i].kind == Kind::Reading ? 1 : 0;
    }
    const bool counting = c.counted && stopped >= c.counted->from;
    std::string progress;
    if (counting)
        progress =
            std::to_string(taken.size()) + " of " + std::to_string(c.counted->count) + " commands taken";
    else if (!taken.empty())
        progress = "after " + Counting(taken.size(), "command", "commands");
    else if (readings > 0)
        progress = "after " + Counting(readings, "reading", "readings");
    const std::size_t countedEnd = counting ? c.counted->from + c.counted->count : 0;
    if (counting && !during && steps[stopped].kind == Kind::Command && stopped < countedEnd) {
        std::vector<std::string> notSent;
        for (std::size_t i = stopped; i < countedEnd; ++i)
            if (steps[i].kind == Kind::Command)
                notSent.push_back(steps[i].name);
        return "Cancelled: " + progress + (taken.empty() ? "" : " (" + Joined(taken) + ")") +
               "; not sent: " + Joined(notSent);
    }
    return "Cancelled" + (progress.empty() ? std::string(" ") : ": " + progress + ", ") +
           (during ? "during " : "before ") + steps[stopped].name;
}

// A line of the report that tells it: the whole line's end, or the part before what follows it.
bool Tells(const std::string& err, const std::string& report) {
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.ends_with(": " + report) || line.find(": " + report + "; ") != std::string::npos)
            return true;
    return false;
}

// --- The runs ---------------------------------------------------------------------------------

// The files the command lines name: a logo of three frames, each frame's bytes its own, a picture
// of three frames, a text that asks for the printer's code page, and a profile that changes four
// groups of a KVD-730's settings.
class Files {
public:
    Files() : folder_("cancel-every-step") {
        std::string logo{static_cast<char>(48), static_cast<char>(64)};
        for (std::size_t i = 0; i < 48 * 64; ++i)
            logo.push_back(static_cast<char>(0x11 * (1 + i / 1024)));
        paths_["{logo}"] = folder_.Write("logo.bin", logo);
        std::string image = "P4\n576 40\n";
        image.append(72 * 40, static_cast<char>(0xFF));
        paths_["{image}"] = folder_.Write("logo.pbm", image);
        paths_["{text}"] =
            folder_.Write("text.txt", "[+B]RECEIPT\nCaf\xc3\xa9 au lait  2.40\n[-B]Thank you\n");
        paths_["{profile}"] = folder_.Write("profile.json", R"({
  "format": "quillset-settings", "version": 1, "family": "KVD", "model": "KVD-730", "firmware": 215,
  "serial": "TRV730042KV05", "read": "2024-06-14 09:30:00",
  "settings": {"switch3": true, "auto-off-minutes": 20, "bluetooth.name": "STOPPED", "wifi.ssid": "STOPPED"}
})");
        paths_["{out}"] = (folder_.Path() / "backup.json").string();
    }
    std::vector<std::string> With(std::vector<std::string> line) const {
        for (std::string& word : line)
            if (const auto path = paths_.find(word); path != paths_.end())
                word = path->second;
        return line;
    }

private:
    quillset::test::ScratchFolder folder_;
    std::map<std::string, std::string> paths_;
};

// The model as the factory leaves it, with its readers holding a card and a LAN module fitted, so
// that every reading has its answer at once; an RT-37 has its link protocol on from an earlier
// session, so it answers the probe without a wait.
std::unique_ptr<PrinterSimulator> StartPrinter(Model model) {
    return quillset::test::StartSimulator(model, [model](PrinterConfig& config) {
        config.peripherals = PrinterConfig::ForDemo(model).peripherals;
        config.info.lan = PrinterConfig::ForModel(Model::SQT90).info.lan;
        config.startInLinkMode = true;
    });
}

struct Ended {
    int status = -1;
    std::string out;
    std::string err;
};

const quillset::cli::CommandInfo& Named(const std::string& name) {
    const auto& commands = quillset::cli::CommandList();
    return *std::find_if(commands.begin(), commands.end(),
                         [&](const quillset::cli::CommandInfo& command) { return command.name == name; });
}

// The command as quillset-cli runs it, its traffic to the sink, on the printer at 115200 bit/s.
Ended RunLine(const std::vector<std::string>& line, const PrinterSimulator& printer,
              quillset::TrafficSink* sink) {
    using namespace quillset::cli;
    const CommandInfo& command = Named(line.front());
    const Arguments arguments(line.begin() + 1, line.end());
    const int family = quillset::sim::FamilyOf(printer.Config().model);
    std::ostringstream out;
    std::ostringstream err;
    Ended run;
    if (command.session) {
        run.status = command.session({family, {printer.PortName()}, 115200, sink}, arguments, out, err);
    } else {
        TDPrinter device;
        device.SetTrafficSink(sink);
        StopOnSignals(device);
        if (device.Connect(static_cast<std::uint8_t>(family), printer.PortName(), 115200)) {
            run.status = command.handler(device, arguments, out, err);
            device.Disconnect();
        }
    }
    run.status = StatusAfterSignals(run.status, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// The flash pauses pass at once: they are the printer's, not what is tested here.
class QuickPauses {
public:
    QuickPauses() : previous_(quillset::SetSleepHook([](std::uint32_t) {})) {}
    ~QuickPauses() { quillset::SetSleepHook(std::move(previous_)); }
    QuickPauses(const QuickPauses&) = delete;
    QuickPauses& operator=(const QuickPauses&) = delete;

private:
    quillset::SleepHook previous_;
};

struct StopCase {
    const OperationCase* operation;
    std::size_t after; // steps the printer has when the signal comes
};

void PrintTo(const StopCase& row, std::ostream* out) {
    *out << row.operation->name << " stopped after " << row.after << " steps";
}

class CancelAtEveryStep : public testing::TestWithParam<StopCase> {};

TEST_P(CancelAtEveryStep, ReportsWhatThePrinterGotSendsNothingMoreAndLeavesItUsable) {
    const OperationCase& c = *GetParam().operation;
    const std::size_t k = GetParam().after;
    const QuickPauses pauses;
    const Files files;
    const std::vector<std::string> line = files.With(c.line);
    auto printer = StartPrinter(c.model);
    ASSERT_TRUE(printer) << "no pseudo-terminal";
    StopAtStep stop(*printer, c.steps, k);
    Ended stopped;
    {
        const quillset::StopSignals signals(2);
        stopped = RunLine(line, *printer, &stop);
    }
    ASSERT_TRUE(stop.StopAt()) << "the printer never had step " << k << "\n" << stopped.err;
    const std::vector<Received> transcript = printer->Transcript();
    const std::string report = k < c.steps.size() ? StopReport(c, k) : "Operation complete!";
    EXPECT_EQ(stopped.status, quillset::cli::ExitSignalBase + SIGINT) << stopped.err;
    EXPECT_TRUE(Tells(stopped.err, report)) << "not told: " << report << "\ngot: " << stopped.err;
    for (const std::string& fault : SentAfterTheStop(c, k, transcript, *stop.StopAt()))
        ADD_FAILURE() << "after the stop: " << fault;

    const Ended next = RunLine(line, *printer, nullptr);
    EXPECT_EQ(next.status, quillset::cli::ExitOk) << "the next run: " << next.err;
}

// --- The operations ---------------------------------------------------------------------------

Bytes Block(char digit) {
    return {0x1B, 's', static_cast<std::uint8_t>(digit)};
}

const Bytes Battery{0x1B, 0x60};
const Bytes Serial{0x1B, 'N'};
const Bytes ReadClock{0x1D, 'C'};
const Bytes SelfTest{0x1B, 'T'};

std::vector<Step> KvdSettingsReadings() {
    return {Reading("the serial number", Serial), Reading("the general settings", Block('1')),
            Reading("the Bluetooth settings", Block('5')), Reading("the WiFi settings", Block('6')),
            Reading("the LAN settings", Block('4'))};
}

std::vector<Step> RT37Registers() {
    std::vector<Step> steps;
    for (const int number : {6, 0, 1, 2, 3, 4, 5, 16, 17, 99, 30, 31, 32, 33}) {
        Bytes marker{0x1D, ')'};
        for (const char digit : std::to_string(number))
            marker.push_back(static_cast<std::uint8_t>(digit));
        marker.push_back(0);
        steps.push_back(Reading("register " + std::to_string(number), marker));
    }
    return steps;
}

template <class... Parts> std::vector<Step> Steps(Parts&&... parts) {
    std::vector<Step> steps;
    (steps.insert(steps.end(), parts.begin(), parts.end()), ...);
    return steps;
}

const std::vector<OperationCase>& Operations() {
    static const std::vector<OperationCase> operations = [] {
        const std::vector<Step> rt37Settings =
            Steps(RT37Registers(),
                  std::vector{Reading("the serial number", Serial), Reading("the LAN settings", Block('4'))});
        const std::vector<Step> kvdWrites{
            Command("the auto-off time", {0x1B, 'x'}),
            Command("the code page", {0x1B, 'u'}),
            Command("the country", {0x1B, 'R'}),
            Command("the print density", {0x1B, 'Y'}),
            Command("the store command", {0x1B, '^'}),
            Command("the switches", {0x1D, ')'}),
            Command("the self-test", SelfTest),
            Command("the save-pairing flag", {0x1B, 'p', 'a', 'i', 'r', '='}),
            Command("the pairing key", {0x1B, 'p', 'w', 'd', '='}),
            Command("the device name", {0x1B, 'y', 'B', 'T', 'H', ':'}),
            Command("the WiFi settings", {0x1B, 'y', 'W', 'A', 'N', ':'}),
        };
        const std::vector<Step> information{
            Reading("the clock", ReadClock),
            Reading("the battery", Battery),
            Reading("the battery charge", Battery),
            Reading("the serial number", Serial),
            Reading("the contactless reader", {0x01}, Readers),
            Reading("the general settings", Block('1')),
            Reading("the Bluetooth settings", Block('5')),
            Reading("the WiFi settings", Block('6')),
            Reading("the LAN settings", Block('4')),
            Reading("the temperature", Battery),
        };
        return std::vector<OperationCase>{
            {.name = "Info", .model = Model::KVD730, .line = {"info"}, .steps = information},
            {.name = "Rt37Info",
             .model = Model::RT37,
             .line = {"info"},
             .steps = Steps(
                 std::vector{Reading("the clock", ReadClock)}, RT37Registers(),
                 std::vector{Reading("the battery", Battery), Reading("the battery charge", Battery),
                             Reading("the serial number", Serial),
                             Reading("the contactless reader", {0x01}, Readers),
                             Reading("the LAN settings", Block('4')), Reading("the temperature", Battery)})},
            {.name = "Backup",
             .model = Model::KVD730,
             .line = {"backup", "--out", "{out}"},
             .steps = KvdSettingsReadings()},
            {.name = "SetClock",
             .model = Model::KVD730,
             .line = {"set-clock"},
             .steps = {Command("the clock", {0x1D, 'c'}), Reading("the clock after setting", ReadClock)}},
            {.name = "LogoPrint",
             .model = Model::KVD730,
             .line = {"logo-print", "1"},
             .steps = {Command("the logo print", {0x1D, '/', 1}), Command("the line feed", {0x0D, 0x0A}),
                       Command("the line feed", {0x0D, 0x0A}), Command("the line feed", {0x0D, 0x0A})}},
            {.name = "PrintBarcode",
             .model = Model::KVD730,
             .line = {"print-barcode", "EAN-13", "4006381333931"},
             .steps = {Command("the EAN-13 barcode", {0x1B, 'a', 0, 0x1D, 'w'}),
                       Command("the feed past the tear bar", {0x1B, 'J'})}},
            {.name = "PrintText",
             .model = Model::KVD730,
             .line = {"print-text", "{text}"},
             .steps = {Reading("the code page", Block('1')), Command("the text", {0x1B, '!'}),
                       Command("the feed past the tear bar", {0x1B, 'J'})}},
            {.name = "Mifare",
             .model = Model::KVD730,
             .line = {"mifare"},
             .steps = {Command("the reader's information", {0x01}, Readers),
                       Command("the power on", {0x39, 0, 0, 2, 0}, Readers),
                       Command("the configuration", {0x39, 0, 0, 1, 1}, Readers),
                       Command("the card request", {0x39, 0, 0, 1, 2}, Readers),
                       Command("the anticollision", {0x39, 0, 0, 1, 3}, Readers),
                       Command("the card selection", {0x39, 0, 0, 5, 4}, Readers)},
             .cleanUp = ReaderClosed},
            {.name = "SmartCardReset",
             .model = Model::KVD730,
             .line = {"smartcard-reset"},
             .steps = {Command("the slot selection", {0x06}, Readers),
                       Command("the card reset", {0x10}, Readers)},
             .cleanUp = ReaderClosed},
            {.name = "LogoFile",
             .model = Model::KVD730,
             .line = {"logo-file", "{logo}"},
             .steps = {Command("the logo", {0x1D, '*', 48, 64}), Part({0x11}), Part({0x22}), Part({0x33})},
             .cleanUp = PictureFinished},
            {.name = "LogoLoad",
             .model = Model::KVD730,
             .line = {"logo-load", "{image}"},
             .steps = {Command("the logo", {0x1D, '*', 72, 40}), Part(), Part(), Part(),
                       Command("the logo print", {0x1D, '/', 0})},
             .cleanUp = PictureFinished},
            {.name = "Restore",
             .model = Model::KVD730,
             .line = {"restore", "{profile}"},
             .steps = Steps(KvdSettingsReadings(), kvdWrites,
                            std::vector{Reading("the identification", {0x1B, 'Z'})}, KvdSettingsReadings()),
             .counted = Counted{5, kvdWrites.size()}},
            {.name = "Rt37SettingsSet",
             .model = Model::RT37,
             .line = {"settings", "set", "sound=off"},
             .steps = Steps(rt37Settings,
                            std::vector{Command("register 0", {0x1D, ')', '0', ' '}),
                                        Command("the store command", {0x1B, '>', 0}),
                                        Command("the self-test", SelfTest)},
                            rt37Settings),
             .counted = Counted{rt37Settings.size(), 3}},
            {.name = "LanSet",
             .model = Model::KVD730,
             .line = {"lan", "port=9100"},
             .steps = Steps(KvdSettingsReadings(),
                            std::vector{Command("the LAN settings", {0x1B, 'y', 'L', 'A', 'N', ':'})},
                            KvdSettingsReadings()),
             .counted = Counted{5, 1}},
        };
    }();
    return operations;
}

std::vector<StopCase> EveryStep() {
    std::vector<StopCase> cases;
    for (const OperationCase& operation : Operations())
        for (std::size_t k = 0; k <= operation.steps.size(); ++k)
            cases.push_back({&operation, k});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Operations, CancelAtEveryStep, testing::ValuesIn(EveryStep()),
                         [](const testing::TestParamInfo<StopCase>& row) {
                             return row.param.operation->name + "_" + std::to_string(row.param.after);
                         });

} // namespace
