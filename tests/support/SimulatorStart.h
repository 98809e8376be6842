#pragma once

#include "sim/PrinterSimulator.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillset::test {

using ConfigChange = std::function<void(sim::PrinterConfig&)>;

// The model's printer as it leaves the factory, with the test's change made to it, serving a
// pseudo-terminal of its own. Null when no pseudo-terminal could be had.
std::unique_ptr<sim::PrinterSimulator> StartSimulator(sim::Model model, const ConfigChange& change = {});

// The commands the printer decoded whose name is the given one ("ESC Z", "GS )", ...).
std::vector<sim::Command> CommandsNamed(const sim::PrinterSimulator& simulator, const std::string& name);

} // namespace quillset::test
