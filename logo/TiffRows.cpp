// The top part of a TIFF's first picture without the strips or tiles below it.
#include "logo/TiffRows.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace quillset {

namespace {

enum Tag : std::uint16_t {
    ImageWidth = 256,
    ImageLength = 257,
    BitsPerSample = 258,
    Compression = 259,
    Photometric = 262,
    StripOffsets = 273,
    Orientation = 274,
    SamplesPerPixel = 277,
    RowsPerStrip = 278,
    StripByteCounts = 279,
    PlanarConfiguration = 284,
    TileWidth = 322,
    TileLength = 323,
    TileOffsets = 324,
    TileByteCounts = 325,
};

// Tags that point at other places of the file (further directories, free space, the strips of an
// old-style JPEG), which the part has no copy of.
constexpr std::array<std::uint16_t, 8> PointerTags{288, 289, 330, 513, 514, 34665, 34853, 40965};

enum Type : std::uint16_t { ShortType = 3, LongType = 4, IfdType = 13 };

// Bytes of one value of each type, 0 for a type this reader does not know.
int TypeBytes(std::uint16_t type) {
    static constexpr std::array<int, 14> Bytes{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < Bytes.size() ? Bytes[type] : 0;
}

// Compressions that a strip cut short below the part's rows still decodes, row after row, and
// JPEG, whose strips go whole.
constexpr std::uint16_t NoCompression = 1;
constexpr std::uint16_t JpegCompression = 7;
constexpr std::array<std::uint16_t, 9> CutCompressions{1, 2, 3, 4, 5, 7, 8, 32773, 32946};
constexpr std::uint16_t YCbCr = 6;

constexpr std::uint16_t EntriesMax = 1000;
constexpr std::uint32_t ValueBytesMax = 1 << 24;

class ByteOrder {
public:
    explicit ByteOrder(bool little) : little_(little) {}
    bool Little() const { return little_; }
    std::uint32_t Get(const std::uint8_t* bytes, int count) const {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= std::uint32_t{bytes[little_ ? i : count - 1 - i]} << (8 * i);
        return value;
    }
    void Put(QByteArray& bytes, std::uint32_t value, int count) const {
        for (int i = 0; i < count; ++i)
            bytes.append(static_cast<char>((value >> (8 * (little_ ? i : count - 1 - i))) & 0xFF));
    }

private:
    bool little_;
};

// One directory entry, its values as the file holds them.
struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    QByteArray values;
};

bool ReadAt(QIODevice& file, qint64 at, char* data, qint64 size) {
    return file.seek(at) && file.read(data, size) == size;
}

class Directory {
public:
    explicit Directory(ByteOrder order) : order_(order) {}

    bool Read(QIODevice& file, std::uint32_t at) {
        std::array<std::uint8_t, 12> raw{};
        if (!ReadAt(file, at, reinterpret_cast<char*>(raw.data()), 2))
            return false;
        const auto count = static_cast<std::uint16_t>(order_.Get(raw.data(), 2));
        if (count == 0 || count > EntriesMax)
            return false;
        for (std::uint16_t i = 0; i < count; ++i) {
            if (!ReadAt(file, at + 2 + 12 * qint64{i}, reinterpret_cast<char*>(raw.data()), 12))
                return false;
            Entry entry{static_cast<std::uint16_t>(order_.Get(raw.data(), 2)),
                        static_cast<std::uint16_t>(order_.Get(raw.data() + 2, 2)),
                        order_.Get(raw.data() + 4, 4),
                        {}};
            const std::uint64_t bytes = std::uint64_t{entry.count} * TypeBytes(entry.type);
            if (TypeBytes(entry.type) == 0 || bytes > ValueBytesMax)
                return false;
            entry.values.resize(static_cast<qsizetype>(bytes));
            if (bytes <= 4)
                std::copy_n(raw.begin() + 8, bytes, entry.values.begin());
            else if (!ReadAt(file, order_.Get(raw.data() + 8, 4), entry.values.data(), entry.values.size()))
                return false;
            entries_.push_back(std::move(entry));
        }
        return true;
    }

    // The values of a tag of whole numbers, none when it is not there or not of whole numbers.
    std::vector<std::uint32_t> Numbers(std::uint16_t tag) const {
        std::vector<std::uint32_t> numbers;
        const Entry* entry = Find(tag);
        if (!entry || (entry->type != ShortType && entry->type != LongType))
            return numbers;
        const int size = TypeBytes(entry->type);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(entry->values.constData());
        for (std::uint32_t i = 0; i < entry->count; ++i)
            numbers.push_back(order_.Get(bytes + i * size, size));
        return numbers;
    }
    std::optional<std::uint32_t> Number(std::uint16_t tag) const {
        const std::vector<std::uint32_t> numbers = Numbers(tag);
        return numbers.empty() ? std::nullopt : std::optional(numbers.front());
    }
    std::uint32_t Number(std::uint16_t tag, std::uint32_t otherwise) const {
        return Number(tag).value_or(otherwise);
    }
    bool Has(std::uint16_t tag) const { return Find(tag) != nullptr; }
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    const Entry* Find(std::uint16_t tag) const {
        const auto found = std::find_if(entries_.begin(), entries_.end(),
                                        [tag](const Entry& entry) { return entry.tag == tag; });
        return found == entries_.end() ? nullptr : &*found;
    }
    ByteOrder order_;
    std::vector<Entry> entries_;
};

// The strips or tiles of the picture: their size, how many across and down, the places and sizes
// the directory gives them, plane after plane.
struct Pieces {
    bool tiled = false;
    std::uint32_t width = 0; // of one strip or tile
    std::uint32_t height = 0;
    std::uint32_t across = 0;
    std::uint32_t down = 0;
    std::uint32_t planes = 1;
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint32_t> bytes;
};

std::uint32_t Divided(std::uint32_t value, std::uint32_t by) {
    return static_cast<std::uint32_t>((std::uint64_t{value} + by - 1) / by);
}

std::optional<Pieces> PiecesOf(const Directory& directory, std::uint32_t width, std::uint32_t height) {
    Pieces pieces;
    pieces.tiled = directory.Has(TileWidth);
    pieces.width = pieces.tiled ? directory.Number(TileWidth, 0) : width;
    pieces.height = pieces.tiled ? directory.Number(TileLength, 0)
                                 : std::min(directory.Number(RowsPerStrip, height), height);
    if (pieces.width == 0 || pieces.height == 0)
        return std::nullopt;
    pieces.across = Divided(width, pieces.width);
    pieces.down = Divided(height, pieces.height);
    pieces.planes = directory.Number(PlanarConfiguration, 1) == 2 ? directory.Number(SamplesPerPixel, 1) : 1;
    pieces.offsets = directory.Numbers(pieces.tiled ? TileOffsets : StripOffsets);
    pieces.bytes = directory.Numbers(pieces.tiled ? TileByteCounts : StripByteCounts);
    const std::uint64_t count = std::uint64_t{pieces.across} * pieces.down * pieces.planes;
    if (pieces.offsets.size() != count || pieces.bytes.size() != count)
        return std::nullopt;
    return pieces;
}

// What the part is made of: its size as the new directory gives it, its pieces' bytes, and the
// rows of each strip when they are made anew from rows.
struct PartPieces {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<std::uint32_t> rowsPerStrip;
    std::vector<QByteArray> pieces;
};

bool ReadPiece(QIODevice& file, std::uint64_t offset, std::uint64_t bytes, QByteArray& into) {
    if (offset + bytes > static_cast<std::uint64_t>(file.size()))
        return false;
    into.resize(static_cast<qsizetype>(bytes));
    return ReadAt(file, static_cast<qint64>(offset), into.data(), static_cast<qint64>(bytes));
}

// How the part is cut from the pieces: an uncompressed picture's rows sit at known places in its
// strips, so the part's rows, of each its first bytes, make one strip of each plane however the
// file cut them;
// otherwise the strips or tiles that hold the part go as they are. Tiles go whole, and the decoder
// wants a picture of at least one; a JPEG strip decodes whole.
struct PartPlan {
    bool fromRows = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t down = 0; // pieces of each plane the part takes
    std::uint32_t across = 0;
    std::uint64_t pieceBytes = 0; // their bytes in the file, every plane's
};

PartPlan PlanOf(const Pieces& pieces, std::uint32_t width, std::uint32_t height, QSize part, bool fromRows,
                bool jpeg) {
    PartPlan plan;
    plan.fromRows = fromRows;
    plan.down = Divided(static_cast<std::uint32_t>(part.height()), pieces.height);
    plan.across = pieces.tiled ? Divided(static_cast<std::uint32_t>(part.width()), pieces.width) : 1;
    plan.width = fromRows       ? static_cast<std::uint32_t>(part.width())
                 : pieces.tiled ? std::min(width, plan.across * pieces.width)
                                : width;
    plan.height = pieces.tiled || jpeg ? std::min(height, plan.down * pieces.height)
                                       : static_cast<std::uint32_t>(part.height());
    for (std::uint32_t plane = 0; !fromRows && plane < pieces.planes; ++plane)
        for (std::uint32_t row = 0; row < plan.down; ++row)
            for (std::uint32_t column = 0; column < plan.across; ++column)
                plan.pieceBytes +=
                    pieces.bytes[(std::size_t{plane} * pieces.down + row) * pieces.across + column];
    return plan;
}

std::optional<PartPieces> WholePieces(QIODevice& file, const Pieces& pieces, const PartPlan& plan) {
    PartPieces out{plan.width, plan.height, std::nullopt, {}};
    for (std::uint32_t plane = 0; plane < pieces.planes; ++plane)
        for (std::uint32_t row = 0; row < plan.down; ++row)
            for (std::uint32_t column = 0; column < plan.across; ++column) {
                const std::size_t index = (std::size_t{plane} * pieces.down + row) * pieces.across + column;
                QByteArray piece;
                if (!ReadPiece(file, pieces.offsets[index], pieces.bytes[index], piece))
                    return std::nullopt;
                out.pieces.push_back(std::move(piece));
            }
    return out;
}

// Of each row its first bytes, those of the part's columns.
std::optional<PartPieces> UncompressedRows(QIODevice& file, const Pieces& pieces, const PartPlan& plan,
                                           std::uint64_t pixelBits, std::uint64_t rowBytes) {
    PartPieces out{plan.width, plan.height, plan.height, {}};
    const std::uint64_t keptBytes = (std::uint64_t{plan.width} * pixelBits + 7) / 8;
    for (std::uint32_t plane = 0; plane < pieces.planes; ++plane) {
        QByteArray strip;
        for (std::uint32_t row = 0; row < plan.height; ++row) {
            const std::size_t index = std::size_t{plane} * pieces.down + row / pieces.height;
            const std::uint64_t within = std::uint64_t{row % pieces.height} * rowBytes;
            QByteArray bytes;
            if (within + rowBytes > pieces.bytes[index] ||
                !ReadPiece(file, pieces.offsets[index] + within, keptBytes, bytes))
                return std::nullopt;
            strip.append(bytes);
        }
        out.pieces.push_back(std::move(strip));
    }
    return out;
}

bool Dropped(const Entry& entry) {
    return entry.type == IfdType ||
           std::find(PointerTags.begin(), PointerTags.end(), entry.tag) != PointerTags.end();
}

Entry Numbers(const ByteOrder& order, std::uint16_t tag, const std::vector<std::uint32_t>& values) {
    Entry entry{tag, LongType, static_cast<std::uint32_t>(values.size()), {}};
    for (const std::uint32_t value : values)
        order.Put(entry.values, value, 4);
    return entry;
}

// A file of one directory: its entries in the order of their tags, their values past four bytes
// behind it, then the pieces.
QByteArray PartFile(const ByteOrder& order, const Directory& directory, const Pieces& pieces,
                    const PartPieces& part) {
    std::vector<Entry> entries;
    for (const Entry& entry : directory.Entries())
        if (!Dropped(entry) && entry.tag != ImageWidth && entry.tag != ImageLength &&
            !(part.rowsPerStrip && entry.tag == RowsPerStrip) && entry.tag != StripOffsets &&
            entry.tag != StripByteCounts && entry.tag != TileOffsets && entry.tag != TileByteCounts)
            entries.push_back(entry);
    entries.push_back(Numbers(order, ImageWidth, {part.width}));
    entries.push_back(Numbers(order, ImageLength, {part.height}));
    if (part.rowsPerStrip)
        entries.push_back(Numbers(order, RowsPerStrip, {*part.rowsPerStrip}));
    std::vector<std::uint32_t> sizes;
    for (const QByteArray& piece : part.pieces)
        sizes.push_back(static_cast<std::uint32_t>(piece.size()));
    entries.push_back(Numbers(order, pieces.tiled ? TileByteCounts : StripByteCounts, sizes));
    // The places are known once the rest is laid out; a placeholder of their size holds theirs.
    const std::uint16_t offsetsTag = pieces.tiled ? TileOffsets : StripOffsets;
    entries.push_back(Numbers(order, offsetsTag, std::vector<std::uint32_t>(part.pieces.size(), 0)));
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });

    const auto directoryBytes = static_cast<std::uint32_t>(2 + 12 * entries.size() + 4);
    std::uint32_t valuesEnd = 8 + directoryBytes;
    for (const Entry& entry : entries)
        if (entry.values.size() > 4)
            valuesEnd += static_cast<std::uint32_t>((entry.values.size() + 1) / 2 * 2);
    std::vector<std::uint32_t> places;
    std::uint32_t place = valuesEnd;
    for (const QByteArray& piece : part.pieces) {
        places.push_back(place);
        place += static_cast<std::uint32_t>(piece.size());
    }
    for (Entry& entry : entries)
        if (entry.tag == offsetsTag)
            entry = Numbers(order, offsetsTag, places);

    QByteArray file(order.Little() ? "II" : "MM");
    order.Put(file, 42, 2);
    order.Put(file, 8, 4);
    order.Put(file, static_cast<std::uint32_t>(entries.size()), 2);
    QByteArray values;
    std::uint32_t valuePlace = 8 + directoryBytes;
    for (const Entry& entry : entries) {
        order.Put(file, entry.tag, 2);
        order.Put(file, entry.type, 2);
        order.Put(file, entry.count, 4);
        if (entry.values.size() <= 4) {
            file.append(entry.values).append(4 - entry.values.size(), '\0');
            continue;
        }
        order.Put(file, valuePlace, 4);
        values.append(entry.values);
        if (values.size() % 2 != 0)
            values.append('\0');
        valuePlace = 8 + directoryBytes + static_cast<std::uint32_t>(values.size());
    }
    order.Put(file, 0, 4);
    file.append(values);
    for (const QByteArray& piece : part.pieces)
        file.append(piece);
    return file;
}

// The decoded bytes of a picture of that size and samples, as the decoder counts them: 4 bytes a
// pixel at least, 8 for 16-bit samples, 16 for 32-bit ones.
std::uint64_t DecodedBytes(std::uint32_t width, std::uint32_t height, const Directory& directory) {
    const std::vector<std::uint32_t> bits = directory.Numbers(BitsPerSample);
    const std::uint32_t widest = bits.empty() ? 1 : *std::max_element(bits.begin(), bits.end());
    const std::uint64_t pixelBytes = widest > 16 ? 16 : widest > 8 ? 8 : 4;
    return std::uint64_t{width} * height * pixelBytes;
}

// The bits of one pixel in a row of one plane: every sample's, or one sample's when each plane
// holds one.
std::uint64_t PixelBits(const Directory& directory, const Pieces& pieces) {
    const std::vector<std::uint32_t> bits = directory.Numbers(BitsPerSample);
    const std::uint32_t samples = directory.Number(SamplesPerPixel, 1);
    std::uint64_t pixelBits = 0;
    for (std::uint32_t sample = 0; sample < (pieces.planes > 1 ? 1 : samples); ++sample)
        pixelBits += bits.empty() ? 1 : bits[std::min<std::size_t>(sample, bits.size() - 1)];
    return pixelBits;
}

} // namespace

FilePart CutTiffTopLeft(QIODevice& file, QSize part, std::uint64_t ceilingBytes) {
    std::array<std::uint8_t, 8> head{};
    if (file.isSequential() || !ReadAt(file, 0, reinterpret_cast<char*>(head.data()), head.size()) ||
        !((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M')))
        return {};
    const ByteOrder order(head[0] == 'I');
    Directory directory(order);
    if (order.Get(&head[2], 2) != 42 || !directory.Read(file, order.Get(&head[4], 4)))
        return {};
    const std::uint32_t width = directory.Number(ImageWidth, 0);
    const std::uint32_t height = directory.Number(ImageLength, 0);
    const auto compression = static_cast<std::uint16_t>(directory.Number(Compression, NoCompression));
    const std::uint32_t planar = directory.Number(PlanarConfiguration, 1);
    if (width == 0 || height == 0 || directory.Number(Orientation, 1) != 1 || (planar != 1 && planar != 2) ||
        std::find(CutCompressions.begin(), CutCompressions.end(), compression) == CutCompressions.end() ||
        part.isEmpty() || static_cast<std::uint32_t>(part.width()) > width ||
        static_cast<std::uint32_t>(part.height()) > height)
        return {};
    const std::optional<Pieces> pieces = PiecesOf(directory, width, height);
    if (!pieces)
        return {};
    const bool fromRows =
        compression == NoCompression && !pieces->tiled && directory.Number(Photometric, 0) != YCbCr;
    const PartPlan plan = PlanOf(*pieces, width, height, part, fromRows, compression == JpegCompression);
    if (DecodedBytes(plan.width, plan.height, directory) > ceilingBytes || plan.pieceBytes > ceilingBytes)
        return {FilePart::Outcome::TooLarge, {}};
    const std::uint64_t pixelBits = PixelBits(directory, *pieces);
    const std::optional<PartPieces> kept =
        fromRows
            ? UncompressedRows(file, *pieces, plan, pixelBits, (std::uint64_t{width} * pixelBits + 7) / 8)
            : WholePieces(file, *pieces, plan);
    if (!kept)
        return {};
    return {FilePart::Outcome::Cut, PartFile(order, directory, *pieces, *kept)};
}

} // namespace quillset
