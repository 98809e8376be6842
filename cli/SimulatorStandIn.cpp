// --simulate: the demonstration printer of the model on a pseudo-terminal, for this run only.
#include "cli/StandIn.h"
#include "paper/PaperRoll.h"
#include "sim/PrinterSimulator.h"

#include <iostream>
#include <memory>

namespace quillset::cli {

namespace {

std::string SimulatedModelKeys() {
    std::string keys;
    for (const sim::Model model : sim::AllModels())
        keys += (keys.empty() ? "" : ", ") + std::string(sim::ModelKey(model));
    return keys;
}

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

StandIn PrinterStandIn() {
    auto simulator = std::make_shared<std::unique_ptr<sim::PrinterSimulator>>();
    StandIn standIn;
    standIn.start = [simulator](const Options& options, std::string& error) {
        return StartSimulator(options, *simulator, error);
    };
    standIn.finish = [simulator](const Options& options, int status) {
        if (!*simulator || options.paper.empty())
            return status;
        return WritePaper(options, **simulator, status);
    };
    return standIn;
}

} // namespace quillset::cli
