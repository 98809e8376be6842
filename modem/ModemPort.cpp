#include "modem/ModemPort.h"

#include "modem/ModemSettings.h"

#include <string>

namespace quillset::modem {

namespace {

SerialDevice& Port() {
    static SerialDevice port;
    return port;
}

} // namespace

bool OpenModemPort(int portNumber, std::uint32_t speed, std::string_view device) {
    const std::string name = device.empty() ? DefaultModemDevice(portNumber) : std::string(device);
    BeginModemTraffic();
    return Port().Open(name, speed, ReturnAtOnce);
}

void CloseModemPort() {
    Port().Close();
}

bool ModemPortOpen() {
    return Port().IsOpen() && !Port().IsGone();
}

PortError ModemPortError() {
    return Port().LastError();
}

int WriteModemPort(std::span<const std::uint8_t> bytes, std::uint32_t timeoutMs) {
    if (bytes.empty())
        return 0;
    if (!Port().IsOpen())
        return -1;
    // The allowance grows with the byte count and line speed, so a long transfer is not cut off by
    // a short timeout.
    const Millis deadline = NowMs() + timeoutMs + WireMs(bytes.size(), Port().Speed());
    std::size_t written = 0;
    do {
        const int put = Port().WriteUntil(bytes.data() + written, bytes.size() - written, deadline);
        // A device that has gone stays gone: trying again would only spin until the deadline.
        if (put < 0)
            return 0;
        written += static_cast<std::size_t>(put);
    } while (written < bytes.size() && NowMs() <= deadline);
    if (written < bytes.size())
        return 0;
    // The drain shares the write's deadline and its outcome is not looked at: 1 means the device
    // accepted every byte.
    Port().DrainOutputUntil(deadline);
    return 1;
}

// The device waits on the line itself, so a read takes bytes as they arrive instead of polling
// with pauses, and still ends at the deadline. What the modem has begun to send has the wire time
// of the rest of the buffer on top of the wait; a modem that says nothing costs the wait alone.
int ReadModemPort(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs) {
    if (buffer.empty() || !Port().IsOpen())
        return 0;
    Millis deadline = NowMs() + timeoutMs;
    std::size_t count = 0;
    do {
        const auto left = static_cast<std::uint32_t>(MsLeft(deadline));
        const int got = Port().ReadTimed(buffer.data() + count, buffer.size() - count, left, left);
        if (got < 0)
            break;
        if (count == 0 && got > 0)
            deadline =
                ReplyBegunDeadline(deadline, buffer.size() - static_cast<std::size_t>(got), Port().Speed());
        count += static_cast<std::size_t>(got);
    } while (count < buffer.size() && NowMs() <= deadline);
    return static_cast<int>(count);
}

int TracedWrite(std::span<const std::uint8_t> bytes, std::uint32_t timeoutMs, SecretSpan secret) {
    // Traced before the write, so the trace shows the bytes even when sending them fails.
    TraceBytes(TraceDirection::Out, bytes, secret);
    return WriteModemPort(bytes, timeoutMs);
}

int TracedRead(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs) {
    const int got = ReadModemPort(buffer, timeoutMs);
    if (got <= 0)
        TraceLine("--failed reading--");
    else
        TraceBytes(TraceDirection::In, buffer.first(static_cast<std::size_t>(got)));
    return got;
}

} // namespace quillset::modem
