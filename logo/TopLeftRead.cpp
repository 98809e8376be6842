// Reading only the part of a picture that the logo keeps: PNG, BMP, GIF and TIFF rows cut from the
// file, a WebP corner through its decoder's cropping, a clip rectangle where the decoder takes one,
// else the whole picture under a raised allocation limit.
#include "logo/TopLeftRead.h"

#include "logo/BmpRows.h"
#include "logo/GifRows.h"
#include "logo/JpegProgressive.h"
#include "logo/JpegScans.h"
#include "logo/PngRows.h"
#include "logo/TiffRows.h"
#include "logo/WebpTopLeft.h"

#include <QBuffer>
#include <array>

namespace quillset {

namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

// The bytes of a decoded picture in that format as Qt's own limit counts them: rows padded to
// 4 bytes, and never less than 4 bytes a pixel, so that the decoder may still convert the picture
// to 32 bits. A format the reader cannot tell before decoding counts as those 4 bytes, the most
// that such decoders give.
std::uint64_t DecodedBytes(QSize size, QImage::Format format) {
    constexpr std::uint64_t LeastDepth = 32;
    const std::uint64_t depth =
        format == QImage::Format_Invalid
            ? LeastDepth
            : std::max<std::uint64_t>(LeastDepth, QImage::toPixelFormat(format).bitsPerPixel());
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(size.width()) * depth + 31) / 32 * 4;
    return rowBytes * static_cast<std::uint64_t>(size.height());
}

// A header we cannot follow counts as the worst that the format allows: several scans of four
// components, none subsampled.
std::uint64_t JpegDecoderBytes(const PictureSource& source, QSize size) {
    const std::unique_ptr<QIODevice> file = source.Open();
    const std::optional<std::uint64_t> bytes = file ? JpegWholePictureBytes(*file) : std::nullopt;
    const auto wholeBlocks = [](int samples) { return (static_cast<std::uint64_t>(samples) + 7) / 8 * 8; };
    return bytes.value_or(4 * 2 * wholeBlocks(size.width()) * wholeBlocks(size.height()));
}

// Qt's limit on one decoded picture, raised for one read and put back after it.
class RaisedAllocationLimit {
public:
    explicit RaisedAllocationLimit(std::uint64_t bytes) : saved_(QImageReader::allocationLimit()) {
        QImageReader::setAllocationLimit(std::max(saved_, static_cast<int>((bytes + MiB - 1) / MiB)));
    }
    ~RaisedAllocationLimit() { QImageReader::setAllocationLimit(saved_); }
    RaisedAllocationLimit(const RaisedAllocationLimit&) = delete;
    RaisedAllocationLimit& operator=(const RaisedAllocationLimit&) = delete;

private:
    int saved_;
};

QRect TopLeft(QSize part) {
    return {QPoint(0, 0), part};
}

// The formats whose part is cut from the file itself, by their decoder's name.
using PartCutter = FilePart (*)(QIODevice& file, QSize part);
FilePart CutPng(QIODevice& file, QSize part) {
    return CutPngTopLeft(file, part, ReadCeilingBytes);
}
FilePart CutTiff(QIODevice& file, QSize part) {
    return CutTiffTopLeft(file, part, ReadCeilingBytes);
}
// A JPEG of one scan is decoded as far as the part's rows by the decoder itself (a clip rectangle).
FilePart CutProgressiveJpeg(QIODevice& file, QSize part) {
    return CutProgressiveJpegTopLeft(file, part, ReadCeilingBytes);
}
struct CutFormat {
    const char* format;
    PartCutter cut;
};
constexpr std::array<CutFormat, 5> CutFormats{{{"png", CutPng},
                                               {"bmp", CutBmpTopLeft},
                                               {"gif", CutGifTopLeft},
                                               {"tiff", CutTiff},
                                               {"jpeg", CutProgressiveJpeg}}};

// The part cut from the file, as a small file of the same format, decoded by the format's
// decoder; nothing when the file is not one the cut takes, or the decoder did not take the part
// (which holds whole strips and tiles, so it may be larger), so that the whole file is read then.
std::optional<TopLeftRead> ReadCutPart(const PictureSource& source, QSize size, QSize part,
                                       const CutFormat& format) {
    const std::unique_ptr<QIODevice> file = source.Open();
    if (!file)
        return std::nullopt;
    FilePart cut = format.cut(*file, part);
    if (cut.outcome == FilePart::Outcome::TooLarge)
        return TopLeftRead{QImage(), size};
    if (cut.outcome != FilePart::Outcome::Cut)
        return std::nullopt;
    QBuffer buffer(&cut.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format.format);
    reader.setAutoDetectImageFormat(false);
    const QImage picture = reader.read();
    if (picture.isNull())
        return std::nullopt;
    return TopLeftRead{picture.size() == part ? picture : picture.copy(TopLeft(part)), std::nullopt};
}

std::optional<TopLeftRead> ReadWebpCorner(const PictureSource& source, QSize part) {
    const std::unique_ptr<QIODevice> file = source.Open();
    if (!file)
        return std::nullopt;
    std::optional<QImage> corner = DecodeWebpTopLeft(file->readAll(), part);
    if (!corner)
        return std::nullopt;
    return TopLeftRead{std::move(*corner), std::nullopt};
}

TopLeftRead ReadClipped(QImageReader& reader, const PictureSource& source, QSize size, QSize part) {
    std::uint64_t bytes = DecodedBytes(part, reader.imageFormat());
    if (reader.format() == "jpeg")
        bytes += JpegDecoderBytes(source, size);
    if (bytes > ReadCeilingBytes)
        return {QImage(), size};
    reader.setClipRect(TopLeft(part));
    return {reader.read(), std::nullopt};
}

TopLeftRead ReadWholeThenCut(QImageReader& reader, QSize size, QSize part) {
    const std::uint64_t bytes = DecodedBytes(size, reader.imageFormat());
    if (bytes > ReadCeilingBytes)
        return {QImage(), size};
    const RaisedAllocationLimit limit(bytes);
    return {reader.read().copy(TopLeft(part)), std::nullopt};
}

// The picture's size as its header gives it. Qt's BMP reader gives the height of a picture stored
// top row first as the header holds it, below zero.
QSize HeaderSize(QImageReader& reader) {
    QSize size = reader.size();
    if (reader.format() == "bmp" && size.height() < 0)
        size.setHeight(-size.height());
    return size;
}

} // namespace

TopLeftRead ReadTopLeft(QImageReader& reader, const PictureSource& source, QSize keep) {
    const QSize size = HeaderSize(reader);
    // Without a size from the header there is nothing to plan by, and Qt's own limit stands.
    if (!size.isValid() || (size.width() <= keep.width() && size.height() <= keep.height()))
        return {reader.read(), std::nullopt};
    const QSize part = size.boundedTo(keep);
    for (const CutFormat& format : CutFormats)
        if (reader.format() == format.format)
            if (std::optional<TopLeftRead> cut = ReadCutPart(source, size, part, format))
                return *cut;
    if (reader.format() == "webp")
        if (std::optional<TopLeftRead> corner = ReadWebpCorner(source, part))
            return *corner;
    if (reader.supportsOption(QImageIOHandler::ClipRect))
        return ReadClipped(reader, source, size, part);
    return ReadWholeThenCut(reader, size, part);
}

} // namespace quillset
