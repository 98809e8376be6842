#include "paper/Symbols.h"

#include <array>
#include <memory>
#include <zint.h>

namespace quillset::paper {

namespace {

struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using ZintSymbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

constexpr std::uint8_t FirstLengthType = 65; // GS k 65.. carry a length byte; 0..6 are the same codes
constexpr std::uint8_t Code128Type = 73;
constexpr std::uint8_t Pdf417Type = 74;
constexpr std::uint8_t Ean128AutoType = 76;
constexpr int DefaultPdf417Columns = 4;

// The zint symbology of GS k types 65 to 76 (and 0 to 6 for the first seven).
constexpr std::array<int, 12> Symbologies{
    BARCODE_UPCA,    BARCODE_UPCE,   BARCODE_EANX,    BARCODE_EANX,   BARCODE_CODE39,  BARCODE_C25INTER,
    BARCODE_CODABAR, BARCODE_CODE93, BARCODE_CODE128, BARCODE_PDF417, BARCODE_CODE128, BARCODE_GS1_128,
};

bool ModuleIsSet(const zint_symbol& symbol, int row, int column) {
    return (symbol.encoded_data[row][column >> 3] >> (column & 0x07)) & 1;
}

Dots ModulesOf(const zint_symbol& symbol, int rows) {
    Dots modules(symbol.width, rows);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < symbol.width; ++column)
            modules.Set(column, row, ModuleIsSet(symbol, row, column));
    return modules;
}

std::optional<Symbol> Encode(int symbology, std::string_view data, int inputMode = DATA_MODE,
                             int option2 = 0) {
    const ZintSymbol symbol(ZBarcode_Create());
    if (!symbol || data.empty())
        return std::nullopt;
    symbol->symbology = symbology;
    symbol->input_mode = inputMode;
    symbol->option_2 = option2;
    const int result = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()),
                                       static_cast<int>(data.size()));
    if (result >= ZINT_ERROR || symbol->width <= 0 || symbol->rows <= 0)
        return std::nullopt;
    const bool linear = symbology != BARCODE_PDF417 && symbology != BARCODE_QRCODE;
    return Symbol{ModulesOf(*symbol, linear ? 1 : symbol->rows), reinterpret_cast<const char*>(symbol->text)};
}

// CODE 128 data names its code sets: "{A", "{B" or "{C" switch, "{{" is a brace; in code set C
// each byte is a pair of digits. What the bars say is the text without them.
std::string Code128Text(std::string_view data) {
    std::string text;
    bool setC = false;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte == '{' && i + 1 < data.size()) {
            const char next = data[++i];
            if (next == '{')
                text += '{';
            else if (next == 'A' || next == 'B' || next == 'C')
                setC = next == 'C';
            continue;
        }
        if (setC && byte < 100) {
            text += static_cast<char>('0' + byte / 10);
            text += static_cast<char>('0' + byte % 10);
        } else {
            text += static_cast<char>(byte);
        }
    }
    return text;
}

// CODE 39 data may carry the start and stop stars that the symbology adds itself.
std::string_view WithoutStars(std::string_view data) {
    if (data.size() >= 2 && data.front() == '*' && data.back() == '*')
        return data.substr(1, data.size() - 2);
    return data;
}

// GS1 data names its application identifiers in brackets or parentheses; without them the bars
// can only carry the text as CODE 128 does.
std::optional<Symbol> EncodeGs1(std::string_view data) {
    if (!data.empty() && (data.front() == '(' || data.front() == '['))
        if (auto symbol =
                Encode(BARCODE_GS1_128, data, GS1_MODE | (data.front() == '(' ? GS1PARENS_MODE : 0)))
            return symbol;
    return Encode(BARCODE_CODE128, data);
}

} // namespace

std::optional<Symbol> EncodeBarcode(std::uint8_t type, std::string_view data) {
    const std::size_t index = type >= FirstLengthType ? std::size_t(type - FirstLengthType) : type;
    if (index >= Symbologies.size())
        return std::nullopt;
    const std::uint8_t normalType = static_cast<std::uint8_t>(FirstLengthType + index);
    if (normalType == Code128Type)
        return Encode(BARCODE_CODE128, Code128Text(data));
    if (normalType == Pdf417Type)
        return EncodePdf417(data, DefaultPdf417Columns);
    if (normalType == Ean128AutoType)
        return EncodeGs1(data);
    if (Symbologies[index] == BARCODE_CODE39)
        return Encode(BARCODE_CODE39, WithoutStars(data));
    return Encode(Symbologies[index], data);
}

std::optional<Symbol> EncodePdf417(std::string_view data, int columns) {
    return Encode(BARCODE_PDF417, data, DATA_MODE, columns);
}

std::optional<Symbol> EncodeQr(std::string_view data) {
    return Encode(BARCODE_QRCODE, data);
}

} // namespace quillset::paper
