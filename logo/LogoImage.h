#pragma once

#include "logo/PictureSource.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quillset {

// What loading and converting a logo image tells the operator.
struct LogoMessage {
    enum class Kind { Loaded, LoadFailed, TooBig, TooLarge };
    using enum Kind; // LogoMessage::Loaded, as when the messages were a plain list

    // Not explicit: a message without a size is its kind alone.
    LogoMessage(Kind what, QSize size = {}) : kind(what), picture(size) {}
    bool operator==(const LogoMessage&) const = default;

    Kind kind;
    QSize picture; // with TooLarge, the size the file gives
};
// The text in the window's context: English unless a translation is installed.
QString LogoMessageText(LogoMessage message);
bool LogoMessageIsError(LogoMessage message);
using LogoReport = std::function<void(LogoMessage message)>;

enum class LogoBitOrder { MsbLeft, LsbLeft };

// What a model can hold, and the bit order in which it stores a logo. Raster bands always go
// least significant bit leftmost.
struct LogoLimits {
    int widthDots = 0;
    int rows = 0;
    LogoBitOrder storeOrder = LogoBitOrder::LsbLeft;
};
// By case-sensitive tests on the name the printer gives; an empty name (no printer identified
// yet) gets the limits of the smaller models.
LogoLimits LogoLimitsFor(std::string_view printerName);

// The printer's logo memory.
constexpr std::size_t LogoImageMaxBytes = 16384;
// Blank rows past the image, so that the last raster band of 24 rows goes out whole.
constexpr std::size_t LogoBlankRows = 24;

// A picture reduced to the printer's 1-bit bitmap: rows of bytesPerRow bytes, top row first, a
// set bit a black dot.
struct ConvertedLogo {
    int widthDots = 0;
    std::size_t bytesPerRow = 0;
    std::size_t rows = 0;
    LogoBitOrder order = LogoBitOrder::LsbLeft;
    std::vector<std::uint8_t> bits; // (rows + LogoBlankRows) * bytesPerRow, the blank rows zero

    // The image rows alone, as the printer stores them.
    std::span<const std::uint8_t> Bitmap() const { return {bits.data(), bytesPerRow * rows}; }
};

// Decodes the file (the format its extension names, else whatever its content shows) as far as
// its top-left part of at most keep, which is all a logo cut to that size takes.
std::optional<QImage> LoadLogoImage(const QString& path, QSize keep, const LogoReport& report);
// The same for a picture whose bytes may already be in memory.
std::optional<QImage> LoadLogoImage(const PictureSource& source, QSize keep, const LogoReport& report);

// Loads, cuts to the top-left part that fits the limits, reduces to black and white and packs.
std::optional<ConvertedLogo> ConvertLogoImage(const QString& path, int widthLimit, int rowLimit,
                                              LogoBitOrder order, const LogoReport& report);
std::optional<ConvertedLogo> ConvertLogoPicture(const QImage& picture, int widthLimit, int rowLimit,
                                                LogoBitOrder order, const LogoReport& report);

// The bitmap as a 1-bit picture, black dots on white, for the operator's eyes and PBM files.
QImage LogoPicture(const ConvertedLogo& logo);

} // namespace quillset
