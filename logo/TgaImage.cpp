// Targa files, read as far as the part of the picture a logo keeps.
#include "logo/TgaImage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillset {

namespace {

constexpr int HeaderBytes = 18;

enum ImageType : std::uint8_t {
    ColourMapped = 1,
    TrueColour = 2,
    Grey = 3,
    RunLengthBit = 8, // 9, 10 and 11 are the run-length encoded forms of 1, 2 and 3
};

// A packet header byte of a run-length encoded picture: the top bit says a run, the rest count
// one less than its pixels.
constexpr std::uint8_t RunPacket = 0x80;
constexpr std::uint8_t PacketCountMask = 0x7F;

// Image descriptor bits.
constexpr std::uint8_t AlphaBitsMask = 0x0F;
constexpr std::uint8_t RightToLeft = 0x10;
constexpr std::uint8_t TopDown = 0x20;

struct TgaHeader {
    std::uint8_t idLength = 0;
    std::uint8_t mapType = 0;
    std::uint8_t imageType = 0;
    int mapFirst = 0;
    int mapLength = 0;
    int mapEntryBits = 0;
    int width = 0;
    int height = 0;
    int pixelBits = 0;
    std::uint8_t descriptor = 0;

    std::uint8_t BaseType() const { return static_cast<std::uint8_t>(imageType & ~RunLengthBit); }
    bool RunLength() const { return (imageType & RunLengthBit) != 0; }
    bool HasAlpha() const { return (descriptor & AlphaBitsMask) != 0; }
    int PixelBytes() const { return (pixelBits + 7) / 8; }
};

int Little16(const std::uint8_t* bytes) {
    return bytes[0] | (bytes[1] << 8);
}

std::optional<TgaHeader> ReadHeader(QIODevice& file) {
    std::array<std::uint8_t, HeaderBytes> bytes{};
    if (file.read(reinterpret_cast<char*>(bytes.data()), HeaderBytes) != HeaderBytes)
        return std::nullopt;
    return TgaHeader{bytes[0],
                     bytes[1],
                     bytes[2],
                     Little16(&bytes[3]),
                     Little16(&bytes[5]),
                     bytes[7],
                     Little16(&bytes[12]),
                     Little16(&bytes[14]),
                     bytes[16],
                     bytes[17]};
}

bool ColourBits(int bits) {
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// The kinds of picture the reader takes; anything else is not a Targa file it can read, which
// is most files that are no Targa file at all, as the format has no signature.
bool Readable(const TgaHeader& header) {
    if (header.width == 0 || header.height == 0 || header.mapType > 1 ||
        (header.imageType & ~(RunLengthBit | 0x03)) != 0)
        return false;
    if (header.mapType == 1 && (!ColourBits(header.mapEntryBits) || header.mapLength == 0))
        return false;
    switch (header.BaseType()) {
    case ColourMapped:
        return header.mapType == 1 && (header.pixelBits == 8 || header.pixelBits == 16);
    case TrueColour:
        return ColourBits(header.pixelBits);
    case Grey:
        return header.pixelBits == 8 || header.pixelBits == 16;
    default:
        return false;
    }
}

// Five bits a channel, the top bit the alpha where the descriptor gives one.
QRgb Colour16(int value, bool alpha) {
    const auto channel = [value](int shift) { return ((value >> shift) & 0x1F) * 255 / 31; };
    return qRgba(channel(10), channel(5), channel(0), !alpha || (value & 0x8000) ? 255 : 0);
}

// One colour of the file's own layout (blue, green, red, then alpha), as the map and the
// true-colour pixels keep it.
QRgb ColourOf(const std::uint8_t* bytes, int bits, bool alpha) {
    switch (bits) {
    case 15:
    case 16:
        return Colour16(Little16(bytes), bits == 16 && alpha);
    case 24:
        return qRgb(bytes[2], bytes[1], bytes[0]);
    default:
        return qRgba(bytes[2], bytes[1], bytes[0], alpha ? bytes[3] : 255);
    }
}

class TgaReader {
public:
    TgaReader(QIODevice& file, const TgaHeader& header, QSize keep)
        : file_(file), header_(header),
          picture_(std::min(header.width, keep.width()), std::min(header.height, keep.height()),
                   QImage::Format_ARGB32) {}

    QImage Read() {
        if (picture_.isNull() || !Skip(header_.idLength) || !ReadMap())
            return {};
        // Every pixel of the part is written, as the whole file is gone through.
        const bool complete = header_.RunLength() ? ReadPackets() : ReadRows();
        return complete ? picture_ : QImage();
    }

private:
    // A map is read whole, even where the pixels are not indexes, as it stands before them.
    bool ReadMap() {
        if (header_.mapType == 0)
            return true;
        const int entryBytes = (header_.mapEntryBits + 7) / 8;
        std::vector<std::uint8_t> entries(static_cast<std::size_t>(header_.mapLength) * entryBytes);
        if (!ReadBytes(entries.data(), static_cast<qint64>(entries.size())))
            return false;
        if (header_.BaseType() != ColourMapped)
            return true;
        for (std::size_t entry = 0; entry < entries.size(); entry += entryBytes)
            map_.push_back(ColourOf(&entries[entry], header_.mapEntryBits, header_.HasAlpha()));
        return true;
    }

    bool ReadBytes(std::uint8_t* destination, qint64 count) {
        return file_.read(reinterpret_cast<char*>(destination), count) == count;
    }

    // The next pixel of the file, or nothing when the file ends or names a colour its map lacks.
    std::optional<QRgb> NextPixel() {
        std::array<std::uint8_t, 4> bytes{};
        if (!ReadBytes(bytes.data(), header_.PixelBytes()))
            return std::nullopt;
        switch (header_.BaseType()) {
        case ColourMapped: {
            const int index = (header_.pixelBits == 8 ? bytes[0] : Little16(bytes.data())) - header_.mapFirst;
            if (index < 0 || index >= static_cast<int>(map_.size()))
                return std::nullopt;
            return map_[static_cast<std::size_t>(index)];
        }
        case Grey:
            return qRgba(bytes[0], bytes[0], bytes[0],
                         header_.pixelBits == 16 && header_.HasAlpha() ? bytes[1] : 255);
        default:
            return ColourOf(bytes.data(), header_.pixelBits, header_.HasAlpha());
        }
    }

    // The picture's row of the file's row, counted from the top.
    int RowOf(int fileRow) const {
        return (header_.descriptor & TopDown) ? fileRow : header_.height - 1 - fileRow;
    }

    // The file's columns [first, first + count) of a row that holds the colour, as far as they
    // fall in the part kept.
    void Fill(int fileRow, int first, int count, QRgb colour) {
        const int y = RowOf(fileRow);
        if (y >= picture_.height())
            return;
        auto* line = reinterpret_cast<QRgb*>(picture_.scanLine(y));
        const bool mirrored = (header_.descriptor & RightToLeft) != 0;
        for (int column = first; column < first + count; ++column) {
            const int x = mirrored ? header_.width - 1 - column : column;
            if (x < picture_.width())
                line[x] = colour;
        }
    }

    // An uncompressed picture: the rows the part keeps are read, the others passed over.
    bool ReadRows() {
        const qint64 rowBytes = static_cast<qint64>(header_.width) * header_.PixelBytes();
        for (int fileRow = 0; fileRow < header_.height; ++fileRow) {
            if (RowOf(fileRow) >= picture_.height()) {
                if (!Skip(rowBytes))
                    return false;
                continue;
            }
            for (int column = 0; column < header_.width; ++column) {
                const std::optional<QRgb> colour = NextPixel();
                if (!colour)
                    return false;
                Fill(fileRow, column, 1, *colour);
            }
        }
        return true;
    }

    // Passes over bytes the part does not need; a file that ends before them is cut short.
    bool Skip(qint64 count) {
        if (!file_.isSequential() && file_.pos() + count > file_.size())
            return false;
        return file_.skip(count) == count;
    }

    // Run-length packets, which many writers let run on from one row into the next.
    bool ReadPackets() {
        const std::uint64_t pixels = static_cast<std::uint64_t>(header_.width) * header_.height;
        std::uint64_t done = 0;
        while (done < pixels) {
            char packet = 0;
            if (!file_.getChar(&packet))
                return false;
            const auto header = static_cast<std::uint8_t>(packet);
            const std::uint64_t count =
                std::min<std::uint64_t>((header & PacketCountMask) + 1u, pixels - done);
            if (header & RunPacket) {
                const std::optional<QRgb> colour = NextPixel();
                if (!colour)
                    return false;
                FillRun(done, count, *colour);
            } else {
                for (std::uint64_t pixel = done; pixel < done + count; ++pixel) {
                    const std::optional<QRgb> colour = NextPixel();
                    if (!colour)
                        return false;
                    FillRun(pixel, 1, *colour);
                }
            }
            done += count;
        }
        return true;
    }

    // Pixels [first, first + count) of the file's order, row by row.
    void FillRun(std::uint64_t first, std::uint64_t count, QRgb colour) {
        const auto width = static_cast<std::uint64_t>(header_.width);
        while (count > 0) {
            const auto fileRow = static_cast<int>(first / width);
            const auto column = static_cast<int>(first % width);
            const std::uint64_t inRow =
                std::min<std::uint64_t>(count, width - static_cast<std::uint64_t>(column));
            Fill(fileRow, column, static_cast<int>(inRow), colour);
            first += inRow;
            count -= inRow;
        }
    }

    QIODevice& file_;
    TgaHeader header_;
    QImage picture_;
    std::vector<QRgb> map_;
};

} // namespace

QImage ReadTgaTopLeft(QIODevice& file, QSize keep) {
    const std::optional<TgaHeader> header = ReadHeader(file);
    if (!header || !Readable(*header) || keep.isEmpty())
        return {};
    return TgaReader(file, *header, keep).Read();
}

} // namespace quillset
