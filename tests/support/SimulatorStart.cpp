/*
 * Starts a simulated printer from a model's configuration and picks commands out of its record by
 * name.
 */
#include "support/SimulatorStart.h"

namespace quillset::test {

std::unique_ptr<sim::PrinterSimulator> StartSimulator(sim::Model model, const ConfigChange& change) {
    sim::PrinterConfig config = sim::PrinterConfig::ForModel(model);
    // The change comes before the simulator is built from config; calling an empty function would
    // throw, hence the test.
    if (change)
        change(config);
    auto simulator = std::make_unique<sim::PrinterSimulator>(config);
    if (!simulator->Start())
        return nullptr;
    return simulator;
}

std::vector<sim::Command> CommandsNamed(const sim::PrinterSimulator& simulator, const std::string& name) {
    std::vector<sim::Command> found;
    for (const sim::Command& command : simulator.Commands())
        if (command.name == name)
            found.push_back(command);
    return found;
}

} // namespace quillset::test
