// The barcode scanner and barcode printing from the command line.
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/TerminalText.h"
#include "driver/BarcodeTables.h"
#include "driver/Outcome.h"
#include "driver/ReaderOperations.h"
#include "driver/TDPrinter.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace quillset::cli {

namespace {

// The settings the window prints one-dimensional barcodes with.
constexpr std::uint16_t PrintHriPosition = 2;
constexpr std::uint16_t PrintModuleWidth = 2;
constexpr std::uint16_t PrintHeight = 77;

// "CODE 128", "code128" and "Code-128" all name the same type, and "qr" names "QR Code".
std::string Folded(const std::string& name) {
    std::string folded;
    for (const char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)))
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

std::optional<std::uint8_t> PrintTypeOf(const std::string& name) {
    const auto match = std::find_if(BarcodePrintTypes.begin(), BarcodePrintTypes.end(),
                                    [folded = Folded(name)](std::string_view type) {
                                        const std::string known = Folded(std::string(type));
                                        return known == folded || known == folded + "code";
                                    });
    if (match != BarcodePrintTypes.end())
        return static_cast<std::uint8_t>(match - BarcodePrintTypes.begin());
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

// The size behind TYPE and DATA, 0 when left out; one-dimensional types take none.
std::optional<unsigned> SizeArgument(std::uint8_t type, const std::vector<std::string>& arguments) {
    const std::vector<std::string> rest(arguments.begin() + 2, arguments.end());
    if (type == Pdf417Index)
        return OptionalNumberArgument(rest, 0, 0, Pdf417SizeCount - 1);
    if (type == QrCodeIndex)
        return OptionalNumberArgument(rest, 0, 0, QrSizeCount - 1);
    return rest.empty() ? std::optional<unsigned>(0) : std::nullopt;
}

bool Print(TDPrinter& printer, std::uint8_t type, const std::string& data, unsigned size) {
    if (type == Pdf417Index)
        return printer.BarcodePrintPdf417(static_cast<std::uint8_t>(size), data);
    if (type == QrCodeIndex)
        return printer.BarcodePrintQr(static_cast<std::uint8_t>(size), data);
    printer.BarcodeSetHriPosition(PrintHriPosition);
    printer.BarcodeSetWidth(PrintModuleWidth);
    printer.BarcodeSetHeight(PrintHeight);
    return printer.BarcodePrint(type, data);
}

struct BarcodeArguments {
    std::uint8_t type = 0;
    std::string data;
    unsigned size = 0;
};

// TYPE DATA [SIZE], with DATA that the type's print command can carry.
std::optional<BarcodeArguments> ParseBarcodeArguments(const Arguments& arguments, std::ostream& err) {
    const std::optional<std::uint8_t> type = arguments.size() >= 2 ? PrintTypeOf(arguments[0]) : std::nullopt;
    const std::optional<unsigned> size = type ? SizeArgument(*type, arguments) : std::nullopt;
    if (!size) {
        err << "quillset-cli: print-barcode TYPE DATA [SIZE]: TYPE is one of " << TypeList()
            << " or its index; SIZE, for PDF-417 (0-15) and QR Code (0-6), picks the size\n";
        return std::nullopt;
    }
    const std::string& data = arguments[1];
    const std::size_t limit = BarcodeDataLimit(*type, data);
    if (data.empty() || data.size() > limit) {
        err << "quillset-cli: " << BarcodePrintTypes[*type] << " takes 1 to " << limit
            << " characters of data, not " << data.size() << "\n";
        return std::nullopt;
    }
    return BarcodeArguments{*type, data, *size};
}

} // namespace

int ScanCommand(TDPrinter& printer, const Arguments&, std::ostream& out, std::ostream& err) {
    if (!printer.HasFeature(Feature::BarcodeReader)) {
        err << "quillset-cli: the printer reports no barcode reader\n";
        return ExitFailed;
    }
    Outcome outcome(printer, "scan");
    if (const std::optional<ScannedBarcode> barcode = ScanBarcode(printer, outcome)) {
        const std::string_view name =
            TDPrinter::BarcodeTypeName(static_cast<std::uint8_t>(barcode->type & 0xFF));
        out << outcome.Message() << "\nType: " << (name.empty() ? "unknown" : name) << " (" << barcode->type
            << ")\nBarcode: " << PrinterTerminalText(barcode->data) << "\n";
    }
    return Finish(outcome, err);
}

int CheckPrintBarcode(std::string_view, const Arguments& arguments, std::ostream& err) {
    return ParseBarcodeArguments(arguments, err) ? ExitOk : ExitUsage;
}

int PrintBarcodeCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out,
                        std::ostream& err) {
    const std::optional<BarcodeArguments> barcode = ParseBarcodeArguments(arguments, err);
    if (!barcode)
        return ExitUsage;
    Outcome outcome(printer, "print-barcode");
    const std::string what = "the " + std::string(BarcodePrintTypes[barcode->type]) + " barcode";
    if (outcome.Command(what, [&] { return Print(printer, barcode->type, barcode->data, barcode->size); }) &&
        outcome.Command("the feed past the tear bar", [&] { return printer.FeedAfterPrint(); }))
        out << "Printed " << BarcodePrintTypes[barcode->type] << " " << TerminalText(barcode->data) << "\n";
    return Finish(outcome, err);
}

} // namespace quillset::cli
