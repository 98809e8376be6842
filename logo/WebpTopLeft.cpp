// The top-left part of a WebP picture through the decoder's own cropping.
#include "logo/WebpTopLeft.h"

#include <QSysInfo>
#include <algorithm>
#include <webp/decode.h>

namespace quillset {

namespace {

// The decoder makes a pixel's colours from its neighbours' chroma and filters edges a few pixels
// wide: a corner this much larger than the part holds every neighbour the part's pixels need.
constexpr int MarginPixels = 16;

constexpr std::size_t ChunkHeaderBytes = 12;
constexpr std::size_t ExtendedFlagsAt = 20;
constexpr std::uint8_t ProfileFlag = 0x20;

// Qt's decoder names the bytes by the machine's order so that a 32-bit pixel reads as ARGB.
constexpr WEBP_CSP_MODE PixelOrder = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? MODE_BGRA : MODE_ARGB;

bool HasProfile(const QByteArray& file) {
    return file.size() > static_cast<qsizetype>(ExtendedFlagsAt) && file.mid(ChunkHeaderBytes, 4) == "VP8X" &&
           (static_cast<std::uint8_t>(file[static_cast<qsizetype>(ExtendedFlagsAt)]) & ProfileFlag) != 0;
}

} // namespace

std::optional<QImage> DecodeWebpTopLeft(const QByteArray& file, QSize part) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.constData());
    const auto size = static_cast<std::size_t>(file.size());
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(bytes, size, &config.input) != VP8_STATUS_OK ||
        config.input.has_animation || HasProfile(file) || part.isEmpty() ||
        part.width() > config.input.width || part.height() > config.input.height)
        return std::nullopt;
    const QSize corner(std::min(config.input.width, part.width() + MarginPixels),
                       std::min(config.input.height, part.height() + MarginPixels));
    QImage picture(corner, config.input.has_alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (picture.isNull())
        return std::nullopt;
    config.options.use_cropping = 1;
    config.options.crop_left = 0;
    config.options.crop_top = 0;
    config.options.crop_width = corner.width();
    config.options.crop_height = corner.height();
    config.output.colorspace = PixelOrder;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = picture.bits();
    config.output.u.RGBA.stride = static_cast<int>(picture.bytesPerLine());
    config.output.u.RGBA.size = static_cast<std::size_t>(picture.sizeInBytes());
    const VP8StatusCode status = WebPDecode(bytes, size, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return std::nullopt;
    return picture.copy(QRect(QPoint(0, 0), part));
}

} // namespace quillset
