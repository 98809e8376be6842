#include "sim/LineSpeed.h"

#include <algorithm>

namespace quillset::sim {

namespace {

constexpr std::uint64_t BitsPerFrame = 10; // start, 8 data, stop

// The sender's line, bit by bit: idle high, a low start bit, the data bits from bit 0, a high
// stop bit.
class SentBits {
public:
    explicit SentBits(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint64_t Count() const { return bytes_.size() * BitsPerFrame; }
    bool High(std::uint64_t bit) const {
        if (bit >= Count())
            return true;
        const std::uint64_t position = bit % BitsPerFrame;
        if (position == 0)
            return false;
        if (position == BitsPerFrame - 1)
            return true;
        return ((bytes_[bit / BitsPerFrame] >> (position - 1)) & 1u) != 0;
    }
    // The first bit at or after `from` that begins with the line falling from high to low.
    std::optional<std::uint64_t> FallingEdge(std::uint64_t from) const {
        for (std::uint64_t bit = from; bit < Count(); ++bit)
            if (!High(bit) && (bit == 0 || High(bit - 1)))
                return bit;
        return std::nullopt;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

} // namespace

bool IsLineSpeed(std::uint32_t bps) {
    return std::find(std::begin(LineSpeeds), std::end(LineSpeeds), bps) != std::end(LineSpeeds);
}

// Time runs in units of 1 / (2 * sender * receiver) seconds, so that both bit lengths and the
// receiver's half bit are whole numbers: a sent bit lasts 2 * receiver units, a received one
// 2 * sender units.
std::vector<std::uint8_t> AtReceiverSpeed(std::span<const std::uint8_t> sent, std::uint32_t senderBps,
                                          std::uint32_t receiverBps) {
    if (senderBps == receiverBps)
        return {sent.begin(), sent.end()};
    std::vector<std::uint8_t> received;
    if (senderBps == 0 || receiverBps == 0)
        return received;
    const SentBits line(sent);
    const std::uint64_t sentBit = 2ull * receiverBps;
    const std::uint64_t receivedBit = 2ull * senderBps;
    const auto highAt = [&](std::uint64_t time) { return line.High(time / sentBit); };

    std::uint64_t time = 0;
    for (;;) {
        const std::optional<std::uint64_t> edge = line.FallingEdge((time + sentBit - 1) / sentBit);
        if (!edge)
            return received;
        const std::uint64_t start = *edge * sentBit;
        const std::uint64_t middle = start + receivedBit / 2;
        if (highAt(middle)) {
            time = middle; // too short for a start bit: a glitch
            continue;
        }
        std::uint8_t byte = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
            if (highAt(middle + (bit + 1) * receivedBit))
                byte = static_cast<std::uint8_t>(byte | 1u << bit);
        received.push_back(byte);
        time = middle + (BitsPerFrame - 1) * receivedBit;
    }
}

} // namespace quillset::sim
