// The barcode scanner and barcode printing from the command line.
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/TerminalText.h"
#include "driver/BarcodeRules.h"
#include "driver/BarcodeTables.h"
#include "driver/HeadLimits.h"
#include "driver/InformationTables.h"
#include "driver/MiscOperations.h"
#include "driver/Models.h"
#include "driver/Outcome.h"
#include "driver/ReaderOperations.h"
#include "driver/TDPrinter.h"
#include "driver/TextCodePages.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace quillset::cli {

namespace {

// Modules of 8 dots (1 mm), which the cameras of common phones and hand-held scanners read at
// arm's length; the 93 bytes the command carries still fit a 384-dot head at that size.
constexpr unsigned DefaultQrSize = 3;

// "CODE 128", "code128" and "Code-128" all name the same type, and "qr" names "QR Code".
std::string Folded(const std::string& name) {
    std::string folded;
    // The casts to unsigned char are required: isalnum and tolower are undefined for negative
    // values, and a byte of a non-ASCII character can be negative as a plain char.
    for (const char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)))
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// Looks for the folded name first and reads the argument as an index only when no name matches.
// The result is a position in BarcodePrintTypes, the number that SizeArgument and Print compare
// with Pdf417Index and QrCodeIndex.
std::optional<std::uint8_t> PrintTypeOf(const std::string& name) {
    const auto match = std::find_if(BarcodePrintTypes.begin(), BarcodePrintTypes.end(),
                                    [folded = Folded(name)](std::string_view type) {
                                        // For "qr", folded is "qr" and "QR Code" folds to
                                        // "qrcode", so the second comparison, with "code"
                                        // appended, finds it.
                                        const std::string known = Folded(std::string(type));
                                        return known == folded || known == folded + "code";
                                    });
    if (match != BarcodePrintTypes.end())
        return static_cast<std::uint8_t>(match - BarcodePrintTypes.begin());
    // The upper bound is the last position of the table, which keeps a later
    // BarcodePrintTypes[type] in range.
    if (const std::optional<unsigned> index = NumberArgument(name, 0, BarcodePrintTypes.size() - 1))
        return static_cast<std::uint8_t>(*index);
    return std::nullopt;
}

std::string TypeList() {
    std::string list;
    for (const std::string_view type : BarcodePrintTypes)
        list += (list.empty() ? "\"" : ", \"") + std::string(type) + "\"";
    return list;
}

// The size behind TYPE and DATA, the default when left out; one-dimensional types take none.
std::optional<unsigned> SizeArgument(std::uint8_t type, const std::vector<std::string>& arguments) {
    // Needs at least two arguments, or begin() + 2 would pass the end; ParseBarcodeArguments looks
    // for a type only when there are two.
    const std::vector<std::string> rest(arguments.begin() + 2, arguments.end());
    if (type == Pdf417Index)
        return OptionalNumberArgument(rest, 0, 0, Pdf417SizeCount - 1);
    if (type == QrCodeIndex)
        return OptionalNumberArgument(rest, DefaultQrSize, 0, QrSizeCount - 1);
    // The 0 is a filler that Print does not use for these types. Anything behind DATA gives no
    // size, which the caller reports as a usage error.
    return rest.empty() ? std::optional<unsigned>(0) : std::nullopt;
}

bool Print(TDPrinter& printer, std::uint8_t type, const std::string& data, unsigned size) {
    if (type == Pdf417Index)
        return printer.BarcodePrintPdf417(static_cast<std::uint8_t>(size), data);
    if (type == QrCodeIndex)
        return printer.BarcodePrintQr(static_cast<std::uint8_t>(size), data);
    // Position, width and height are commands of their own, so they go out ahead of the barcode
    // they are meant for.
    printer.BarcodeSetHriPosition(PrintedHriPosition);
    printer.BarcodeSetWidth(PrintedModuleWidth);
    printer.BarcodeSetHeight(PrintedBarcodeHeight);
    return printer.BarcodePrint(type, data);
}

// What the command line asked for, once checked. The data stays as characters, not bytes, because
// the code page it is sent in is settled only with a connected printer.
struct BarcodeArguments {
    std::uint8_t type = 0;
    std::u32string data;
    unsigned size = 0;
};

// TYPE DATA [SIZE], with DATA that the type takes, in characters any code page of the printers
// holds.
std::optional<BarcodeArguments> ParseBarcodeArguments(const Arguments& arguments, std::ostream& err) {
    // Too few arguments, an unknown type and a bad size all end as an empty size, so the one test
    // below covers the three. The count is tested before arguments[0] is read.
    const std::optional<std::uint8_t> type = arguments.size() >= 2 ? PrintTypeOf(arguments[0]) : std::nullopt;
    const std::optional<unsigned> size = type ? SizeArgument(*type, arguments) : std::nullopt;
    if (!size) {
        err << "quillset-cli: print-barcode TYPE DATA [SIZE]: TYPE is one of " << TypeList()
            << " or its index; SIZE, for PDF-417 (0-15, 0 when left out) and QR Code (0-6, " << DefaultQrSize
            << " when left out), picks the size\n";
        return std::nullopt;
    }
    const Utf8Text text = DecodeUtf8(arguments[1]);
    if (text.invalidLine) {
        err << "quillset-cli: the barcode data is not UTF-8 text\n";
        return std::nullopt;
    }
    // No printer is known at this point, so the data is measured against the widest head;
    // CheckAgainstHead asks again with the limit of the actual target. The comma in the return
    // writes the message and then yields nothing.
    if (const std::optional<std::string> refused =
            PrintRefusal(*type, text.characters, WidestHeadDots, std::string(WidestHeadText)))
        return err << "quillset-cli: " << *refused << "\n", std::nullopt;
    if (const std::vector<PlacedCharacter> nowhere = UnprintableEverywhere(text.characters);
        !nowhere.empty()) {
        err << "quillset-cli: no code page of the printers has " << CharacterName(nowhere.front().character)
            << " (character " << nowhere.front().column << ")\n";
        return std::nullopt;
    }
    return BarcodeArguments{*type, text.characters, *size};
}

// Whether the barcode fits the head before the printer is reached: the simulated model's, or
// the widest of the family's.
int CheckAgainstHead(const BarcodeArguments& barcode, int headDots, const std::string& head,
                     std::ostream& err) {
    // Data that passed against the widest head during parsing can still be refused here, because
    // headDots may be smaller.
    if (const std::optional<std::string> refused = PrintRefusal(barcode.type, barcode.data, headDots, head)) {
        err << "quillset-cli: " << *refused << "; nothing was sent\n";
        return ExitUsage;
    }
    return ExitOk;
}

// An empty text counts as ASCII, since all_of holds for an empty range.
bool AllAscii(std::u32string_view text) {
    return std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x80; });
}

// The data in the printer's code page, as print-text prints a text; nothing when the page lacks
// one of its characters, after saying so.
std::optional<std::string> InPrinterCodePage(TDPrinter& printer, Outcome& outcome,
                                             const BarcodeArguments& barcode, std::ostream& err) {
    // Plain ASCII is the same in every code page, and the one-dimensional types take nothing else.
    const std::optional<int> codePage =
        AllAscii(barcode.data) ? FactoryCodePage : ReadTextCodePage(printer, outcome);
    // Without a code page nothing is written to err here: the caller finds the failure in outcome
    // and reports it from there.
    if (!codePage)
        return std::nullopt;
    const CodePageText converted = ToCodePage(barcode.data, *codePage);
    if (converted.unprintable.empty())
        return converted.bytes;
    // Only the first character the page lacks is named. The outcome has not failed in this case,
    // so this message is the whole report.
    err << "quillset-cli: the printer's code page, " << KvdCodePageNames[static_cast<std::size_t>(*codePage)]
        << ", has no " << CharacterName(converted.unprintable.front().character) << " (character "
        << converted.unprintable.front().column << "); nothing was printed\n";
    return std::nullopt;
}

} // namespace

int ScanCommand(TDPrinter& printer, const Arguments&, std::ostream& out, std::ostream& err) {
    if (!printer.HasFeature(Feature::BarcodeReader)) {
        err << "quillset-cli: the printer reports no barcode reader\n";
        return ExitFailed;
    }
    Outcome outcome(printer, "scan");
    if (const std::optional<ScannedBarcode> barcode = ScanBarcode(printer, outcome)) {
        // The name is looked up by the low byte alone, while the full number is printed beside it:
        // a type of 321 (0x141) is looked up as 65 (0x41) and shown as 321.
        const std::string_view name =
            TDPrinter::BarcodeTypeName(static_cast<std::uint8_t>(barcode->type & 0xFF));
        out << outcome.Message() << "\nType: " << (name.empty() ? "unknown" : name) << " (" << barcode->type
            << ")\nBarcode: " << PrinterTerminalText(barcode->data) << "\n";
    }
    // Reached with or without a barcode; Finish turns the outcome into the exit status and writes
    // the message when no barcode came.
    return Finish(outcome, err);
}

// Parses only for the messages and the status; the parsed values are dropped, and
// PrintBarcodeCommand parses the same arguments again.
int CheckPrintBarcode(std::string_view, const Arguments& arguments, std::ostream& err) {
    return ParseBarcodeArguments(arguments, err) ? ExitOk : ExitUsage;
}

// Narrows the head check to what the options tell of the target. A simulated model is asked first;
// without one, or when its name is not found, the family decides.
int CheckPrintBarcodeTarget(const Options& options, std::ostream& err) {
    const std::optional<BarcodeArguments> barcode = ParseBarcodeArguments(options.arguments, err);
    if (!barcode)
        return ExitUsage;
    if (const PrinterModel* model = options.simulate.empty() ? nullptr : FindPrinterModel(options.simulate))
        return CheckAgainstHead(*barcode, HeadLimitsFor(model->printerName).widthDots,
                                HeadText(model->printerName), err);
    // Without a usable family there is no head to measure against, so this check passes and leaves
    // the target to the steps that follow.
    if (!options.family || *options.family < 0 || *options.family >= FamilyCount)
        return ExitOk;
    // The range test above comes first so that the cast cannot turn an out-of-range number into
    // another family.
    const auto family = static_cast<std::uint8_t>(*options.family);
    return CheckAgainstHead(*barcode, WidestHeadOfFamily(family), FamilyHeadText(family), err);
}

int PrintBarcodeCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out,
                        std::ostream& err) {
    const std::optional<BarcodeArguments> barcode = ParseBarcodeArguments(arguments, err);
    if (!barcode)
        return ExitUsage;
    const std::string name = printer.PrinterName();
    // The connected printer's own name now gives the head width, which may be narrower than the
    // widest of its family that the earlier check used.
    if (const int status = CheckAgainstHead(*barcode, HeadLimitsFor(name).widthDots, HeadText(name), err);
        status != ExitOk)
        return status;
    Outcome outcome(printer, "print-barcode");
    const std::optional<std::string> data = InPrinterCodePage(printer, outcome, *barcode, err);
    // There are two ways to have no data: a failed read of the code page, which Finish reports,
    // and a character the page lacks, which InPrinterCodePage has already reported.
    if (!data)
        return outcome.Failed() ? Finish(outcome, err) : ExitFailed;
    const std::string what = "the " + std::string(BarcodePrintTypes[barcode->type]) + " barcode";
    // The && keeps the order and stops at the first failure: no feed after a barcode that failed,
    // and no "Printed" line unless both commands went through.
    if (outcome.Command(what, [&] { return Print(printer, barcode->type, *data, barcode->size); }) &&
        outcome.Command("the feed past the tear bar", [&] { return printer.FeedAfterPrint(); }))
        out << "Printed " << BarcodePrintTypes[barcode->type] << " " << TerminalText(arguments[1]) << "\n";
    return Finish(outcome, err);
}

} // namespace quillset::cli
