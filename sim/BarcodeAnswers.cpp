// The barcode scanner (parameter queries and scans) and barcode printing, one and two dimensional.
#include "sim/CommandTable.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

namespace quillset::sim {

namespace {

std::optional<std::size_t> MeasureToNul(ByteView command, std::size_t from) {
    const auto nul = std::find(command.begin() + static_cast<std::ptrdiff_t>(std::min(from, command.size())),
                               command.end(), 0x00);
    if (nul == command.end())
        return std::nullopt;
    return static_cast<std::size_t>(nul - command.begin()) + 1;
}

std::size_t Little16(ByteView bytes, std::size_t at) {
    return static_cast<std::size_t>(bytes[at] | bytes[at + 1] << 8);
}

Bytes Text(const std::string& text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0x00);
    return bytes;
}

// --- Scanner ---------------------------------------------------------------------------------

// ESC q, the parameter number in digits, NUL.
std::optional<std::size_t> MeasureQuery(ByteView command) {
    return MeasureToNul(command, 2);
}

void AnswerParameter(Printer& printer, ByteView command) {
    PeripheralConfig::Scanner& scanner = printer.Config().peripherals.scanner;
    unsigned number = 0;
    const char* digits = reinterpret_cast<const char*>(command.data()) + 2;
    const char* end = reinterpret_cast<const char*>(command.data()) + command.size() - 1;
    const auto [next, problem] = std::from_chars(digits, end, number);
    if (!scanner.installed || problem != std::errc() || next != end || number > 0xFFFF)
        return;
    const auto value = scanner.parameters.find(static_cast<std::uint16_t>(number));
    if (value == scanner.parameters.end())
        return;
    const unsigned named = TakeFault(scanner.misnumberedReplies) ? number + 1 : number;
    printer.ReplyData(Text(std::to_string(named) + " " + std::to_string(value->second)));
}

void Scan(Printer& printer, ByteView) {
    PeripheralConfig::Scanner& scanner = printer.Config().peripherals.scanner;
    if (!scanner.installed)
        return;
    const std::optional<BarcodeScan> scan = scanner.scans.Take();
    printer.ReplyDataAt(Text(scan ? std::to_string(scan->type) + " " + scan->data : "0"),
                        NowMs() + scanner.scanDelayMs);
}

// --- Printing --------------------------------------------------------------------------------

constexpr std::uint8_t LastNulTerminatedType = 6; // GS k 0..6 end their data with a NUL
constexpr std::uint8_t LongLengthType = 74;       // PDF-417: 00, length low, length high
constexpr std::uint8_t Pdf417Kind = 0x02;
constexpr std::uint8_t QrKind = 0x06;
constexpr std::size_t Pdf417Header = 9; // GS Q 02 00 00 09 size lo hi
constexpr std::size_t QrHeader = 7;     // GS Q 06 size 01 lo hi

// Where a GS k command's data lies: behind the type, a one-byte length or the PDF-417 length, or up
// to a NUL for the oldest types.
struct BarcodeData {
    std::size_t start = 0;
    std::size_t length = 0;
    bool nulTerminated = false;
};

// Nothing while too little of the command is in.
std::optional<BarcodeData> FindBarcodeData(ByteView command) {
    if (command.size() < 3)
        return std::nullopt;
    const std::uint8_t type = command[2];
    if (type <= LastNulTerminatedType) {
        const std::optional<std::size_t> end = MeasureToNul(command, 3);
        return end ? std::optional(BarcodeData{3, *end - 4, true}) : std::nullopt;
    }
    if (type == LongLengthType)
        return command.size() < 6 ? std::nullopt : std::optional(BarcodeData{6, Little16(command, 4)});
    return command.size() < 4 ? std::nullopt : std::optional(BarcodeData{4, command[3]});
}

std::optional<std::size_t> MeasureBarcode(ByteView command) {
    const std::optional<BarcodeData> data = FindBarcodeData(command);
    if (!data)
        return std::nullopt;
    return data->start + data->length + (data->nulTerminated ? 1 : 0);
}

std::string TextOf(ByteView bytes) {
    return std::string(bytes.begin(), bytes.end());
}

void PrintBarcode(Printer& printer, ByteView command) {
    const BarcodeData data = *FindBarcodeData(command);
    printer.Print(
        PaperLine{TextOf(command.subspan(data.start, data.length)), PaperKind::Barcode, command[2]});
}

// Both forms end their header with the data length, low byte first.
std::optional<std::size_t> TwoDimensionalHeader(std::uint8_t kind) {
    if (kind == Pdf417Kind)
        return Pdf417Header;
    if (kind == QrKind)
        return QrHeader;
    return std::nullopt;
}

std::optional<std::size_t> MeasureTwoDimensional(ByteView command) {
    if (command.size() < 3)
        return std::nullopt;
    const std::optional<std::size_t> header = TwoDimensionalHeader(command[2]);
    if (!header)
        return 3; // an unknown kind carries nothing the simulator could measure
    if (command.size() < *header)
        return std::nullopt;
    return *header + Little16(command, *header - 2);
}

void PrintTwoDimensional(Printer& printer, ByteView command) {
    if (command[2] == Pdf417Kind)
        printer.Print(PaperLine{TextOf(command.subspan(Pdf417Header)), PaperKind::Pdf417, command[6]});
    else if (command[2] == QrKind)
        printer.Print(PaperLine{TextOf(command.subspan(QrHeader)), PaperKind::QrCode, command[3]});
}

// A parameter query starts with a digit of its number; ESC q followed by anything else is no
// query, so there is one row per leading digit.
constexpr std::string_view QueryPrefixes = "\033q0\033q1\033q2\033q3\033q4\033q5\033q6\033q7\033q8\033q9";
constexpr std::size_t QueryRows = 10;

constexpr auto MakeRows() {
    std::array<CommandRow, QueryRows + 3> rows{};
    for (std::size_t digit = 0; digit < QueryRows; ++digit)
        rows[digit] = {"ESC q", QueryPrefixes.substr(3 * digit, 3), 0, MeasureQuery, AnswerParameter};
    rows[QueryRows] = {"ESC r", "\033r", 0, nullptr, Scan};
    rows[QueryRows + 1] = {"GS k", "\035k", 0, MeasureBarcode, PrintBarcode};
    rows[QueryRows + 2] = {"GS Q", "\035Q", 0, MeasureTwoDimensional, PrintTwoDimensional};
    return rows;
}

constexpr auto Rows = MakeRows();

} // namespace

std::span<const CommandRow> BarcodeCommands() {
    return Rows;
}

} // namespace quillset::sim
