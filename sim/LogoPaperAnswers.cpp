// The logo memory, direct raster printing and the short utility commands of the Misc page.
#include "sim/CommandTable.h"

#include <array>

namespace quillset::sim {

namespace {

constexpr std::uint8_t RasterBandMode = 0x10;
constexpr std::size_t RasterBandRows = 24;
constexpr std::uint8_t LogoModes = 4;

// GS * x y and x * y bitmap bytes; GS * 0 0 erases.
std::optional<std::size_t> MeasureStoreLogo(ByteView command) {
    if (command.size() < 4)
        return std::nullopt;
    return 4 + std::size_t{command[2]} * command[3];
}

void StoreLogo(Printer& printer, ByteView command) {
    PeripheralConfig::Logo& logo = printer.Config().peripherals.logo;
    const bool erase = command[2] == 0 || command[3] == 0;
    logo.widthBytes = erase ? 0 : command[2];
    logo.rows = erase ? 0 : command[3];
    logo.bitmap.assign(command.begin() + 4, command.end());
}

void PrintStoredLogo(Printer& printer, ByteView command) {
    const PeripheralConfig::Logo& logo = printer.Config().peripherals.logo;
    if (logo.widthBytes == 0 || command[2] >= LogoModes)
        return;
    printer.Print(PaperLine{"", PaperKind::Logo, command[2], logo.widthBytes, logo.rows, logo.bitmap});
}

// ESC * 0x10 w and 24 rows of w bytes; other modes carry nothing the simulator knows.
std::optional<std::size_t> MeasureRasterBand(ByteView command) {
    if (command.size() < 4)
        return std::nullopt;
    return 4 + (command[2] == RasterBandMode ? RasterBandRows * command[3] : 0);
}

void PrintRasterBand(Printer& printer, ByteView command) {
    if (command[2] != RasterBandMode)
        return;
    printer.Print(PaperLine{"", PaperKind::RasterBand, 0, command[3],
                            static_cast<std::uint16_t>(RasterBandRows),
                            Bytes(command.begin() + 4, command.end())});
}

// A forward feed prints the open line first, as ESC J does; the backward feed leaves it open.
void FeedForward(Printer& printer, ByteView command) {
    printer.PrintOpenLine();
    printer.Print(PaperLine{"", PaperKind::Feed, 0, 0, command[2]});
}

void FeedBackward(Printer& printer, ByteView) {
    printer.Print(PaperLine{"", PaperKind::BackFeed, 0, 0, BackFeedDots});
}

constexpr auto Rows = std::to_array<CommandRow>({
    {"GS *", "\035*", 0, MeasureStoreLogo, StoreLogo},
    {"GS /", "\035/", 1, nullptr, PrintStoredLogo},
    {"ESC *", "\033*", 0, MeasureRasterBand, PrintRasterBand},
    {"BEL", "\007", 0, nullptr, nullptr},
    {"ESC o", "\033o", 1, nullptr, FeedForward},
    {"ESC i", "\033i", 0, nullptr, FeedBackward},
});

} // namespace

std::span<const CommandRow> LogoPaperCommands() {
    return Rows;
}

} // namespace quillset::sim
