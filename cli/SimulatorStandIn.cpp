// --simulate: the demonstration printer of the model on a pseudo-terminal, for this run only.
#include "cli/StandIn.h"
#include "sim/PrinterSimulator.h"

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

} // namespace

StandInStart PrinterStandIn() {
    auto simulator = std::make_shared<std::unique_ptr<sim::PrinterSimulator>>();
    return [simulator](const Options& options, std::string& error) {
        return StartSimulator(options, *simulator, error);
    };
}

} // namespace quillset::cli
