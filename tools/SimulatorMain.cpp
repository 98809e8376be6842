// quillset-sim MODEL [--no-probe] [--speed BPS] [--name TEXT] [--paper DIR]: a simulated printer on a
// pseudo-terminal, for trying the utility without a printer; quillset-sim modem: the simulated
// GPRS modem. Runs until SIGINT or SIGTERM.

#include "link/Clock.h"
#include "link/WholeNumber.h"
#include "paper/PaperRoll.h"
#include "sim/LineSpeed.h"
#include "sim/ModemSimulator.h"
#include "sim/PrinterSimulator.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <optional>
#include <pthread.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace quillset::sim;
using quillset::Millis;

// Returns 2, which main passes on as the exit status. RunPrinter gives the same status for a paper
// folder that is not one, and 1 when the machine cannot provide what a run needs.
int Usage() {
    std::string models;
    for (const Model model : AllModels())
        models += std::string(models.empty() ? "" : ", ") + std::string(ModelKey(model));
    std::fprintf(stderr,
                 "usage: quillset-sim MODEL [--no-probe] [--speed BPS] [--name TEXT] [--paper DIR]\n"
                 "       quillset-sim modem\n"
                 "  MODEL        one of %s\n"
                 "  --no-probe   a KVD-family printer that ignores the probe and stays raw\n"
                 "  --speed BPS  the printer's serial speed, 1200 ... 115200 (default: the model's\n"
                 "               factory speed, 57600 for the rt21, 115200 for the others); a host\n"
                 "               at another speed gets garbage, and bytes take their wire time\n"
                 "  --name TEXT  the name the printer identifies with, up to 22 characters, as its\n"
                 "               firmware may word it (\"RT37 Printer\"); default: the model's own\n"
                 "  --paper DIR  write each printed receipt to DIR as receipt-NNNN.png once the\n"
                 "               printer has stopped printing for a moment, and the rest on Ctrl+C\n"
                 "  modem        the GPRS modem, with a SIM that wants no PIN, on the home network\n",
                 models.c_str());
    return 2;
}

// Text that is not a whole number and a number that is not a line speed both come back as nullopt,
// so the caller has one failure to handle.
std::optional<std::uint32_t> ParseSpeed(std::string_view text) {
    const std::optional<std::uint32_t> value = quillset::WholeNumber<std::uint32_t>(text);
    if (!value || !IsLineSpeed(*value))
        return std::nullopt;
    return value;
}

struct Arguments {
    PrinterConfig config;
    std::string paperFolder; // empty: no pictures
};

// The model has to come first; the options after it may stand in any order, and a repeated one
// overrides the earlier value. Anything not understood gives nullopt, which main answers with the
// usage text.
std::optional<Arguments> ParseArguments(int argc, char** argv) {
    if (argc < 2)
        return std::nullopt;
    const std::optional<Model> model = ModelFromName(argv[1]);
    if (!model)
        return std::nullopt;
    Arguments arguments{PrinterConfig::ForModel(*model), {}};
    PrinterConfig& config = arguments.config;
    for (int i = 2; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--no-probe") {
            config.answersProbe = false;
        } else if (option == "--speed" && i + 1 < argc) {
            // The increment consumes the value, so the loop does not read it as an option. An
            // option that takes a value but stands last fails its bounds test and ends in the
            // final else.
            const std::optional<std::uint32_t> speed = ParseSpeed(argv[++i]);
            if (!speed)
                return std::nullopt;
            config.speed = *speed;
        } else if (option == "--name" && i + 1 < argc) {
            config.name = argv[++i];
            // The size counts bytes, so a name with multi-byte UTF-8 characters reaches the limit
            // with fewer characters.
            if (config.name.size() > IdentificationNameBytes)
                return std::nullopt;
        } else if (option == "--paper" && i + 1 < argc) {
            arguments.paperFolder = argv[++i];
        } else {
            return std::nullopt;
        }
    }
    return arguments;
}

// A receipt is what the printer printed before it stopped for this long: the operator tears it
// off then.
constexpr Millis ReceiptPauseMs = 1500;
// Has to stay below 1000: it becomes the nanosecond part of a timespec, here 100,000,000, which
// must be less than a full second.
constexpr long PollMs = 100;

// Writes each receipt as the operator tears it off.
class ReceiptWriter {
public:
    ReceiptWriter(std::string folder, Model model) : folder_(std::move(folder)), model_(model) {}

    // Called on every poll with the whole paper so far. A changed line count restarts the pause;
    // if it goes from 0 to 12 at 5000 ms and stays there, the first call at 6500 ms or later tears
    // off those 12 lines. Once they are written, seen_ equals written_ and an idle printer
    // produces nothing more.
    void Look(const std::vector<PaperLine>& paper, Millis now) {
        if (paper.size() != seen_) {
            seen_ = paper.size();
            changed_ = now;
        } else if (seen_ > written_ && now - changed_ >= ReceiptPauseMs) {
            Tear(paper);
        }
    }

    // Also called directly at the stop, without waiting for the pause. With no new lines it
    // returns before counting, so no empty picture is made and no number is used up.
    void Tear(const std::vector<PaperLine>& paper) {
        if (paper.size() <= written_)
            return;
        // The longest name has room: 9 characters before the number, at most 10 digits, 4 for the
        // extension and the terminator make 24. Past 9999 the number simply grows wider.
        char name[32];
        std::snprintf(name, sizeof name, "/receipt-%04d.png", ++receipts_);
        const std::string path = folder_ + name;
        const std::vector<PaperLine> receipt(paper.begin() + static_cast<std::ptrdiff_t>(written_),
                                             paper.end());
        // Moved on before the save, so a receipt that fails to save is reported once and not tried
        // again at the next poll.
        written_ = paper.size();
        std::string error;
        if (quillset::paper::SavePaper(receipt, model_, path, error))
            std::printf("Receipt %d: %s\n", receipts_, path.c_str());
        else
            std::fprintf(stderr, "quillset-sim: %s\n", error.c_str());
        std::fflush(stdout);
    }

private:
    std::string folder_;
    Model model_;
    // Line count at the last Look, compared with the next one to notice printing.
    std::size_t seen_ = 0;
    // Lines already torn off, and so the index where the next receipt begins. This relies on the
    // paper only growing at its end.
    std::size_t written_ = 0;
    // When Look last saw the count change, which can be up to a poll later than the printing
    // itself.
    Millis changed_ = 0;
    int receipts_ = 0;
};

bool IsFolder(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Until a stop signal, looking at the paper between waits when there is a folder for it.
void RunUntilStopped(const sigset_t& stopSignals, const PrinterSimulator& simulator,
                     std::optional<ReceiptWriter>& receipts) {
    const timespec poll{0, PollMs * 1000 * 1000};
    while (true) {
        // Without a folder there is nothing to look at, so the thread sleeps until a signal
        // instead of polling.
        if (!receipts) {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            return;
        }
        // A positive result is the signal's number; a timeout gives -1 and leads to another look
        // at the paper.
        if (sigtimedwait(&stopSignals, nullptr, &poll) > 0) {
            receipts->Tear(simulator.Paper());
            return;
        }
        receipts->Look(simulator.Paper(), quillset::NowMs());
    }
}

// Blocked before a simulator's thread exists, so that it inherits the mask and the signals reach
// only the sigwait of the waits below.
sigset_t BlockStopSignals() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A stop signal that arrives between here and the wait stays pending and ends that wait at
    // once.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    return stopSignals;
}

int RunModem() {
    const sigset_t stopSignals = BlockStopSignals();
    ModemSimulator modem;
    if (!modem.Start()) {
        std::fprintf(stderr, "quillset-sim: no pseudo-terminal available\n");
        return 1;
    }
    std::printf("GPRS modem on port %s (%s)\n", modem.PortName().c_str(), modem.PortPath().c_str());
    std::printf("Press Ctrl+C to stop.\n");
    // Output to a pipe or file is buffered in full, so without the flush a script would not see
    // the port name while this thread waits.
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    modem.Stop();
    std::printf("Stopped after %zu commands.\n", modem.Record().commands.size());
    return 0;
}

int RunPrinter(const Arguments& arguments) {
    const PrinterConfig& config = arguments.config;
    std::optional<ReceiptWriter> receipts;
    if (!arguments.paperFolder.empty()) {
        if (!IsFolder(arguments.paperFolder)) {
            std::fprintf(stderr, "quillset-sim: %s is not a folder\n", arguments.paperFolder.c_str());
            return 2;
        }
        if (const std::optional<std::string> problem = quillset::paper::PaperProblem()) {
            std::fprintf(stderr, "quillset-sim: cannot draw the paper: %s\n", problem->c_str());
            return 1;
        }
        // Left empty when no folder was given, which RunUntilStopped takes as the sign to wait
        // without polling.
        receipts.emplace(arguments.paperFolder, config.model);
    }
    const sigset_t stopSignals = BlockStopSignals();
    PrinterSimulator simulator(config);
    if (!simulator.Start()) {
        std::fprintf(stderr, "quillset-sim: no pseudo-terminal available\n");
        return 1;
    }
    std::printf("%s (%s) at %u bit/s on port %s (%s)\n", config.name.c_str(),
                std::string(ModelKey(config.model)).c_str(), static_cast<unsigned>(config.speed),
                simulator.PortName().c_str(), simulator.PortPath().c_str());
    std::printf("Press Ctrl+C to stop.\n");
    std::fflush(stdout);
    RunUntilStopped(stopSignals, simulator, receipts);
    simulator.Stop();
    std::printf("Stopped after %zu commands.\n", simulator.Commands().size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Matches only when the word stands alone; with anything after it, it is looked up as a model
    // name.
    if (argc == 2 && std::string_view(argv[1]) == "modem")
        return RunModem();
    const std::optional<Arguments> arguments = ParseArguments(argc, argv);
    if (!arguments)
        return Usage();
    return RunPrinter(*arguments);
}
