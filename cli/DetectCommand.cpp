// detect: the family and the speed of the printer on a port, or on every port the system lists.
#include "cli/Commands.h"
#include "cli/Progress.h"
#include "driver/Detect.h"
#include "driver/PrinterText.h"
#include "link/Enumerate.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillset::cli {

namespace {

constexpr std::string_view AllPorts = "--all";

std::string AttemptText(const DetectAttempt& attempt) {
    return std::string(FamilyLabel(attempt.family)) + " at " + std::to_string(attempt.speed) + " bit/s";
}

// "pts/3: KVD-730, --family 3 --speed 19200 (KVD-630 / KVD-730 / RT-48/ZR-4400), firmware 215"
std::string FoundLine(std::string_view port, const DetectedPrinter& found) {
    const std::string model = found.model ? std::string(found.model->label) : "\"" + found.name + "\"";
    return PrintablePortName(port) + ": " + model + ", --family " + std::to_string(found.family) +
           " --speed " + std::to_string(found.speed) + " (" + std::string(FamilyLabel(found.family)) +
           "), firmware " + VersionText(found.firmware) + "\n";
}

std::optional<DetectAttempt> Preferred(const Options& options) {
    if (!options.family)
        return std::nullopt;
    return DetectAttempt{static_cast<std::uint8_t>(*options.family), options.speed};
}

// The line a port's search ended with, on err; the exit status it stands for.
int ReportEnd(const DetectResult& result, const TDPrinter& printer, std::string_view port,
              std::ostream& err) {
    switch (result.end) {
    case DetectEnd::Found:
        return ExitOk;
    case DetectEnd::NothingFound:
        err << "No printer found on " << PrintablePortName(port) << " (" << result.attempts << " attempts)\n";
        return ExitNothingThere;
    case DetectEnd::Cancelled:
        err << "quillset-cli: detect cancelled on " << PrintablePortName(port) << "\n";
        return ExitFailed;
    case DetectEnd::PortFailed:
        break;
    }
    err << "quillset-cli: " << ConnectFailureReason(printer, port) << "\n";
    return ExitFailed;
}

int DetectOnePort(const Options& options, const std::string& port, std::ostream& out, std::ostream& err) {
    TerminalProgress progress("detect");
    DetectWatch watch;
    watch.trying = [&progress](const DetectAttempt& attempt, std::size_t number, std::size_t planned) {
        progress.Show("detect: trying " + AttemptText(attempt) + " (" + std::to_string(number) + " of " +
                      std::to_string(planned) + ")");
    };
    watch.cancelled = InterruptCancels::Interrupted;
    TDPrinter printer;
    const DetectResult result = DetectPrinter(printer, port, Preferred(options), watch);
    progress.End();
    if (result.printer)
        out << FoundLine(port, *result.printer);
    return ReportEnd(result, printer, port, err);
}

struct PortSearch {
    std::string port;
    TDPrinter printer;
    DetectResult result;
};

// Every port at once, each on a thread of its own with a driver of its own, so that the whole
// takes what the slowest port takes.
int DetectAllPorts(const Options& options, std::ostream& out, std::ostream& err) {
    const std::vector<std::string> ports = ListSerialPorts();
    std::vector<PortSearch> searches(ports.size());
    TerminalProgress progress("detect");
    std::mutex progressLock;
    std::size_t finished = 0;
    const auto showFinished = [&] {
        progress.Show("detect: " + std::to_string(finished) + " of " + std::to_string(ports.size()) +
                      " ports searched");
    };
    showFinished();
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < ports.size(); ++i) {
            threads.emplace_back([&, i] {
                PortSearch& search = searches[i];
                search.port = ports[i];
                search.result = DetectPrinter(search.printer, search.port, Preferred(options),
                                              {{}, InterruptCancels::Interrupted});
                const std::lock_guard lock(progressLock);
                ++finished;
                showFinished();
            });
        }
    }
    progress.End();
    bool anyFound = false;
    bool anyCancelled = false;
    for (const PortSearch& search : searches) {
        if (search.result.printer) {
            out << FoundLine(search.port, *search.result.printer);
            anyFound = true;
        } else if (search.result.end == DetectEnd::PortFailed) {
            err << "quillset-cli: " << ConnectFailureReason(search.printer, search.port) << "\n";
        }
        anyCancelled = anyCancelled || search.result.end == DetectEnd::Cancelled;
    }
    if (anyCancelled) {
        err << "quillset-cli: detect cancelled\n";
        return ExitFailed;
    }
    if (anyFound)
        return ExitOk;
    err << "No printer found on any of " << ports.size() << " ports\n";
    return ExitNothingThere;
}

} // namespace

int CheckDetect(std::string_view command, const Arguments& arguments, std::ostream& err) {
    if (arguments.empty() || (arguments.size() == 1 && arguments[0] == AllPorts))
        return ExitOk;
    err << "quillset-cli: " << command << " takes --port NAME or --all\n";
    return ExitUsage;
}

int DetectCommand(const Options& options, std::ostream& out, std::ostream& err,
                  const StandInStart& startStandIn) {
    const bool all = !options.arguments.empty();
    if (all && (!options.port.empty() || !options.simulate.empty())) {
        err << "quillset-cli: detect --all searches every port; give it no --port or --simulate\n";
        return ExitUsage;
    }
    if (all)
        return DetectAllPorts(options, out, err);
    std::string port = options.port;
    if (!options.simulate.empty()) {
        std::string error;
        const std::optional<PrinterTarget> target =
            startStandIn ? startStandIn(options, error) : std::optional<PrinterTarget>();
        if (!target) {
            err << "quillset-cli: " << (startStandIn ? error : "--simulate is not offered here") << "\n";
            return ExitUsage;
        }
        port = target->port;
    }
    if (port.empty()) {
        err << "quillset-cli: detect needs --port NAME, --all or --simulate MODEL\n";
        return ExitUsage;
    }
    return DetectOnePort(options, port, out, err);
}

std::string DetectSummary() {
    const auto seconds = [](std::uint32_t ms) { return BoundText(ms); };
    return "find the family and speed of the printer on the port (--family and --speed, when given, are\n"
           "      tried first), or on every port at once; at most " +
           seconds(DetectWorstCaseMs()) + ", " + seconds(SilentPortLimitMs(std::nullopt)) +
           " on a port where nothing answers";
}

} // namespace quillset::cli
