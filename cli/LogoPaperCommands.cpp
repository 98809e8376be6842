// The logo and the paper from the command line: store, print and erase the logo, feed, beep.
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "driver/LogoBitmap.h"
#include "driver/LogoPaperTables.h"
#include "driver/TDPrinter.h"

#include <string>

namespace quillset::cli {

namespace {

// The stored logo prints with paper to tear it off by.
constexpr int FeedLinesAfterLogo = 3;

int Sent(bool sent, const std::string& what, std::ostream& out, std::ostream& err) {
    if (!sent) {
        err << "quillset-cli: the printer did not take the " << what << " command\n";
        return ExitFailed;
    }
    out << "Operation complete!\n";
    return ExitOk;
}

} // namespace

int LogoFileCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err) {
    if (arguments.size() != 1) {
        err << "quillset-cli: logo-file takes the path of one logo file\n";
        return ExitUsage;
    }
    // Read first, so that a bad file and a printer that did not take the logo are told apart.
    if (!ReadLogoFile(arguments[0])) {
        err << "quillset-cli: " << arguments[0]
            << " cannot be read as a logo file (bytes per row, rows, then a raw or packed bitmap of at most "
            << LogoBitmapMax << " bytes)\n";
        return ExitFailed;
    }
    return Sent(printer.LoadLogoFile(arguments[0]), "logo store", out, err);
}

int LogoPrintCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err) {
    const std::optional<unsigned> mode = OptionalNumberArgument(arguments, 0, 0, LogoModeCount - 1);
    if (!mode) {
        err << "quillset-cli: logo-print takes a mode: ";
        for (unsigned m = 0; m < LogoModeCount; ++m)
            err << (m == 0 ? "" : ", ") << m << " " << LogoModeCaptions[m];
        err << "\n";
        return ExitUsage;
    }
    printer.PrintLogo(static_cast<std::uint8_t>(*mode));
    for (int line = 0; line < FeedLinesAfterLogo; ++line)
        printer.FeedLine();
    out << LogoModeCaptions[*mode] << "\nOperation complete!\n";
    return ExitOk;
}

int LogoEraseCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err) {
    if (!arguments.empty()) {
        err << "quillset-cli: logo-erase takes no arguments\n";
        return ExitUsage;
    }
    if (!printer.LoadLogoFile()) {
        err << "quillset-cli: firmware " << printer.FirmwareVersion() << " cannot erase the logo; "
            << LogoEraseFirmware << " or later can\n";
        return ExitFailed;
    }
    out << "Operation complete!\n";
    return ExitOk;
}

int FeedCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                std::ostream& err) {
    const std::optional<unsigned> dotLines =
        arguments.size() == 1 ? NumberArgument(arguments[0], 1, 255) : std::nullopt;
    const bool backward = arguments.size() == 1 && arguments[0] == "back";
    if (!dotLines && !backward) {
        err << "quillset-cli: feed takes the dot lines to feed forward, 1 to 255, or \"back\"\n";
        return ExitUsage;
    }
    if (backward)
        return Sent(printer.Send(FeedBackwardCommand), "feed backward", out, err);
    return Sent(printer.Send(FeedForwardCommand(static_cast<std::uint8_t>(*dotLines))), "feed", out, err);
}

int SoundBeepCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err) {
    if (!arguments.empty()) {
        err << "quillset-cli: beep takes no arguments\n";
        return ExitUsage;
    }
    return Sent(printer.Send(BeepCommand), "beep", out, err);
}

} // namespace quillset::cli
