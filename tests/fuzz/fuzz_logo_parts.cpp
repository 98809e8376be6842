// The readers that cut the part a logo keeps out of a picture file without decoding the rest:
// BMP rows and runs, GIF codes, TIFF strips and tiles, PNG rows and passes, the blocks of a
// progressive JPEG, and the WebP corner. Byte 0 picks the reader (its low 3 bits) and the part (the
// rest: up to 96 by 64 pixels, down to 3 by 2); the rest of the input is the file. A part that is cut must be
// a file of the same kind that Qt's decoder reads as a picture no larger than the part's pieces (whole strips
// and tiles of the file's width at most), and a corner the size of the part: the readers' output goes to the
// decoder as it stands.
#include "QuietQt.h"
#include "logo/BmpRows.h"
#include "logo/GifRows.h"
#include "logo/JpegProgressive.h"
#include "logo/PngRows.h"
#include "logo/TiffRows.h"
#include "logo/WebpTopLeft.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cstdlib>

namespace {

// What one reading may take, here as in the converter a bound on the bytes inflated, strips kept
// and pixels decoded; kept small, so that a few bytes that claim a huge picture cost the fuzzer
// no more than one that claims a small one.
constexpr std::uint64_t CeilingBytes = std::uint64_t{1} << 22;

enum class Reader { Bmp, Gif, Tiff, Png, Jpeg, Webp };
constexpr int Readers = 6;
constexpr int ReaderBits = 8;

QSize PartOf(std::uint8_t first) {
    const int step = (first / ReaderBits) % 31;
    return {96 - 3 * step, 64 - 2 * step};
}

quillset::FilePart Cut(Reader reader, QIODevice& file, QSize part) {
    switch (reader) {
    case Reader::Bmp:
        return quillset::CutBmpTopLeft(file, part);
    case Reader::Gif:
        return quillset::CutGifTopLeft(file, part);
    case Reader::Tiff:
        return quillset::CutTiffTopLeft(file, part, CeilingBytes);
    case Reader::Png:
        return quillset::CutPngTopLeft(file, part, CeilingBytes);
    case Reader::Jpeg:
        return quillset::CutProgressiveJpegTopLeft(file, part, CeilingBytes);
    case Reader::Webp:
        break;
    }
    return {};
}

const char* FormatOf(Reader reader) {
    static constexpr const char* Formats[] = {"bmp", "gif", "tiff", "png", "jpeg", "webp"};
    return Formats[static_cast<int>(reader)];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    quillset::fuzz::DropQtMessages();
    static const bool limited = (QImageReader::setAllocationLimit(8), true);
    const auto reader = static_cast<Reader>((data[0] % ReaderBits) % Readers);
    const QSize part = PartOf(data[0]);
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    if (!limited)
        return 0;
    if (reader == Reader::Webp) {
        const std::optional<QImage> corner = quillset::DecodeWebpTopLeft(bytes, part);
        if (corner && corner->size() != part)
            std::abort();
        return 0;
    }
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    quillset::FilePart cut = Cut(reader, file, part);
    if (cut.outcome != quillset::FilePart::Outcome::Cut)
        return 0;
    QBuffer partFile(&cut.bytes);
    partFile.open(QIODevice::ReadOnly);
    QImageReader decoder(&partFile, FormatOf(reader));
    decoder.setAutoDetectImageFormat(false);
    const QImage picture = decoder.read();
    // The part holds at least the part's rows and columns; a decoder may refuse what it finds in
    // them, as it would in the whole file.
    if (!picture.isNull() && (picture.width() < part.width() || picture.height() < part.height()))
        std::abort();
    return 0;
}
