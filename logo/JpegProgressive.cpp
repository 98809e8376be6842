// The top-left part of a progressive JPEG: every scan read, only the part's blocks kept, and those
// coded again in one scan.
#include "logo/JpegProgressive.h"

#include "logo/ByteReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <vector>

namespace quillset {

namespace {

// A marker is this byte and then one that is neither 0 nor 0xFF. A data byte of the same value is
// sent with a 0 behind it, which NextByte takes out and BitWriter::Put puts in.
constexpr std::uint8_t MarkerStart = 0xFF;
constexpr std::uint8_t StartOfImage = 0xD8;
constexpr std::uint8_t EndOfImage = 0xD9;
constexpr std::uint8_t StartOfScan = 0xDA;
constexpr std::uint8_t HuffmanTables = 0xC4;
constexpr std::uint8_t QuantisationTables = 0xDB;
constexpr std::uint8_t RestartInterval = 0xDD;
constexpr std::uint8_t ProgressiveFrame = 0xC2;
constexpr std::uint8_t FirstRestart = 0xD0;
constexpr std::uint8_t LastRestart = 0xD7;
constexpr std::uint8_t FirstApplication = 0xE0;
constexpr std::uint8_t LastApplication = 0xEF;
constexpr std::uint8_t Comment = 0xFE;

constexpr int Coefficients = 64;
constexpr int BlockSide = 8;
// ParseFrame refuses larger sampling factors and more components.
constexpr int MaxSampling = 4;
constexpr int MaxComponents = 4;
// The part keeps one more block column and row of every component than it shows: the decoder makes
// the colours of an edge pixel from the samples beyond it.
constexpr int MarginMcus = 1;
constexpr std::size_t BytesPerBlockKept = 8; // which of its coefficients are not zero
// The largest coefficients 8-bit samples give: differences of DC coefficients take 11 bits, the
// others 10.
constexpr int DcCategories = 12;
// AcSymbols makes codes for sizes 1 to 10, enough for values from -1023 to 1023. PartCoder::Code
// checks the size again, as a value read with size 10 grows when it is scaled by the scan's low
// bit.
constexpr int AcSizes = 10;

std::uint16_t Big16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

// --- Reading: bits and Huffman codes --------------------------------------------------------------

// A Huffman table as a file defines it: how many codes of each length, their symbols in order.
class HuffmanTable {
public:
    // False for counts that give more codes than their lengths hold.
    bool Define(const std::array<std::uint8_t, 16>& counts, std::vector<std::uint8_t> symbols) {
        // There must be as many symbols as the counts add up to, because the loop indexes them by
        // a running number; DefineTables cuts the vector to that total.
        symbols_ = std::move(symbols);
        fast_.fill(0);
        int code = 0;
        std::size_t next = 0;
        for (int length = 1; length <= 16; ++length) {
            const int count = counts[static_cast<std::size_t>(length - 1)];
            // Codes are given out in counting order and doubled for each bit more. One code of 1
            // bit and two of 2 bits are 0, 10 and 11; the counter is then 8 at length 3, so a
            // 3-bit code would fail the check below.
            firstCode_[static_cast<std::size_t>(length)] = code;
            firstSymbol_[static_cast<std::size_t>(length)] = static_cast<int>(next);
            for (int i = 0; i < count; ++i, ++code, ++next) {
                if (code >= 1 << length)
                    return false;
                // A short code owns every index that begins with its bits: the 2-bit code 10 fills
                // entries 256 to 383 of the 512. An entry is not 0 even for symbol 0, since the
                // length in its high byte is at least 1.
                if (length <= FastBits)
                    for (int fill = 0; fill < 1 << (FastBits - length); ++fill)
                        fast_[static_cast<std::size_t>(code << (FastBits - length) | fill)] =
                            static_cast<std::uint16_t>(length << 8 | symbols_[next]);
            }
            // The -1 marks a length without codes, whose first code and symbol mean nothing.
            lastCode_[static_cast<std::size_t>(length)] = count > 0 ? code - 1 : -1;
            code <<= 1;
        }
        defined_ = true;
        return true;
    }
    bool Defined() const { return defined_; }

    static constexpr int FastBits = 9;
    // The symbol and its code's length for the next FastBits bits, 0 when the code is longer.
    std::uint16_t Fast(int bits) const { return fast_[static_cast<std::size_t>(bits)]; }
    // The symbol of a code of this length, none when no code of the length has the value.
    std::optional<int> Symbol(int length, int code) const {
        if (code > lastCode_[static_cast<std::size_t>(length)] ||
            lastCode_[static_cast<std::size_t>(length)] < 0 ||
            code < firstCode_[static_cast<std::size_t>(length)])
            return std::nullopt;
        // The codes of one length follow each other and so do their symbols, so the distance from
        // the first code is also the distance from the first symbol.
        return symbols_[static_cast<std::size_t>(firstSymbol_[static_cast<std::size_t>(length)] + code -
                                                 firstCode_[static_cast<std::size_t>(length)])];
    }

private:
    bool defined_ = false;
    std::vector<std::uint8_t> symbols_;
    std::array<std::uint16_t, 1 << FastBits> fast_{};
    // These three are indexed by the code length, 1 to 16; entry 0 is not used.
    std::array<int, 17> firstCode_{};
    std::array<int, 17> lastCode_{};
    std::array<int, 17> firstSymbol_{};
};

// The bits of a scan's data, high first, the stuffed byte after each 0xFF taken out. At a marker
// the data ends: the reader gives zeros after it, and notes whether a decoder took any of them.
class BitReader {
public:
    explicit BitReader(ByteReader& file) : file_(file) {}

    // A count of 0 gives 0 and takes nothing, which a DC difference of size 0 and an end of band
    // of run 0 rely on.
    int Bits(int count) {
        if (count == 0)
            return 0;
        Fill(count);
        bitCount_ -= count;
        realBits_ -= count;
        // Zeros added after the end of the data are not counted in realBits_, so it drops below 0
        // once a decoder has taken some of them. The note is never cleared, and DecodeScan fails
        // on it.
        starved_ = starved_ || realBits_ < 0;
        return static_cast<int>((buffer_ >> bitCount_) & ((std::uint64_t{1} << count) - 1));
    }
    // Looks at 16 bits, the longest code, but takes only the code's own. Near the end of the data
    // the look may reach into the added zeros; that alone does not count as starved.
    std::optional<int> Decode(const HuffmanTable& table) {
        Fill(16);
        const std::uint16_t fast = table.Fast(Peek(HuffmanTable::FastBits));
        if (fast != 0) {
            Bits(fast >> 8);
            return fast & 0xFF;
        }
        // Every code of up to 9 bits has its entries in the fast table, so the search starts at 10
        // bits. Bits that match no code give none, which the callers treat as broken data.
        for (int length = HuffmanTable::FastBits + 1; length <= 16; ++length)
            if (const std::optional<int> symbol = table.Symbol(length, Peek(length))) {
                Bits(length);
                return symbol;
            }
        return std::nullopt;
    }
    // The marker the data ended at, found by now or by reading on past what is left of it.
    std::optional<std::uint8_t> Marker() {
        // In a well-formed scan the bits left over are padding to the byte's end, or zeros added
        // after the marker. Dropping them makes the next interval or scan begin on a whole byte.
        bitCount_ = 0;
        realBits_ = 0;
        while (!marker_ && !ended_)
            NextByte();
        return marker_;
    }
    // Reading goes on past the marker.
    void TakeMarker() { marker_.reset(); }
    // The decoder took bits where the data had ended.
    bool Starved() const { return starved_; }

private:
    // Takes nothing. Fill must have been called for at least this count, or the shift would be
    // negative.
    int Peek(int count) {
        return static_cast<int>((buffer_ >> (bitCount_ - count)) & ((std::uint64_t{1} << count) - 1));
    }
    // A whole word at a time, so that most codes find their bits there.
    void Fill(int count) {
        if (bitCount_ >= count)
            return;
        // Ends with 57 to 64 bits in the buffer; one more byte would push unread bits out of the
        // word.
        while (bitCount_ <= 56) {
            buffer_ = buffer_ << 8 | NextByte();
            bitCount_ += 8;
        }
    }
    std::uint8_t NextByte() {
        // While a marker is held the file is not read, so it stands just behind the marker, where
        // ReadSegment expects the segment's length. TakeMarker has to come before more data can be
        // read.
        if (marker_ || ended_)
            return 0;
        std::uint8_t byte = 0;
        if (!file_.Get(byte)) {
            ended_ = true;
            return 0;
        }
        if (byte != MarkerStart) {
            realBits_ += 8;
            return byte;
        }
        // Several 0xFF bytes may stand before a marker's code, so the loop goes on to the first
        // other byte.
        std::uint8_t next = MarkerStart;
        while (next == MarkerStart)
            if (!file_.Get(next)) {
                ended_ = true;
                return 0;
            }
        if (next == 0) {
            realBits_ += 8;
            return MarkerStart;
        }
        // The marker waits here for Marker(); the 0 given back is filling and is left out of
        // realBits_.
        marker_ = next;
        return 0;
    }

    // Shared with ReadSegment, which reads the same file directly between scans.
    ByteReader& file_;
    std::uint64_t buffer_ = 0;
    int bitCount_ = 0;
    int realBits_ = 0; // of the bits in the buffer, those of the data
    bool starved_ = false;
    bool ended_ = false;
    std::optional<std::uint8_t> marker_;
};

// A value is sent as its size and that many bits, a leading 0 bit meaning negative. With size 3,
// bits 5 stay 5, while bits 2 give 2 - 8 + 1 = -5. PartCoder::Code does the reverse.
int Extended(int bits, int size) {
    return size == 0 || bits >= 1 << (size - 1) ? bits : bits - (1 << size) + 1;
}

// --- The picture's blocks ----------------------------------------------------------------------

using Block = std::array<std::int16_t, Coefficients>; // in the order the file sends them

// One component's entry of the frame header, its kept blocks, and the state that lasts from scan
// to scan. Blocks are counted three ways: in whole MCUs for scans of several components, as sent
// for a scan of this one alone, and as kept for the part.
struct Component {
    int id = 0;
    int horizontal = 1;
    int vertical = 1;
    int table = 0;        // quantisation
    int blocksAcross = 0; // whole MCUs
    int blocksDown = 0;
    // In a picture 100 pixels wide with 16-pixel MCUs, a component with 2 blocks across per MCU
    // has 7 * 2 = 14 blocks in whole MCUs, but alone it sends only 13.
    int sentAcross = 0; // the blocks a scan of this component alone sends
    int sentDown = 0;
    int keptAcross = 0;
    int keptDown = 0;
    std::vector<Block> kept;
    // Held for the whole picture, not only the part: the number of correction bits a block takes
    // in a refining scan depends on which of its coefficients are already not zero, so blocks
    // outside the part need it too.
    std::vector<std::uint64_t> nonzero;       // bit k: coefficient k is not zero; every block's
    std::array<int, Coefficients> bitsLeft{}; // of each coefficient, the lowest bit sent so far; -1: none
    // The sum of the DC differences so far, before scaling by the scan's low bit; set to 0 at the
    // start of a scan and at each restart.
    int dc = 0;

    // Null for a block outside the part. The decoder still reads that block's bits, to reach the
    // next one, but stores no values.
    Block* Kept(int row, int column) {
        if (row >= keptDown || column >= keptAcross)
            return nullptr;
        return &kept[static_cast<std::size_t>(row) * keptAcross + column];
    }
    // No bounds check here: PartJpeg asks only for blocks inside the kept MCUs.
    const Block& KeptBlock(int row, int column) const {
        return kept[static_cast<std::size_t>(row) * keptAcross + column];
    }
    std::uint64_t& NonZero(int row, int column) {
        return nonzero[static_cast<std::size_t>(row) * blocksAcross + column];
    }
};

// Sizes in pixels and in MCUs. An MCU is 8 * maxHorizontal by 8 * maxVertical pixels.
struct Frame {
    int width = 0;
    int height = 0;
    int maxHorizontal = 1;
    int maxVertical = 1;
    int mcusAcross = 0;
    int mcusDown = 0;
    int keptMcusAcross = 0;
    int keptMcusDown = 0;
    std::vector<Component> components;
};

// Rounds up, for values that are not negative: 100 by 16 gives 7, 96 by 16 gives 6.
int Divided(int value, int by) {
    return (value + by - 1) / by;
}

// Reads the frame header, works out the block counts and makes room for the blocks. Gives none for
// a malformed header, a part larger than the picture, or one over the ceiling.
std::optional<Frame> ParseFrame(const QByteArray& segment, QSize part, std::uint64_t ceilingBytes) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(segment.constData());
    // The layout is the sample precision, two bytes each of height and width, the component count,
    // then three bytes per component.
    if (segment.size() < 6 || bytes[0] != 8)
        return std::nullopt;
    Frame frame;
    frame.height = Big16(bytes + 1);
    frame.width = Big16(bytes + 3);
    const int count = bytes[5];
    if (frame.width == 0 || frame.height == 0 || count < 1 || count > MaxComponents ||
        segment.size() < 6 + 3 * count || part.width() > frame.width || part.height() > frame.height)
        return std::nullopt;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* at = bytes + 6 + 3 * i;
        Component component;
        component.id = at[0];
        component.horizontal = at[1] >> 4;
        component.vertical = at[1] & 0x0F;
        component.table = at[2];
        if (component.horizontal < 1 || component.horizontal > MaxSampling || component.vertical < 1 ||
            component.vertical > MaxSampling || component.table > 3)
            return std::nullopt;
        frame.maxHorizontal = std::max(frame.maxHorizontal, component.horizontal);
        frame.maxVertical = std::max(frame.maxVertical, component.vertical);
        frame.components.push_back(component);
    }
    frame.mcusAcross = Divided(frame.width, BlockSide * frame.maxHorizontal);
    frame.mcusDown = Divided(frame.height, BlockSide * frame.maxVertical);
    // A part 20 pixels wide with 16-pixel MCUs needs 2 of them and keeps 3, which is 48 pixels.
    // The minimum stops the margin at the picture's edge.
    frame.keptMcusAcross =
        std::min(frame.mcusAcross, Divided(part.width(), BlockSide * frame.maxHorizontal) + MarginMcus);
    frame.keptMcusDown =
        std::min(frame.mcusDown, Divided(part.height(), BlockSide * frame.maxVertical) + MarginMcus);
    // Summed in 64 bits and compared before the vectors are made, so a header that claims a huge
    // picture is refused without taking the memory. A picture of 4000 by 3000 pixels with two
    // components at half size both ways has 282000 blocks, 2256000 bytes of bitmaps.
    std::uint64_t keptBytes = 0;
    for (Component& component : frame.components) {
        component.blocksAcross = frame.mcusAcross * component.horizontal;
        component.blocksDown = frame.mcusDown * component.vertical;
        // Rounded up twice: first to the component's own samples, then to blocks. A half-width
        // component of a picture 100 pixels wide has 50 samples, so 7 blocks.
        component.sentAcross =
            Divided(Divided(frame.width * component.horizontal, frame.maxHorizontal), BlockSide);
        component.sentDown =
            Divided(Divided(frame.height * component.vertical, frame.maxVertical), BlockSide);
        component.keptAcross = frame.keptMcusAcross * component.horizontal;
        component.keptDown = frame.keptMcusDown * component.vertical;
        component.bitsLeft.fill(-1);
        keptBytes += std::uint64_t{static_cast<std::uint64_t>(component.blocksAcross)} *
                     static_cast<std::uint64_t>(component.blocksDown) * BytesPerBlockKept;
    }
    if (keptBytes > ceilingBytes)
        return std::nullopt;
    for (Component& component : frame.components) {
        component.kept.assign(static_cast<std::size_t>(component.keptAcross) * component.keptDown, Block{});
        component.nonzero.assign(static_cast<std::size_t>(component.blocksAcross) * component.blocksDown, 0);
    }
    return frame;
}

// --- Reading the scans -----------------------------------------------------------------------

struct ScanComponent {
    // These pointers lead into the Picture, and hold for the scan because its components and
    // tables stay in place while the scan is decoded.
    Component* component = nullptr;
    const HuffmanTable* dc = nullptr;
    const HuffmanTable* ac = nullptr;
};

// Decodes the data of one scan into the blocks of its components. start_ tells DC from AC, and
// high_ tells the first sending of a coefficient from a refinement by one more bit. Each scan gets
// a new decoder, so that no restart count or end-of-band run passes from one scan to the next.
class ScanDecoder {
public:
    ScanDecoder(BitReader& bits, std::vector<ScanComponent> components, int start, int end, int high, int low,
                int restartInterval)
        : bits_(bits), components_(std::move(components)), start_(start), end_(end), high_(high), low_(low),
          restartInterval_(restartInterval) {}

    // False for data that breaks the format's rules.
    bool Decode(const Frame& frame) {
        // A component alone is sent block by block in plain rows, without the filling blocks that
        // complete the MCUs at the right and bottom edges.
        if (components_.size() == 1) {
            Component& component = *components_[0].component;
            for (int row = 0; row < component.sentDown; ++row)
                for (int column = 0; column < component.sentAcross; ++column)
                    if (!NextUnit() || !DecodeBlock(components_[0], row, column))
                        return false;
            return true;
        }
        // With several components every MCU is sent whole, filling blocks included: one component
        // of 2 by 2 and two of 1 by 1 make six blocks per MCU.
        for (int mcuRow = 0; mcuRow < frame.mcusDown; ++mcuRow)
            for (int mcuColumn = 0; mcuColumn < frame.mcusAcross; ++mcuColumn) {
                if (!NextUnit())
                    return false;
                for (const ScanComponent& scanned : components_)
                    for (int v = 0; v < scanned.component->vertical; ++v)
                        for (int h = 0; h < scanned.component->horizontal; ++h)
                            if (!DecodeBlock(scanned, mcuRow * scanned.component->vertical + v,
                                             mcuColumn * scanned.component->horizontal + h))
                                return false;
            }
        return true;
    }

private:
    // Before each unit (an MCU, or a block of a scan of one component): a restart every interval.
    bool NextUnit() {
        if (restartInterval_ == 0)
            return true;
        // Checked before a unit rather than after it, so no restart marker is demanded behind the
        // last one. With an interval of 2 the markers come before units 3, 5 and so on.
        if (unitsLeft_ == 0 && started_) {
            const std::optional<std::uint8_t> marker = bits_.Marker();
            if (!marker || *marker < FirstRestart || *marker > LastRestart)
                return false;
            bits_.TakeMarker();
            // Differences start again from 0 after a restart, and a run of ended bands does not
            // reach across it.
            for (const ScanComponent& scanned : components_)
                scanned.component->dc = 0;
            endOfBands_ = 0;
            unitsLeft_ = restartInterval_;
        }
        if (!started_) {
            started_ = true;
            unitsLeft_ = restartInterval_;
        }
        --unitsLeft_;
        return true;
    }

    bool DecodeBlock(const ScanComponent& scanned, int row, int column) {
        Component& component = *scanned.component;
        Block* kept = component.Kept(row, column);
        if (start_ == 0)
            return DecodeDc(scanned, kept);
        // Only AC scans need the bitmap; a DC refinement takes exactly one bit per block, whatever
        // the value.
        std::uint64_t& nonzero = component.NonZero(row, column);
        return high_ == 0 ? DecodeAcFirst(scanned, kept, nonzero) : RefineAc(scanned, kept, nonzero);
    }

    bool DecodeDc(const ScanComponent& scanned, Block* kept) {
        if (high_ > 0) {
            // The bit is read before looking at kept, so other blocks use theirs up too. The
            // value's low bits are still zero, so setting one works for negative numbers as well:
            // -3 sent with low 1 is held as -6, and a 1 bit at low 0 makes it -5.
            if (bits_.Bits(1) != 0 && kept)
                (*kept)[0] = static_cast<std::int16_t>((*kept)[0] | 1 << low_);
            return true;
        }
        const std::optional<int> size = bits_.Decode(*scanned.dc);
        if (!size || *size >= DcCategories)
            return false;
        // The sum runs on through blocks that are not kept, because the next kept block's
        // difference builds on them.
        scanned.component->dc += Extended(bits_.Bits(*size), *size);
        if (kept)
            (*kept)[0] = static_cast<std::int16_t>(scanned.component->dc * (1 << low_));
        return true;
    }

    bool DecodeAcFirst(const ScanComponent& scanned, Block* kept, std::uint64_t& nonzero) {
        // This block lies in an end-of-band run begun earlier: it has no bits of its own, and its
        // band stays zero.
        if (endOfBands_ > 0) {
            --endOfBands_;
            return true;
        }
        for (int k = start_; k <= end_;) {
            const std::optional<int> symbol = bits_.Decode(*scanned.ac);
            if (!symbol)
                return false;
            const int run = *symbol >> 4;
            const int size = *symbol & 0x0F;
            if (size == 0) {
                if (run < 15) {
                    // The run includes this block, hence the -1. A run of 3 with extra bits 5
                    // covers 8 + 5 = 13 blocks, 12 of them after this one.
                    endOfBands_ = (1 << run) + bits_.Bits(run) - 1;
                    return true;
                }
                // Run 15 with size 0 stands for sixteen zeros, and the band goes on.
                k += 16;
                continue;
            }
            k += run;
            if (k > end_ || size > AcSizes)
                return false;
            // Size 2 with bits 01 gives -2, which a scan with low 1 stores as -4.
            const int value = Extended(bits_.Bits(size), size) * (1 << low_);
            // Noted for blocks outside the part as well, since later refinements must know it.
            nonzero |= std::uint64_t{1} << k;
            if (kept)
                (*kept)[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(value);
            ++k;
        }
        return true;
    }

    // One more bit of the coefficients already known, in the order they come, and the coefficients
    // that become known with this bit, each after its run of those still zero.
    bool RefineAc(const ScanComponent& scanned, Block* kept, std::uint64_t& nonzero) {
        const int plus = 1 << low_;
        const int minus = -(1 << low_);
        int k = start_;
        if (endOfBands_ == 0) {
            for (; k <= end_; ++k) {
                const std::optional<int> symbol = bits_.Decode(*scanned.ac);
                if (!symbol)
                    return false;
                const int run = *symbol >> 4;
                const int size = *symbol & 0x0F;
                int value = 0;
                if (size != 0) {
                    // The higher bits of this coefficient were sent as zero, so its first bit can
                    // only make it plus or minus one step of this scan; another size breaks the
                    // rules.
                    if (size != 1)
                        return false;
                    // The sign comes in the data before the correction bits that PastZeros reads,
                    // so it has to be taken first.
                    value = bits_.Bits(1) != 0 ? plus : minus;
                } else if (run != 15) {
                    // No -1 here, unlike in DecodeAcFirst: this block still has correction bits to
                    // take, and is counted off after them below.
                    endOfBands_ = (1 << run) + bits_.Bits(run);
                    break;
                }
                // For sixteen zeros the value is 0 and the place found is the sixteenth zero,
                // which the loop then steps over. The bitmap gets the new coefficient only
                // afterwards, so that it takes no correction bit in the scan that brings it.
                k = PastZeros(kept, nonzero, k, run, plus, minus);
                if (value != 0) {
                    if (k > end_)
                        return false;
                    nonzero |= std::uint64_t{1} << k;
                    if (kept)
                        (*kept)[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(value);
                }
            }
        }
        if (endOfBands_ > 0) {
            // Starts where the end-of-band symbol came, or at the band's start for a block that
            // lies wholly inside a run.
            CorrectFrom(kept, nonzero, k, end_, plus, minus);
            --endOfBands_;
        }
        return true;
    }

    // From k on, the correction bits of the coefficients not zero up to the zero past `run` others:
    // its place, or one past the band when the band ends first.
    int PastZeros(Block* kept, std::uint64_t nonzero, int k, int run, int plus, int minus) {
        while (k <= end_) {
            // Bits below k are masked off, so the lowest one left is the next coefficient not
            // zero. From k = 1 with run 2 and only coefficient 3 not zero, the zeros 1 and 2 use
            // up the run, 3 takes its correction bit, and the result is 4.
            const std::uint64_t ahead = nonzero & (~std::uint64_t{0} << k);
            const int next = ahead == 0 ? Coefficients : std::countr_zero(ahead);
            const int zeros = std::min(next, end_ + 1) - k;
            if (run < zeros)
                return k + run;
            run -= zeros;
            k = next;
            if (k > end_)
                break;
            Correct(kept, k, plus, minus);
            ++k;
        }
        return end_ + 1;
    }

    // The correction bits of the coefficients not zero from k to the band's end.
    void CorrectFrom(Block* kept, std::uint64_t nonzero, int k, int end, int plus, int minus) {
        // The bitmap cut to the places k to end. The case k > end comes first, because k can then
        // be 64 and a shift by the whole width is undefined.
        std::uint64_t left =
            k > end ? 0 : nonzero & (~std::uint64_t{0} << k) & (~std::uint64_t{0} >> (63 - end));
        while (left != 0) {
            Correct(kept, std::countr_zero(left), plus, minus);
            // Clears the lowest bit set, so the coefficients are corrected in rising order, as
            // their bits are sent.
            left &= left - 1;
        }
    }

    void Correct(Block* kept, int k, int plus, int minus) {
        // The bit is taken even when the block is not kept; otherwise everything after it would be
        // read one bit off.
        if (bits_.Bits(1) == 0 || !kept)
            return;
        std::int16_t& coefficient = (*kept)[static_cast<std::size_t>(k)];
        // The step goes away from zero: with plus 2, a 4 becomes 6 and a -4 becomes -6.
        if ((coefficient & plus) == 0)
            coefficient = static_cast<std::int16_t>(coefficient + (coefficient >= 0 ? plus : minus));
    }

    BitReader& bits_;
    std::vector<ScanComponent> components_;
    int start_;
    int end_;
    int high_;
    int low_;
    int restartInterval_;
    int unitsLeft_ = 0;
    bool started_ = false;
    // Blocks still covered by the current end-of-band run; it lasts from one DecodeBlock call to
    // the next.
    int endOfBands_ = 0;
};

// --- The file, segment by segment -----------------------------------------------------------------

struct Picture {
    QByteArray applications; // every application segment, as the file holds it
    QByteArray quantisation; // every quantisation table segment
    std::optional<Frame> frame;
    // A file may define a table again between scans; each scan uses what stands here when it
    // begins.
    std::array<HuffmanTable, 4> dc;
    std::array<HuffmanTable, 4> ac;
    // In units as NextUnit counts them; 0 means no restarts.
    int restartInterval = 0;
};

// The length counts its own two bytes, so 2 means an empty segment and less is refused. Gives none
// when the file ends early.
std::optional<QByteArray> ReadSegment(ByteReader& file) {
    std::array<std::uint8_t, 2> length{};
    if (!file.Get(length[0]) || !file.Get(length[1]) || Big16(length.data()) < 2)
        return std::nullopt;
    QByteArray segment;
    std::uint8_t byte = 0;
    for (int i = 2; i < Big16(length.data()); ++i) {
        if (!file.Get(byte))
            return std::nullopt;
        segment.append(static_cast<char>(byte));
    }
    return segment;
}

// The reverse of ReadSegment: puts the marker and the length back in front. The payload may be at
// most 65533 bytes, as the length field has 16 bits.
QByteArray Segment(std::uint8_t marker, const QByteArray& payload) {
    QByteArray segment;
    segment.append(static_cast<char>(MarkerStart)).append(static_cast<char>(marker));
    segment.append(static_cast<char>((payload.size() + 2) >> 8))
        .append(static_cast<char>((payload.size() + 2) & 0xFF));
    return segment.append(payload);
}

// One segment may hold several tables one after the other: a byte of kind and number, 16 counts,
// then the symbols. The sizes are checked before each read, and a table replaces an earlier one of
// the same kind and number.
bool DefineTables(const QByteArray& segment, Picture& picture) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(segment.constData());
    qsizetype at = 0;
    while (at < segment.size()) {
        if (segment.size() - at < 17)
            return false;
        const int kind = bytes[at] >> 4;
        const int id = bytes[at] & 0x0F;
        std::array<std::uint8_t, 16> counts{};
        std::copy_n(bytes + at + 1, 16, counts.begin());
        int total = 0;
        for (const std::uint8_t count : counts)
            total += count;
        at += 17;
        if (kind > 1 || id > 3 || segment.size() - at < total)
            return false;
        std::vector<std::uint8_t> symbols(bytes + at, bytes + at + total);
        at += total;
        if (!(kind == 0 ? picture.dc : picture.ac)[static_cast<std::size_t>(id)].Define(counts,
                                                                                        std::move(symbols)))
            return false;
    }
    return true;
}

// 8-bit tables only: a 16-bit one belongs to 12-bit pictures.
bool EightBitTables(const QByteArray& segment) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(segment.constData());
    // Each table is one byte of precision and number and then 64 values; a shorter remainder is
    // refused.
    for (qsizetype at = 0; at < segment.size(); at += 65)
        if ((bytes[at] >> 4) != 0 || segment.size() - at < 65)
            return false;
    return true;
}

// Checks a scan's header against the frame and the scans before it, then decodes the data. The
// file must stand at the first byte behind the header, and the reader's buffer must be empty, as
// Marker() leaves it.
bool DecodeScan(const QByteArray& header, Picture& picture, BitReader& bits) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(header.constData());
    if (!picture.frame || header.isEmpty() || header.size() != 1 + 2 * bytes[0] + 3 || bytes[0] == 0)
        return false;
    Frame& frame = *picture.frame;
    std::vector<ScanComponent> scanned;
    for (int i = 0; i < bytes[0]; ++i) {
        const auto found = std::find_if(frame.components.begin(), frame.components.end(),
                                        [&](const Component& c) { return c.id == bytes[1 + 2 * i]; });
        if (found == frame.components.end())
            return false;
        const std::uint8_t tables = bytes[2 + 2 * i];
        // The mask keeps the table number within the four that Picture holds.
        scanned.push_back({&*found, &picture.dc[static_cast<std::size_t>((tables >> 4) & 3)],
                           &picture.ac[static_cast<std::size_t>(tables & 3)]});
    }
    const std::uint8_t* selection = bytes + 1 + 2 * bytes[0];
    const int start = selection[0];
    const int end = selection[1];
    const int high = selection[2] >> 4;
    const int low = selection[2] & 0x0F;
    // A band of the coefficients after the first, or the first of every component of the scan.
    const bool band = start > 0 && end >= start && end < Coefficients && scanned.size() == 1;
    const bool first = start == 0 && end == 0;
    // A refinement adds exactly one bit, so its low must be one less than its high.
    if (!(band || first) || low > 13 || (high != 0 && high != low + 1))
        return false;
    for (ScanComponent& one : scanned) {
        if ((first && high == 0 && !one.dc->Defined()) || (band && !one.ac->Defined()))
            return false;
        // Each coefficient must be sent first with high 0, then refined one bit at a time: with
        // low 2 at first, bitsLeft goes from -1 to 2, then 1, then 0. A component named twice in
        // one header fails here as well, as its first entry has already changed bitsLeft.
        for (int k = start; k <= end; ++k) {
            int& left = one.component->bitsLeft[static_cast<std::size_t>(k)];
            if ((high == 0 && left != -1) || (high != 0 && left != high))
                return false;
            left = low;
        }
        one.component->dc = 0;
    }
    ScanDecoder decoder(bits, std::move(scanned), start, end, high, low, picture.restartInterval);
    // Data that stops early is decoded as zeros and may look well formed, so the reader is asked
    // whether any of them were used.
    return decoder.Decode(frame) && !bits.Starved();
}

// Every segment to the end of the picture; false for a file this reader does not take.
bool ReadPicture(ByteReader& file, QSize part, std::uint64_t ceilingBytes, Picture& picture) {
    BitReader bits(file);
    std::uint8_t byte = 0;
    std::uint8_t second = 0;
    if (!file.Get(byte) || !file.Get(second) || byte != MarkerStart || second != StartOfImage)
        return false;
    for (;;) {
        const std::optional<std::uint8_t> marker = bits.Marker();
        if (!marker)
            return false;
        // Let go of before the next data is read, as the reader gives only zeros while it holds a
        // marker.
        bits.TakeMarker();
        if (*marker == EndOfImage)
            return picture.frame.has_value();
        const std::optional<QByteArray> segment = ReadSegment(file);
        if (!segment)
            return false;
        if (*marker >= FirstApplication && *marker <= LastApplication) {
            picture.applications.append(Segment(*marker, *segment));
        } else if (*marker == QuantisationTables) {
            if (!EightBitTables(*segment))
                return false;
            picture.quantisation.append(Segment(*marker, *segment));
        } else if (*marker == HuffmanTables) {
            if (!DefineTables(*segment, picture))
                return false;
        } else if (*marker == RestartInterval) {
            if (segment->size() != 2)
                return false;
            // Holds for the scans that follow, until another such segment changes it.
            picture.restartInterval = Big16(reinterpret_cast<const std::uint8_t*>(segment->constData()));
        } else if (*marker == ProgressiveFrame) {
            picture.frame = ParseFrame(*segment, part, ceilingBytes);
            if (!picture.frame)
                return false;
        } else if (*marker == StartOfScan) {
            if (!DecodeScan(*segment, picture, bits))
                return false;
        } else if (*marker != Comment) {
            // Another frame (one scan, arithmetic coding, lossless, 12-bit) or a marker of its own.
            return false;
        }
    }
}

// Every coefficient of every component got its last bit: the decoder shows the blocks as they are.
bool Complete(const Frame& frame) {
    return std::all_of(frame.components.begin(), frame.components.end(), [](const Component& component) {
        return std::all_of(component.bitsLeft.begin(), component.bitsLeft.end(),
                           [](int left) { return left == 0; });
    });
}

// --- Writing the part in one scan ---------------------------------------------------------------

// Codes every value can take, each of one length: the twelve DC difference sizes in 4 bits, and
// the 162 AC symbols (end of band, sixteen zeros, and every run of zeros with every value size) in 8
// bits. No code is all ones.
constexpr int DcCodeBits = 4;
constexpr int AcCodeBits = 8;
constexpr std::uint8_t EndOfBand = 0x00;
constexpr std::uint8_t SixteenZeros = 0xF0;

// The place in this list is the symbol's code, so PartCoder and HuffmanSegment both take the list
// from here; a different order in one of them would make the file unreadable. There are 2 + 16 *
// 10 = 162 symbols.
std::vector<std::uint8_t> AcSymbols() {
    std::vector<std::uint8_t> symbols{EndOfBand, SixteenZeros};
    for (int run = 0; run < 16; ++run)
        for (int size = 1; size <= AcSizes; ++size)
            symbols.push_back(static_cast<std::uint8_t>(run << 4 | size));
    return symbols;
}

// Collects the bits of the scan, high first, into bytes, with the stuffed 0 after each 0xFF.
class BitWriter {
public:
    // At most 7 bits wait from the call before and at most 11 are added here, so the 32-bit word
    // keeps every bit not yet written. A count of 0 adds nothing.
    void Put(int value, int count) {
        bits_ = bits_ << count | static_cast<std::uint32_t>(value & ((1 << count) - 1));
        count_ += count;
        while (count_ >= 8) {
            count_ -= 8;
            const auto byte = static_cast<char>((bits_ >> count_) & 0xFF);
            data_.append(byte);
            if (byte == static_cast<char>(MarkerStart))
                data_.append('\0');
        }
    }
    QByteArray Finish() {
        // Fills the last byte with ones, the padding the format asks for. No code is all ones, so
        // the padding cannot be taken for one.
        if (count_ > 0)
            Put(0x7F, 8 - count_);
        return data_;
    }

private:
    std::uint32_t bits_ = 0;
    int count_ = 0;
    QByteArray data_;
};

// The number of bits in the magnitude: 0 for 0, 3 for both 5 and -5, 10 for 1023.
int SizeOf(int value) {
    int size = 0;
    for (int magnitude = value < 0 ? -value : value; magnitude > 0; magnitude >>= 1)
        ++size;
    return size;
}

// Codes blocks into one scan, with the fixed codes that HuffmanSegment describes to the reader of
// the file.
class PartCoder {
public:
    PartCoder() {
        const std::vector<std::uint8_t> symbols = AcSymbols();
        // With all codes of one length, the format numbers them from 0 in the order of the
        // symbols, so the index is the code. The DC sizes 0 to 11 need no table for the same
        // reason.
        for (std::size_t i = 0; i < symbols.size(); ++i)
            acCode_[symbols[i]] = static_cast<int>(i);
    }

    // False for a coefficient larger than 8-bit samples give.
    bool Code(const Block& block, int& dc) {
        // Only the difference from the component's previous block is written; dc carries that
        // block's value between calls, so each component needs its own.
        const int difference = block[0] - dc;
        dc = block[0];
        const int size = SizeOf(difference);
        if (size >= DcCategories)
            return false;
        writer_.Put(size, DcCodeBits);
        // A negative value is sent less one, cut to its size by Put: -5 becomes -6, whose low
        // three bits are 010, and Extended turns these back into -5.
        writer_.Put(difference < 0 ? difference - 1 : difference, size);
        int run = 0;
        for (int k = 1; k < Coefficients; ++k) {
            const int value = block[static_cast<std::size_t>(k)];
            if (value == 0) {
                ++run;
                continue;
            }
            // A symbol holds a run of at most 15, so longer runs are shortened by sixteens: 18
            // zeros become one SixteenZeros and a run of 2.
            for (; run > 15; run -= 16)
                writer_.Put(acCode_[SixteenZeros], AcCodeBits);
            const int valueSize = SizeOf(value);
            if (valueSize > AcSizes)
                return false;
            writer_.Put(acCode_[static_cast<std::size_t>(run << 4 | valueSize)], AcCodeBits);
            writer_.Put(value < 0 ? value - 1 : value, valueSize);
            run = 0;
        }
        // Written only when zeros remain at the end; a block whose last coefficient is not zero is
        // already full.
        if (run > 0)
            writer_.Put(acCode_[EndOfBand], AcCodeBits);
        return true;
    }
    QByteArray Finish() { return writer_.Finish(); }

private:
    std::array<int, 256> acCode_{};
    BitWriter writer_;
};

// Writes the DC and AC tables twice, under numbers 0 and 1, with the same content. The counts give
// every code to a single length, which makes the codes the ones PartCoder uses.
QByteArray HuffmanSegment() {
    QByteArray tables;
    const std::vector<std::uint8_t> ac = AcSymbols();
    for (int id = 0; id < 2; ++id) {
        tables.append(static_cast<char>(0x00 | id));
        for (int length = 1; length <= 16; ++length)
            tables.append(static_cast<char>(length == DcCodeBits ? DcCategories : 0));
        for (int size = 0; size < DcCategories; ++size)
            tables.append(static_cast<char>(size));
        tables.append(static_cast<char>(0x10 | id));
        for (int length = 1; length <= 16; ++length)
            tables.append(static_cast<char>(length == AcCodeBits ? ac.size() : 0));
        tables.append(reinterpret_cast<const char*>(ac.data()), static_cast<qsizetype>(ac.size()));
    }
    return Segment(HuffmanTables, tables);
}

// Builds the new file from the kept blocks, and gives none when a coefficient does not fit the
// codes. The blocks go over in the order they were read, so the quantisation tables stay valid
// unchanged.
std::optional<QByteArray> PartJpeg(const Picture& picture) {
    const Frame& frame = *picture.frame;
    // The new picture covers the kept MCUs, margin included, so it is usually larger than the part
    // asked for, but never larger than the original.
    const int width = std::min(frame.width, frame.keptMcusAcross * BlockSide * frame.maxHorizontal);
    const int height = std::min(frame.height, frame.keptMcusDown * BlockSide * frame.maxVertical);
    QByteArray header;
    header.append('\x08');
    header.append(static_cast<char>(height >> 8)).append(static_cast<char>(height & 0xFF));
    header.append(static_cast<char>(width >> 8)).append(static_cast<char>(width & 0xFF));
    header.append(static_cast<char>(frame.components.size()));
    QByteArray scan;
    scan.append(static_cast<char>(frame.components.size()));
    for (std::size_t i = 0; i < frame.components.size(); ++i) {
        const Component& component = frame.components[i];
        header.append(static_cast<char>(component.id))
            .append(static_cast<char>(component.horizontal << 4 | component.vertical))
            .append(static_cast<char>(component.table));
        // The first component uses table pair 0 and the others pair 1.
        const int tables = i == 0 ? 0x00 : 0x11;
        scan.append(static_cast<char>(component.id)).append(static_cast<char>(tables));
    }
    // All 64 coefficients, 0 to 63, at full precision in a single scan.
    scan.append('\0').append('\x3F').append('\0');

    PartCoder coder;
    const std::vector<Component>& components = frame.components;
    // The previous DC value of each component, starting from 0 as the reader of the file does.
    std::vector<int> dc(components.size(), 0);
    if (components.size() == 1) {
        // A scan of one component goes block by block over what the picture covers.
        for (int row = 0; row < Divided(height, BlockSide); ++row)
            for (int column = 0; column < Divided(width, BlockSide); ++column)
                if (!coder.Code(components[0].KeptBlock(row, column), dc[0]))
                    return std::nullopt;
    } else {
        // Whole MCUs, in the order ScanDecoder::Decode reads them. The filling blocks at the edges
        // were read and kept too, so they are there to be written.
        for (int mcuRow = 0; mcuRow < Divided(height, BlockSide * frame.maxVertical); ++mcuRow)
            for (int mcuColumn = 0; mcuColumn < Divided(width, BlockSide * frame.maxHorizontal); ++mcuColumn)
                for (std::size_t i = 0; i < components.size(); ++i)
                    for (int v = 0; v < components[i].vertical; ++v)
                        for (int h = 0; h < components[i].horizontal; ++h)
                            if (!coder.Code(components[i].KeptBlock(mcuRow * components[i].vertical + v,
                                                                    mcuColumn * components[i].horizontal + h),
                                            dc[i]))
                                return std::nullopt;
    }
    QByteArray jpeg;
    jpeg.append(static_cast<char>(MarkerStart)).append(static_cast<char>(StartOfImage));
    jpeg.append(picture.applications).append(picture.quantisation);
    // 0xC0 marks a baseline frame. The frame and the tables must come before the scan that uses
    // them.
    jpeg.append(Segment(0xC0, header)).append(HuffmanSegment()).append(Segment(StartOfScan, scan));
    jpeg.append(coder.Finish());
    return jpeg.append(static_cast<char>(MarkerStart)).append(static_cast<char>(EndOfImage));
}

} // namespace

// Gives a default FilePart for an empty part and for a file that cannot be cut this way, and a Cut
// one with the new JPEG otherwise.
FilePart CutProgressiveJpegTopLeft(QIODevice& file, QSize part, std::uint64_t ceilingBytes) {
    if (part.isEmpty())
        return {};
    ByteReader reader(file);
    Picture picture;
    // ReadPicture succeeds only with a frame present, so it has to come first for the frame to be
    // looked into.
    if (!ReadPicture(reader, part, ceilingBytes, picture) || !Complete(*picture.frame))
        return {};
    std::optional<QByteArray> jpeg = PartJpeg(picture);
    if (!jpeg)
        return {};
    return {FilePart::Outcome::Cut, *jpeg};
}

} // namespace quillset
