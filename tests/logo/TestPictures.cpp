/*
 * Builds PNG, BMP, GIF and TIFF files byte by byte, in layouts a caller picks, and in-memory
 * pictures for tests. PNG and GIF go straight to a path and take their pixels from the caller's
 * row or index source, through a compressor that cuts its output into chunks or blocks. BMP and
 * TIFF come back as bytes, with pixels computed from their position; BMP's direct colours, TIFF's
 * samples and the in-memory pictures share one colour formula and one alpha formula, so what a
 * reader decodes can be compared with a computed picture. Sizes and offsets are worked out before
 * the headers that hold them are written, so the order of the steps matters throughout.
 */
#include "logo/TestPictures.h"

#include <QFile>
#include <QRect>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>
#include <zlib.h>

namespace quillset::test {

namespace {

// The shifts run from the top byte down whatever the machine's own byte order, so 258 goes out as
// 00 00 01 02.
void AppendBigEndian32(QByteArray& out, std::uint32_t value) {
    for (const int shift : {24, 16, 8, 0})
        out.append(static_cast<char>((value >> shift) & 0xFF));
}

// The length field counts the data alone, while the checksum covers the type and the data. That is
// why the CRC starts 4 bytes into the chunk: it skips the length but not the type. Empty data is
// valid and gives a 12-byte chunk.
bool WriteChunk(QFile& file, const char* type, const QByteArray& data) {
    QByteArray chunk;
    AppendBigEndian32(chunk, static_cast<std::uint32_t>(data.size()));
    chunk.append(type, 4);
    chunk.append(data);
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(chunk.constData()) + 4, static_cast<uInt>(chunk.size() - 4));
    AppendBigEndian32(chunk, static_cast<std::uint32_t>(crc));
    return file.write(chunk) == chunk.size();
}

// The colour type is the index, and the types PNG leaves undefined, 1 and 5, have 0 channels.
// Colour type 6 with depth 16 gives 4 * 16 = 64 bits; a palette picture of depth 2 gives 2.
int BitsPerPixel(const PngLayout& layout) {
    static constexpr std::array<int, 7> Channels{1, 0, 3, 1, 2, 0, 4};
    return Channels[static_cast<std::size_t>(layout.colourType)] * layout.depth;
}

// PNG's fourth predictor: whichever neighbour is nearest to left + up - upLeft. With left 10, up
// 20 and upLeft 15 the estimate is 15, the distances are 5, 5 and 0, and upLeft is taken.
int Paeth(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    // Ties go to left, then up, then upLeft. A decoder breaks them in this order too, so swapping
    // the tests would corrupt the rows where distances are equal.
    if (toLeft <= toUp && toLeft <= toUpLeft)
        return left;
    return toUp <= toUpLeft ? up : upLeft;
}

// The filter type byte and the row filtered against the one above.
void Filter(int type, const std::vector<std::uint8_t>& row, const std::vector<std::uint8_t>& above,
            std::size_t bytesPerPixel, std::vector<std::uint8_t>& out) {
    // One byte longer than the row, for the filter type in front; the buffer is reused from row to
    // row, so its old contents are replaced here.
    out.assign(row.size() + 1, 0);
    out[0] = static_cast<std::uint8_t>(type);
    for (std::size_t i = 0; i < row.size(); ++i) {
        // The left neighbour is the same byte of the pixel before, hence the step of a whole
        // pixel; before the first pixel it counts as 0. Predictions use the raw bytes of both
        // rows, never the filtered ones, as the decoder has the raw bytes by then.
        const int left = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
        const int upLeft = i >= bytesPerPixel ? above[i - bytesPerPixel] : 0;
        int predicted = 0;
        switch (type) {
        case 1:
            predicted = left;
            break;
        case 2:
            predicted = above[i];
            break;
        case 3:
            // The sum is taken as int, so 200 and 100 average to 150 without wrapping at 256.
            predicted = (left + above[i]) / 2;
            break;
        case 4:
            predicted = Paeth(left, above[i], upLeft);
            break;
        default:
            break;
        }
        // The difference is kept modulo 256: a byte of 3 predicted as 5 is stored as 254, and the
        // decoder's addition wraps back to 3.
        out[i + 1] = static_cast<std::uint8_t>(row[i] - predicted);
    }
}

// Deflates the filtered rows into data chunks of the layout's size.
class DataWriter {
public:
    // The chunk size must be above 0, as the buffer is all the room deflate gets. A failed start
    // is remembered in ready_ and makes each later Write or Finish return false. Nothing is
    // written to the file here.
    DataWriter(QFile& file, int chunkBytes) : file_(file), chunk_(static_cast<std::size_t>(chunkBytes)) {
        ready_ = deflateInit(&stream_, Z_BEST_SPEED) == Z_OK;
    }
    ~DataWriter() { deflateEnd(&stream_); }
    // A copy would share zlib's state through stream_ and end it twice.
    DataWriter(const DataWriter&) = delete;
    DataWriter& operator=(const DataWriter&) = delete;

    // Success does not mean the bytes are in the file: they may still wait inside zlib or in
    // chunk_ until a later call or Finish.
    bool Write(const std::vector<std::uint8_t>& bytes) {
        return Deflate(bytes.data(), bytes.size(), Z_NO_FLUSH);
    }
    // Must follow the last Write, once: it drains zlib and writes the last chunk, which may be
    // shorter than the others.
    bool Finish() { return Deflate(nullptr, 0, Z_FINISH); }

private:
    // Feeds the input to zlib and writes a chunk each time chunk_ fills. While rows are written,
    // the loop ends when the input is used up; at the finish it runs on until zlib reports the end
    // of the stream, since one call may not have room for all that is pending.
    bool Deflate(const std::uint8_t* data, std::size_t size, int flush) {
        if (!ready_)
            return false;
        // zlib's field is a pointer to non-const unless built otherwise, but deflate does not
        // write to its input.
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = static_cast<uInt>(size);
        int status = Z_OK;
        do {
            // Output carries on after the bytes left by the call before, so chunk borders fall
            // without regard to rows.
            stream_.next_out = chunk_.data() + used_;
            stream_.avail_out = static_cast<uInt>(chunk_.size() - used_);
            status = deflate(&stream_, flush);
            used_ = chunk_.size() - stream_.avail_out;
            if ((used_ == chunk_.size() || (flush == Z_FINISH && status == Z_STREAM_END)) && !Flush())
                return false;
        } while (stream_.avail_in > 0 || (flush == Z_FINISH && status != Z_STREAM_END));
        // Z_BUF_ERROR means that no progress was possible, for instance with no input to take, and
        // leaves the stream usable.
        return status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR;
    }
    bool Flush() {
        // With nothing gathered there is no chunk to write, which counts as success, so no empty
        // data chunk appears.
        const bool written = used_ == 0 || WriteChunk(file_, "IDAT",
                                                      QByteArray(reinterpret_cast<const char*>(chunk_.data()),
                                                                 static_cast<qsizetype>(used_)));
        used_ = 0;
        return written;
    }

    QFile& file_;
    std::vector<std::uint8_t> chunk_;
    // Bytes of chunk_ filled and not yet in the file; below the chunk size between calls.
    std::size_t used_ = 0;
    z_stream stream_{};
    bool ready_ = false;
};

// The first column and row a pass takes, and its steps across and down.
struct Pass {
    int x;
    int y;
    int dx;
    int dy;
};
// PNG's fixed order of passes. Together they take each pixel once: the first takes one in every 8
// by 8 block, the last all of the odd rows.
constexpr std::array<Pass, 7> Adam7{
    {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};

bool WriteRows(const PngLayout& layout, const PngRowSource& rows, DataWriter& data) {
    // Below 8 bits a pixel the filters still look one whole byte back, so the distance is at least
    // 1.
    const std::size_t bytesPerPixel = std::max(1, BitsPerPixel(layout) / 8);
    std::vector<std::uint8_t> row(PngRowBytes(layout));
    std::vector<std::uint8_t> above(row.size(), 0);
    std::vector<std::uint8_t> filtered;
    for (int y = 0; y < layout.height; ++y) {
        // After the swap below, row holds the bytes of an older row, so the source has to set
        // every byte, spare bits at the end included.
        rows(y, row);
        // A row like the one above goes as zeros (the up filter), as an encoder would write it.
        if (y > 0 && row == above) {
            filtered.assign(row.size() + 1, 0);
            filtered[0] = 2;
        } else {
            // The filter type cycles through all five by row number: row 0 is unfiltered, row 4
            // uses Paeth, row 5 is unfiltered again.
            Filter(y % 5, row, above, bytesPerPixel, filtered);
        }
        if (!data.Write(filtered))
            return false;
        // The raw row becomes the one above without a copy.
        std::swap(row, above);
    }
    return true;
}

// Each pass a picture of its own, filtered from its own top row.
// Pixel i of a packed row: its bytes, or its bits high bits first.
void CopyPixel(const std::vector<std::uint8_t>& from, int i, std::vector<std::uint8_t>& to, int j, int bits) {
    // From 8 bits up a pixel is whole bytes at a whole offset; below that it shares its byte with
    // others.
    if (bits >= 8) {
        const int bytes = bits / 8;
        std::copy_n(from.begin() + i * bytes, bytes, to.begin() + j * bytes);
        return;
    }
    // With 2 bits, pixel 5 starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4, then masked
    // with 3.
    const int value =
        (from[static_cast<std::size_t>(i * bits / 8)] >> (8 - bits - i * bits % 8)) & ((1 << bits) - 1);
    // The bits are ORed in, so the target row must be zeroed before its first pixel.
    to[static_cast<std::size_t>(j * bits / 8)] |=
        static_cast<std::uint8_t>(value << (8 - bits - j * bits % 8));
}

bool WriteInterlacedRows(const PngLayout& layout, const PngRowSource& rows, DataWriter& data) {
    const int bits = BitsPerPixel(layout);
    const auto bytesPerPixel = static_cast<std::size_t>(std::max(1, bits / 8));
    std::vector<std::uint8_t> whole(PngRowBytes(layout));
    std::vector<std::uint8_t> filtered;
    // Each pass's top row filtered another way, against the zero row above it.
    int firstFilter = 0;
    for (const Pass& pass : Adam7) {
        // Counted before the skip below, so a pass keeps its filter whether or not earlier passes
        // were empty.
        ++firstFilter;
        // A small picture leaves some passes without pixels. They add nothing to the data, not
        // even filter bytes: a picture 1 pixel wide has no second pass.
        if (pass.x >= layout.width || pass.y >= layout.height)
            continue;
        // Columns in the pass, rounded up. For a width of 10, the second pass gives (10 - 4 + 7) /
        // 8 = 1, column 4 alone; the last gives 10.
        const int across = (layout.width - pass.x + pass.dx - 1) / pass.dx;
        std::vector<std::uint8_t> row((static_cast<std::size_t>(across) * bits + 7) / 8);
        // Each pass has rows of its own length, so its filters start afresh from a zero row.
        std::vector<std::uint8_t> above(row.size(), 0);
        for (int y = pass.y, index = 0; y < layout.height; y += pass.dy, ++index) {
            // The source gives the full row, and several passes ask for the same y, going back to
            // the top each time. It must therefore answer in any order and with the same pixels.
            rows(y, whole);
            std::fill(row.begin(), row.end(), 0);
            for (int i = 0; i < across; ++i)
                CopyPixel(whole, pass.x + i * pass.dx, row, i, bits);
            // The first pass starts with filter 1, the fourth with 4, the fifth with 0; within a
            // pass each row moves on by one.
            Filter((firstFilter + index) % 5, row, above, bytesPerPixel, filtered);
            if (!data.Write(filtered))
                return false;
            std::swap(row, above);
        }
    }
    return true;
}

// The 13 bytes of IHDR: two sizes, then depth, colour type, compression, filter method and
// interlacing, a byte each. Compression and filter method are 0, the one value PNG defines for
// them.
QByteArray Header(const PngLayout& layout) {
    QByteArray fields;
    AppendBigEndian32(fields, static_cast<std::uint32_t>(layout.width));
    AppendBigEndian32(fields, static_cast<std::uint32_t>(layout.height));
    for (const int field : {layout.depth, layout.colourType, 0, 0, layout.interlaced ? 1 : 0})
        fields.append(static_cast<char>(field));
    return fields;
}

} // namespace

// Rounded up to whole bytes, without the filter byte: 10 pixels of 1 bit take (10 + 7) / 8 = 2
// bytes. The factors are widened first so that a wide row does not overflow int.
std::size_t PngRowBytes(const PngLayout& layout) {
    return (static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(BitsPerPixel(layout)) + 7) / 8;
}

// Chunks go out in the order PNG demands: gamma before the palette, the palette before
// transparency, both before the data. The first failed write returns false and leaves the partial
// file in place.
bool WritePng(const QString& path, const PngLayout& layout, const PngRowSource& rows) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("\x89PNG\r\n\x1a\n", 8) != 8 ||
        !WriteChunk(file, "IHDR", Header(layout)))
        return false;
    // The length is given because the text holds a zero byte between keyword and value, where a
    // plain C string would end: 7 + 1 + 17 = 25.
    const QByteArray text("Comment\0made for the test", 25);
    if (layout.ancillary &&
        (!WriteChunk(file, "tEXt", text) || !WriteChunk(file, "gAMA", QByteArray("\x00\x00\xb1\x8f", 4))))
        return false;
    if ((!layout.palette.isEmpty() && !WriteChunk(file, "PLTE", layout.palette)) ||
        (!layout.transparency.isEmpty() && !WriteChunk(file, "tRNS", layout.transparency)))
        return false;
    DataWriter data(file, layout.chunkBytes);
    const bool written =
        layout.interlaced ? WriteInterlacedRows(layout, rows, data) : WriteRows(layout, rows, data);
    // Finish has to run before the second text chunk, as it writes the last data chunk and PNG's
    // data chunks must stand together.
    return written && data.Finish() && (!layout.ancillary || WriteChunk(file, "tEXt", text)) &&
           WriteChunk(file, "IEND", {});
}

// A file with a full header and an empty data chunk: a reader can learn the size and format from
// it but gets no pixels. Palette and transparency are left out even if the layout has them.
bool WritePngHeader(const QString& path, const PngLayout& layout) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("\x89PNG\r\n\x1a\n", 8) == 8 &&
           WriteChunk(file, "IHDR", Header(layout)) && WriteChunk(file, "IDAT", {}) &&
           WriteChunk(file, "IEND", {});
}

namespace {

// Low byte first, as BMP stores numbers. A negative number cast to unsigned keeps its two's
// complement form: -5 in 4 bytes is FB FF FF FF.
void AppendLittle(QByteArray& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A count of 0 stands for the full table, 1 << bits, as in the BMP header.
int ColourCount(const BmpLayout& layout) {
    return layout.colours != 0 ? layout.colours : 1 << layout.bits;
}

// Runs of one index, two indexes in turn, and indexes that change at every pixel.
int BmpIndex(const BmpLayout& layout, int x, int y) {
    // Columns 22 to 28 of every 29 alternate between 3 and 5 + y; elsewhere the first 8 of every
    // 13 hold runs of up to six, and the rest follow x squared. Row 0 with 16 colours starts with
    // six 0s, two 1s, then 0, 1, 4, 9, 0. RunLengthRow thus meets each of its cases in a wide
    // enough row.
    const int index = x % 29 >= 22 ? (x % 2 == 0 ? 3 : 5 + y) : x % 13 < 8 ? x / 6 + 5 * y : x * x + y;
    return index % ColourCount(layout);
}

// Green falls by one per index, so no two of up to 256 entries are equal and a wrong index shows
// as a wrong colour.
QRgb BmpTableColour(int index) {
    return qRgb((index * 37) & 0xFF, 255 - index, (index * 11) & 0xFF);
}

// A channel of 0..255 scaled to the bits a mask gives it, at the mask's place.
std::uint32_t InMask(int channel, std::uint32_t mask) {
    // An absent channel has mask 0, which the search for the lowest set bit below could never
    // finish.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    // The mask's bits must be adjacent, as top is also the channel's largest value. For mask
    // 0x07E0 the shift is 5 and top is 63, so a channel of 128 becomes 128 * 63 / 255 = 31, placed
    // at bit 5.
    const std::uint32_t top = mask >> shift;
    return (static_cast<std::uint32_t>(channel) * top / 255) << shift;
}

std::uint32_t BmpPixel(const BmpLayout& layout, int x, int y) {
    const QRgb colour = SampleColour(x, y);
    const int alpha = (5 * x + 3 * y) & 0xFF;
    // Masks apply with compression 3, or when a header of 108 bytes or more carries them.
    // Otherwise the fixed layouts below hold: 5 bits a channel for 16 bits, a byte a channel above
    // that.
    if (layout.compression == 3 || (layout.headerBytes >= 108 && layout.masks[0] != 0))
        return InMask(qRed(colour), layout.masks[0]) | InMask(qGreen(colour), layout.masks[1]) |
               InMask(qBlue(colour), layout.masks[2]) | InMask(alpha, layout.masks[3]);
    if (layout.bits == 16)
        return static_cast<std::uint32_t>((qRed(colour) >> 3) << 10 | (qGreen(colour) >> 3) << 5 |
                                          qBlue(colour) >> 3);
    // Blue is in the lowest byte, so AppendLittle stores blue, green, red; with 32 bits the fourth
    // byte is 0.
    return static_cast<std::uint32_t>(qRed(colour) << 16 | qGreen(colour) << 8 | qBlue(colour));
}

// One row as stored uncompressed, padded to 4 bytes.
QByteArray BmpRow(const BmpLayout& layout, int y) {
    QByteArray row;
    // Indexes are packed high bits first. This needs a width that divides 8, and indexes that fit
    // it, or a byte would never come to exactly 8 bits or neighbours would overlap.
    if (layout.bits <= 8) {
        std::uint32_t bits = 0;
        int count = 0;
        for (int x = 0; x < layout.width; ++x) {
            bits = bits << layout.bits | static_cast<std::uint32_t>(BmpIndex(layout, x, y));
            count += layout.bits;
            if (count == 8) {
                row.append(static_cast<char>(bits));
                bits = 0;
                count = 0;
            }
        }
        // The last pixels move to the high end of their byte: five 1-bit pixels are shifted up by
        // 3.
        if (count > 0)
            row.append(static_cast<char>(bits << (8 - count)));
    } else {
        for (int x = 0; x < layout.width; ++x)
            AppendLittle(row, BmpPixel(layout, x, y), layout.bits / 8);
    }
    while (row.size() % 4 != 0)
        row.append('\0');
    return row;
}

// Runs of one index of three pixels or more as runs, the rest as they stand (single pixels as runs
// of one, as absolute mode takes three or more), two pixels a byte with 4 bits.
QByteArray RunLengthRow(const BmpLayout& layout, int y) {
    const bool nibbles = layout.compression == 2;
    const int width = layout.width;
    // Length of the run of one index from x, cut at 255 because the count is stored in one byte.
    const auto runAt = [&](int x) {
        int end = x;
        while (end < width && end - x < 255 && BmpIndex(layout, end, y) == BmpIndex(layout, x, y))
            ++end;
        return end - x;
    };
    // Two 4-bit pixels share a byte, the first in the high half; with 8 bits the second is
    // ignored.
    const auto pair = [nibbles](int first, int second) {
        return static_cast<char>(nibbles ? first << 4 | second : first);
    };
    // Two indexes in turn, which a run of 4-bit pixels can carry.
    const auto turnsAt = [&](int x) {
        int end = x;
        while (nibbles && end < width && end - x < 255 &&
               BmpIndex(layout, end, y) == BmpIndex(layout, x + (end - x) % 2, y))
            ++end;
        return end - x;
    };
    QByteArray row;
    int x = 0;
    while (x < width) {
        if (const int run = runAt(x); run >= 3) {
            row.append(static_cast<char>(run)).append(pair(BmpIndex(layout, x, y), BmpIndex(layout, x, y)));
            x += run;
            continue;
        }
        // Any two neighbours pass as a turn of 2, so a short count says nothing; from 4 on the
        // pattern really repeats and saves room.
        if (const int turns = turnsAt(x); turns >= 4) {
            row.append(static_cast<char>(turns))
                .append(pair(BmpIndex(layout, x, y), BmpIndex(layout, x + 1, y)));
            x += turns;
            continue;
        }
        // Gathers pixels until a run or a turn worth coding starts. Both tests have just failed at
        // x, so at least one pixel is taken and the outer loop always moves on.
        int end = x;
        while (end < width && end - x < 255 && runAt(end) < 3 && turnsAt(end) < 4)
            ++end;
        // After a zero byte, 0, 1 and 2 mean end of row, end of picture and a jump, so a literal
        // count must be 3 or more.
        if (end - x < 3) {
            for (; x < end; ++x)
                row.append('\1').append(pair(BmpIndex(layout, x, y), 0));
            continue;
        }
        // The count is of pixels, not bytes. Five 4-bit pixels take 3 bytes, the last half-filled
        // with 0, and a padding byte makes 4, since literals end on an even offset.
        row.append('\0').append(static_cast<char>(end - x));
        QByteArray literal;
        for (int i = x; i < end; i += nibbles ? 2 : 1)
            literal.append(pair(BmpIndex(layout, i, y), i + 1 < end ? BmpIndex(layout, i + 1, y) : 0));
        if (literal.size() % 2 != 0)
            literal.append('\0');
        row.append(literal);
        x = end;
    }
    // The row is already full, so this run reaches past its right edge by overflowBy pixels.
    if (layout.overflowBy > 0)
        row.append(static_cast<char>(layout.overflowBy)).append(pair(1, 2));
    // Two zero bytes end the row.
    return row.append('\0').append('\0');
}

QByteArray BmpInfoHeader(const BmpLayout& layout, std::uint32_t pixelBytes) {
    QByteArray header;
    // A negative height is how BMP marks rows stored from the top.
    const int height = layout.topDown ? -layout.height : layout.height;
    AppendLittle(header, static_cast<std::uint32_t>(layout.headerBytes), 4);
    // The 12-byte header has 16-bit sizes and ends after the bit depth, with no field for
    // compression or a colour count.
    if (layout.headerBytes == 12) {
        AppendLittle(header, static_cast<std::uint32_t>(layout.width), 2);
        AppendLittle(header, static_cast<std::uint32_t>(height), 2);
        AppendLittle(header, 1, 2);
        AppendLittle(header, static_cast<std::uint32_t>(layout.bits), 2);
        return header;
    }
    AppendLittle(header, static_cast<std::uint32_t>(layout.width), 4);
    AppendLittle(header, static_cast<std::uint32_t>(height), 4);
    AppendLittle(header, 1, 2);
    AppendLittle(header, static_cast<std::uint32_t>(layout.bits), 2);
    AppendLittle(header, static_cast<std::uint32_t>(layout.compression), 4);
    AppendLittle(header, pixelBytes, 4);
    // Pixels per metre, across and then down; the two differ, so a reader that swaps them can be
    // told.
    AppendLittle(header, 2835, 4);
    AppendLittle(header, 3780, 4);
    AppendLittle(header, static_cast<std::uint32_t>(layout.colours), 4);
    AppendLittle(header, 0, 4);
    // Long headers hold the four masks right after the first 40 bytes; for shorter ones BmpFile
    // puts three masks behind the header instead.
    if (layout.headerBytes >= 108)
        for (const std::uint32_t mask : layout.masks)
            AppendLittle(header, mask, 4);
    // The remaining fields stay zero, so that the header is as long as its first field says.
    while (header.size() < layout.headerBytes)
        header.append('\0');
    return header;
}

} // namespace

QByteArray BmpFile(const BmpLayout& layout) {
    QByteArray pixels;
    for (int stored = 0; stored < layout.height; ++stored) {
        // Rows are stored from the bottom up unless topDown: with height 3 the first stored row is
        // y = 2.
        const int y = layout.topDown ? stored : layout.height - 1 - stored;
        pixels.append(layout.compression == 1 || layout.compression == 2 ? RunLengthRow(layout, y)
                                                                         : BmpRow(layout, y));
    }
    // The end-of-picture mark, after the last row's own end mark.
    if (layout.compression == 1 || layout.compression == 2)
        pixels.append('\0').append('\1');
    // Whatever lies between header and pixels: masks, then colours, then filler. The order is
    // fixed by the format.
    QByteArray table;
    if (layout.compression == 3 && layout.headerBytes < 108)
        for (int i = 0; i < 3; ++i)
            AppendLittle(table, layout.masks[static_cast<std::size_t>(i)], 4);
    if (layout.bits <= 8)
        for (int i = 0; i < ColourCount(layout); ++i) {
            const QRgb colour = BmpTableColour(i);
            table.append(static_cast<char>(qBlue(colour))).append(static_cast<char>(qGreen(colour)));
            table.append(static_cast<char>(qRed(colour)));
            // Colours take three bytes with the 12-byte header and four with the others.
            if (layout.headerBytes != 12)
                table.append('\0');
        }
    // Filler that belongs to no field; a reader finds the pixels by the offset in the file header,
    // which counts it.
    table.append(static_cast<qsizetype>(layout.pixelsAfter), '\x5A');
    const QByteArray info = BmpInfoHeader(layout, static_cast<std::uint32_t>(pixels.size()));
    // 14 is the size of the file header. A 40-byte header with 16 colours and no filler gives 14 +
    // 40 + 64 = 118.
    const auto offset = static_cast<std::uint32_t>(14 + info.size() + table.size());
    QByteArray file("BM");
    AppendLittle(file, offset + static_cast<std::uint32_t>(pixels.size()), 4);
    AppendLittle(file, 0, 4);
    AppendLittle(file, offset, 4);
    return file + info + table + pixels;
}

namespace {

void Append16(QByteArray& bytes, int value) {
    bytes.append(static_cast<char>(value & 0xFF)).append(static_cast<char>((value >> 8) & 0xFF));
}

// GIF's LZW: the longest string of pixels the table knows goes out as its code, and the table
// learns that string and the pixel after it; codes grow a bit wider as the table fills, and a full
// table is cleared.
class GifCoder {
public:
    // The first two codes past the pixel values are clear and end, so learned strings start at
    // clear_ + 2. The stream opens with a clear code. The output is held by reference and has to
    // outlive the coder.
    GifCoder(int minimumBits, QByteArray& out)
        : minimum_(minimumBits), clear_(1 << minimumBits), next_(clear_ + 2), codeBits_(minimumBits + 1),
          seen_(std::size_t{MaxCodes} << minimumBits), out_(out) {
        Code(clear_);
    }
    // prefix_ is the code of the string matched so far. A known longer string just replaces it;
    // otherwise its code goes out, the longer string is learned and matching restarts from this
    // pixel. Pixels must be below 1 << minimum_, or they would run into the prefix bits of the
    // table index.
    void Pixel(int pixel) {
        if (prefix_ < 0) {
            prefix_ = pixel;
            return;
        }
        Entry& entry = seen_[static_cast<std::size_t>(prefix_) << minimum_ | static_cast<std::size_t>(pixel)];
        if (entry.generation == generation_) {
            prefix_ = entry.code;
            return;
        }
        Code(prefix_);
        // Code goes first and the new entry second, since the decoder learns a string one code
        // later and Code compares next_ with the width as the decoder sees it.
        if (next_ < MaxCodes - 1) {
            entry = {generation_, next_++};
        } else {
            // The clear code still goes out in the old width; the width is set back after it.
            // Raising the generation makes all entries stale at once without wiping the table.
            Code(clear_);
            ++generation_;
            next_ = clear_ + 2;
            codeBits_ = minimum_ + 1;
        }
        prefix_ = pixel;
    }
    void Finish() {
        // No pixels at all leaves prefix_ negative, and then the end code follows the clear code
        // directly.
        if (prefix_ >= 0)
            Code(prefix_);
        Code(clear_ + 1);
        if (bitCount_ > 0)
            Byte(static_cast<std::uint8_t>(bits_));
        // The last block may be short; the zero byte after it is the empty block that ends GIF's
        // data.
        Flush();
        out_.append('\0');
    }

private:
    static constexpr int MaxCodes = 4096;

    // The code in the width the decoder reads it in, which grows once the table has a code that
    // needs the next width.
    void Code(int code) {
        // Codes are packed from the low bits up. At most 7 bits wait here, so with a 12-bit code
        // 19 are in use.
        bits_ |= static_cast<std::uint32_t>(code) << bitCount_;
        bitCount_ += codeBits_;
        while (bitCount_ >= 8) {
            Byte(static_cast<std::uint8_t>(bits_ & 0xFF));
            bits_ >>= 8;
            bitCount_ -= 8;
        }
        // With a minimum of 2, codes start at 3 bits and strings at 6. When the third code after a
        // clear goes out next_ is 8, so the fourth is written with 4 bits. 12 bits is the format's
        // limit.
        if (next_ >= (1 << codeBits_) && codeBits_ < 12)
            ++codeBits_;
    }
    void Byte(std::uint8_t byte) {
        block_.append(static_cast<char>(byte));
        // A block's length is one byte, so 255 is the most it can hold.
        if (block_.size() == 255)
            Flush();
    }
    void Flush() {
        if (block_.isEmpty())
            return;
        out_.append(static_cast<char>(block_.size())).append(block_);
        block_.clear();
    }

    struct Entry {
        // 0 is never a current generation, as counting starts at 1, so fresh entries read as
        // unknown.
        std::uint32_t generation = 0;
        int code = 0;
    };
    int minimum_;
    int clear_;
    int next_;
    int codeBits_;
    // One entry for each pair of prefix code and next pixel, found directly by index.
    std::vector<Entry> seen_;
    std::uint32_t generation_ = 1;
    int prefix_ = -1;
    std::uint32_t bits_ = 0;
    int bitCount_ = 0;
    QByteArray block_;
    QByteArray& out_;
};

// The table always has 1 << colourBits entries of three bytes: missing colours are filled with
// black, surplus ones dropped.
QByteArray GifTable(const GifLayout& layout, const std::vector<QRgb>& colours) {
    QByteArray table;
    for (int i = 0; i < 1 << layout.colourBits; ++i) {
        const QRgb colour = i < static_cast<int>(colours.size()) ? colours[static_cast<std::size_t>(i)] : 0;
        table.append(static_cast<char>(qRed(colour))).append(static_cast<char>(qGreen(colour)));
        table.append(static_cast<char>(qBlue(colour)));
    }
    return table;
}

// The rows in the order the file holds them.
std::vector<int> GifRows(const GifLayout& layout) {
    std::vector<int> rows;
    if (!layout.interlaced) {
        for (int y = 0; y < layout.height; ++y)
            rows.push_back(y);
        return rows;
    }
    // For a height of 10 the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = start; y < layout.height; y += step)
            rows.push_back(y);
    return rows;
}

} // namespace

bool WriteGif(const QString& path, const GifLayout& layout, const std::vector<QRgb>& colours,
              const GifIndexSource& indexes) {
    // GIF stores the table size as a power less one: 16 colours, 4 bits, are written as 3.
    const auto tableBits = static_cast<char>(layout.colourBits - 1);
    QByteArray head("GIF89a");
    // The canvas just reaches the picture's right and lower edges, so a place other than the
    // corner leaves a margin above or to the left.
    Append16(head, layout.place.x() + layout.width);
    Append16(head, layout.place.y() + layout.height);
    head.append(layout.localTable ? '\0' : static_cast<char>(0xF0 | tableBits)).append('\0').append('\0');
    if (!layout.localTable)
        head.append(GifTable(layout, colours));
    // A comment, and the looping block of animated pictures.
    if (layout.extensions)
        head.append(QByteArray::fromHex("21fe0568656c6c6f0021ff0b4e45545343415045322e300301000000"));
    // A graphic control: a transparent index, a delay of a tenth of a second.
    if (layout.transparent >= 0)
        head.append(QByteArray::fromHex("21f904010a00"))
            .append(static_cast<char>(layout.transparent))
            .append('\0');
    head.append(',');
    Append16(head, layout.place.x());
    Append16(head, layout.place.y());
    Append16(head, layout.width);
    Append16(head, layout.height);
    head.append(
        static_cast<char>((layout.localTable ? 0x80 | tableBits : 0) | (layout.interlaced ? 0x40 : 0)));
    if (layout.localTable)
        head.append(GifTable(layout, colours));
    // GIF asks for at least 2 here even with two colours. The coder below must be given the same
    // number, or the decoder would read codes of another width.
    head.append(static_cast<char>(std::max(2, layout.colourBits)));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size())
        return false;
    QByteArray data;
    GifCoder coder(std::max(2, layout.colourBits), data);
    for (const int y : GifRows(layout)) {
        for (int x = 0; x < layout.width; ++x)
            coder.Pixel(indexes(x, y));
        // Finished blocks are handed to the file past 1 MiB to keep memory small. The coder writes
        // into this same data, so it is emptied in place; its unfinished block stays inside the
        // coder.
        if (data.size() > (1 << 20)) {
            if (file.write(data) != data.size())
                return false;
            data.clear();
        }
    }
    coder.Finish();
    data.append(';');
    return file.write(data) == data.size();
}

namespace {

class TiffBytes {
public:
    explicit TiffBytes(bool bigEndian) : big_(bigEndian) {}
    // The count lowest bytes in the file's order: 42 in two bytes is 00 2A big-endian and 2A 00
    // little-endian.
    void Put(QByteArray& bytes, std::uint32_t value, int count) const {
        for (int i = 0; i < count; ++i)
            bytes.append(static_cast<char>((value >> (8 * (big_ ? count - 1 - i : i))) & 0xFF));
    }

private:
    bool big_;
};

// Sample s of pixel (x, y), in the layout's bits.
std::uint32_t TiffSample(const TiffLayout& layout, int x, int y, int sample) {
    const QRgb colour = SampleColour(x, y);
    const int alpha = (5 * x + 3 * y) & 0xFF;
    const std::array<int, 4> rgba{qRed(colour), qGreen(colour), qBlue(colour), alpha};
    // A grey picture has the average of red, green and blue as its one sample, so its sample
    // number is not used.
    const int value =
        layout.samples == 1 ? (rgba[0] + rgba[1] + rgba[2]) / 3 : rgba[static_cast<std::size_t>(sample)];
    if (layout.bits == 1)
        return value >= 128 ? 1 : 0;
    // The high byte is the 8-bit value and the low byte varies with the position; the largest
    // result is 255 * 256 + 255 = 65535.
    if (layout.bits == 16)
        return static_cast<std::uint32_t>(value * 256 + ((x ^ y) & 0xFF));
    return static_cast<std::uint32_t>(value);
}

// The samples of a block of pixels, rows of it padded to whole bytes: every sample, or one.
QByteArray TiffBlock(const TiffLayout& layout, const TiffBytes& order, QRect block, int plane) {
    QByteArray bytes;
    for (int y = block.top(); y <= block.bottom(); ++y) {
        std::uint32_t bits = 0;
        int count = 0;
        for (int x = block.left(); x <= block.right(); ++x)
            for (int sample = 0; sample < layout.samples; ++sample) {
                // Planar files hold one sample kind per block; otherwise plane is ignored and the
                // samples of a pixel stand together.
                if (layout.planar && sample != plane)
                    continue;
                // Tiles reach past the picture's edges; their pixels there are 0 and still take up
                // room.
                const bool inside = x < layout.width && y < layout.height;
                const std::uint32_t value = inside ? TiffSample(layout, x, y, sample) : 0;
                if (layout.bits == 1) {
                    bits = bits << 1 | value;
                    if (++count == 8) {
                        bytes.append(static_cast<char>(bits));
                        bits = 0;
                        count = 0;
                    }
                } else {
                    order.Put(bytes, value, layout.bits / 8);
                }
            }
        if (count > 0)
            bytes.append(static_cast<char>(bits << (8 - count)));
    }
    return bytes;
}

// A rational takes two values here, numerator and denominator, so values can be twice the count
// the file states.
struct TiffEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::vector<std::uint32_t> values;
};

} // namespace

QByteArray TiffFile(const TiffLayout& layout) {
    const TiffBytes order(layout.bigEndian);
    // A tile size that is not set is invalid as a QSize and selects strips, which are pieces as
    // wide as the picture.
    const bool tiled = layout.tile.isValid();
    const QSize piece = tiled ? layout.tile : QSize(layout.width, layout.rowsPerStrip);
    // Pieces are counted with rounding up: 100 pixels in tiles of 64 need (100 + 63) / 64 = 2.
    const int across = (layout.width + piece.width() - 1) / piece.width();
    const int down = (layout.height + piece.height() - 1) / piece.height();
    // Order is plane, then row, then column, the order in which TIFF lists offsets and sizes.
    std::vector<QByteArray> pieces;
    for (int plane = 0; plane < (layout.planar ? layout.samples : 1); ++plane)
        for (int row = 0; row < down; ++row)
            for (int column = 0; column < across; ++column) {
                // A strip ends with the picture; a tile is whole, padded past it.
                const int rows =
                    tiled ? piece.height() : std::min(piece.height(), layout.height - row * piece.height());
                pieces.push_back(TiffBlock(
                    layout, order, QRect(column * piece.width(), row * piece.height(), piece.width(), rows),
                    plane));
            }
    constexpr std::uint16_t Short = 3;
    constexpr std::uint16_t Long = 4;
    constexpr std::uint16_t Rational = 5;
    // The piece offsets start as zeros, but their number is already right, because the directory's
    // layout depends on it. They are filled in once the places are known.
    std::vector<TiffEntry> entries{
        {256, Long, {static_cast<std::uint32_t>(layout.width)}},
        {257, Long, {static_cast<std::uint32_t>(layout.height)}},
        {258, Short,
         std::vector<std::uint32_t>(static_cast<std::size_t>(layout.samples),
                                    static_cast<std::uint32_t>(layout.bits))},
        {259, Short, {1}},
        {262, Short, {layout.samples == 1 ? 1u : 2u}},
        {tiled ? std::uint16_t{324} : std::uint16_t{273}, Long, std::vector<std::uint32_t>(pieces.size(), 0)},
        {274, Short, {static_cast<std::uint32_t>(layout.orientation)}},
        {277, Short, {static_cast<std::uint32_t>(layout.samples)}},
        {282, Rational, {72, 1}},
        {283, Rational, {72, 1}},
        {284, Short, {layout.planar ? 2u : 1u}},
        {296, Short, {2}},
    };
    std::vector<std::uint32_t> sizes;
    for (const QByteArray& bytes : pieces)
        sizes.push_back(static_cast<std::uint32_t>(bytes.size()));
    if (tiled) {
        entries.push_back({322, Long, {static_cast<std::uint32_t>(piece.width())}});
        entries.push_back({323, Long, {static_cast<std::uint32_t>(piece.height())}});
        entries.push_back({325, Long, sizes});
    } else {
        entries.push_back({278, Long, {static_cast<std::uint32_t>(layout.rowsPerStrip)}});
        entries.push_back({279, Long, sizes});
    }
    if (layout.samples == 4)
        entries.push_back({338, Short, {2}}); // unassociated alpha
    if (layout.exif)
        entries.push_back({34665, Long, {0}});
    // TIFF wants the tags in rising order, and the entries above were added out of order.
    std::sort(entries.begin(), entries.end(),
              [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });

    // Bytes per stored value, so 4 for a rational, whose two halves are separate values.
    const auto typeBytes = [](std::uint16_t type) { return type == Short ? 2u : type == Rational ? 4u : 4u; };
    // A 2-byte count, 12 bytes an entry and a 4-byte link to the next directory.
    const auto directoryBytes = static_cast<std::uint32_t>(2 + 12 * entries.size() + 4);
    // Places are handed out in the order the parts are written below: header, directory, long
    // values, Exif directory, pieces. For one strip of 8-bit RGB without Exif there are 14
    // entries, so values start at 8 + 174 = 182, take 6 + 8 + 8 bytes, and the strip is at 204.
    std::uint32_t place = 8 + directoryBytes;
    std::vector<std::uint32_t> valuePlaces;
    for (const TiffEntry& entry : entries) {
        const std::uint32_t bytes = typeBytes(entry.type) * static_cast<std::uint32_t>(entry.values.size());
        // Up to 4 bytes sit in the entry itself, and then no place is needed.
        valuePlaces.push_back(bytes > 4 ? place : 0);
        if (bytes > 4)
            place += bytes;
    }
    const std::uint32_t exifPlace = place;
    if (layout.exif)
        place += 2 + 12 + 4;
    // This changes numbers but never how many there are, so the places already given stay right.
    for (TiffEntry& entry : entries) {
        if (entry.tag == 273 || entry.tag == 324)
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                entry.values[i] = place;
                place += static_cast<std::uint32_t>(pieces[i].size());
            }
        if (entry.tag == 34665)
            entry.values[0] = exifPlace;
    }
    QByteArray file(layout.bigEndian ? "MM" : "II");
    order.Put(file, 42, 2);
    order.Put(file, 8, 4);
    order.Put(file, static_cast<std::uint32_t>(entries.size()), 2);
    QByteArray values;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TiffEntry& entry = entries[i];
        order.Put(file, entry.tag, 2);
        order.Put(file, entry.type, 2);
        // A rational counts once for its two values.
        order.Put(file,
                  static_cast<std::uint32_t>(entry.type == Rational ? entry.values.size() / 2
                                                                    : entry.values.size()),
                  4);
        QByteArray raw;
        for (const std::uint32_t value : entry.values)
            order.Put(raw, value, static_cast<int>(typeBytes(entry.type)));
        if (raw.size() <= 4) {
            // Short values stand at the start of the 4-byte field in either byte order: a
            // big-endian 16-bit 3 is 00 03 00 00.
            file.append(raw).append(4 - raw.size(), '\0');
        } else {
            // Values are appended in the same entry order in which valuePlaces was worked out.
            order.Put(file, valuePlaces[i], 4);
            values.append(raw);
        }
    }
    order.Put(file, 0, 4);
    file.append(values);
    if (layout.exif) {
        // One entry, the Exif version, and no next directory.
        order.Put(file, 1, 2);
        order.Put(file, 36864, 2);
        order.Put(file, 7, 2);
        order.Put(file, 4, 4);
        file.append("0230", 4);
        order.Put(file, 0, 4);
    }
    for (const QByteArray& bytes : pieces)
        file.append(bytes);
    return file;
}

// A fixed function of the position, so any pixel can be computed again for comparison. Results
// wrap to a byte, negative ones too: at (0, 1) green is -1 and becomes 255, giving (3, 255, 0).
QRgb SampleColour(int x, int y) {
    const int red = (x + 3 * y) ^ ((x * y) >> 5);
    const int green = 2 * x - y + ((x >> 3) ^ (y >> 2));
    const int blue = ((x / 9) * (y / 7)) ^ (x << 2);
    return qRgb(red & 0xFF, green & 0xFF, blue & 0xFF);
}

QImage SamplePicture(int width, int height, QImage::Format format) {
    const bool alpha = QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha;
    // Drawing happens in one of three simple formats, and any other is reached by conversion at
    // the end, so the colours there are as exact as that format allows.
    const QImage::Format drawn =
        format == QImage::Format_RGB888 ? format : (alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QImage picture(width, height, drawn);
    for (int y = 0; y < height; ++y) {
        // Asked for per row, as QImage pads rows to 4 bytes and three-byte pixels may not fill
        // them.
        uchar* line = picture.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const QRgb colour = SampleColour(x, y);
            if (drawn == QImage::Format_RGB888) {
                line[3 * x] = static_cast<uchar>(qRed(colour));
                line[3 * x + 1] = static_cast<uchar>(qGreen(colour));
                line[3 * x + 2] = static_cast<uchar>(qBlue(colour));
            } else {
                // The alpha is not premultiplied, as ARGB32 expects; converting to a premultiplied
                // format does that later. Without alpha, the colour from qRgb is already opaque.
                reinterpret_cast<QRgb*>(line)[x] =
                    alpha ? qRgba(qRed(colour), qGreen(colour), qBlue(colour), (5 * x + 3 * y) & 0xFF)
                          : colour;
            }
        }
    }
    return drawn == format ? picture : picture.convertToFormat(format);
}

} // namespace quillset::test
