/*
 * Renders a transfer's bytes as masked hexadecimal and a whole event as one line of text.
 * TrafficHex and TrafficByteCount must count a secret alike, since TrafficLine holds the event's
 * count against the cap.
 */
#include "link/Traffic.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace quillset {

// The secret counts as one shown byte, so that where the cap cuts tells nothing of its length.
std::string TrafficHex(std::span<const std::uint8_t> bytes, SecretSpan secret, std::size_t shown) {
    constexpr std::string_view Digits = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(3 * std::min(bytes.size(), shown) + SecretMask.size() + 1);
    std::size_t told = 0;
    // Goes one step past the last byte, so that an empty secret at the very end still gets its
    // mask.
    for (std::size_t i = 0; i <= bytes.size() && told < shown; ++i) {
        if (i == secret.offset) {
            hex += SecretMask;
            hex += ' ';
            ++told;
        }
        // An empty secret's mask may have just taken the last place.
        if (i == bytes.size() || secret.Covers(i) || told == shown)
            continue;
        hex += Digits[bytes[i] >> 4];
        hex += Digits[bytes[i] & 0x0F];
        hex += ' ';
        ++told;
    }
    return hex;
}

std::size_t TrafficByteCount(std::size_t count, SecretSpan secret) {
    if (secret.Empty() || secret.offset > count)
        return count;
    // Clipped to the transfer: of 10 bytes, a secret of 4 at offset 8 covers 2, giving 10 - 2 + 1
    // = 9.
    return count - std::min(secret.length, count - secret.offset) + 1;
}

std::string_view DirectionMark(TrafficDirection direction) {
    return direction == TrafficDirection::Out ? ">" : "<";
}

std::string TrafficLine(const TrafficEvent& event) {
    std::array<char, 32> head{};
    // A channel too long for head is cut, not overrun.
    std::snprintf(head.data(), head.size(), "%6u ms  %s  %-5s  ", event.ms,
                  DirectionMark(event.direction).data(), event.channel.c_str());
    std::string line = head.data() + event.meaning;
    std::string_view hex = event.hex;
    while (!hex.empty() && hex.back() == ' ')
        hex.remove_suffix(1);
    if (!hex.empty())
        line += "  |  " + std::string(hex);
    const std::size_t shown = std::min(event.byteCount, TrafficShownBytes);
    if (event.byteCount > shown)
        line += " ... (" + std::to_string(event.byteCount) + " bytes)";
    return line;
}

} // namespace quillset
