// The JPEG header as far as the first scan: the frame's size and sampling, and how it is scanned.
#include "logo/JpegScans.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quillset {

namespace {

constexpr std::uint8_t MarkerStart = 0xFF;
constexpr std::uint8_t StartOfImage = 0xD8;
constexpr std::uint8_t EndOfImage = 0xD9;
constexpr std::uint8_t StartOfScan = 0xDA;
constexpr std::uint64_t BlockBytes = 64 * 2;
constexpr std::uint64_t BlockSide = 8;
// ParseFrame refuses larger factors, which also bounds the sums in CoefficientBytes.
constexpr int MaxSampling = 4;

struct Component {
    int horizontal = 0;
    int vertical = 0;
};

struct Frame {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool progressive = false;
    std::vector<Component> components;
};

std::optional<std::uint8_t> ReadByte(QIODevice& file) {
    char byte = 0;
    if (!file.getChar(&byte))
        return std::nullopt;
    return static_cast<std::uint8_t>(byte);
}

// The next marker's code, past any bytes before it and the fill bytes of its start, as a decoder
// finds it: a marker start followed by 0 is a stuffed data byte, and no marker.
std::optional<std::uint8_t> NextMarker(QIODevice& file) {
    std::optional<std::uint8_t> byte;
    // Goes round again after a stuffed byte: in 12 FF 00 34 FF FF DA the first FF is passed over
    // and 0xDA is returned. At the end of the file the empty byte ends all three loops.
    do {
        byte = ReadByte(file);
        while (byte && *byte != MarkerStart)
            byte = ReadByte(file);
        while (byte && *byte == MarkerStart)
            byte = ReadByte(file);
    } while (byte && *byte == 0);
    return byte;
}

// Markers without a length: the restart markers and the temporary one.
bool Standalone(std::uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// The start-of-frame markers; 0xC4, 0xC8 and 0xCC in their range are other things.
bool StartOfFrame(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool Progressive(std::uint8_t marker) {
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

// The count of the segment's bytes after its length field.
std::optional<qint64> SegmentLength(QIODevice& file) {
    const std::optional<std::uint8_t> high = ReadByte(file);
    const std::optional<std::uint8_t> low = ReadByte(file);
    if (!high || !low)
        return std::nullopt;
    // The stored length counts its own two bytes, so 00 11 leaves 15 to read, and anything below 2
    // is malformed.
    const int length = (*high << 8) | *low;
    if (length < 2)
        return std::nullopt;
    return length - 2;
}

// Byte 0, the sample precision, is not used. Height comes before width, both high byte first, then
// the component count and three bytes for each component.
std::optional<Frame> ParseFrame(std::uint8_t marker, const QByteArray& payload) {
    const auto at = [&payload](qsizetype index) { return static_cast<std::uint8_t>(payload[index]); };
    if (payload.size() < 6)
        return std::nullopt;
    Frame frame;
    frame.height = (std::uint64_t{at(1)} << 8) | at(2);
    frame.width = (std::uint64_t{at(3)} << 8) | at(4);
    frame.progressive = Progressive(marker);
    const int count = at(5);
    // Checked before the loop, so that at() never reaches past the payload. A height of 0, which
    // the format allows when the size is given later, also yields nothing, as no buffer can be
    // computed from it.
    if (count == 0 || payload.size() < 6 + 3 * count || frame.width == 0 || frame.height == 0)
        return std::nullopt;
    for (int i = 0; i < count; ++i) {
        // The middle byte of the three holds both factors: 0x21 is 2 across and 1 down.
        const std::uint8_t sampling = at(6 + 3 * i + 1);
        const Component component{sampling >> 4, sampling & 0x0F};
        if (component.horizontal < 1 || component.horizontal > MaxSampling || component.vertical < 1 ||
            component.vertical > MaxSampling)
            return std::nullopt;
        frame.components.push_back(component);
    }
    return frame;
}

// Blocks along one side of a component, rounded up twice. With 100 samples and a largest factor of
// 2, factor 1 gives (100 + 15) / 16 = 7 blocks; factor 2 gives 215 / 16 = 13, made up to 14.
std::uint64_t BlocksAcross(std::uint64_t samples, int factor, int maxFactor) {
    const std::uint64_t blocks =
        (samples * static_cast<std::uint64_t>(factor) + BlockSide * maxFactor - 1) / (BlockSide * maxFactor);
    // Whole groups of the component's sampling factor, as the decoder lays its buffer out.
    const auto group = static_cast<std::uint64_t>(factor);
    return (blocks + group - 1) / group * group;
}

// A component's share depends on the largest factors in the frame, so these are found first. A
// picture of 100 x 100 with factors 2x2, 1x1 and 1x1 takes 14 * 14 + 2 * 7 * 7 = 294 blocks, or
// 37632 bytes. The 64-bit sum cannot overflow with 16-bit sides and at most 255 components.
std::uint64_t CoefficientBytes(const Frame& frame) {
    int maxHorizontal = 1;
    int maxVertical = 1;
    for (const Component& component : frame.components) {
        maxHorizontal = std::max(maxHorizontal, component.horizontal);
        maxVertical = std::max(maxVertical, component.vertical);
    }
    std::uint64_t bytes = 0;
    for (const Component& component : frame.components)
        bytes += BlocksAcross(frame.width, component.horizontal, maxHorizontal) *
                 BlocksAcross(frame.height, component.vertical, maxVertical) * BlockBytes;
    return bytes;
}

} // namespace

// Walks the segments in file order, keeping only the frame header, and answers at the first scan
// header. The device is left just behind that header, so a caller who wants to decode from it must
// rewind. Zero and nothing are different answers: the first means no whole-picture buffer, the
// second an unreadable header.
std::optional<std::uint64_t> JpegWholePictureBytes(QIODevice& file) {
    std::array<std::uint8_t, 2> start{};
    for (std::uint8_t& byte : start) {
        const std::optional<std::uint8_t> read = ReadByte(file);
        if (!read)
            return std::nullopt;
        byte = *read;
    }
    if (start != std::array<std::uint8_t, 2>{MarkerStart, StartOfImage})
        return std::nullopt;
    std::optional<Frame> frame;
    for (;;) {
        const std::optional<std::uint8_t> marker = NextMarker(file);
        if (!marker || *marker == StartOfImage || *marker == EndOfImage)
            return std::nullopt;
        // Must come before the length is read: these markers have none, and the next two bytes
        // would be taken for one.
        if (Standalone(*marker))
            continue;
        const std::optional<qint64> length = SegmentLength(file);
        if (!length)
            return std::nullopt;
        if (!StartOfFrame(*marker) && *marker != StartOfScan) {
            // A short skip means the file ends inside the segment.
            if (file.skip(*length) != *length)
                return std::nullopt;
            continue;
        }
        const QByteArray payload = file.read(*length);
        if (payload.size() != *length)
            return std::nullopt;
        if (StartOfFrame(*marker)) {
            frame = ParseFrame(*marker, payload);
            if (!frame)
                return std::nullopt;
            continue;
        }
        // A scan header before any frame header leaves no size to compute from.
        if (!frame || payload.isEmpty())
            return std::nullopt;
        // The first byte of a scan header is the number of components in that scan. With three in
        // the frame, a first scan of 1 means more scans follow, while 3 in a frame that is not
        // progressive gives 0.
        const auto scanned = static_cast<std::size_t>(static_cast<std::uint8_t>(payload[0]));
        const bool severalScans = frame->progressive || scanned < frame->components.size();
        return severalScans ? CoefficientBytes(*frame) : 0;
    }
}

} // namespace quillset
