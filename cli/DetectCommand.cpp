// detect: the family and the speed of the printer on a port, or on every port the system lists,
// as lines or as one JSON object.
#include "cli/Commands.h"
#include "cli/JsonOutput.h"
#include "cli/Progress.h"
#include "cli/TerminalText.h"
#include "driver/Detect.h"
#include "driver/PrinterText.h"
#include "link/Enumerate.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillset::cli {

namespace {

// CheckDetect lets no other argument through, which is why Detect can take a non-empty argument
// list as a request for all ports.
constexpr std::string_view AllPorts = "--all";

std::string AttemptText(const DetectAttempt& attempt) {
    return std::string(FamilyLabel(attempt.family)) + " at " + std::to_string(attempt.speed) + " bit/s";
}

// "pts/3: KVD-730, --family 3 --speed 19200 (KVD-630 / KVD-730 / RT-48/ZR-4400), firmware 215"
std::string FoundLine(std::string_view port, const DetectedPrinter& found) {
    // Family and speed are written as the options themselves, so that part of the line can be
    // copied into the next command.
    return PrintablePortName(port) + ": " + PrinterTerminalText(DetectedModelText(found)) + ", --family " +
           std::to_string(found.family) + " --speed " + std::to_string(found.speed) + " (" +
           std::string(FamilyLabel(found.family)) + "), firmware " + VersionText(found.firmware) + "\n";
}

// For a name that fits no model: whose handshake answered it, and what else to try.
std::string UnknownModelNote(std::string_view port, const DetectedPrinter& found) {
    std::string others;
    const std::vector<std::uint8_t> families = OtherFamiliesToTry(found);
    // The test for the first entry comes before the test for the last, so a single family gets no
    // " or " in front. Three families A, B and C read "--family A, --family B or --family C"; two
    // read "--family A or --family B".
    for (std::size_t i = 0; i < families.size(); ++i)
        others += std::string(i == 0                     ? ""
                              : i + 1 == families.size() ? " or "
                                                         : ", ") +
                  "--family " + FamilyText(families[i]);
    return PrintablePortName(port) + ": the name fits no model this program knows; the handshake of family " +
           FamilyText(found.family) + " answered it at " + std::to_string(found.speed) +
           " bit/s. If that family's settings and pages do not fit it, try " + others + " with --speed " +
           std::to_string(found.speed) + "\n";
}

// The attempt to make ahead of the planned ones. It hangs on --family: without it the result is
// empty, even when --speed was given.
std::optional<DetectAttempt> Preferred(const Options& options) {
    if (!options.family)
        return std::nullopt;
    return DetectAttempt{static_cast<std::uint8_t>(*options.family), options.speed};
}

// One port's search. The driver stays beside its result because PortFailure asks it, after the
// search is over, why the connection failed.
struct PortSearch {
    std::string port;
    TDPrinter printer;
    DetectResult result;
};

// How a search ended, as both outputs tell it: the exit status, why when it is not 0, and each
// port that could not be searched.
struct SearchEnd {
    int status = ExitOk;
    std::optional<std::string> reason; // the one line that goes to err for the status
    bool ownWords = false;             // a reader's "found nothing" line, without the program's name
    // Filled by AllPortsEnd alone. When one port is searched, its failure is the reason instead,
    // and this list stays empty.
    std::vector<std::pair<std::string, std::string>> portErrors; // port, why
};

SearchEnd Ended(int status, std::string reason, bool ownWords = false) {
    SearchEnd end;
    end.status = status;
    end.reason = std::move(reason);
    end.ownWords = ownWords;
    return end;
}

// Meant for a search that ended in PortFailed, as both callers make sure; the reason comes from
// the driver that made the attempt.
std::string PortFailure(const PortSearch& search) {
    return ConnectFailureReason(search.printer, search.port);
}

// Turns the end of a single search into a status and a line for err. Finding nothing has a status
// of its own, so that a script can tell an empty port from one that could not be searched.
SearchEnd OnePortEnd(const PortSearch& search) {
    switch (search.result.end) {
    case DetectEnd::Found:
        // The defaults of SearchEnd mean success: ExitOk and no reason.
        return {};
    case DetectEnd::NothingFound:
        return Ended(ExitNothingThere,
                     "No printer found on " + PrintablePortName(search.port) + " (" +
                         std::to_string(search.result.attempts) + " attempts)",
                     true);
    case DetectEnd::Cancelled:
        return Ended(ExitFailed, "detect cancelled on " + PrintablePortName(search.port));
    // Leaves the switch for the return below it, which also gives the function a result should the
    // value match no case.
    case DetectEnd::PortFailed:
        break;
    }
    return Ended(ExitFailed, PortFailure(search));
}

// Sums up all searches in one status. Cancelling outranks everything, then comes finding nothing.
// A failed port alone does not change the status: with one printer found and one port failed, the
// end is ExitOk with one entry in portErrors.
SearchEnd AllPortsEnd(const std::vector<PortSearch>& searches) {
    SearchEnd end;
    bool anyFound = false;
    bool anyCancelled = false;
    for (const PortSearch& search : searches) {
        anyFound = anyFound || search.result.printer;
        anyCancelled = anyCancelled || search.result.end == DetectEnd::Cancelled;
        if (search.result.end == DetectEnd::PortFailed)
            end.portErrors.emplace_back(search.port, PortFailure(search));
    }
    // This holds even when another port had already found a printer; the reports still show that
    // printer, but the status says the search is incomplete.
    if (anyCancelled) {
        end.status = ExitFailed;
        end.reason = "detect cancelled";
    } else if (!anyFound) {
        // An empty port list ends here too, with "No printer found on any of 0 ports".
        end.status = ExitNothingThere;
        end.reason = "No printer found on any of " + std::to_string(searches.size()) + " ports";
        end.ownWords = true;
    }
    return end;
}

// Returns a vector of exactly one search, so that the reports can treat one port and many alike.
std::vector<PortSearch> SearchOnePort(const Options& options, const std::string& port, std::ostream& err) {
    TerminalProgress progress("detect");
    DetectWatch watch;
    // The callback holds progress by reference. That is sound because watch is declared after
    // progress and so is destroyed before it.
    watch.trying = [&progress](const DetectAttempt& attempt, std::size_t number, std::size_t planned) {
        progress.Show("detect: trying " + AttemptText(attempt) + " (" + std::to_string(number) + " of " +
                      std::to_string(planned) + ")");
    };
    watch.cancelled = InterruptCancels::Interrupted;
    // The element is made in place and searched there, so the driver is not moved between the
    // search and the report.
    std::vector<PortSearch> searches(1);
    searches[0].port = port;
    TraceToStream trace(err);
    if (options.trace)
        searches[0].printer.SetTrafficSink(&trace);
    searches[0].result = DetectPrinter(searches[0].printer, port, Preferred(options), watch);
    // The trace object ends with this function, while the driver lives on in the returned vector.
    // Without this line the driver would keep a pointer to a destroyed sink.
    searches[0].printer.SetTrafficSink(nullptr);
    // Ends the progress display before the report writes its own lines.
    progress.End();
    return searches;
}

// Every port at once, each on a thread of its own with a driver of its own, so that the whole
// takes what the slowest port takes.
std::vector<PortSearch> SearchAllPorts(const Options& options) {
    const std::vector<std::string> ports = ListSerialPorts();
    // Sized in full before a thread starts and not resized afterwards, so the reference a thread
    // takes to its element stays valid. As no two threads share an element, the searches
    // themselves need no lock.
    std::vector<PortSearch> searches(ports.size());
    TerminalProgress progress("detect");
    // Guards the finished count and the progress line, which the threads share.
    std::mutex progressLock;
    std::size_t finished = 0;
    // Takes no lock itself: a thread must hold progressLock when calling it. The first call needs
    // none, since no thread exists yet.
    const auto showFinished = [&] {
        progress.Show("detect: " + std::to_string(finished) + " of " + std::to_string(ports.size()) +
                      " ports searched");
    };
    showFinished();
    {
        // A jthread joins when it is destroyed, so the end of this block waits for all searches.
        // Past it the results can be read without a lock, and the locals the threads refer to are
        // still alive until then.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < ports.size(); ++i) {
            // The index is captured by value because the loop goes on changing it; the rest is
            // captured by reference.
            threads.emplace_back([&, i] {
                PortSearch& search = searches[i];
                search.port = ports[i];
                // The empty first member leaves out the callback for single attempts, whose lines
                // from several threads would mix. Progress counts finished ports instead.
                search.result = DetectPrinter(search.printer, search.port, Preferred(options),
                                              {{}, InterruptCancels::Interrupted});
                const std::lock_guard lock(progressLock);
                ++finished;
                showFinished();
            });
        }
    }
    progress.End();
    return searches;
}

// The reasons on err, as without --json; the exit status.
int TellEnd(const SearchEnd& end, std::ostream& err) {
    // Failed ports are told before the closing reason, and also when the status is ExitOk because
    // another port had a printer.
    for (const auto& [port, why] : end.portErrors)
        err << "quillset-cli: " << why << "\n";
    if (end.reason)
        err << (end.ownWords ? "" : "quillset-cli: ") << *end.reason << "\n";
    return end.status;
}

// Printers go to out, notes and reasons to err, so redirected output holds nothing but the lines
// of found printers.
int ReportText(const std::vector<PortSearch>& searches, const SearchEnd& end, std::ostream& out,
               std::ostream& err) {
    for (const PortSearch& search : searches)
        if (search.result.printer) {
            out << FoundLine(search.port, *search.result.printer);
            if (!search.result.printer->model)
                err << "quillset-cli: " << UnknownModelNote(search.port, *search.result.printer);
        }
    return TellEnd(end, err);
}

// The caller must have checked that the search found a printer. A name that fits no model gives a
// null model, while name still carries what the printer answered.
JsonOut FoundJson(const PortSearch& search) {
    const DetectedPrinter& found = *search.result.printer;
    JsonOut printer = JsonOut::Object();
    printer.Set("port", JsonOut::String(PrintablePortName(search.port)))
        .Set("model", found.model ? JsonOut::String(found.model->label) : JsonOut::Null())
        .Set("name", PrinterString(found.name))
        .Set("family", JsonOut::Integer(found.family))
        .Set("family_name", JsonOut::String(FamilyLabel(found.family)))
        .Set("speed", JsonOut::Integer(found.speed))
        .Set("firmware_version", JsonOut::Integer(found.firmware));
    return printer;
}

// The object is written however the search ended, so a script gets an answer to parse even on
// failure. The reason stands in it under error and goes to err as well.
int ReportJson(const std::vector<PortSearch>& searches, const SearchEnd& end, std::ostream& out,
               std::ostream& err) {
    JsonOut printers = JsonOut::Array();
    for (const PortSearch& search : searches)
        if (search.result.printer)
            printers.Append(FoundJson(search));
    JsonOut portErrors = JsonOut::Array();
    for (const auto& [port, why] : end.portErrors) {
        JsonOut entry = JsonOut::Object();
        entry.Set("port", JsonOut::String(PrintablePortName(port))).Set("error", PrinterString(why));
        portErrors.Append(std::move(entry));
    }
    JsonOut answer = JsonAnswer("detect");
    answer.Set("printers", std::move(printers))
        .Set("ports_searched", JsonOut::Integer(static_cast<long long>(searches.size())))
        .Set("port_errors", std::move(portErrors))
        .Set("error", end.reason ? PrinterString(*end.reason) : JsonOut::Null());
    WriteJson(answer, out);
    return TellEnd(end, err);
}

using Report = int (*)(const std::vector<PortSearch>& searches, const SearchEnd& end, std::ostream& out,
                       std::ostream& err);

// The path both outputs share: refuse options that contradict each other, settle the port, search,
// then hand searches and end to the report chosen by the caller.
int Detect(const Options& options, std::ostream& out, std::ostream& err, const StandInStart& startStandIn,
           Report report) {
    const bool all = !options.arguments.empty();
    if (all && (!options.port.empty() || !options.simulate.empty())) {
        err << "quillset-cli: detect --all searches every port; give it no --port or --simulate\n";
        return ExitUsage;
    }
    // The ports are searched at once, and their frames would run together on one stream.
    if (all && options.trace) {
        err << "quillset-cli: detect --all searches every port at once; --trace follows one: give --port\n";
        return ExitUsage;
    }
    if (all) {
        const std::vector<PortSearch> searches = SearchAllPorts(options);
        return report(searches, AllPortsEnd(searches), out, err);
    }
    std::string port = options.port;
    if (!options.simulate.empty()) {
        std::string error;
        // A std::function may be empty, and calling an empty one throws; hence the test here and
        // again where the message is chosen.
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
    const std::vector<PortSearch> searches = SearchOnePort(options, port, err);
    return report(searches, OnePortEnd(searches.front()), out, err);
}

} // namespace

// Accepts no argument or a single --all; giving --all twice is refused as well. Whether a port was
// named is left to Detect, which sees the options.
int CheckDetect(std::string_view command, const Arguments& arguments, std::ostream& err) {
    if (arguments.empty() || (arguments.size() == 1 && arguments[0] == AllPorts))
        return ExitOk;
    err << "quillset-cli: " << command << " takes --port NAME or --all\n";
    return ExitUsage;
}

int DetectCommand(const Options& options, std::ostream& out, std::ostream& err,
                  const StandInStart& startStandIn) {
    return Detect(options, out, err, startStandIn, ReportText);
}

int DetectJsonCommand(const Options& options, std::ostream& out, std::ostream& err,
                      const StandInStart& startStandIn) {
    return Detect(options, out, err, startStandIn, ReportJson);
}

// The time limits are asked of the driver whenever the text is built, so the help follows a change
// in the driver's limits.
std::string DetectSummary() {
    const auto seconds = [](std::uint32_t ms) { return BoundText(ms); };
    return "find the family and speed of the printer on the port (--family and --speed, when given, are\n"
           "      tried first), or on every port at once; at most " +
           seconds(DetectWorstCaseMs()) + ", " + seconds(SilentPortLimitMs(std::nullopt)) +
           " on a port without a printer,\n"
           "      silent or noisy";
}

} // namespace quillset::cli
