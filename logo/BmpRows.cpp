// The top-left part of a BMP file without reading the rest of its rows.
#include "logo/BmpRows.h"

#include "logo/ByteReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace quillset {

namespace {

constexpr int FileHeaderBytes = 14;
// The headers the decoder reads field by field, by their size; it takes any other size for the
// old core header of 16-bit width and height and 3-byte colours.
constexpr std::uint32_t CoreHeaderBytes = 12;
constexpr std::uint32_t InfoHeaderBytes = 40;
constexpr std::array<std::uint32_t, 4> FullHeaderSizes{InfoHeaderBytes, 64, 108, 124};
// From this size the header holds the bit masks itself; a smaller one with bit fields has them
// behind it.
constexpr std::uint32_t MaskHeaderBytes = 108;
constexpr std::uint32_t BehindHeaderMaskBytes = 12;
// A colour table and masks take at most some kilobytes; a file whose pixels begin further on is
// none for the short way.
constexpr std::uint32_t MaxPrefixBytes = 1 << 20;
constexpr int MaxColours = 256;

enum Compression : std::uint32_t { Uncompressed = 0, RunLength8 = 1, RunLength4 = 2, BitFields = 3 };

std::uint32_t Little32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

std::uint16_t Little16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

void PutLittle(QByteArray& bytes, qsizetype at, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void AppendLittle(QByteArray& bytes, std::uint32_t value, int count) {
    const qsizetype at = bytes.size();
    bytes.resize(at + count);
    PutLittle(bytes, at, value, count);
}

struct Header {
    std::uint32_t dataOffset = 0;
    std::uint32_t infoBytes = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // below zero: the rows are stored top-down
    std::uint16_t planes = 0;
    std::uint16_t bits = 0;
    std::uint32_t compression = Uncompressed;
    std::uint32_t coloursUsed = 0;
    std::uint32_t metreX = 0;
    std::uint32_t metreY = 0;

    bool Core() const { return infoBytes == CoreHeaderBytes; }
    bool TopDown() const { return height < 0; }
    std::int64_t Rows() const { return height < 0 ? -height : height; }
    // Each row is padded to 4 bytes.
    std::uint64_t Stride() const { return (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4; }
    bool Indexed() const { return bits <= 8; }
    int Colours() const { return coloursUsed != 0 ? static_cast<int>(coloursUsed) : 1 << bits; }
    int ColourBytes() const { return Core() ? 3 : 4; }
    // Where the decoder has read the headers, masks and colour table up to; it reads the pixels
    // from there when the file's offset points before it.
    std::uint64_t TableEnd() const {
        const std::uint64_t masks =
            infoBytes < MaskHeaderBytes && compression == BitFields ? BehindHeaderMaskBytes : 0;
        const std::uint64_t colours = Indexed() ? static_cast<std::uint64_t>(Colours()) * ColourBytes() : 0;
        return FileHeaderBytes + infoBytes + masks + colours;
    }
    bool RunLength() const { return compression == RunLength8 || compression == RunLength4; }
};

bool KnownBits(std::uint16_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

bool KnownCompression(const Header& header) {
    switch (header.compression) {
    case Uncompressed:
        return true;
    case BitFields:
        return header.bits == 16 || header.bits == 32;
    case RunLength8:
        return header.bits == 8;
    case RunLength4:
        return header.bits == 4;
    default:
        return false;
    }
}

// The kinds this reader takes, read as the decoder reads them.
bool Readable(const Header& header) {
    const bool knownSize = header.Core() || std::find(FullHeaderSizes.begin(), FullHeaderSizes.end(),
                                                      header.infoBytes) != FullHeaderSizes.end();
    const bool knownColours = !header.Indexed() || (header.Colours() >= 1 && header.Colours() <= MaxColours);
    return knownSize && header.planes == 1 && KnownBits(header.bits) && KnownCompression(header) &&
           header.width > 0 && header.height != 0 &&
           header.height != std::numeric_limits<std::int32_t>::min() && knownColours &&
           header.dataOffset >= header.TableEnd() && header.dataOffset <= MaxPrefixBytes;
}

bool ReadAt(QIODevice& file, qint64 at, char* data, qint64 size) {
    return file.seek(at) && file.read(data, size) == size;
}

std::optional<Header> ReadHeader(QIODevice& file) {
    std::array<std::uint8_t, FileHeaderBytes + InfoHeaderBytes> bytes{};
    const qint64 got = file.read(reinterpret_cast<char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    if (got < FileHeaderBytes + static_cast<qint64>(CoreHeaderBytes) || bytes[0] != 'B' || bytes[1] != 'M')
        return std::nullopt;
    Header header;
    header.dataOffset = Little32(&bytes[10]);
    header.infoBytes = Little32(&bytes[14]);
    const std::uint8_t* info = &bytes[FileHeaderBytes];
    if (header.Core()) {
        header.width = static_cast<std::int16_t>(Little16(info + 4));
        header.height = static_cast<std::int16_t>(Little16(info + 6));
        header.planes = Little16(info + 8);
        header.bits = Little16(info + 10);
        return header;
    }
    if (got < static_cast<qint64>(bytes.size()))
        return std::nullopt;
    header.width = static_cast<std::int32_t>(Little32(info + 4));
    header.height = static_cast<std::int32_t>(Little32(info + 8));
    header.planes = Little16(info + 12);
    header.bits = Little16(info + 14);
    header.compression = Little32(info + 16);
    header.metreX = Little32(info + 24);
    header.metreY = Little32(info + 28);
    header.coloursUsed = Little32(info + 32);
    return header;
}

// --- Uncompressed: the kept rows at their places ------------------------------------------------

// The file up to its pixels as it stands, with the part's size in its fields.
std::optional<QByteArray> PrefixOfPart(QIODevice& file, const Header& header, QSize part,
                                       std::uint64_t rowBytes) {
    QByteArray prefix(static_cast<qsizetype>(header.dataOffset), '\0');
    if (!ReadAt(file, 0, prefix.data(), prefix.size()))
        return std::nullopt;
    const auto height = static_cast<std::uint32_t>(header.TopDown() ? -part.height() : part.height());
    const std::uint64_t pixels = rowBytes * static_cast<std::uint64_t>(part.height());
    PutLittle(prefix, 2, static_cast<std::uint32_t>(header.dataOffset + pixels), 4);
    if (header.Core()) {
        PutLittle(prefix, FileHeaderBytes + 4, static_cast<std::uint32_t>(part.width()), 2);
        PutLittle(prefix, FileHeaderBytes + 6, height, 2);
    } else {
        PutLittle(prefix, FileHeaderBytes + 4, static_cast<std::uint32_t>(part.width()), 4);
        PutLittle(prefix, FileHeaderBytes + 8, height, 4);
        PutLittle(prefix, FileHeaderBytes + 20, static_cast<std::uint32_t>(pixels), 4);
    }
    return prefix;
}

FilePart CutUncompressed(QIODevice& file, const Header& header, QSize part) {
    const std::uint64_t stride = header.Stride();
    const auto rows = static_cast<std::uint64_t>(header.Rows());
    // The decoder reads whole rows from the first stored on, and keeps none past one cut short:
    // every row up to the last kept must be there whole.
    const std::uint64_t rowsNeeded = header.TopDown() ? static_cast<std::uint64_t>(part.height()) : rows;
    if (file.isSequential() ||
        static_cast<std::uint64_t>(file.size()) < header.dataOffset + rowsNeeded * stride)
        return {};
    const std::uint64_t partStride = (static_cast<std::uint64_t>(part.width()) * header.bits + 31) / 32 * 4;
    const auto keptBytes =
        static_cast<qint64>((static_cast<std::uint64_t>(part.width()) * header.bits + 7) / 8);
    std::optional<QByteArray> bmp = PrefixOfPart(file, header, part, partStride);
    if (!bmp)
        return {};
    // Stored in the file's own order: the part's top row last when the file's is.
    for (int stored = 0; stored < part.height(); ++stored) {
        const int y = header.TopDown() ? stored : part.height() - 1 - stored;
        const std::uint64_t fileRow = header.TopDown() ? static_cast<std::uint64_t>(y) : rows - 1 - y;
        const qsizetype at = bmp->size();
        bmp->resize(at + static_cast<qsizetype>(partStride), '\0');
        if (!ReadAt(file, static_cast<qint64>(header.dataOffset + fileRow * stride), bmp->data() + at,
                    keptBytes))
            return {};
    }
    return {FilePart::Outcome::Cut, *bmp};
}

// --- Run-length encoded: the stream played as the decoder plays it ------------------------------

// The decoder writes the runs into the picture's memory, one byte a pixel, rows of bpl bytes
// bottom row first, from wherever the stream puts its pen: a run that passes the end of a row goes
// on into the next row in memory, and only the bottom row's end stops a run. This plays the same
// writes and keeps those that land in the part.
class RunLengthPlayer {
public:
    RunLengthPlayer(const Header& header, QSize part)
        : width_(header.width), rows_(header.Rows()), bpl_((header.width + 3) / 4 * 4),
          nibbles_(header.compression == RunLength4), part_(part),
          // The part's top row is memory row 0 of a bottom-up picture; a top-down one is turned
          // over after decoding, its top row the last in memory.
          firstRow_(header.TopDown() ? rows_ - part.height() : 0), topDown_(header.TopDown()),
          kept_(static_cast<std::size_t>(part.width()) * static_cast<std::size_t>(part.height()), 0) {}

    // False when the stream ends inside a command, where the decoder would go on with values it
    // never read.
    bool Play(ByteReader& stream) {
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t pen = (rows_ - 1) * bpl_;
        const std::int64_t end = pen + width_;
        std::uint8_t count = 0;
        while (y < rows_) {
            if (!stream.Get(count))
                return true;
            if (count != 0) {
                std::uint8_t value = 0;
                const int run = Clipped(count, pen, end);
                if (!stream.Get(value))
                    return false;
                Repeat(pen, run, value);
                x += run;
                continue;
            }
            std::uint8_t escape = 0;
            if (!stream.Get(escape) || escape == EndOfBitmap)
                return true;
            if (escape == EndOfLine) {
                x = 0;
                ++y;
                pen = (rows_ - y - 1) * bpl_;
            } else if (escape == Delta) {
                std::uint8_t right = 0;
                std::uint8_t up = 0;
                if (!stream.Get(right) || !stream.Get(up))
                    return false;
                x = std::min<std::int64_t>(x + right, width_ - 1);
                y = std::min<std::int64_t>(y + up, rows_ - 1);
                pen = (rows_ - y - 1) * bpl_ + x;
            } else {
                const int run = Clipped(escape, pen, end);
                if (!Absolute(stream, pen, run))
                    return false;
                x += run;
            }
        }
        return true;
    }

    // The part as an uncompressed 8-bit BMP with the file's colour table.
    QByteArray Bmp(const Header& header, const QByteArray& colours) const {
        const auto stride = static_cast<std::uint32_t>((part_.width() + 3) / 4 * 4);
        const std::uint32_t pixels = stride * static_cast<std::uint32_t>(part_.height());
        const auto dataOffset =
            static_cast<std::uint32_t>(FileHeaderBytes + InfoHeaderBytes + colours.size());
        QByteArray bmp("BM");
        for (const auto& [value, bytes] : {std::pair{dataOffset + pixels, 4},
                                           {0u, 4},
                                           {dataOffset, 4},
                                           {InfoHeaderBytes, 4},
                                           {static_cast<std::uint32_t>(part_.width()), 4},
                                           {static_cast<std::uint32_t>(part_.height()), 4},
                                           {1u, 2},
                                           {8u, 2},
                                           {static_cast<std::uint32_t>(Uncompressed), 4},
                                           {pixels, 4},
                                           {header.metreX, 4},
                                           {header.metreY, 4},
                                           {static_cast<std::uint32_t>(header.Colours()), 4},
                                           {0u, 4}})
            AppendLittle(bmp, value, bytes);
        bmp.append(colours);
        for (int y = part_.height() - 1; y >= 0; --y) {
            bmp.append(reinterpret_cast<const char*>(&kept_[static_cast<std::size_t>(y) * part_.width()]),
                       part_.width());
            bmp.append(static_cast<qsizetype>(stride) - part_.width(), '\0');
        }
        return bmp;
    }

private:
    static constexpr std::uint8_t EndOfLine = 0;
    static constexpr std::uint8_t EndOfBitmap = 1;
    static constexpr std::uint8_t Delta = 2;

    // A run stops at the end of the bottom row, and nowhere else.
    static int Clipped(std::uint8_t count, std::int64_t pen, std::int64_t end) {
        return pen + count > end ? static_cast<int>(end - pen) : count;
    }

    void Put(std::int64_t& pen, std::uint8_t index) {
        const std::int64_t row = pen / bpl_;
        const std::int64_t column = pen % bpl_;
        ++pen;
        if (row < firstRow_ || row >= firstRow_ + part_.height() || column >= part_.width())
            return;
        const std::int64_t y = topDown_ ? rows_ - 1 - row : row;
        kept_[static_cast<std::size_t>(y * part_.width() + column)] = index;
    }

    void Repeat(std::int64_t& pen, int run, std::uint8_t value) {
        if (!nibbles_) {
            for (int i = 0; i < run; ++i)
                Put(pen, value);
            return;
        }
        for (int i = 0; i < run / 2; ++i) {
            Put(pen, static_cast<std::uint8_t>(value >> 4));
            Put(pen, static_cast<std::uint8_t>(value & 0x0F));
        }
        if (run % 2 == 1)
            Put(pen, static_cast<std::uint8_t>(value >> 4));
    }

    // The pixels as they stand, padded to a whole 16-bit word.
    bool Absolute(ByteReader& stream, std::int64_t& pen, int run) {
        std::uint8_t byte = 0;
        if (!nibbles_) {
            for (int i = 0; i < run; ++i) {
                if (!stream.Get(byte))
                    return false;
                Put(pen, byte);
            }
            if (run % 2 == 1)
                stream.Get(byte);
            return true;
        }
        for (int i = 0; i < (run + 1) / 2; ++i) {
            if (!stream.Get(byte))
                return false;
            Put(pen, static_cast<std::uint8_t>(byte >> 4));
            if (2 * i + 1 < run)
                Put(pen, static_cast<std::uint8_t>(byte & 0x0F));
        }
        if ((((run & 3) + 1) & 2) == 2)
            stream.Get(byte);
        return true;
    }

    std::int64_t width_;
    std::int64_t rows_;
    std::int64_t bpl_;
    bool nibbles_;
    QSize part_;
    std::int64_t firstRow_;
    bool topDown_;
    std::vector<std::uint8_t> kept_;
};

FilePart CutRunLength(QIODevice& file, const Header& header, QSize part) {
    QByteArray colours(header.Colours() * header.ColourBytes(), '\0');
    if (!ReadAt(file, FileHeaderBytes + header.infoBytes, colours.data(), colours.size()) ||
        !file.seek(header.dataOffset))
        return {};
    ByteReader stream(file);
    RunLengthPlayer player(header, part);
    if (!player.Play(stream))
        return {};
    return {FilePart::Outcome::Cut, player.Bmp(header, colours)};
}

} // namespace

FilePart CutBmpTopLeft(QIODevice& file, QSize part) {
    const std::optional<Header> header = ReadHeader(file);
    if (!header || !Readable(*header) || part.isEmpty() || part.width() > header->width ||
        part.height() > header->Rows())
        return {};
    if (header->RunLength())
        return CutRunLength(file, *header, part);
    return CutUncompressed(file, *header, part);
}

} // namespace quillset
