#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The modem's side of the multiplexing frames: start byte, 11-bit length and 5-bit kind in two
// header bytes, payload, and the sum of all earlier bytes as checksum.
namespace quillset::sim::modemwire {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

constexpr std::uint8_t AtStart = 0xAA;
constexpr std::uint8_t DataStart = 0xDD;
constexpr std::uint8_t AtKind = 29;
constexpr std::uint8_t DataKind = 0;
constexpr std::uint8_t StatusKind = 1;
constexpr std::uint8_t ReadyKind = 2;
constexpr std::uint8_t BusyKind = 3;
constexpr std::size_t HeaderBytes = 3;
constexpr std::size_t MaxPayload = 2047;
constexpr std::uint8_t Etx = 0x03;
constexpr std::uint8_t Dle = 0x10;

std::uint8_t Checksum(ByteView bytes);
std::size_t PayloadLength(std::uint8_t low, std::uint8_t high);

// A whole frame; payloads beyond MaxPayload are the caller's fault and are cut.
Bytes Frame(std::uint8_t start, std::uint8_t kind, ByteView payload);
Bytes AtFrame(std::string_view text);
Bytes DataFrame(ByteView payload);

// Socket bytes as DATA frames: each ETX escaped as DLE ETX, no frame over MaxPayload, and no
// DLE ETX pair split over two frames.
Bytes EscapedDataFrames(ByteView data);
// A DATA payload back to socket bytes. False when a bare ETX ended the connection; the bytes
// before it are kept.
bool Unescape(ByteView payload, Bytes& data);

} // namespace quillset::sim::modemwire
