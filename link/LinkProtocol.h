#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillset {

// The framed, multiplexed link protocol spoken by the RT-37 and, when it answers the probe, the
// KVD family, as the driver speaks it. The printer simulator keeps its own copy of these values
// (sim/LinkFrames.cpp) on purpose: a peer built from the driver's constants would agree with any
// mistake in them.

// Channels of the link protocol.
constexpr std::uint8_t ChannelPrinter = 1;
constexpr std::uint8_t ChannelSmartCard = 2;
// The contactless reader, and on the KVD family also the smart card reader.
constexpr std::uint8_t ChannelContactless = 16;

// Request kinds in byte 1 of a host header.
enum class LinkRequest : std::uint8_t { Open = 0, Close = 1, Data = 2, Poll = 3, Status = 4 };

constexpr std::uint8_t ReplyBit = 0x80;
constexpr std::uint8_t BusyFlag = 0x02;
constexpr std::uint8_t RefusedFlags = 0x7F;

constexpr std::size_t HeaderSize = 4;
constexpr std::size_t MaxFrameData = 1024;
constexpr std::size_t LeftoverCapacity = 2048;
constexpr std::uint32_t FrameTimeoutMs = 1000;
constexpr std::uint32_t RefusedPauseMs = 100;
constexpr std::uint32_t BusyExtensionMs = 300;

using ChannelHeader = std::array<std::uint8_t, HeaderSize>;

constexpr ChannelHeader MakeHeader(std::uint8_t channel, LinkRequest request, std::size_t length = 0) {
    return {channel, static_cast<std::uint8_t>(request), static_cast<std::uint8_t>((length >> 8) & 0xFF),
            static_cast<std::uint8_t>(length & 0xFF)};
}

constexpr std::uint8_t Acknowledgement(std::uint8_t channel) {
    return static_cast<std::uint8_t>(channel + ReplyBit);
}

constexpr std::size_t HeaderLength(const ChannelHeader& header) {
    return static_cast<std::size_t>(header[2]) * 256 + header[3];
}

// Switch an RT-37 into the link protocol (sent unframed) and back out of it (sent framed,
// no reply awaited).
constexpr std::array<std::uint8_t, 6> ProtocolOnPacket{0x16, 0x4E, 0xAA, 0x81, 0xBC, 0x40};
constexpr std::array<std::uint8_t, 6> ProtocolOffPacket{0x16, 0x4E, 0xAA, 0x81, 0xBC, 0x44};

} // namespace quillset
