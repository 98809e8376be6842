// The logo and the paper from the command line: store, print and erase the logo, feed, beep.
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/Progress.h"
#include "driver/HeadLimits.h"
#include "driver/LogoBitmap.h"
#include "driver/LogoPaperTables.h"
#include "driver/Outcome.h"
#include "driver/TDPrinter.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quillset::cli {

namespace {

// The stored logo prints with paper to tear it off by.
constexpr int FeedLinesAfterLogo = 3;

// "Operation complete!" on out when the outcome is complete, its message on err otherwise.
int Report(const Outcome& outcome, std::ostream& out, std::ostream& err) {
    // Only the complete message is written here; Finish handles the other outcomes and turns each
    // into the exit status.
    if (outcome.Result() == Verdict::Complete)
        out << outcome.Message() << "\n";
    return Finish(outcome, err);
}

// The whole course of a command that sends a single step: the outcome is named after the
// operation, what names the step within it, and step does the sending. The erase, feed and beep
// commands go through here, so they report alike.
template <class Step>
int SendOne(TDPrinter& printer, const char* operation, const std::string& what, Step&& step,
            std::ostream& out, std::ostream& err) {
    Outcome outcome(printer, operation);
    outcome.Command(what, step);
    return Report(outcome, out, err);
}

// The upper limit is LogoModeCount - 1 because the mode also indexes LogoModeCaptions.
std::optional<unsigned> LogoMode(const Arguments& arguments) {
    return OptionalNumberArgument(arguments, 0, 0, LogoModeCount - 1);
}

// Shared by both file errors in CheckLogoFile. For example, a raw file of 48 bytes a row and 10
// rows is 2 + 480 = 482 bytes long.
constexpr const char* LogoFileShape = "A logo file is x (bytes a row), y (rows) and the bitmap, raw "
                                      "(2 + x * y bytes) or run-length packed to stand for x * y bytes";

// The file's own size where it is longer than what was read of it.
std::uintmax_t FileBytes(const std::string& path, const LogoFileSize& size) {
    // The error_code overload does not throw; when the size cannot be had, the count of bytes read
    // stands in, so the error message can still be written.
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    return error ? size.fileBytes : bytes;
}

// Why the logo does not fit a head of those limits, which head names; nothing when it fits.
std::optional<std::string> LogoTooBig(const std::string& path, unsigned widthBytes, unsigned rows,
                                      const HeadLimits& limits, const std::string& head,
                                      const std::string& printer) {
    // The first limit broken gives the message, in the order memory, width, rows. Widths are in
    // bytes of 8 dots: 48 bytes a row are 384 dots, which fit a head of 384 dots but not one of
    // 383. A logo exactly at a limit fits.
    const std::size_t bytes = std::size_t{widthBytes} * rows;
    const std::string logo = path + " holds a logo of " + std::to_string(widthBytes) + " bytes (" +
                             std::to_string(8 * widthBytes) + " dots) a row by " + std::to_string(rows) +
                             " rows";
    if (bytes > LogoBitmapMax)
        return logo + ", " + std::to_string(bytes) + " bytes, more than the " +
               std::to_string(LogoBitmapMax) + " bytes of the printer's logo memory";
    if (static_cast<int>(8 * widthBytes) > limits.widthDots)
        return logo + ", wider than " + head;
    if (static_cast<int>(rows) > limits.logoRows)
        return logo + ", more than the " + std::to_string(limits.logoRows) + " rows of a logo " + printer +
               " takes";
    return std::nullopt;
}

// N dot lines forward, or "back".
std::optional<unsigned> FeedDotLines(const Arguments& arguments) {
    // 0 stands for "back". It cannot clash with a typed number, since those start at 1, and the
    // top of 255 lets FeedCommand narrow the value to one byte without loss.
    if (arguments.size() != 1)
        return std::nullopt;
    if (arguments[0] == "back")
        return 0;
    return NumberArgument(arguments[0], 1, 255);
}

} // namespace

// The checks run from the most telling message to the most general: a size that disagrees with the
// header, then a logo too big for any head, then whatever else keeps the file from being parsed.
int CheckLogoFile(std::string_view, const Arguments& arguments, std::ostream& err) {
    if (arguments.size() != 1) {
        err << "quillset-cli: logo-file takes the path of one logo file\n";
        return ExitUsage;
    }
    // Read before connecting, so that a bad file costs no connection and is told apart from a
    // printer that did not take the logo.
    const std::string& path = arguments[0];
    const std::optional<std::vector<std::uint8_t>> file = ReadLogoFileBytes(path);
    // No size means the file was not read or could not be measured; both cases skip the next two
    // checks and end in the general message.
    const std::optional<LogoFileSize> size = file ? MeasureLogoFile(*file) : std::nullopt;
    if (size && !size->Fits()) {
        // The header bytes are widened to int because a stream would write a uint8_t as a
        // character.
        err << "quillset-cli: " << path << " is not the size its header gives. " << LogoFileShape
            << "; this header gives " << int{(*file)[0]} << " x " << int{(*file)[1]} << ", "
            << size->bitmapBytes << " bitmap bytes, and the file's " << FileBytes(path, *size)
            << (size->dataLeft ? " bytes hold more than that"
                               : " bytes give only " + std::to_string(size->unpackedBytes))
            << " (a picture goes to the printer with logo-load)\n";
        return ExitFailed;
    }
    if (file && size) {
        // No printer is known yet, so the widest head is the measure. LogoFileCommand repeats the
        // test with the limits of the connected printer, which can be tighter.
        if (const std::optional<std::string> tooBig = LogoTooBig(
                path, (*file)[0], (*file)[1], WidestHead, std::string(WidestHeadText), "any printer")) {
            err << "quillset-cli: " << *tooBig << "\n";
            return ExitFailed;
        }
    }
    if (!file || !ParseLogoFile(*file)) {
        err << "quillset-cli: " << path << " cannot be read as a logo file. " << LogoFileShape
            << ", of at most " << LogoBitmapMax << " bitmap bytes\n";
        return ExitFailed;
    }
    return ExitOk;
}

int LogoFileCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err) {
    if (const int status = CheckLogoFile("logo-file", arguments, err); status != ExitOk)
        return status;
    const std::optional<LogoBitmap> logo = ReadLogoFile(arguments[0]);
    const std::string name = printer.PrinterName();
    // A logo that passed for the widest head may still be too big for this one, so it is measured
    // again before the store.
    if (const std::optional<std::string> tooBig =
            LogoTooBig(arguments[0], logo->widthBytes, logo->rows, HeadLimitsFor(name), HeadText(name),
                       PrinterText(name))) {
        err << "quillset-cli: " << *tooBig << "; nothing was sent\n";
        return ExitFailed;
    }
    Outcome outcome(printer, "logo-file");
    TerminalProgress progress("Storing the logo");
    // The watch is set before the store begins, so that it is in place when outcome.Transfer() is
    // handed over.
    outcome.SetWatch(progress.Watch());
    outcome.Command("the logo", [&] {
        return printer.StoreLogo(logo->widthBytes, logo->rows, logo->bits, outcome.Transfer());
    });
    return Report(outcome, out, err);
}

int CheckLogoPrint(std::string_view, const Arguments& arguments, std::ostream& err) {
    if (LogoMode(arguments))
        return ExitOk;
    err << "quillset-cli: logo-print takes a mode: ";
    // The list is built from the same count and captions that LogoMode and LogoPrintCommand use,
    // so a mode added to the table shows up here too.
    for (unsigned m = 0; m < LogoModeCount; ++m)
        err << (m == 0 ? "" : ", ") << m << " " << LogoModeCaptions[m];
    err << "\n";
    return ExitUsage;
}

int LogoPrintCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const std::optional<unsigned> mode = LogoMode(arguments);
    // The check is called for its message and its ExitUsage; it fails on the same arguments
    // because both parse them with LogoMode.
    if (!mode)
        return CheckLogoPrint("logo-print", arguments, err);
    Outcome outcome(printer, "logo-print");
    bool taken = outcome.Command("the logo print",
                                 [&] { return printer.PrintLogo(static_cast<std::uint8_t>(*mode)); });
    // Stops at the first step that fails: if the print is not taken no line is fed, and if the
    // second feed fails the third is not sent.
    for (int line = 0; taken && line < FeedLinesAfterLogo; ++line)
        taken = outcome.Command("the line feed", [&] { return printer.FeedLine(); });
    // The caption appears only when the print and all the feeds were taken, ahead of the line that
    // Report adds.
    if (taken)
        out << LogoModeCaptions[*mode] << "\n";
    return Report(outcome, out, err);
}

int LogoEraseCommand(TDPrinter& printer, const Arguments&, std::ostream& out, std::ostream& err) {
    // Older firmware is turned away before an Outcome exists, so no erase is sent;
    // LogoEraseFirmware itself passes.
    if (printer.FirmwareVersion() < LogoEraseFirmware) {
        err << "quillset-cli: firmware " << printer.FirmwareVersion() << " cannot erase the logo; "
            << LogoEraseFirmware << " or later can\n";
        return ExitFailed;
    }
    return SendOne(
        printer, "logo-erase", "the logo erase", [&] { return printer.LoadLogoFile(); }, out, err);
}

int CheckFeed(std::string_view, const Arguments& arguments, std::ostream& err) {
    if (FeedDotLines(arguments))
        return ExitOk;
    err << "quillset-cli: feed takes the dot lines to feed forward, 1 to 255, or \"back\"\n";
    return ExitUsage;
}

int FeedCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const std::optional<unsigned> dotLines = FeedDotLines(arguments);
    if (!dotLines)
        return CheckFeed("feed", arguments, err);
    // 0 is FeedDotLines' mark for "back", so it must be caught before the forward feed, which
    // would otherwise be built with a count of 0.
    if (*dotLines == 0)
        return SendOne(
            printer, "feed", "the backward feed", [&] { return printer.Send(FeedBackwardCommand); }, out,
            err);
    return SendOne(
        printer, "feed", "the feed",
        [&] { return printer.Send(FeedForwardCommand(static_cast<std::uint8_t>(*dotLines))); }, out, err);
}

// The arguments are ignored here.
int SoundBeepCommand(TDPrinter& printer, const Arguments&, std::ostream& out, std::ostream& err) {
    return SendOne(
        printer, "beep", "the beep", [&] { return printer.Send(BeepCommand); }, out, err);
}

} // namespace quillset::cli
