/*
 * Turns barcode data into a grid of modules for the paper to draw. A GS k type other than PDF-417
 * first passes CheckBarcodeCommand, which gives the checked data and the readable text. Symbols
 * that come with CODE 128 values are laid out from the pattern table here; the others, like
 * PDF-417 and QR Code, go through zint. Zint's modules are copied into Dots before its symbol is
 * freed, so no result depends on the library's memory.
 */
#include "paper/Symbols.h"

#include "driver/BarcodeRules.h"

#include <array>
#include <memory>
#include <zint.h>

namespace quillset::paper {

namespace {

// Zint allocates the symbol, so it has to be given back to zint, on the early returns of Encode
// too.
struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using ZintSymbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

constexpr std::uint8_t FirstLengthType = 65; // GS k 65.. carry a length byte; 0..6 are the same codes
constexpr std::uint8_t Pdf417Type = 74;
constexpr int DefaultPdf417Columns = 4;

// The CODE 128 symbols by value as the widths of their bars and spaces, a bar first; the stop
// symbol last.
constexpr std::array<std::string_view, 107> Code128Patterns{
    "212222", "222122", "222221", "121223", "121322", "131222", "122213",  "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122",  "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221",  "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313",  "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321",  "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121",  "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421",  "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114",  "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212",  "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311",  "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
};
constexpr std::size_t Code128Stop = 106;

// Zint packs eight modules to a byte, the lowest bit leftmost: column 10 is bit 2 of byte 1.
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

// What option2 means depends on the symbology: for PDF-417 it is the number of data columns, and
// for QR Code 0 lets zint choose the size. DATA_MODE keeps the bytes as they came instead of
// reading them as UTF-8.
std::optional<Dots> Encode(int symbology, std::string_view data, int option2 = 0) {
    const ZintSymbol symbol(ZBarcode_Create());
    if (!symbol || data.empty())
        return std::nullopt;
    symbol->symbology = symbology;
    symbol->input_mode = DATA_MODE;
    symbol->option_2 = option2;
    const int result = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()),
                                       static_cast<int>(data.size()));
    // Results below ZINT_ERROR are warnings, with which the symbol is still drawn.
    if (result >= ZINT_ERROR || symbol->width <= 0 || symbol->rows <= 0)
        return std::nullopt;
    // A one-dimensional code is the same all the way down, so its first row is enough.
    const bool linear = symbology != BARCODE_PDF417 && symbology != BARCODE_QRCODE;
    return ModulesOf(*symbol, linear ? 1 : symbol->rows);
}

// The CODE 128 kinds as the printer laid out their symbols: their code sets and function
// characters are the data's own, which no encoder that chooses for itself would keep.
Dots Code128Bars(const std::vector<std::uint8_t>& values) {
    std::string widths;
    // Each value is an index into the table. The stop symbol is added below, so the values must
    // come without it.
    for (const std::uint8_t value : values)
        widths += Code128Patterns[value];
    widths += Code128Patterns[Code128Stop];
    // A symbol is 11 modules wide and the stop 13, so three values give 3 * 11 + 13 = 46.
    int total = 0;
    for (const char width : widths)
        total += width - '0';
    Dots bars(total, 1);
    int x = 0;
    // Six widths start with a bar and end with a space, so the alternation runs on across symbols;
    // the stop's seventh width is the closing bar.
    bool bar = true;
    for (const char width : widths) {
        for (int i = 0; i < width - '0'; ++i, ++x)
            bars.Set(x, 0, bar);
        bar = !bar;
    }
    return bars;
}

// The zint symbology that draws a checked one-dimensional type's bars as the printer does.
int SymbologyOf(BarcodeLayout layout, std::size_t digits) {
    switch (layout) {
    case BarcodeLayout::EanUpc:
        // The _CHK symbologies take data that already ends in its check digit, so 12 digits are a
        // whole UPC-A.
        return digits == 12 ? BARCODE_UPCA_CHK : BARCODE_EANX_CHK;
    case BarcodeLayout::UpcE:
        return BARCODE_UPCE_CHK;
    case BarcodeLayout::Code39:
        return BARCODE_CODE39;
    case BarcodeLayout::Itf:
        return BARCODE_C25INTER;
    case BarcodeLayout::Codabar:
        return BARCODE_CODABAR;
    default:
        return BARCODE_CODE93;
    }
}

} // namespace

std::optional<Symbol> EncodeBarcode(std::uint8_t type, std::string_view data) {
    // Both numberings come to one index: types 4 and 69 give 4.
    const std::size_t index = type >= FirstLengthType ? std::size_t(type - FirstLengthType) : type;
    if (FirstLengthType + index == Pdf417Type)
        return EncodePdf417(data, DefaultPdf417Columns);
    const BarcodeCheck check = CheckBarcodeCommand(type, data);
    if (!check.symbol)
        return std::nullopt;
    const BarcodeSymbol& symbol = *check.symbol;
    if (!symbol.code128.empty())
        return Symbol{Code128Bars(symbol.code128), symbol.text};
    const std::optional<Dots> bars =
        Encode(SymbologyOf(BarcodeRules[index].layout, symbol.data.size()), symbol.data);
    if (!bars)
        return std::nullopt;
    return Symbol{*bars, symbol.text};
}

std::optional<Symbol> EncodePdf417(std::string_view data, int columns) {
    const std::optional<Dots> modules = Encode(BARCODE_PDF417, data, columns);
    return modules ? std::optional(Symbol{*modules, {}}) : std::nullopt;
}

std::optional<Symbol> EncodeQr(std::string_view data) {
    const std::optional<Dots> modules = Encode(BARCODE_QRCODE, data);
    return modules ? std::optional(Symbol{*modules, {}}) : std::nullopt;
}

} // namespace quillset::paper
