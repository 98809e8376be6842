// The top-left part of a GIF's first picture without decoding the rest of its stream.
#include "logo/GifRows.h"

#include "logo/ByteReader.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillset {

namespace {

constexpr std::uint8_t ExtensionIntroducer = 0x21;
constexpr std::uint8_t ImageSeparator = 0x2C;
constexpr std::uint8_t GraphicControlLabel = 0xF9;
constexpr std::uint8_t TableFlag = 0x80;     // a colour table follows
constexpr std::uint8_t InterlaceFlag = 0x40; // the picture's rows in four passes
constexpr std::uint8_t TableSizeBits = 0x07; // 2 << n colours
constexpr std::uint8_t GraphicControlBytes = 4;
constexpr int MaxCodeBits = 12;
constexpr int MaxCodes = 1 << MaxCodeBits;
// A code size past 8 gives indexes that no colour table holds, and the decoder keeps 8 bits of them.
constexpr int MaxMinimumCodeBits = 8;
// The first passes of an interlaced picture start on rows 0, 4, 2 and 1: with fewer rows some
// start past the picture, which the decoder orders its own way.
constexpr int LeastInterlacedRows = 5;

int Little16(const std::uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8;
}

void AppendLittle16(QByteArray& bytes, int value) {
    bytes.append(static_cast<char>(value & 0xFF)).append(static_cast<char>((value >> 8) & 0xFF));
}

bool ReadBytes(ByteReader& file, int count, QByteArray& into) {
    std::uint8_t byte = 0;
    for (int i = 0; i < count; ++i) {
        if (!file.Get(byte))
            return false;
        into.append(static_cast<char>(byte));
    }
    return true;
}

bool SkipSubBlocks(ByteReader& file) {
    std::uint8_t size = 0;
    std::uint8_t byte = 0;
    while (file.Get(size) && size != 0)
        for (int i = 0; i < size; ++i)
            if (!file.Get(byte))
                return false;
    return size == 0;
}

// What comes before the first picture's codes: the screen, its colour table, the last graphic
// control (its transparent index), the first picture's place and its own colour table.
struct Layout {
    QByteArray signature;
    int screenWidth = 0;
    int screenHeight = 0;
    std::uint8_t screenFlags = 0;
    std::uint8_t background = 0;
    std::uint8_t aspect = 0;
    QByteArray globalTable;
    QByteArray control; // the graphic control's 4 bytes, empty without one
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::uint8_t frameFlags = 0;
    QByteArray localTable;
    int minimumCodeBits = 0;

    bool Interlaced() const { return (frameFlags & InterlaceFlag) != 0; }
    // The part is taken only from a first picture that fills the screen exactly, which is all a
    // decoder shows of the first picture then.
    bool FillsTheScreen() const {
        return left == 0 && top == 0 && width == screenWidth && height == screenHeight && width > 0 &&
               height > 0;
    }
};

bool ReadTable(ByteReader& file, std::uint8_t flags, QByteArray& table) {
    return (flags & TableFlag) == 0 || ReadBytes(file, 3 * (2 << (flags & TableSizeBits)), table);
}

// The screen and the blocks before the first picture; false for a file this reader does not take.
bool ReadScreen(ByteReader& file, Layout& layout) {
    QByteArray screen;
    if (!ReadBytes(file, 6, layout.signature) ||
        (layout.signature != "GIF87a" && layout.signature != "GIF89a") || !ReadBytes(file, 7, screen))
        return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(screen.constData());
    layout.screenWidth = Little16(bytes);
    layout.screenHeight = Little16(bytes + 2);
    layout.screenFlags = bytes[4];
    layout.background = bytes[5];
    layout.aspect = bytes[6];
    return ReadTable(file, layout.screenFlags, layout.globalTable);
}

bool ReadGraphicControl(ByteReader& file, Layout& layout) {
    std::uint8_t size = 0;
    if (!file.Get(size) || size != GraphicControlBytes)
        return false;
    layout.control.clear();
    return ReadBytes(file, GraphicControlBytes, layout.control) && SkipSubBlocks(file);
}

bool ReadFrame(ByteReader& file, Layout& layout) {
    QByteArray frame;
    std::uint8_t codeBits = 0;
    if (!ReadBytes(file, 9, frame))
        return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.constData());
    layout.left = Little16(bytes);
    layout.top = Little16(bytes + 2);
    layout.width = Little16(bytes + 4);
    layout.height = Little16(bytes + 6);
    layout.frameFlags = bytes[8];
    if (!ReadTable(file, layout.frameFlags, layout.localTable) || !file.Get(codeBits))
        return false;
    layout.minimumCodeBits = codeBits;
    return true;
}

std::optional<Layout> ReadLayout(ByteReader& file) {
    Layout layout;
    if (!ReadScreen(file, layout))
        return std::nullopt;
    std::uint8_t introducer = 0;
    while (file.Get(introducer)) {
        if (introducer == ImageSeparator)
            return ReadFrame(file, layout) ? std::optional(layout) : std::nullopt;
        std::uint8_t label = 0;
        if (introducer != ExtensionIntroducer || !file.Get(label))
            return std::nullopt;
        const bool read =
            label == GraphicControlLabel ? ReadGraphicControl(file, layout) : SkipSubBlocks(file);
        if (!read)
            return std::nullopt;
    }
    return std::nullopt;
}

// The bytes of the picture's data blocks one after another, then the codes in them, low bits first.
class CodeReader {
public:
    explicit CodeReader(ByteReader& file) : file_(file) {}
    // False when the blocks end or the file does.
    bool Next(int bits, int& code) {
        while (count_ < bits) {
            std::uint8_t byte = 0;
            if (!NextByte(byte))
                return false;
            bits_ |= static_cast<std::uint32_t>(byte) << count_;
            count_ += 8;
        }
        code = static_cast<int>(bits_ & ((1u << bits) - 1));
        bits_ >>= bits;
        count_ -= bits;
        return true;
    }

private:
    bool NextByte(std::uint8_t& byte) {
        if (left_ == 0 && (!file_.Get(left_) || left_ == 0))
            return false;
        --left_;
        return file_.Get(byte);
    }
    ByteReader& file_;
    std::uint8_t left_ = 0; // bytes left in the current block
    std::uint32_t bits_ = 0;
    int count_ = 0;
};

// Where each decoded pixel goes, row by row or pass by pass, and which of them the part keeps.
class PartRows {
public:
    PartRows(const Layout& layout, QSize part)
        : width_(layout.width), height_(layout.height), interlaced_(layout.Interlaced()), part_(part),
          rowsLeft_(part.height()),
          kept_(static_cast<std::size_t>(part.width()) * static_cast<std::size_t>(part.height()), 0) {}

    void Put(std::uint8_t index) {
        if (y_ < part_.height() && x_ < part_.width())
            kept_[static_cast<std::size_t>(y_) * part_.width() + x_] = index;
        if (++x_ < width_)
            return;
        x_ = 0;
        if (y_ < part_.height())
            --rowsLeft_;
        NextRow();
    }
    bool Done() const { return rowsLeft_ == 0; }
    const std::vector<std::uint8_t>& Kept() const { return kept_; }

private:
    // The passes of an interlaced picture: every eighth row from 0, every eighth from 4, every
    // fourth from 2, every second from 1.
    void NextRow() {
        static constexpr std::array<int, 4> Start{0, 4, 2, 1};
        static constexpr std::array<int, 4> Step{8, 8, 4, 2};
        if (!interlaced_) {
            ++y_;
            return;
        }
        y_ += Step[pass_];
        while (y_ >= height_ && pass_ + 1 < Start.size())
            y_ = Start[++pass_];
    }

    int width_;
    int height_;
    bool interlaced_;
    QSize part_;
    int rowsLeft_;
    int x_ = 0;
    int y_ = 0;
    std::size_t pass_ = 0;
    std::vector<std::uint8_t> kept_;
};

// GIF's LZW: codes of a growing width for strings of pixels, each new string one pixel longer than
// one before it, the table cleared by a clear code. Decodes until the part's rows are in; false
// for a stream that ends before them or breaks the format's rules.
bool DecodeRows(ByteReader& file, int minimumCodeBits, PartRows& rows) {
    const int clear = 1 << minimumCodeBits;
    const int end = clear + 1;
    std::array<std::int16_t, MaxCodes> prefix{};
    std::array<std::uint8_t, MaxCodes> suffix{};
    std::vector<std::uint8_t> string;
    string.reserve(MaxCodes);
    CodeReader codes(file);
    int codeBits = minimumCodeBits + 1;
    int next = end + 1;
    int previous = -1;
    std::uint8_t first = 0;
    int code = 0;
    while (!rows.Done()) {
        if (!codes.Next(codeBits, code) || code == end)
            return false;
        if (code == clear) {
            codeBits = minimumCodeBits + 1;
            next = end + 1;
            previous = -1;
            continue;
        }
        if (previous < 0) {
            if (code > end)
                return false;
            first = static_cast<std::uint8_t>(code);
            rows.Put(first);
            previous = code;
            continue;
        }
        if (code > next)
            return false;
        const int current = code;
        string.clear();
        if (code == next) {
            string.push_back(first);
            code = previous;
        }
        while (code > end) {
            string.push_back(suffix[static_cast<std::size_t>(code)]);
            code = prefix[static_cast<std::size_t>(code)];
        }
        first = static_cast<std::uint8_t>(code);
        string.push_back(first);
        if (next < MaxCodes) {
            prefix[static_cast<std::size_t>(next)] = static_cast<std::int16_t>(previous);
            suffix[static_cast<std::size_t>(next)] = first;
            if (++next >= 1 << codeBits && codeBits < MaxCodeBits)
                ++codeBits;
        }
        previous = current;
        for (auto pixel = string.rbegin(); pixel != string.rend() && !rows.Done(); ++pixel)
            rows.Put(*pixel);
    }
    return true;
}

// The part's pixels coded again, each pixel its own code, with the widths the decoder reads them in,
// the table cleared before its codes grow wider.
class LiteralCoder {
public:
    explicit LiteralCoder(int minimumCodeBits)
        : minimum_(minimumCodeBits), clear_(1 << minimumCodeBits), codeBits_(minimumCodeBits + 1) {
        Clear();
    }
    void Pixel(std::uint8_t index) {
        Write(index);
        // The decoder adds a string for every code but the first after a clear.
        if (fresh_) {
            fresh_ = false;
        } else if (next_ < MaxCodes && ++next_ >= 1 << codeBits_ && codeBits_ < MaxCodeBits) {
            ++codeBits_;
        }
        if (codeBits_ > minimum_ + 1)
            Clear();
    }
    QByteArray Finish() {
        Write(clear_ + 1);
        if (count_ > 0)
            Byte(static_cast<std::uint8_t>(bits_));
        Flush();
        blocks_.append('\0');
        return blocks_;
    }

private:
    void Clear() {
        Write(clear_);
        codeBits_ = minimum_ + 1;
        next_ = clear_ + 2;
        fresh_ = true;
    }
    void Write(int code) {
        bits_ |= static_cast<std::uint32_t>(code) << count_;
        count_ += codeBits_;
        while (count_ >= 8) {
            Byte(static_cast<std::uint8_t>(bits_ & 0xFF));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    void Byte(std::uint8_t byte) {
        block_.append(static_cast<char>(byte));
        if (block_.size() == 255)
            Flush();
    }
    void Flush() {
        if (block_.isEmpty())
            return;
        blocks_.append(static_cast<char>(block_.size())).append(block_);
        block_.clear();
    }

    int minimum_;
    int clear_;
    int codeBits_;
    int next_ = 0;
    bool fresh_ = true;
    std::uint32_t bits_ = 0;
    int count_ = 0;
    QByteArray block_;
    QByteArray blocks_;
};

QByteArray PartGif(const Layout& layout, QSize part, const std::vector<std::uint8_t>& kept) {
    QByteArray gif = layout.signature;
    AppendLittle16(gif, part.width());
    AppendLittle16(gif, part.height());
    gif.append(static_cast<char>(layout.screenFlags))
        .append(static_cast<char>(layout.background))
        .append(static_cast<char>(layout.aspect))
        .append(layout.globalTable);
    if (!layout.control.isEmpty())
        gif.append("\x21\xF9\x04", 3).append(layout.control).append('\0');
    gif.append(static_cast<char>(ImageSeparator));
    AppendLittle16(gif, 0);
    AppendLittle16(gif, 0);
    AppendLittle16(gif, part.width());
    AppendLittle16(gif, part.height());
    gif.append(static_cast<char>(layout.frameFlags & ~InterlaceFlag))
        .append(layout.localTable)
        .append(static_cast<char>(layout.minimumCodeBits));
    LiteralCoder coder(layout.minimumCodeBits);
    for (const std::uint8_t index : kept)
        coder.Pixel(index);
    return gif.append(coder.Finish()).append(';');
}

} // namespace

FilePart CutGifTopLeft(QIODevice& file, QSize part) {
    ByteReader reader(file);
    const std::optional<Layout> layout = ReadLayout(reader);
    if (!layout || !layout->FillsTheScreen() || layout->minimumCodeBits < 1 ||
        layout->minimumCodeBits > MaxMinimumCodeBits ||
        (layout->Interlaced() && layout->height < LeastInterlacedRows) || part.isEmpty() ||
        part.width() > layout->width || part.height() > layout->height)
        return {};
    PartRows rows(*layout, part);
    if (!DecodeRows(reader, layout->minimumCodeBits, rows))
        return {};
    return {FilePart::Outcome::Cut, PartGif(*layout, part, rows.Kept())};
}

} // namespace quillset
