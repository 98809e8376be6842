/*
 * Builds the modem's multiplexing frames and converts socket bytes to and from their escaped form.
 * Outgoing data is escaped and split first, then each piece gets its header and checksum; the
 * functions keep no state between calls.
 */
#include "sim/ModemWire.h"

#include <algorithm>
#include <numeric>

namespace quillset::sim::modemwire {

std::uint8_t Checksum(ByteView bytes) {
    return static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u) & 0xFF);
}

std::size_t PayloadLength(std::uint8_t low, std::uint8_t high) {
    // The upper five bits of the second byte hold the kind and are masked off: 0x2C and 0xE9 give
    // 44 + 256 = 300.
    return low + (high & 0x07u) * 256u;
}

Bytes Frame(std::uint8_t start, std::uint8_t kind, ByteView payload) {
    const std::size_t length = std::min(payload.size(), MaxPayload);
    Bytes frame(HeaderBytes + length + 1);
    frame[0] = start;
    frame[1] = static_cast<std::uint8_t>(length & 0xFF);
    // Kind 29 with length 300 gives 232 | 1 = 0xE9, after a low byte of 0x2C.
    frame[2] = static_cast<std::uint8_t>(((kind << 3) | (length >> 8)) & 0xFF);
    std::copy_n(payload.begin(), length, frame.begin() + HeaderBytes);
    frame.back() = Checksum(ByteView(frame).first(HeaderBytes + length));
    return frame;
}

Bytes AtFrame(std::string_view text) {
    return Frame(AtStart, AtKind, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

Bytes DataFrame(ByteView payload) {
    return Frame(DataStart, DataKind, payload);
}

Bytes EscapedDataFrames(ByteView data) {
    Bytes frames;
    Bytes payload;
    const auto flush = [&] {
        const Bytes frame = DataFrame(payload);
        frames.insert(frames.end(), frame.begin(), frame.end());
        payload.clear();
    };
    for (const std::uint8_t byte : data) {
        const std::size_t size = byte == Etx ? 2 : 1;
        // The pair is counted as a unit: at 2046 bytes an ETX would make 2048, so it starts the
        // next frame.
        if (payload.size() + size > MaxPayload)
            flush();
        if (byte == Etx)
            payload.push_back(Dle);
        payload.push_back(byte);
    }
    if (!payload.empty())
        flush();
    return frames;
}

bool Unescape(ByteView payload, Bytes& data) {
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // A DLE before anything else is plain data, so DLE DLE ETX yields DLE ETX.
        const bool escapedEtx = payload[i] == Dle && i + 1 < payload.size() && payload[i + 1] == Etx;
        if (escapedEtx) {
            data.push_back(Etx);
            ++i;
        } else if (payload[i] == Etx) {
            return false;
        } else {
            data.push_back(payload[i]);
        }
    }
    return true;
}

} // namespace quillset::sim::modemwire
