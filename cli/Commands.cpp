#include "cli/Commands.h"

#include "cli/JsonOutput.h"
#include "cli/Progress.h"
#include "driver/Outcome.h"
#include "driver/PrinterText.h"
#include "driver/TDPrinter.h"
#include "link/StopSignals.h"
#include "link/Traffic.h"

namespace quillset::cli {

// The table is built on the first call and not changed afterwards, so pointers to its entries stay
// valid. The function fields an entry sets decide its route through RunCommand. An entry needs at
// least one of offline, modem, search, session or handler, because handler is called last without
// a test. A command takes --json only if one of its JSON fields is set.
const std::vector<CommandInfo>& CommandList() {
    static const std::vector<CommandInfo> commands{
        {.name = "identify",
         .usage = "identify",
         .summary = "connect, print the name, firmware version, features and link protocol, disconnect",
         .handler = IdentifyCommand,
         .check = NoArguments,
         .jsonHandler = IdentifyJsonCommand},
        {.name = "info",
         .usage = "info",
         .summary = "print the battery, temperature, serial number, clock, features and the settings the "
                    "printer keeps",
         .handler = InfoCommand,
         .check = NoArguments,
         .jsonHandler = InfoJsonCommand},
        {.name = "set-clock",
         .usage = "set-clock",
         .summary = "set the printer's clock from this computer's local time and read it back",
         .handler = SetClockCommand,
         .check = NoArguments},
        {.name = "swipe",
         .usage = "swipe [SECONDS]",
         .summary = "wait for a magnetic card (10 s, 0: no limit; Ctrl+C cancels) and print its three tracks",
         .handler = SwipeCommand,
         .check = CheckSwipe},
        {.name = "scan",
         .usage = "scan",
         .summary = "read one barcode from the scanner and print its type and data",
         .handler = ScanCommand,
         .check = NoArguments},
        {.name = "print-barcode",
         .usage = "print-barcode TYPE DATA [SIZE]",
         .summary =
             "print DATA as a barcode: UPC-A, UPC-E, EAN-13, EAN-8, CODE 39, ITF, CODABAR, CODE 93, CODE "
             "128,\n"
             "      PDF-417, CODE 128 AUTO, EAN 128 AUTO or QR Code (SIZE 0-15 for PDF-417, 0-6 for QR Code, "
             "3\n"
             "      when left out: modules of 1 mm); data the type does not take, or bars wider than the "
             "head,\n"
             "      are refused before anything is sent",
         .handler = PrintBarcodeCommand,
         .check = CheckPrintBarcode,
         .targetCheck = CheckPrintBarcodeTarget},
        {.name = "smartcard-reset",
         .usage = "smartcard-reset [--sam]",
         .summary = "reset the card in the main (or SAM) slot and print its protocol and answer to reset",
         .handler = SmartCardResetCommand,
         .check = CheckSmartCardReset},
        {.name = "mifare",
         .usage = "mifare",
         .summary = "read the Mifare card in the contactless reader's field",
         .handler = MifareCommand,
         .check = NoArguments},
        {.name = "logo-file",
         .usage = "logo-file FILE",
         .summary = "store the logo of a logo file (raw or packed) in the printer",
         .handler = LogoFileCommand,
         .check = CheckLogoFile},
        {.name = "logo-print",
         .usage = "logo-print [MODE]",
         .summary = "print the stored logo: 0 normal, 1 double width, 2 double height, 3 doubled",
         .handler = LogoPrintCommand,
         .check = CheckLogoPrint},
        {.name = "logo-erase",
         .usage = "logo-erase",
         .summary = "erase the stored logo (firmware 208 or later)",
         .handler = LogoEraseCommand,
         .check = NoArguments},
        {.name = "logo-convert",
         .usage = "logo-convert IMAGE --model NAME --out FILE.pbm",
         .summary =
             "convert an image as the model would take it as a logo and write the result as a PBM picture\n"
             "      (no printer needed)",
         .offline = LogoConvertCommand},
        {.name = "logo-load",
         .usage = "logo-load IMAGE",
         .summary = "convert an image with the connected printer's limits and store it as the printer's logo",
         .handler = LogoLoadCommand,
         .check = CheckLogoLoad},
        {.name = "feed",
         .usage = "feed N|back",
         .summary = "feed the paper forward by N dot lines (1-255), or backward",
         .handler = FeedCommand,
         .check = CheckFeed},
        {.name = "beep",
         .usage = "beep",
         .summary = "sound the printer's beeper",
         .handler = SoundBeepCommand,
         .check = NoArguments},
        {.name = "detect",
         .usage = "detect --port NAME | --all",
         .summary = DetectSummary(),
         .check = CheckDetect,
         .search = DetectCommand,
         .jsonSearch = DetectJsonCommand},
        {.name = "settings",
         .usage = "settings [set NAME=VALUE ...]",
         .summary = "list every setting with its value and what it takes; with set, write the settings named "
                    "as the\n"
                    "      Setup page would, read them back and name each one that did not take",
         .check = CheckSettings,
         .session = SettingsCommand,
         .jsonSession = SettingsJsonCommand},
        {.name = "ports",
         .usage = "ports",
         .summary =
             "list the serial ports, with what the system knows of each: USB ids, maker, product, serial\n"
             "      number and driver; the Bluetooth address of an rfcomm port (no printer needed)",
         .offline = PortsCommand,
         .check = NoArguments,
         .jsonOffline = PortsJsonCommand},
        {.name = "backup",
         .usage = "backup --out FILE [--with-secrets] [--keep-partial]",
         .summary =
             "keep the printer's settings in a settings profile (the WiFi password and pairing key only\n"
             "      with --with-secrets, in a file only its owner can read); FILE is left as it was unless\n"
             "      every setting was read (--keep-partial keeps what was read in FILE.partial)",
         .handler = BackupCommand,
         .check = CheckBackup},
        {.name = "print-text",
         .usage = "print-text [--replace] [FILE|-]",
         .summary = "print a UTF-8 text with its formatting tags ([+B], [=C], [+DW], ...) in the printer's "
                    "code page,\n"
                    "      from FILE or standard input; --replace prints what the code page lacks as ?",
         .check = CheckPrintText,
         .session = PrintTextCommand},
        {.name = "self-test",
         .usage = "self-test [--long]",
         .summary = "print the short (or long) self-test page",
         .handler = SelfTestCommand,
         .check = CheckSelfTest},
        {.name = "reset",
         .usage = "reset",
         .summary = "reset the printer (Total Printer Reset)",
         .handler = ResetCommand,
         .check = NoArguments},
        {.name = "power-off",
         .usage = "power-off",
         .summary = "switch the printer off",
         .handler = PowerOffCommand,
         .check = NoArguments},
        {.name = "wifi",
         .usage = "wifi [NAME=VALUE ...] [password] [--password-file FILE] [--empty-password]",
         .summary =
             "show the WiFi settings; with NAME=VALUE (dhcp, address, ...), write them as the Setup page "
             "does\n"
             "      and read them back; the password only from FILE's first line or, with password, a "
             "prompt,\n"
             "      and never empty unless --empty-password is given (alone, it clears the password)",
         .check = CheckNetwork,
         .session = WifiCommand},
        {.name = "lan",
         .usage = "lan [NAME=VALUE ...]",
         .summary = "show the LAN settings, or write them and read them back",
         .check = CheckNetwork,
         .session = LanCommand},
        {.name = "bluetooth",
         .usage = "bluetooth [NAME=VALUE ...] [pairing-key] [--password-file FILE]",
         .summary =
             "show the Bluetooth settings, or write them and read them back; the pairing key only from\n"
             "      FILE's first line or, with pairing-key, a prompt",
         .check = CheckNetwork,
         .session = BluetoothCommand},
        {.name = "restore",
         .usage = "restore FILE [--dry-run] [--other-model]",
         .summary =
             "write the settings of a profile that differ from the printer's, then read them back;\n"
             "      --dry-run shows what would be written; several --port clone it to each printer at once;\n"
             "      a profile of another model of the family only with --other-model",
         .check = CheckRestore,
         .session = RestoreCommand},
        {.name = "modem",
         .usage = "modem connect|send TEXT|ftp [MODEM OPTIONS]",
         .summary = ModemSummary(),
         .check = CheckModem,
         .modem = ModemCommand},
    };
    return commands;
}

namespace {

// Compares the whole name exactly, so "Feed" does not find "feed"; returns null when no entry
// matches.
const CommandInfo* FindCommand(const std::string& name) {
    for (const CommandInfo& command : CommandList())
        if (command.name == name)
            return &command;
    return nullptr;
}

// The command as --json asks for it: its JSON forms in place of the text ones, or nothing when
// it has none.
std::optional<CommandInfo> FormOf(const CommandInfo& command, bool json) {
    if (!json)
        return command;
    // A command with none of the JSON functions is turned down here, before its checks run. This
    // also covers modem, which has no JSON field of its own.
    if (!command.jsonHandler && !command.jsonOffline && !command.jsonSearch && !command.jsonSession)
        return std::nullopt;
    // Name, checks and the rest are kept, and the functions are replaced even by empty ones, so
    // that a text function cannot run under --json. For detect only jsonSearch is set: handler,
    // offline and session end up empty and RunCommand goes on to the search.
    CommandInfo form = command;
    form.handler = command.jsonHandler;
    form.offline = command.jsonOffline;
    form.search = command.jsonSearch;
    form.session = command.jsonSession;
    return form;
}

// Decides where to connect; on failure it returns nothing and the reason is in error, which
// RunCommand prints. A model to simulate wins over --port and --family when both are given.
std::optional<PrinterTarget> ResolveTarget(const Options& options, const StandInStart& startStandIn,
                                           std::string& error) {
    if (!options.simulate.empty()) {
        if (!startStandIn) {
            error = "--simulate is not offered here";
            return std::nullopt;
        }
        return startStandIn(options, error);
    }
    // Both parts are needed: the port alone does not tell which family to pass to Connect.
    if (options.port.empty() || !options.family) {
        error = "give --family and --port, or --simulate MODEL";
        return std::nullopt;
    }
    return PrinterTarget{options.port, *options.family};
}

} // namespace

// Maps an outcome to the exit status of the command and writes its message for every result but a
// complete one. On success it is silent, as the commands print their own results.
int Finish(const Outcome& outcome, std::ostream& err) {
    // A run a signal ended reports how far it got, even when that was to the end.
    if (const int signal = FirstStopSignal()) {
        err << "quillset-cli: stopped by " << StopSignalName(signal) << ": " << outcome.Message() << "\n";
        // The signal number is added to the base so that a calling script can tell which signal
        // ended the run: SIGINT, number 2, gives ExitSignalBase + 2.
        return ExitSignalBase + signal;
    }
    switch (outcome.Result()) {
    case Verdict::Complete:
        return ExitOk;
    // Nothing found is not an error: the message goes out without the program's name in front, and
    // the status differs from ExitFailed so that a script can tell the two apart.
    case Verdict::NothingThere:
        err << outcome.Message() << "\n";
        return ExitNothingThere;
    case Verdict::Failed:
        break;
    }
    err << "quillset-cli: " << outcome.Message() << "\n";
    return ExitFailed;
}

// Connects to the first port of the session, which must have at least one, since front() on an
// empty vector is undefined. On success the printer is left connected for the caller; on failure
// the reason has already been written to err.
bool ConnectSession(TDPrinter& printer, const PrinterSession& session, std::ostream& err) {
    const std::string& port = session.ports.front();
    // Set before Connect, so that the traffic of connecting is traced too. The session's trace is
    // null when no trace was asked for.
    printer.SetTrafficSink(session.trace);
    // Comes before Connect, so that a signal can also stop a connection attempt that is still
    // waiting.
    StopOnSignals(printer);
    if (printer.Connect(static_cast<std::uint8_t>(session.family), port, session.speed))
        return true;
    err << "quillset-cli: Printer connection failed! " << ConnectFailureReason(printer, port) << "\n";
    return false;
}

// The check shared by commands without arguments. It has the same parameters as the other checks,
// so the table can hold it directly, and the command name serves the message.
int NoArguments(std::string_view command, const Arguments& arguments, std::ostream& err) {
    if (arguments.empty())
        return ExitOk;
    err << "quillset-cli: " << command << " takes no arguments\n";
    return ExitUsage;
}

void TraceToStream::OnTraffic(const TrafficEvent& event) {
    // endl flushes after each event, so the trace is complete up to the last event even if the
    // program hangs or is killed.
    stream_ << TrafficLine(event) << std::endl;
}

// The order of the steps is part of the behaviour: what can be refused from the command line alone
// comes first, then the routes that need no target, then the target, and last the connection.
int RunCommand(const Options& options, std::ostream& out, std::ostream& err, const StandInStart& startStandIn,
               const ModemStandInStart& startModem) {
    const CommandInfo* named = FindCommand(options.command);
    if (!named) {
        err << "quillset-cli: unknown command " << options.command << " (see --help)\n";
        return ExitUsage;
    }
    const std::optional<CommandInfo> form = FormOf(*named, options.json);
    if (!form) {
        err << "quillset-cli: " << named->name << " does not take --json\n";
        return ExitUsage;
    }
    // Points into form, which lives until the function returns; from here on the command is the
    // text or JSON form, not the entry of the table.
    const CommandInfo* command = &*form;
    // A check is optional: logo-convert has none and gets its arguments untested. The first status
    // other than ExitOk ends the run, and the check has already written why.
    if (command->check)
        if (const int status = command->check(command->name, options.arguments, err); status != ExitOk)
            return status;
    // Runs after the argument check and gets all the options, because it weighs the arguments
    // against the target, such as a barcode against the head of the chosen family.
    if (command->targetCheck)
        if (const int status = command->targetCheck(options, err); status != ExitOk)
            return status;
    // Leaves before the tests on ports and target, so commands such as ports and logo-convert work
    // without --family and --port.
    if (command->offline)
        return command->offline(options.arguments, out, err);
    if (command->modem)
        return command->modem(options, out, err, startModem);
    // Refused here because the other routes would use one port and silently pass over the rest;
    // restore gets the whole list through its session.
    if (options.ports.size() > 1 && command->name != "restore") {
        err << "quillset-cli: only restore takes several --port\n";
        return ExitUsage;
    }
    if (options.ports.size() > 1 && !options.simulate.empty()) {
        err << "quillset-cli: --simulate starts one printer; give --family and the ports to clone to\n";
        return ExitUsage;
    }
    // A search finds printers itself, so it runs before ResolveTarget, which would insist on a
    // port and a family. It is handed startStandIn to start a simulated printer on its own.
    if (command->search)
        return command->search(options, out, err, startStandIn);
    std::string error;
    const std::optional<PrinterTarget> target = ResolveTarget(options, startStandIn, error);
    if (!target) {
        err << "quillset-cli: " << error << "\n";
        return ExitUsage;
    }
    // Declared ahead of the session and the printer, which hold a pointer to it; locals are
    // destroyed in reverse order, so it outlives both.
    TraceToStream trace(err);
    if (command->session) {
        // A simulated printer's port is known only from the target, so it becomes the single port
        // of the session. Otherwise the full list is passed on: restore with two --port options
        // gets two ports here.
        PrinterSession session{
            target->family, options.simulate.empty() ? options.ports : std::vector<std::string>{target->port},
            options.speed, options.trace ? &trace : nullptr};
        return command->session(session, options.arguments, out, err);
    }
    // The plain route: one printer, connected here, handed to the handler and disconnected here,
    // so a handler needs to do neither.
    TDPrinter printer;
    StopOnSignals(printer);
    if (options.trace)
        printer.SetTrafficSink(&trace);
    if (!printer.Connect(static_cast<std::uint8_t>(target->family), target->port, options.speed)) {
        const std::string reason =
            "Printer connection failed! " + ConnectFailureReason(printer, target->port);
        // Under --json the failure goes through JsonFailure with both streams, in place of the
        // plain line on err that follows.
        if (options.json)
            return JsonFailure(command->name, reason, ExitFailed, out, err);
        err << "quillset-cli: " << reason << "\n";
        return ExitFailed;
    }
    // The status is kept while the printer is disconnected, so a failed handler still ends with
    // the port closed and its own status returned.
    const int status = command->handler(printer, options.arguments, out, err);
    printer.Disconnect();
    return status;
}

} // namespace quillset::cli
