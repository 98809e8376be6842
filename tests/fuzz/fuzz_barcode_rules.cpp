// The barcode rules: the operator's data for every print type, and the data of a GS k command as
// the simulated printer's paper reads it.
#include "FuzzInput.h"
#include "driver/BarcodeRules.h"
#include "driver/TextCodePages.h"

#include <cstdlib>

namespace {

constexpr std::uint8_t Code128Stop = 106;
constexpr int Code128Modules = 11;
constexpr int Code128StopModules = 13;

// What the printer takes makes bars it can draw: a width, and CODE 128 symbols as wide as their
// count and every one of them a symbol of the table.
void CheckSymbol(std::uint8_t printType, const quillset::BarcodeCheck& check) {
    if (!check.symbol) {
        if (check.refusal.empty())
            std::abort();
        return;
    }
    const quillset::BarcodeSymbol& symbol = *check.symbol;
    if (!quillset::IsTwoDimensional(printType) && symbol.modules <= 0)
        std::abort();
    for (const std::uint8_t value : symbol.code128)
        if (value >= Code128Stop)
            std::abort();
    if (!symbol.code128.empty() &&
        symbol.modules != Code128Modules * static_cast<int>(symbol.code128.size()) + Code128StopModules)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const auto printType = static_cast<std::uint8_t>(data[0] % quillset::BarcodeRules.size());
    const std::string_view rest = AsText(data + 1, size - 1);
    CheckSymbol(printType, quillset::CheckBarcodeData(printType, quillset::DecodeUtf8(rest).characters));
    const auto commandType = static_cast<std::uint8_t>(data[0]);
    const std::uint8_t ofCommand =
        commandType < 65 ? commandType : static_cast<std::uint8_t>(commandType - 65);
    CheckSymbol(ofCommand, quillset::CheckBarcodeCommand(commandType, rest));
    return 0;
}
