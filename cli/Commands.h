#pragma once

#include "cli/Options.h"
#include "link/Traffic.h"
#include "modem/ModemSettings.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quillset {
class Outcome;
class TDPrinter;
class TrafficSink;
} // namespace quillset

namespace quillset::cli {

using Arguments = std::vector<std::string>;

// A command runs inside one connection: connect, the handler, disconnect.
using CommandHandler = int (*)(TDPrinter& printer, const Arguments& arguments, std::ostream& out,
                               std::ostream& err);

// A command that needs no printer runs without connecting.
using OfflineHandler = int (*)(const Arguments& arguments, std::ostream& out, std::ostream& err);

// Where a command finds its printer when --simulate is given: the port and family of a stand-in
// the caller started for the run (the printer simulator, in CliMain.cpp), or nothing, after
// putting why in error.
struct PrinterTarget {
    std::string port;
    int family = 0;
};
using StandInStart = std::function<std::optional<PrinterTarget>(const Options& options, std::string& error)>;

// Where a modem command finds its modem when --simulate modem is given: the device of a simulated
// modem the caller started for the run, and the port of the test server behind it.
struct ModemTarget {
    std::string device;
    std::uint16_t serverPort = 0;
};
using ModemStandInStart = std::function<std::optional<ModemTarget>(std::string& error)>;

// A modem command opens the modem's port itself; no printer is involved.
using ModemHandler = int (*)(const Options& options, std::ostream& out, std::ostream& err,
                             const ModemStandInStart& startModem);

// A command that finds its printer itself, on the ports the options name, makes its own
// connections.
using SearchHandler = int (*)(const Options& options, std::ostream& out, std::ostream& err,
                              const StandInStart& startStandIn);

// Where a command finds its printers: the family, every port given (one unless restore clones)
// and the speed; and where --trace writes the traffic of its connections (none without it).
struct PrinterSession {
    int family = 0;
    std::vector<std::string> ports;
    std::uint32_t speed = 115200;
    TrafficSink* trace = nullptr;
};

// Connects to the session's first port with its trace, or says why not on err.
bool ConnectSession(TDPrinter& printer, const PrinterSession& session, std::ostream& err);

// A command that opens its connections itself (a write that reads back, a clone to several ports).
using SessionHandler = int (*)(const PrinterSession& session, const Arguments& arguments, std::ostream& out,
                               std::ostream& err);

// Checks a command's arguments before any port is opened: a mistake on the command line must not
// cost a handshake, nor switch an RT-37's link protocol on and off. ExitOk, or the exit status
// after a line on err: ExitUsage for a mistake, ExitFailed for a file that cannot be used.
using ArgumentCheck = int (*)(std::string_view command, const Arguments& arguments, std::ostream& err);

// A check of the arguments against what the options tell of the printer (its family, or the
// model simulated), before any port is opened.
using TargetCheck = int (*)(const Options& options, std::ostream& err);

struct CommandInfo {
    std::string name;
    std::string usage;
    std::string summary;
    CommandHandler handler = nullptr;
    OfflineHandler offline = nullptr;
    ArgumentCheck check = nullptr;
    TargetCheck targetCheck = nullptr;
    SearchHandler search = nullptr;
    SessionHandler session = nullptr;
    // The forms that write one JSON object in place of the text, for --json; a command with none
    // of them refuses --json.
    CommandHandler jsonHandler = nullptr;
    OfflineHandler jsonOffline = nullptr;
    SearchHandler jsonSearch = nullptr;
    SessionHandler jsonSession = nullptr;
    ModemHandler modem = nullptr;
};

const std::vector<CommandInfo>& CommandList();

// Runs the command: an offline one as it is; one that needs a printer, once its arguments pass,
// on --port and --family, or on what startStandIn gives for --simulate; a modem command on the
// modem's port, or on what startModem gives for --simulate modem.
int RunCommand(const Options& options, std::ostream& out, std::ostream& err,
               const StandInStart& startStandIn = {}, const ModemStandInStart& startModem = {});

// --trace: each transfer as one line of the traffic view, as it happens.
class TraceToStream : public TrafficSink {
public:
    explicit TraceToStream(std::ostream& stream) : stream_(stream) {}
    void OnTraffic(const TrafficEvent& event) override;

private:
    std::ostream& stream_;
};

// The exit status an operation ended with; its message goes to err unless it is complete.
int Finish(const Outcome& outcome, std::ostream& err);

// Handlers and their argument checks, one file per command group.
int IdentifyCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err);
int IdentifyJsonCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err);
int NoArguments(std::string_view command, const Arguments& arguments, std::ostream& err);
// Information and settings (InfoCommand.cpp).
int InfoCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err);
int InfoJsonCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err);
int SetClockCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err);
// Card readers (ReaderCommands.cpp).
int SwipeCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err);
int CheckSwipe(std::string_view command, const Arguments& arguments, std::ostream& err);
int SmartCardResetCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out,
                          std::ostream& err);
int CheckSmartCardReset(std::string_view command, const Arguments& arguments, std::ostream& err);
int MifareCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err);
// Barcodes (BarcodeCommands.cpp).
int ScanCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err);
int PrintBarcodeCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err);
int CheckPrintBarcode(std::string_view command, const Arguments& arguments, std::ostream& err);
int CheckPrintBarcodeTarget(const Options& options, std::ostream& err);
// Logo and paper (LogoPaperCommands.cpp).
int LogoFileCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err);
int CheckLogoFile(std::string_view command, const Arguments& arguments, std::ostream& err);
int LogoPrintCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err);
int CheckLogoPrint(std::string_view command, const Arguments& arguments, std::ostream& err);
int LogoEraseCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err);
int FeedCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err);
int CheckFeed(std::string_view command, const Arguments& arguments, std::ostream& err);
int SoundBeepCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err);
// Detect (DetectCommand.cpp).
int DetectCommand(const Options& options, std::ostream& out, std::ostream& err,
                  const StandInStart& startStandIn);
int DetectJsonCommand(const Options& options, std::ostream& out, std::ostream& err,
                      const StandInStart& startStandIn);
int CheckDetect(std::string_view command, const Arguments& arguments, std::ostream& err);
std::string DetectSummary();

// Settings as data (SettingsCommands.cpp).
int SettingsCommand(const PrinterSession& session, const Arguments& arguments, std::ostream& out,
                    std::ostream& err);
int SettingsJsonCommand(const PrinterSession& session, const Arguments& arguments, std::ostream& out,
                        std::ostream& err);
int CheckSettings(std::string_view command, const Arguments& arguments, std::ostream& err);
int BackupCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err);
int CheckBackup(std::string_view command, const Arguments& arguments, std::ostream& err);
int RestoreCommand(const PrinterSession& session, const Arguments& arguments, std::ostream& out,
                   std::ostream& err);
int CheckRestore(std::string_view command, const Arguments& arguments, std::ostream& err);
// The serial ports (PortsCommand.cpp).
int PortsCommand(const Arguments& arguments, std::ostream& out, std::ostream& err);
int PortsJsonCommand(const Arguments& arguments, std::ostream& out, std::ostream& err);
// The WiFi, LAN and Bluetooth settings (NetworkCommands.cpp).
int WifiCommand(const PrinterSession& session, const Arguments& arguments, std::ostream& out,
                std::ostream& err);
int LanCommand(const PrinterSession& session, const Arguments& arguments, std::ostream& out,
               std::ostream& err);
int BluetoothCommand(const PrinterSession& session, const Arguments& arguments, std::ostream& out,
                     std::ostream& err);
int CheckNetwork(std::string_view command, const Arguments& arguments, std::ostream& err);
// Tagged text from a file or standard input (PrintTextCommand.cpp).
int PrintTextCommand(const PrinterSession& session, const Arguments& arguments, std::ostream& out,
                     std::ostream& err);
int CheckPrintText(std::string_view command, const Arguments& arguments, std::ostream& err);
// The Misc page's test print, reset and power-off (MiscCommands.cpp).
int SelfTestCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err);
int CheckSelfTest(std::string_view command, const Arguments& arguments, std::ostream& err);
int ResetCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err);
int PowerOffCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err);
// The GPRS modem test (ModemCommands.cpp), on the settings the window keeps
// (StoredModemSettings_qt.cpp; a build without Qt starts from a fresh installation's).
int ModemCommand(const Options& options, std::ostream& out, std::ostream& err,
                 const ModemStandInStart& startModem);
int CheckModem(std::string_view command, const Arguments& arguments, std::ostream& err);
std::string ModemSummary();
modem::ModemTestSettings StoredModemSettings();
// Logo images (LogoImageCommands.cpp).
int LogoConvertCommand(const Arguments& arguments, std::ostream& out, std::ostream& err);
int LogoLoadCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err);
// The version of the Qt the image commands run on, or empty in a build without them.
std::string QtVersionText();
int CheckLogoLoad(std::string_view command, const Arguments& arguments, std::ostream& err);

} // namespace quillset::cli
