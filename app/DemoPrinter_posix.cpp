#include "app/DemoPrinter.h"
#include "app/PaperPanel.h"
#include "driver/Models.h"
#include "sim/PrinterSimulator.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace quillset {

namespace {

constexpr int ExitUsage = 2;

// Holds the simulator by value, so it lives exactly as long as the object handed to the caller.
class TSimulatedPrinter : public TDemoPrinter {
public:
    explicit TSimulatedPrinter(sim::Model model) : simulator(sim::PrinterConfig::ForDemo(model)) {}
    void Attach(TMainF& window) override { AttachPaperPanel(window, simulator); }
    sim::PrinterSimulator simulator;
};

} // namespace

std::unique_ptr<TDemoPrinter> StartDemoPrinter(const QString& modelName, TStartOptions& options,
                                               int& exitCode) {
    const std::optional<sim::Model> model = sim::ModelFromName(modelName.toStdString());
    if (!model) {
        std::fprintf(stderr, "quillset: unknown model %s (try %s)\n", qPrintable(modelName),
                     PrinterModelKeys().c_str());
        exitCode = ExitUsage;
        return nullptr;
    }
    auto demo = std::make_unique<TSimulatedPrinter>(*model);
    if (!demo->simulator.Start()) {
        std::fprintf(stderr, "quillset: the printer simulator could not get a pseudo-terminal\n");
        exitCode = EXIT_FAILURE;
        return nullptr;
    }
    options.demoPort = QString::fromStdString(demo->simulator.PortName());
    options.demoFamily = sim::FamilyOf(*model);
    return demo;
}

} // namespace quillset
