// quillset: the configuration and test window, against a real port or, with --simulate MODEL,
// against a printer simulator that runs inside the program.
#include "app/Application.h"
#include "app/Mainform.h"
#include "app/PaperPanel.h"
#include "modem/ModemTrace.h"
#include "sim/PrinterSimulator.h"

#include <QCommandLineParser>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

using namespace quillset;

namespace {

constexpr int ExitUsage = 2;

// Starts the simulator that the command line names and points the window at it; nothing, with
// a message and the exit code, for a model it does not know or a pseudo-terminal it cannot get.
std::unique_ptr<sim::PrinterSimulator> StartDemoPrinter(const QString& modelName, TStartOptions& options,
                                                        int& exitCode) {
    const std::optional<sim::Model> model = sim::ModelFromName(modelName.toStdString());
    if (!model) {
        std::fprintf(
            stderr,
            "quillset: unknown model %s (try kvd730, rt37, rt21, mvt26, kvd630, rt48, zr4400, sqt90)\n",
            qPrintable(modelName));
        exitCode = ExitUsage;
        return nullptr;
    }
    auto simulator = std::make_unique<sim::PrinterSimulator>(sim::PrinterConfig::ForDemo(*model));
    if (!simulator->Start()) {
        std::fprintf(stderr, "quillset: the printer simulator could not get a pseudo-terminal\n");
        exitCode = EXIT_FAILURE;
        return nullptr;
    }
    options.demoPort = QString::fromStdString(simulator->PortName());
    options.demoFamily = sim::FamilyOf(*model);
    return simulator;
}

} // namespace

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    try {
        QCommandLineParser parser;
        parser.setApplicationDescription(
            QStringLiteral("Configuration and test utility for portable receipt printers"));
        parser.addHelpOption();
        const QCommandLineOption simulate(
            QStringLiteral("simulate"),
            QStringLiteral(
                "Start a simulated printer (rt21, rt37, mvt26, kvd630, kvd730, rt48, zr4400, sqt90) and "
                "offer its port first."),
            QStringLiteral("model"));
        parser.addOption(simulate);
        const QCommandLineOption showModem(QStringLiteral("modem"), QStringLiteral("Show the Modem page."));
        parser.addOption(showModem);
        const QCommandLineOption trace(QStringLiteral("trace"),
                                       QStringLiteral("Trace the modem's traffic on standard error."));
        parser.addOption(trace);
        parser.process(application);
        if (parser.isSet(trace))
            modem::SetModemTrace(true);

        TStartOptions options;
        // Declared before the window so that it outlives the window's printer connection.
        std::unique_ptr<sim::PrinterSimulator> simulator;
        if (parser.isSet(simulate)) {
            int exitCode = EXIT_SUCCESS;
            simulator = StartDemoPrinter(parser.value(simulate), options, exitCode);
            if (!simulator)
                return exitCode;
        }
        TMainF window(options);
        if (simulator)
            AttachPaperPanel(window, *simulator);
        if (parser.isSet(showModem))
            window.ShowModemPage();
        window.show();
        return application.exec();
    } catch (const std::exception& error) {
        ShowUnhandledException(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowUnhandledException(QString());
    }
    return EXIT_FAILURE;
}
