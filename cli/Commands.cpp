#include "cli/Commands.h"

#include "driver/Outcome.h"
#include "driver/PrinterText.h"
#include "driver/TDPrinter.h"
#include "link/Traffic.h"

namespace quillset::cli {

const std::vector<CommandInfo>& CommandList() {
    static const std::vector<CommandInfo> commands{
        {"identify", "identify",
         "connect, print the name, firmware version, features and link protocol, disconnect", IdentifyCommand,
         nullptr, NoArguments},
        {"info", "info",
         "print the battery, temperature, serial number, clock, features and the settings the printer keeps",
         InfoCommand, nullptr, NoArguments},
        {"set-clock", "set-clock", "set the printer's clock from this computer's local time and read it back",
         SetClockCommand, nullptr, NoArguments},
        {"swipe", "swipe [SECONDS]",
         "wait for a magnetic card (10 s, 0: no limit; Ctrl+C cancels) and print its three tracks",
         SwipeCommand, nullptr, CheckSwipe},
        {"scan", "scan", "read one barcode from the scanner and print its type and data", ScanCommand,
         nullptr, NoArguments},
        {"print-barcode", "print-barcode TYPE DATA [SIZE]",
         "print DATA as a barcode: UPC-A, UPC-E, EAN-13, EAN-8, CODE 39, ITF, CODABAR, CODE 93, CODE 128,\n"
         "      PDF-417, CODE 128 AUTO, EAN 128 AUTO or QR Code (SIZE 0-15 for PDF-417, 0-6 for QR Code)",
         PrintBarcodeCommand, nullptr, CheckPrintBarcode},
        {"smartcard-reset", "smartcard-reset [--sam]",
         "reset the card in the main (or SAM) slot and print its protocol and answer to reset",
         SmartCardResetCommand, nullptr, CheckSmartCardReset},
        {"mifare", "mifare", "read the Mifare card in the contactless reader's field", MifareCommand, nullptr,
         NoArguments},
        {"logo-file", "logo-file FILE", "store the logo of a logo file (raw or packed) in the printer",
         LogoFileCommand, nullptr, CheckLogoFile},
        {"logo-print", "logo-print [MODE]",
         "print the stored logo: 0 normal, 1 double width, 2 double height, 3 doubled", LogoPrintCommand,
         nullptr, CheckLogoPrint},
        {"logo-erase", "logo-erase", "erase the stored logo (firmware 208 or later)", LogoEraseCommand,
         nullptr, NoArguments},
        {"logo-convert", "logo-convert IMAGE --model NAME --out FILE.pbm",
         "convert an image as the model would take it as a logo and write the result as a PBM picture\n"
         "      (no printer needed)",
         nullptr, LogoConvertCommand},
        {"logo-load", "logo-load IMAGE",
         "convert an image with the connected printer's limits and store it as the printer's logo",
         LogoLoadCommand, nullptr, CheckLogoLoad},
        {"feed", "feed N|back", "feed the paper forward by N dot lines (1-255), or backward", FeedCommand,
         nullptr, CheckFeed},
        {"beep", "beep", "sound the printer's beeper", SoundBeepCommand, nullptr, NoArguments},
        {"detect", "detect --port NAME | --all", DetectSummary(), nullptr, nullptr, CheckDetect,
         DetectCommand},
        {"settings", "settings [set NAME=VALUE ...]",
         "list every setting with its value and what it takes; with set, write the settings named as the\n"
         "      Setup page would, read them back and name each one that did not take",
         nullptr, nullptr, CheckSettings, nullptr, SettingsCommand},
        {"backup", "backup --out FILE [--with-secrets]",
         "keep the printer's settings in a settings profile (the WiFi password and pairing key only\n"
         "      with --with-secrets, in a file only its owner can read)",
         BackupCommand, nullptr, CheckBackup},
        {"restore", "restore FILE [--dry-run]",
         "write the settings of a profile that differ from the printer's, then read every one back;\n"
         "      --dry-run shows what would be written; several --port clone it to each printer at once",
         nullptr, nullptr, CheckRestore, nullptr, RestoreCommand},
        {"modem", "modem connect|send TEXT|ftp [MODEM OPTIONS]", ModemSummary(), nullptr, nullptr, CheckModem,
         nullptr, nullptr, ModemCommand},
    };
    return commands;
}

namespace {

const CommandInfo* FindCommand(const std::string& name) {
    for (const CommandInfo& command : CommandList())
        if (command.name == name)
            return &command;
    return nullptr;
}

std::optional<PrinterTarget> ResolveTarget(const Options& options, const StandInStart& startStandIn,
                                           std::string& error) {
    if (!options.simulate.empty()) {
        if (!startStandIn) {
            error = "--simulate is not offered here";
            return std::nullopt;
        }
        return startStandIn(options, error);
    }
    if (options.port.empty() || !options.family) {
        error = "give --family and --port, or --simulate MODEL";
        return std::nullopt;
    }
    return PrinterTarget{options.port, *options.family};
}

} // namespace

int Finish(const Outcome& outcome, std::ostream& err) {
    switch (outcome.Result()) {
    case Verdict::Complete:
        return ExitOk;
    case Verdict::NothingThere:
        err << outcome.Message() << "\n";
        return ExitNothingThere;
    case Verdict::Failed:
        break;
    }
    err << "quillset-cli: " << outcome.Message() << "\n";
    return ExitFailed;
}

int NoArguments(std::string_view command, const Arguments& arguments, std::ostream& err) {
    if (arguments.empty())
        return ExitOk;
    err << "quillset-cli: " << command << " takes no arguments\n";
    return ExitUsage;
}

void TraceToStream::OnTraffic(const TrafficEvent& event) {
    stream_ << TrafficLine(event) << std::endl;
}

int RunCommand(const Options& options, std::ostream& out, std::ostream& err, const StandInStart& startStandIn,
               const ModemStandInStart& startModem) {
    const CommandInfo* command = FindCommand(options.command);
    if (!command) {
        err << "quillset-cli: unknown command " << options.command << " (see --help)\n";
        return ExitUsage;
    }
    if (command->offline)
        return command->offline(options.arguments, out, err);
    if (command->check)
        if (const int status = command->check(command->name, options.arguments, err); status != ExitOk)
            return status;
    if (command->modem)
        return command->modem(options, out, err, startModem);
    if (options.ports.size() > 1 && command->name != "restore") {
        err << "quillset-cli: only restore takes several --port\n";
        return ExitUsage;
    }
    if (options.ports.size() > 1 && !options.simulate.empty()) {
        err << "quillset-cli: --simulate starts one printer; give --family and the ports to clone to\n";
        return ExitUsage;
    }
    if (command->search)
        return command->search(options, out, err, startStandIn);
    std::string error;
    const std::optional<PrinterTarget> target = ResolveTarget(options, startStandIn, error);
    if (!target) {
        err << "quillset-cli: " << error << "\n";
        return ExitUsage;
    }
    if (command->session) {
        PrinterSession session{
            target->family, options.simulate.empty() ? options.ports : std::vector<std::string>{target->port},
            options.speed};
        return command->session(session, options.arguments, out, err);
    }
    TraceToStream trace(err);
    TDPrinter printer;
    if (options.trace)
        printer.SetTrafficSink(&trace);
    if (!printer.Connect(static_cast<std::uint8_t>(target->family), target->port, options.speed)) {
        err << "quillset-cli: Printer connection failed! " << ConnectFailureReason(printer, target->port)
            << "\n";
        return ExitFailed;
    }
    const int status = command->handler(printer, options.arguments, out, err);
    printer.Disconnect();
    return status;
}

} // namespace quillset::cli
