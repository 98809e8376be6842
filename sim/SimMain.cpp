// quillset-sim MODEL [--no-probe] [--speed BPS]: a simulated printer on a pseudo-terminal, for
// trying the utility without a printer; quillset-sim modem: the simulated GPRS modem. Runs until
// SIGINT or SIGTERM.

#include "sim/LineSpeed.h"
#include "sim/ModemSimulator.h"
#include "sim/PrinterSimulator.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string>
#include <string_view>

namespace {

using namespace quillset::sim;

// Prints the help to stderr and returns 2, which main passes on as the exit status; a simulator
// that cannot start gives 1 and a normal stop 0.
int Usage() {
    std::string models;
    // The separator is empty while the list is, so the first key gets no comma before it: "a",
    // then "a, b".
    for (const Model model : AllModels())
        models += std::string(models.empty() ? "" : ", ") + std::string(ModelKey(model));
    std::fprintf(stderr,
                 "usage: quillset-sim MODEL [--no-probe] [--speed BPS]\n"
                 "       quillset-sim modem\n"
                 "  MODEL        one of %s\n"
                 "  --no-probe   a KVD-family printer that ignores the probe and stays raw\n"
                 "  --speed BPS  the printer's serial speed, 1200 ... 115200 (default: the model's\n"
                 "               factory speed, 57600 for the rt21, 115200 for the others); a host\n"
                 "               at another speed gets garbage, and bytes take their wire time\n"
                 "  modem        the GPRS modem, with a SIM that wants no PIN, on the home network\n",
                 models.c_str());
    return 2;
}

// The whole text must be one decimal number that IsLineSpeed accepts. "9600x" leaves end short of
// the text's end, an empty text or "+9600" gives an error, and so does a number too large for 32
// bits.
std::optional<std::uint32_t> ParseSpeed(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !IsLineSpeed(value))
        return std::nullopt;
    return value;
}

// Gives nothing for any argument it cannot use, which main answers with the usage text. Options
// may come in any order; a repeated --speed overrides the earlier one.
std::optional<PrinterConfig> ParseArguments(int argc, char** argv) {
    if (argc < 2)
        return std::nullopt;
    const std::optional<Model> model = ModelFromName(argv[1]);
    if (!model)
        return std::nullopt;
    PrinterConfig config = PrinterConfig::ForModel(*model);
    for (int i = 2; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--no-probe") {
            config.answersProbe = false;
        } else if (option == "--speed" && i + 1 < argc) {
            // Steps i onto the value, so the loop does not take it for an option. A --speed at the
            // very end has no value and falls through to the rejection below.
            const std::optional<std::uint32_t> speed = ParseSpeed(argv[++i]);
            if (!speed)
                return std::nullopt;
            config.speed = *speed;
        } else {
            return std::nullopt;
        }
    }
    return config;
}

// Blocked before a simulator's thread exists, so that it inherits the mask and the signals reach
// only the sigwait of WaitForStop.
sigset_t BlockStopSignals() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Changes the mask of the calling thread only; threads created later start with a copy of it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    return stopSignals;
}

void WaitForStop(const sigset_t& stopSignals) {
    std::printf("Press Ctrl+C to stop.\n");
    // Output to a pipe or file is held in a buffer, so without the flush a reader there would not
    // see the port's path while the simulator runs.
    std::fflush(stdout);
    int signal = 0;
    // A signal that came since the block is still pending and ends this wait at once, so a Ctrl+C
    // during start-up is not lost.
    sigwait(&stopSignals, &signal);
}

int RunModem() {
    // Must come before Start.
    const sigset_t stopSignals = BlockStopSignals();
    ModemSimulator modem;
    if (!modem.Start()) {
        std::fprintf(stderr, "quillset-sim: no pseudo-terminal available\n");
        return 1;
    }
    std::printf("GPRS modem on port %s (%s)\n", modem.PortName().c_str(), modem.PortPath().c_str());
    WaitForStop(stopSignals);
    modem.Stop();
    std::printf("Stopped after %zu commands.\n", modem.Record().commands.size());
    return 0;
}

int RunPrinter(const PrinterConfig& config) {
    const sigset_t stopSignals = BlockStopSignals();
    PrinterSimulator simulator(config);
    if (!simulator.Start()) {
        std::fprintf(stderr, "quillset-sim: no pseudo-terminal available\n");
        return 1;
    }
    // ModelKey's result is copied into a std::string because %s needs a terminated text; the
    // temporary lives until printf returns.
    std::printf("%s (%s) at %u bit/s on port %s (%s)\n", config.name.c_str(),
                std::string(ModelKey(config.model)).c_str(), static_cast<unsigned>(config.speed),
                simulator.PortName().c_str(), simulator.PortPath().c_str());
    WaitForStop(stopSignals);
    simulator.Stop();
    std::printf("Stopped after %zu commands.\n", simulator.Commands().size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Tested before the model names, and only when it stands alone: the modem takes no options.
    if (argc == 2 && std::string_view(argv[1]) == "modem")
        return RunModem();
    const std::optional<PrinterConfig> config = ParseArguments(argc, argv);
    if (!config)
        return Usage();
    return RunPrinter(*config);
}
