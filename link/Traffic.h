#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quillset {

// The bytes of a transfer that carry a secret: a password, a pairing key, a PIN. Every view of
// the traffic shows the whole span as one "****" of fixed length, so neither the secret nor its
// length can be read from it, not even in hexadecimal; an empty secret shows the same.
struct SecretSpan {
    static constexpr std::size_t Nowhere = static_cast<std::size_t>(-1);
    std::size_t offset = Nowhere;
    std::size_t length = 0;

    bool Empty() const { return offset == Nowhere; }
    bool Covers(std::size_t index) const { return !Empty() && index >= offset && index - offset < length; }
};

constexpr std::string_view SecretMask = "****";
// A view shows at most this many bytes of one transfer; the count tells the rest.
constexpr std::size_t TrafficShownBytes = 50;

enum class TrafficDirection : std::uint8_t { Out, In };

enum class TrafficKind : std::uint8_t {
    Raw,    // plain port bytes, the link protocol off
    Frame,  // a link header with the data it carries
    Header, // a bare link header: open, close, poll, status, and the printer's answers
    Note,   // no bytes: what came of a wait
};

// One frame or raw transfer, as every view of the traffic shows it. The bytes are already
// rendered, secrets hidden, so no view can show more than this.
struct TrafficEvent {
    std::uint32_t ms = 0; // since the operation began
    TrafficDirection direction = TrafficDirection::Out;
    std::string channel; // "1", "2", "16", "raw" without the link protocol, "modem"
    TrafficKind kind = TrafficKind::Raw;
    std::string hex;           // two upper-case digits a byte, blank separated, at most the shown bytes
    std::size_t byteCount = 0; // of the whole transfer, a secret counted as one byte
    std::string meaning;
};

// Told of every transfer as it happens, on the thread that makes it.
class TrafficSink {
public:
    virtual ~TrafficSink() = default;
    virtual void OnTraffic(const TrafficEvent& event) = 0;
};

// Two upper-case hexadecimal digits and a blank for each of the first `shown` bytes, the secret
// as one "****" and a blank, counted as one byte.
std::string TrafficHex(std::span<const std::uint8_t> bytes, SecretSpan secret = {},
                       std::size_t shown = TrafficShownBytes);

// "   104 ms  >  1      ESC Z identify  |  01 02 00 02 1B 5A": the one line format of the view's
// copy, its saved file and --trace.
std::string TrafficLine(const TrafficEvent& event);
// The bytes a view tells of a transfer, the secret counted as one.
std::size_t TrafficByteCount(std::size_t count, SecretSpan secret);
std::string_view DirectionMark(TrafficDirection direction);

} // namespace quillset
