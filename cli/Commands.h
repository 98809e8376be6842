#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/Options.h"

namespace quillset {
class TDPrinter;
}

namespace quillset::cli {

// A command runs inside one connection: connect, the handler, disconnect.
using CommandHandler = int (*)(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                               std::ostream& err);

// A command that needs no printer runs without connecting.
using OfflineHandler = int (*)(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

struct CommandInfo {
    std::string name;
    std::string usage;
    std::string summary;
    CommandHandler handler = nullptr;
    OfflineHandler offline = nullptr;
};

const std::vector<CommandInfo>& CommandList();

int RunCommand(const Options& options, std::ostream& out, std::ostream& err);

// Handlers, one file per command group.
int IdentifyCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err);
// Information and settings (InfoCommand.cpp).
int InfoCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                std::ostream& err);
int SetClockCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err);
// Card readers (ReaderCommands.cpp).
int SwipeCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                 std::ostream& err);
int SmartCardResetCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                          std::ostream& err);
int MifareCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                  std::ostream& err);
// Barcodes (BarcodeCommands.cpp).
int ScanCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                std::ostream& err);
int PrintBarcodeCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                        std::ostream& err);
// Logo and paper (LogoPaperCommands.cpp).
int LogoFileCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err);
int LogoPrintCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err);
int LogoEraseCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err);
int FeedCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                std::ostream& err);
int SoundBeepCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err);
// Logo images (LogoImageCommands.cpp).
int LogoConvertCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
int LogoLoadCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err);

} // namespace quillset::cli
