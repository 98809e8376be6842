// quillset-cli: the printer driver from the command line, against a real port or the built-in
// printer simulator.
#include "cli/Commands.h"
#include "cli/Options.h"
#include "paper/PaperRoll.h"
#include "sim/PrinterSimulator.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace quillset;
using namespace quillset::cli;

namespace {

std::string SimulatedModelKeys() {
    std::string keys;
    for (const sim::Model model : sim::AllModels())
        keys += (keys.empty() ? "" : ", ") + std::string(sim::ModelKey(model));
    return keys;
}

// --simulate: the demonstration printer of the model on a pseudo-terminal, for this run only.
std::optional<PrinterTarget> StartSimulator(const Options& options,
                                            std::unique_ptr<sim::PrinterSimulator>& simulator,
                                            std::string& error) {
    const std::optional<sim::Model> model = sim::ModelFromName(options.simulate);
    if (!model) {
        error = "unknown model " + options.simulate + " (try " + SimulatedModelKeys() + ")";
        return std::nullopt;
    }
    sim::PrinterConfig config = sim::PrinterConfig::ForDemo(*model);
    if (options.noProbe)
        config.answersProbe = false;
    simulator = std::make_unique<sim::PrinterSimulator>(config);
    if (!simulator->Start()) {
        error = "the printer simulator could not get a pseudo-terminal";
        return std::nullopt;
    }
    return PrinterTarget{simulator->PortName(), options.family.value_or(sim::FamilyOf(*model))};
}

// --paper: the picture of what the command printed, once the printer has taken all of it.
int WritePaper(const Options& options, const sim::PrinterSimulator& simulator, int status) {
    std::string error;
    if (!paper::SavePaper(paper::SettledPaper(simulator), simulator.Config().model, options.paper, error)) {
        std::cerr << "quillset-cli: " << error << "\n";
        return status == ExitOk ? ExitFailed : status;
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    const std::optional<Options> options = ParseOptions(arguments, error);
    if (!options) {
        std::cerr << "quillset-cli: " << error << "\n" << Usage();
        return ExitUsage;
    }
    if (options->help) {
        std::cout << Usage();
        return ExitOk;
    }
    std::unique_ptr<sim::PrinterSimulator> simulator;
    const int status =
        RunCommand(*options, std::cout, std::cerr, [&simulator](const Options& given, std::string& why) {
            return StartSimulator(given, simulator, why);
        });
    if (simulator && !options->paper.empty())
        return WritePaper(*options, *simulator, status);
    return status;
}
