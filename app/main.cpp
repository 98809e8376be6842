// quillset: the configuration and test window, against a real port or, with --simulate MODEL,
// against a printer simulator that runs inside the program.
#include "app/Application.h"
#include "app/DemoPrinter.h"
#include "app/Mainform.h"
#include "app/pages/ModemPage.h"
#include "driver/Models.h"
#include "link/StopSignals.h"
#include "modem/ModemTrace.h"

#include <QCommandLineParser>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

using namespace quillset;

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    try {
        QCommandLineParser parser;
        parser.setApplicationDescription(
            QStringLiteral("Configuration and test utility for portable receipt printers"));
        parser.addHelpOption();
        // Qt's own version option names the program alone; a bug report wants the Qt it runs on too.
        const QCommandLineOption version(
            QStringList{QStringLiteral("v"), QStringLiteral("version")},
            QStringLiteral("Displays the version of the program and of its Qt."));
        parser.addOption(version);
        const QCommandLineOption simulate(
            QStringLiteral("simulate"),
            QStringLiteral("Start a simulated printer (%1) and offer its port first.")
                .arg(QString::fromStdString(quillset::PrinterModelKeys())),
            QStringLiteral("model"));
        parser.addOption(simulate);
        const QCommandLineOption showModem(QStringLiteral("modem"), QStringLiteral("Show the Modem page."));
        parser.addOption(showModem);
        const QCommandLineOption trace(QStringLiteral("trace"),
                                       QStringLiteral("Trace the modem's traffic on standard error."));
        parser.addOption(trace);
        parser.process(application);
        if (parser.isSet(version)) {
            std::printf("quillset %s (Qt %s)\n", qPrintable(QCoreApplication::applicationVersion()),
                        qVersion());
            return EXIT_SUCCESS;
        }
        if (parser.isSet(trace))
            modem::SetModemTrace(true);

        TStartOptions options;
        // Declared before the window so that it outlives the window's printer connection.
        std::unique_ptr<TDemoPrinter> demo;
        if (parser.isSet(simulate)) {
            int exitCode = EXIT_SUCCESS;
            demo = StartDemoPrinter(parser.value(simulate), options, exitCode);
            if (!demo)
                return exitCode;
        }
        // A signal to stop is the close button's request, which the window takes in its event loop.
        const StopSignals stops(0, StopSignals::BrokenPipe::Ignored);
        TMainF window(options);
        if (demo)
            demo->Attach(window);
        if (parser.isSet(showModem))
            window.Modem().ShowModemPage();
        window.show();
        const int status = application.exec();
        // As a shell reports a program a signal ended.
        return FirstStopSignal() != 0 ? 128 + FirstStopSignal() : status;
    } catch (const std::exception& error) {
        ShowUnhandledException(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowUnhandledException(QString());
    }
    return EXIT_FAILURE;
}
