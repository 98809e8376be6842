// The top-left part of a PNG file without decoding the rest: chunks, inflate, unfilter.
#include "logo/PngRows.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>
#include <zlib.h>

namespace quillset {

namespace {

constexpr std::array<char, 8> Signature{'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
constexpr std::uint32_t MaxChunkLength = 0x7FFFFFFF;
constexpr std::uint32_t HeaderLength = 13;
// The chunks before the data that tell what the pixels are: the palette and its transparency,
// which change them, and the colour space that the decoder gives the picture with them. The
// others (text, physical size, time, ...) only describe the file.
constexpr std::array<const char*, 6> CopiedChunks{"PLTE", "tRNS", "gAMA", "cHRM", "sRGB", "iCCP"};
// An embedded colour profile is a few kilobytes; one past this is no file for the short way.
constexpr std::uint32_t MaxCopiedLength = 1 << 24;
constexpr std::size_t PieceBytes = 64 * 1024;

std::uint32_t ReadBigEndian32(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

void AppendBigEndian32(QByteArray& out, std::uint32_t value) {
    for (const int shift : {24, 16, 8, 0})
        out.append(static_cast<char>((value >> shift) & 0xFF));
}

bool ReadExactly(QIODevice& file, void* data, qint64 size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const qint64 got = file.read(bytes, size);
        if (got <= 0)
            return false;
        bytes += got;
        size -= got;
    }
    return true;
}

uLong Crc(uLong crc, const void* data, std::size_t size) {
    return crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(size));
}

// The fields of the header chunk.
struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t depth = 0;
    std::uint8_t colourType = 0;
    std::uint8_t compression = 0;
    std::uint8_t filter = 0;
    std::uint8_t interlace = 0;

    // 0 for a combination the format does not allow.
    int BitsPerPixel() const {
        const auto depthIn = [this](std::initializer_list<int> allowed) {
            return std::find(allowed.begin(), allowed.end(), depth) != allowed.end();
        };
        switch (colourType) {
        case 0: // grey
            return depthIn({1, 2, 4, 8, 16}) ? depth : 0;
        case 2: // red, green, blue
            return depthIn({8, 16}) ? 3 * depth : 0;
        case 3: // palette index
            return depthIn({1, 2, 4, 8}) ? depth : 0;
        case 4: // grey and alpha
            return depthIn({8, 16}) ? 2 * depth : 0;
        case 6: // red, green, blue and alpha
            return depthIn({8, 16}) ? 4 * depth : 0;
        default:
            return 0;
        }
    }
    bool Valid() const {
        return width > 0 && width <= MaxChunkLength && height > 0 && height <= MaxChunkLength &&
               BitsPerPixel() > 0 && compression == 0 && filter == 0 && interlace <= 1;
    }
};

// One chunk at a time: its length and type, then its data in pieces, then its check value.
class ChunkReader {
public:
    explicit ChunkReader(QIODevice& file) : file_(file) {}

    // The next chunk's length and type; false at the end of the file or on a malformed chunk.
    bool Begin() {
        unsigned char head[8];
        if (!ReadExactly(file_, head, sizeof head))
            return false;
        length_ = ReadBigEndian32(head);
        std::memcpy(type_.data(), head + 4, type_.size());
        left_ = length_;
        crc_ = Crc(crc32(0, nullptr, 0), type_.data(), type_.size());
        return length_ <= MaxChunkLength && std::all_of(type_.begin(), type_.end(), [](char c) {
                   return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
               });
    }
    bool Is(const char* type) const { return std::memcmp(type_.data(), type, type_.size()) == 0; }
    template <std::size_t N> bool IsAny(const std::array<const char*, N>& types) const {
        return std::any_of(types.begin(), types.end(), [this](const char* type) { return Is(type); });
    }
    // A type whose first letter is a capital: a decoder that does not know it must refuse the file.
    bool Critical() const { return type_[0] >= 'A' && type_[0] <= 'Z'; }
    std::uint32_t Length() const { return length_; }
    std::uint32_t Left() const { return left_; }

    // At most size bytes of the data; the count read, 0 at the end of the file.
    std::size_t Read(void* data, std::size_t size) {
        const auto wanted = static_cast<qint64>(std::min<std::size_t>(size, left_));
        const qint64 got = wanted > 0 ? file_.read(static_cast<char*>(data), wanted) : 0;
        if (got <= 0)
            return 0;
        crc_ = Crc(crc_, data, static_cast<std::size_t>(got));
        left_ -= static_cast<std::uint32_t>(got);
        return static_cast<std::size_t>(got);
    }
    bool ReadAll(void* data, std::size_t size) {
        auto* bytes = static_cast<std::uint8_t*>(data);
        while (size > 0) {
            const std::size_t got = Read(bytes, size);
            if (got == 0)
                return false;
            bytes += got;
            size -= got;
        }
        return true;
    }
    // The whole chunk as it stands in the file, check value included, for copying unchanged.
    bool Copy(QByteArray& out) {
        QByteArray raw(static_cast<qsizetype>(left_) + 4, '\0');
        if (!ReadExactly(file_, raw.data(), raw.size()))
            return false;
        AppendBigEndian32(out, length_);
        out.append(type_.data(), static_cast<qsizetype>(type_.size()));
        out.append(raw);
        left_ = 0;
        return true;
    }
    // Past the rest of the chunk, unread and unchecked.
    bool Skip() {
        const qint64 rest = qint64{left_} + 4;
        left_ = 0;
        return file_.skip(rest) == rest;
    }
    // The rest of the data read, and the check value compared.
    bool Finish() {
        std::array<unsigned char, 4096> piece;
        while (left_ > 0)
            if (Read(piece.data(), piece.size()) == 0)
                return false;
        unsigned char stored[4];
        return ReadExactly(file_, stored, sizeof stored) && ReadBigEndian32(stored) == crc_;
    }

private:
    QIODevice& file_;
    std::uint32_t length_ = 0;
    std::uint32_t left_ = 0;
    std::array<char, 4> type_{};
    uLong crc_ = 0;
};

std::optional<Header> ReadHeader(QIODevice& file, ChunkReader& chunks) {
    std::array<char, 8> signature{};
    if (!ReadExactly(file, signature.data(), signature.size()) || signature != Signature)
        return std::nullopt;
    std::array<unsigned char, HeaderLength> fields{};
    if (!chunks.Begin() || !chunks.Is("IHDR") || chunks.Length() != HeaderLength ||
        !chunks.ReadAll(fields.data(), fields.size()) || !chunks.Finish())
        return std::nullopt;
    const Header header{ReadBigEndian32(fields.data()),
                        ReadBigEndian32(fields.data() + 4),
                        fields[8],
                        fields[9],
                        fields[10],
                        fields[11],
                        fields[12]};
    if (!header.Valid())
        return std::nullopt;
    return header;
}

// The chunks between the header and the data, copied or left out. Stops with the first data
// chunk begun; false for a file that the decoder must judge whole.
bool CopyChunksBeforeData(ChunkReader& chunks, QByteArray& copied) {
    while (chunks.Begin()) {
        if (chunks.Is("IDAT"))
            return true;
        if (chunks.IsAny(CopiedChunks)) {
            if (chunks.Length() > MaxCopiedLength || !chunks.Copy(copied))
                return false;
        } else if (chunks.Critical() || !chunks.Skip()) {
            return false;
        }
    }
    return false;
}

std::uint8_t Paeth(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft)
        return static_cast<std::uint8_t>(left);
    return static_cast<std::uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

// Undoes a row's filter over its first bytes, which need nothing to their right nor below.
void Unfilter(std::uint8_t filter, std::vector<std::uint8_t>& row, const std::vector<std::uint8_t>& above,
              std::size_t bytesPerPixel) {
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int left = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
        const int up = above[i];
        const int upLeft = i >= bytesPerPixel ? above[i - bytesPerPixel] : 0;
        int add = 0;
        switch (filter) {
        case 1: // sub
            add = left;
            break;
        case 2: // up
            add = up;
            break;
        case 3: // average
            add = (left + up) / 2;
            break;
        case 4:
            add = Paeth(left, up, upLeft);
            break;
        default:
            break;
        }
        row[i] = static_cast<std::uint8_t>(row[i] + add);
    }
}

// Takes the inflated stream of filtered rows (a filter type byte, then the row) and keeps the first
// bytes of each row, unfiltered, as unfiltered rows of the part.
class RowCutter {
public:
    RowCutter(std::uint64_t rowBytes, std::size_t keptBytes, std::size_t bytesPerPixel, int rows)
        : rowBytes_(rowBytes), bytesPerPixel_(bytesPerPixel), rowsWanted_(rows), row_(keptBytes),
          above_(keptBytes) {
        part_.reserve(static_cast<qsizetype>((keptBytes + 1) * static_cast<std::size_t>(rows)));
    }

    // False on a filter type the format does not have. Bytes past the last row wanted are ignored.
    bool Take(const std::uint8_t* data, std::size_t size) {
        while (size > 0 && !Done()) {
            if (position_ == 0) {
                filter_ = *data;
                if (filter_ > 4)
                    return false;
                ++position_;
                ++data;
                --size;
                continue;
            }
            const std::uint64_t column = position_ - 1;
            const std::uint64_t end = column < row_.size() ? row_.size() : rowBytes_;
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(end - column, size));
            if (column < row_.size())
                std::memcpy(row_.data() + column, data, count);
            position_ += count;
            data += count;
            size -= count;
            if (position_ == rowBytes_ + 1)
                EndRow();
        }
        return true;
    }
    bool Done() const { return rowsDone_ == rowsWanted_; }
    const QByteArray& Part() const { return part_; }

private:
    void EndRow() {
        Unfilter(filter_, row_, above_, bytesPerPixel_);
        part_.append('\0');
        part_.append(reinterpret_cast<const char*>(row_.data()), static_cast<qsizetype>(row_.size()));
        std::swap(row_, above_);
        position_ = 0;
        ++rowsDone_;
    }

    std::uint64_t rowBytes_;
    std::size_t bytesPerPixel_;
    int rowsWanted_;
    int rowsDone_ = 0;
    std::uint64_t position_ = 0; // within the current filtered row; 0 is its filter type
    std::uint8_t filter_ = 0;
    std::vector<std::uint8_t> row_;
    std::vector<std::uint8_t> above_; // zero above the top row
    QByteArray part_;
};

class Inflater {
public:
    Inflater() { ready_ = inflateInit(&stream_) == Z_OK; }
    ~Inflater() {
        if (ready_)
            inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ready() const { return ready_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ready_ = false;
};

// Inflates the data chunks until the rows wanted are in; the chunk it stops in is still read to
// its end, for its check value. False on damaged or missing data.
bool InflateRows(ChunkReader& chunks, RowCutter& rows) {
    Inflater inflater;
    if (!inflater.ready())
        return false;
    z_stream& stream = inflater.stream();
    std::vector<std::uint8_t> input(PieceBytes);
    std::vector<std::uint8_t> output(PieceBytes);
    while (!rows.Done()) {
        if (stream.avail_in == 0) {
            if (chunks.Left() == 0) {
                // The data runs on in the next chunk, which must follow at once.
                if (!chunks.Finish() || !chunks.Begin() || !chunks.Is("IDAT"))
                    return false;
                continue;
            }
            const std::size_t got = chunks.Read(input.data(), input.size());
            if (got == 0)
                return false;
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(got);
        }
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (!rows.Take(output.data(), output.size() - stream.avail_out))
            return false;
        if (status == Z_STREAM_END)
            break;
        if (status != Z_OK)
            return false;
    }
    return rows.Done() && chunks.Finish();
}

void AppendChunk(QByteArray& png, const char* type, const QByteArray& data) {
    AppendBigEndian32(png, static_cast<std::uint32_t>(data.size()));
    const qsizetype start = png.size();
    png.append(type, 4);
    png.append(data);
    AppendBigEndian32(png, static_cast<std::uint32_t>(Crc(crc32(0, nullptr, 0), png.constData() + start,
                                                          static_cast<std::size_t>(png.size() - start))));
}

std::optional<QByteArray> Deflated(const QByteArray& rows) {
    // Handed to the decoder in memory at once: stored, not squeezed.
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    QByteArray packed(static_cast<qsizetype>(size), '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(rows.constData()), static_cast<uLong>(rows.size()),
                  Z_NO_COMPRESSION) != Z_OK)
        return std::nullopt;
    packed.truncate(static_cast<qsizetype>(size));
    return packed;
}

QByteArray PartHeader(const Header& header, QSize part) {
    QByteArray fields;
    AppendBigEndian32(fields, static_cast<std::uint32_t>(part.width()));
    AppendBigEndian32(fields, static_cast<std::uint32_t>(part.height()));
    for (const std::uint8_t field :
         {header.depth, header.colourType, header.compression, header.filter, std::uint8_t{0}})
        fields.append(static_cast<char>(field));
    return fields;
}

} // namespace

PngPart CutPngTopLeft(QIODevice& file, QSize part, std::uint64_t ceilingBytes) {
    ChunkReader chunks(file);
    const std::optional<Header> header = ReadHeader(file, chunks);
    if (!header || header->interlace != 0 || part.isEmpty() ||
        static_cast<std::uint32_t>(part.width()) > header->width ||
        static_cast<std::uint32_t>(part.height()) > header->height)
        return {};
    const auto bits = static_cast<std::uint64_t>(header->BitsPerPixel());
    const std::uint64_t rowBytes = (header->width * bits + 7) / 8;
    if (static_cast<std::uint64_t>(part.height()) * (rowBytes + 1) > ceilingBytes)
        return {PngPart::Outcome::TooLarge, {}};

    QByteArray copied;
    if (!CopyChunksBeforeData(chunks, copied))
        return {};
    const auto keptBytes =
        static_cast<std::size_t>((static_cast<std::uint64_t>(part.width()) * bits + 7) / 8);
    RowCutter rows(rowBytes, keptBytes, std::max<std::size_t>(1, static_cast<std::size_t>(bits / 8)),
                   part.height());
    if (!InflateRows(chunks, rows))
        return {};
    const std::optional<QByteArray> data = Deflated(rows.Part());
    if (!data)
        return {};

    QByteArray png(Signature.data(), static_cast<qsizetype>(Signature.size()));
    AppendChunk(png, "IHDR", PartHeader(*header, part));
    png.append(copied);
    AppendChunk(png, "IDAT", *data);
    AppendChunk(png, "IEND", {});
    return {PngPart::Outcome::Cut, png};
}

} // namespace quillset
