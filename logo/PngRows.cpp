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

// The seven passes of an interlaced picture, each a picture of its own of every dx-th pixel of
// every dy-th row from (x0, y0); a plain picture is one pass of every pixel.
struct Pass {
    std::uint32_t x0;
    std::uint32_t y0;
    std::uint32_t dx;
    std::uint32_t dy;
};
constexpr std::array<Pass, 7> Adam7{
    {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};
constexpr Pass WholePicture{0, 0, 1, 1};

// What the part needs of one pass: its first keptRows rows, of each its first keptBytes bytes.
struct PassPart {
    Pass pass;
    std::uint64_t rows = 0;     // the rows the pass holds
    std::uint64_t rowBytes = 0; // the bytes of each, its filter type not counted
    std::uint32_t keptRows = 0;
    std::uint32_t keptColumns = 0;
    std::size_t keptBytes = 0;
};

// Pixels of pass from `first` on in a picture `size` long: the pass's pixels across or down.
std::uint64_t PassCount(std::uint64_t size, std::uint32_t first, std::uint32_t step) {
    return size > first ? (size - first + step - 1) / step : 0;
}

// The passes that hold data, in the order the file holds them: a pass with no pixel has no rows
// at all, not even their filter types.
std::vector<PassPart> PassesOf(const Header& header, QSize part) {
    const auto bits = static_cast<std::uint64_t>(header.BitsPerPixel());
    std::vector<PassPart> passes;
    const auto add = [&](const Pass& pass) {
        const std::uint64_t columns = PassCount(header.width, pass.x0, pass.dx);
        const std::uint64_t rows = PassCount(header.height, pass.y0, pass.dy);
        if (columns == 0 || rows == 0)
            return;
        const auto keptColumns = static_cast<std::uint32_t>(PassCount(part.width(), pass.x0, pass.dx));
        const auto keptRows =
            keptColumns > 0 ? static_cast<std::uint32_t>(PassCount(part.height(), pass.y0, pass.dy)) : 0;
        passes.push_back({pass, rows, (columns * bits + 7) / 8, keptRows, keptColumns,
                          static_cast<std::size_t>((keptColumns * bits + 7) / 8)});
    };
    if (header.interlace == 0)
        add(WholePicture);
    else
        for (const Pass& pass : Adam7)
            add(pass);
    return passes;
}

// The passes up to the last that the part needs, of which only the rows the part needs.
std::size_t LastNeeded(const std::vector<PassPart>& passes) {
    std::size_t last = 0;
    for (std::size_t i = 0; i < passes.size(); ++i)
        if (passes[i].keptRows > 0)
            last = i;
    return last;
}

// The inflated bytes the part takes: every pass before the last it needs whole, as the data runs
// on from one pass to the next.
std::uint64_t InflatedBytes(const std::vector<PassPart>& passes) {
    std::uint64_t bytes = 0;
    const std::size_t last = LastNeeded(passes);
    for (std::size_t i = 0; i <= last && i < passes.size(); ++i)
        bytes += (i < last ? passes[i].rows : passes[i].keptRows) * (passes[i].rowBytes + 1);
    return bytes;
}

// Takes the inflated stream of filtered rows (a filter type byte, then the row), pass by pass, and
// keeps the first bytes of the rows the part needs, unfiltered; the rest is passed over.
class RowCutter {
public:
    RowCutter(std::vector<PassPart> passes, std::size_t bytesPerPixel)
        : passes_(std::move(passes)), last_(LastNeeded(passes_)), bytesPerPixel_(bytesPerPixel),
          kept_(passes_.size()) {
        StartPass();
    }

    // False on a filter type the format does not have. Bytes past the last row wanted are ignored.
    bool Take(const std::uint8_t* data, std::size_t size) {
        while (size > 0 && !Done()) {
            const PassPart& pass = passes_[index_];
            if (passRow_ >= pass.keptRows) {
                const auto skipped = static_cast<std::size_t>(std::min<std::uint64_t>(skipLeft_, size));
                skipLeft_ -= skipped;
                data += skipped;
                size -= skipped;
                if (skipLeft_ == 0)
                    NextPass();
                continue;
            }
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
            const std::uint64_t end = column < KeptBytes() ? KeptBytes() : pass.rowBytes;
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(end - column, size));
            if (column < KeptBytes())
                std::memcpy(row_.data() + column, data, count);
            position_ += count;
            data += count;
            size -= count;
            if (position_ == pass.rowBytes + 1)
                EndRow();
        }
        return true;
    }
    bool Done() const { return index_ > last_ || passes_.empty(); }

    // The part's rows, each a filter type of none and the row, put together from the passes.
    QByteArray Part(QSize part, int bits) const {
        const std::size_t rowBytes = (static_cast<std::size_t>(part.width()) * bits + 7) / 8;
        QByteArray rows(static_cast<qsizetype>((rowBytes + 1) * static_cast<std::size_t>(part.height())),
                        '\0');
        auto* out = reinterpret_cast<std::uint8_t*>(rows.data());
        for (std::size_t i = 0; i < passes_.size(); ++i) {
            const PassPart& pass = passes_[i];
            for (std::uint32_t r = 0; r < pass.keptRows; ++r) {
                const std::uint8_t* in = kept_[i].data() + r * pass.keptBytes;
                std::uint8_t* line = out + (pass.pass.y0 + r * pass.pass.dy) * (rowBytes + 1) + 1;
                for (std::uint32_t c = 0; c < pass.keptColumns; ++c)
                    MovePixel(in, c, line, pass.pass.x0 + c * pass.pass.dx, bits);
            }
        }
        return rows;
    }

private:
    std::uint64_t KeptBytes() const { return row_.size(); }

    // Pixel `from` of a packed row to pixel `to` of another, whole bytes or bits high first.
    static void MovePixel(const std::uint8_t* in, std::uint32_t from, std::uint8_t* out, std::uint32_t to,
                          int bits) {
        if (bits >= 8) {
            const auto bytes = static_cast<std::size_t>(bits / 8);
            std::memcpy(out + to * bytes, in + from * bytes, bytes);
            return;
        }
        const auto mask = static_cast<std::uint8_t>((1u << bits) - 1);
        const auto fromShift = static_cast<unsigned>(8 - bits - static_cast<int>(from * bits % 8));
        const auto toShift = static_cast<unsigned>(8 - bits - static_cast<int>(to * bits % 8));
        const auto value = static_cast<std::uint8_t>((in[from * bits / 8] >> fromShift) & mask);
        out[to * bits / 8] = static_cast<std::uint8_t>(out[to * bits / 8] | value << toShift);
    }

    void StartPass() {
        if (Done())
            return;
        const PassPart& pass = passes_[index_];
        row_.assign(pass.keptBytes, 0);
        above_.assign(pass.keptBytes, 0); // each pass filters against zero above its top row
        kept_[index_].reserve(pass.keptBytes * pass.keptRows);
        passRow_ = 0;
        position_ = 0;
        skipLeft_ = (pass.rows - pass.keptRows) * (pass.rowBytes + 1);
    }
    void NextPass() {
        ++index_;
        StartPass();
    }
    void EndRow() {
        Unfilter(filter_, row_, above_, bytesPerPixel_);
        kept_[index_].insert(kept_[index_].end(), row_.begin(), row_.end());
        std::swap(row_, above_);
        position_ = 0;
        ++passRow_;
        // The last pass the part needs is done with its last kept row; the others go on to their end.
        if (passRow_ == passes_[index_].keptRows && (index_ == last_ || skipLeft_ == 0))
            NextPass();
    }

    std::vector<PassPart> passes_;
    std::size_t last_;
    std::size_t bytesPerPixel_;
    std::size_t index_ = 0;      // the pass being read
    std::uint32_t passRow_ = 0;  // the row within the pass
    std::uint64_t position_ = 0; // within the current filtered row; 0 is its filter type
    std::uint64_t skipLeft_ = 0; // the bytes of the pass's rows past those kept
    std::uint8_t filter_ = 0;
    std::vector<std::uint8_t> row_;
    std::vector<std::uint8_t> above_; // zero above the pass's top row
    std::vector<std::vector<std::uint8_t>> kept_;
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

FilePart CutPngTopLeft(QIODevice& file, QSize part, std::uint64_t ceilingBytes) {
    ChunkReader chunks(file);
    const std::optional<Header> header = ReadHeader(file, chunks);
    if (!header || part.isEmpty() || static_cast<std::uint32_t>(part.width()) > header->width ||
        static_cast<std::uint32_t>(part.height()) > header->height)
        return {};
    const int bits = header->BitsPerPixel();
    std::vector<PassPart> passes = PassesOf(*header, part);
    if (InflatedBytes(passes) > ceilingBytes)
        return {FilePart::Outcome::TooLarge, {}};

    QByteArray copied;
    if (!CopyChunksBeforeData(chunks, copied))
        return {};
    RowCutter rows(std::move(passes), std::max<std::size_t>(1, static_cast<std::size_t>(bits / 8)));
    if (!InflateRows(chunks, rows))
        return {};
    const std::optional<QByteArray> data = Deflated(rows.Part(part, bits));
    if (!data)
        return {};

    QByteArray png(Signature.data(), static_cast<qsizetype>(Signature.size()));
    AppendChunk(png, "IHDR", PartHeader(*header, part));
    png.append(copied);
    AppendChunk(png, "IDAT", *data);
    AppendChunk(png, "IEND", {});
    return {FilePart::Outcome::Cut, png};
}

} // namespace quillset
