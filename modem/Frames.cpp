#include "modem/Frames.h"

#include "link/Clock.h"
#include "modem/ModemPort.h"
#include "modem/ModemState.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace quillset::modem {

namespace {

// Start byte and the value added to byte 2 of the header, per kind sent.
struct FrameLayout {
    std::uint8_t start;
    std::uint8_t kindBits;
};

constexpr FrameLayout LayoutOf(FrameKind kind) {
    switch (kind) {
    case FrameKind::At:
        return {AtStartByte, AtKind << 3};
    case FrameKind::Data:
        return {DataStartByte, DataKind << 3};
    case FrameKind::Status:
        return {DataStartByte, StatusKind << 3};
    }
    return {DataStartByte, DataKind << 3};
}

// The checksum arrives after the payload; a modem that has sent its payload sends it promptly.
constexpr std::uint32_t ChecksumWaitMs = 1000;
// How long a wait for a frame goes before it looks whether the operator stopped the test.
constexpr Millis StopCheckSliceMs = 250;

std::uint8_t Checksum(std::span<const std::uint8_t> header, std::span<const std::uint8_t> payload) {
    const unsigned sum = std::accumulate(header.begin(), header.end(), 0u) +
                         std::accumulate(payload.begin(), payload.end(), 0u);
    return static_cast<std::uint8_t>(sum & 0xFF);
}

// A line full of noise must not hold the reader past its time, and an operator who stops the
// test must not wait for the rest of it: the wait goes in slices that look at the stop between.
// The stop is asked from the idle hook that the port runs while it waits, so without one the
// wait needs no slices.
std::optional<std::uint8_t> ReadStartByte(std::uint32_t timeoutMs) {
    const Millis deadline = NowMs() + timeoutMs;
    const Millis sliceMs = HasIdleHook() ? StopCheckSliceMs : timeoutMs;
    std::uint8_t byte = 0;
    do {
        if (State().stopAsked)
            break;
        const auto slice = static_cast<std::uint32_t>(std::min<Millis>(MsLeft(deadline), sliceMs));
        if (ReadModemPort({&byte, 1}, slice) < 1) {
            if (!ModemPortOpen())
                break;
            continue;
        }
        TraceBytes(TraceDirection::In, {&byte, 1});
        if (byte == AtStartByte || byte == DataStartByte)
            return byte;
    } while (NowMs() <= deadline);
    TraceLine("--failed reading--");
    return std::nullopt;
}

bool ReadPayload(std::span<std::uint8_t> payload, std::uint32_t timeoutMs) {
    return payload.empty() || TracedRead(payload, timeoutMs) == static_cast<int>(payload.size());
}

void ReadChecksum() {
    std::uint8_t checksum = 0;
    TracedRead({&checksum, 1}, ChecksumWaitMs);
}

bool TakesPayload(std::uint8_t kind) {
    return kind == DataKind || kind == StatusKind;
}

} // namespace

std::array<std::uint8_t, FrameHeaderBytes> FrameHeader(FrameKind kind, std::size_t length) {
    const FrameLayout layout = LayoutOf(kind);
    return {layout.start, static_cast<std::uint8_t>(length & 0xFF),
            static_cast<std::uint8_t>(((length >> 8) + layout.kindBits) & 0xFF)};
}

void ReplyText::Assign(std::span<const std::uint8_t> payload) {
    length_ = std::min(payload.size(), Capacity);
    std::transform(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(length_), bytes_.begin(),
                   [](std::uint8_t byte) { return static_cast<char>(byte); });
}

bool ReceiveBuffer::AppendData(std::span<const std::uint8_t> payload) {
    for (const std::uint8_t byte : payload) {
        if (byte != Etx) {
            Keep(byte);
            continue;
        }
        if (bytes_.empty() || bytes_.back() != Dle)
            return false;
        bytes_.back() = Etx;
    }
    return true;
}

void ReceiveBuffer::Keep(std::uint8_t byte) {
    if (bytes_.size() < MaxBytes)
        bytes_.push_back(byte);
}

std::size_t ReceiveBuffer::Take(std::span<std::uint8_t> buffer) {
    const std::size_t count = std::min(buffer.size(), bytes_.size());
    std::copy_n(bytes_.begin(), count, buffer.begin());
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

std::vector<std::uint8_t> ReceiveBuffer::TakeAll() {
    std::vector<std::uint8_t> taken;
    taken.swap(bytes_);
    return taken;
}

bool SendFrame(FrameKind kind, std::span<const std::uint8_t> payload, std::uint32_t timeoutMs,
               SecretSpan secret) {
    if (payload.size() > MaxFramePayload)
        return false;
    const auto header = FrameHeader(kind, payload.size());
    const std::uint8_t checksum = Checksum(header, payload);
    // A frame that carries a secret has its length and its checksum hidden too: either would
    // tell the secret's length or sum.
    const SecretSpan lengthSecret = secret.Empty() ? SecretSpan{} : SecretSpan{1, FrameHeaderBytes - 1};
    const SecretSpan checksumSecret = secret.Empty() ? SecretSpan{} : SecretSpan{0, 1};
    return TracedWrite(header, timeoutMs, lengthSecret) == 1 &&
           (payload.empty() || TracedWrite(payload, timeoutMs, secret) == 1) &&
           TracedWrite({&checksum, 1}, timeoutMs, checksumSecret) == 1;
}

FrameResult ReceiveFrame(ReplyText& text, std::uint32_t timeoutMs) {
    if (!ModemPortOpen())
        return FrameResult::Broken;
    const std::optional<std::uint8_t> start = ReadStartByte(timeoutMs);
    if (!start)
        return FrameResult::Nothing;
    std::array<std::uint8_t, 2> header{};
    if (TracedRead(header, timeoutMs) < static_cast<int>(header.size()))
        return FrameResult::Broken;
    const std::size_t length = header[0] + (header[1] & 0x07u) * 256u;
    const std::uint8_t kind = static_cast<std::uint8_t>(header[1] >> 3);

    std::array<std::uint8_t, MaxFramePayload> storage{};
    const std::span<std::uint8_t> payload(storage.data(), length);
    const bool isAt = *start == AtStartByte;
    if ((isAt || TakesPayload(kind)) && !ReadPayload(payload, timeoutMs))
        return FrameResult::Broken;
    if (isAt)
        text.Assign(payload);
    else if (kind == DataKind && !State().receiveBuffer.AppendData(payload))
        State().socketOpen = false;
    ReadChecksum();
    return isAt ? FrameResult::At : FrameResult::Data;
}

} // namespace quillset::modem
