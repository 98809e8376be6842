#pragma once

#include "driver/EscPos.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillset {

// The logo, raster and paper commands. The window and the command line send the ones that are no
// TDPrinter operation themselves, each as one send on channel 1.

constexpr std::array<std::uint8_t, 2> LineFeedCommand{0x0D, 0x0A};

constexpr std::uint8_t LogoModeCount = 4;
constexpr std::array<std::string_view, LogoModeCount> LogoModeCaptions{
    "Normal 203x203 DPI", "Double Width 101x203 DPI", "Double Height 203x101 DPI", "Doubled 101x101 DPI"};
constexpr std::array<std::uint8_t, 3> PrintLogoCommand(std::uint8_t mode) {
    return {GS, '/', mode};
}

// GS * x y, then x * y bitmap bytes in a second send. GS * 0 0 erases the logo.
constexpr std::array<std::uint8_t, 4> StoreLogoHeader(std::uint8_t widthBytes, std::uint8_t rows) {
    return {GS, '*', widthBytes, rows};
}
constexpr std::uint32_t LogoBitmapTimeoutMs = 10000;
constexpr std::uint16_t LogoEraseFirmware = 208;
// What the printer's logo memory holds.
constexpr std::size_t LogoBitmapMax = 16384;

// Direct printing: the line spacing first, then bands of 24 rows, each header, rows and LF.
constexpr std::array<std::uint8_t, 3> RasterLineSpacingCommand{ESC, '3', 0x01};
constexpr std::uint8_t RasterBandMode = 0x10;
constexpr std::size_t RasterBandRows = 24;
constexpr std::array<std::uint8_t, 4> RasterBandHeader(std::uint8_t bytesPerRow) {
    return {ESC, '*', RasterBandMode, bytesPerRow};
}
constexpr std::uint32_t RasterBandTimeoutMs = 2000;
constexpr std::array<std::uint8_t, 1> RasterBandEnd{0x0A};

constexpr std::array<std::uint8_t, 1> BeepCommand{0x07};
constexpr std::array<std::uint8_t, 2> TotalResetCommand{ESC, '>'};
// n from 1 to 255 dot lines.
constexpr std::array<std::uint8_t, 3> FeedForwardCommand(std::uint8_t dotLines) {
    return {ESC, 'o', dotLines};
}
constexpr std::array<std::uint8_t, 2> FeedBackwardCommand{ESC, 'i'};

} // namespace quillset
