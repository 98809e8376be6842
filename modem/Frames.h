#pragma once

#include "modem/ModemTrace.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quillset::modem {

// In multiplexing mode every exchange with the modem is a frame: a start byte, two header bytes
// holding an 11-bit payload length and a 5-bit kind, the payload, and a checksum that is the sum
// of all earlier bytes of the frame.
constexpr std::uint8_t AtStartByte = 0xAA;
constexpr std::uint8_t DataStartByte = 0xDD;
constexpr std::size_t FrameHeaderBytes = 3;
constexpr std::size_t MaxFramePayload = 2047;

// Frame kinds, as byte 2 of the header carries them in its top five bits.
constexpr std::uint8_t DataKind = 0;
constexpr std::uint8_t StatusKind = 1;
constexpr std::uint8_t ReadyKind = 2;
constexpr std::uint8_t BusyKind = 3;
// The kind of AT frames; on receipt the kind of a frame that starts with 0xAA is not looked at.
constexpr std::uint8_t AtKind = 29;

// On the data channel ETX ends the socket connection; an ETX that belongs to the data goes as
// DLE ETX. No other byte is escaped.
constexpr std::uint8_t Etx = 0x03;
constexpr std::uint8_t Dle = 0x10;

enum class FrameKind { At, Data, Status };

// The header bytes that announce a frame of this kind and payload length.
std::array<std::uint8_t, FrameHeaderBytes> FrameHeader(FrameKind kind, std::size_t length);

// What a frame receive found; the values are the ones callers compare with.
enum class FrameResult { Broken = -1, Nothing = 0, At = 1, Data = 2 };

// The text of one AT frame. It holds 99 bytes, as a 100-byte text buffer with its NUL would; the
// rest of a longer frame is dropped.
class ReplyText {
public:
    static constexpr std::size_t Capacity = 99;

    void Assign(std::span<const std::uint8_t> payload);
    std::string_view View() const { return {bytes_.data(), length_}; }

private:
    std::array<char, Capacity> bytes_{};
    std::size_t length_ = 0;
};

// The socket bytes gathered from DATA frames until the socket reader takes them.
class ReceiveBuffer {
public:
    // Far more than the modem delivers between two reads of the receive timer; bytes beyond it
    // are dropped rather than held without limit.
    static constexpr std::size_t MaxBytes = 1024 * 1024;

    // Appends a DATA payload, undoing the escape: an ETX after a DLE already in the buffer
    // replaces that DLE. A bare ETX means the remote end closed: it and the rest of the payload
    // are dropped and the result is false.
    bool AppendData(std::span<const std::uint8_t> payload);

    std::size_t Size() const { return bytes_.size(); }
    bool Empty() const { return bytes_.empty(); }
    // Moves up to buffer.size() bytes from the front into the buffer; returns the count.
    std::size_t Take(std::span<std::uint8_t> buffer);
    std::vector<std::uint8_t> TakeAll();
    void Clear() { bytes_.clear(); }

private:
    void Keep(std::uint8_t byte);

    std::vector<std::uint8_t> bytes_;
};

// Writes the header, the payload and the checksum; true when all three writes completed. A
// payload longer than MaxFramePayload is refused before anything is sent. When the payload
// carries a secret, the checksum is hidden from the trace as well, since it would give the
// secret's sum away.
bool SendFrame(FrameKind kind, std::span<const std::uint8_t> payload, std::uint32_t timeoutMs,
               SecretSpan secret = {});

// Receives one frame. An AT frame's text goes to text; a DATA payload is appended to the
// receive buffer, and a bare ETX in it marks the socket closed. Bytes before a start byte are
// skipped. Nothing is the result when no start byte arrived in time, Broken when a frame broke
// off in its header or payload or when no usable port is open. The checksum is read but not
// compared, as the modem's frames have always been taken.
FrameResult ReceiveFrame(ReplyText& text, std::uint32_t timeoutMs);

} // namespace quillset::modem
