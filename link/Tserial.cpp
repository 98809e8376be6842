#include "link/Tserial.h"

#include <algorithm>
#include <array>

namespace quillset {

bool Tserial::Open(std::string_view name, std::uint32_t speed) {
    Close();
    portSpeed_ = speed;
    timeouts_ = PrinterReadTimeoutsAt(speed);
    sentUntil_ = 0;
    return device_.Open(name, speed, timeouts_);
}

void Tserial::Close() {
    device_.Close();
}

bool Tserial::ChangeSpeed(std::uint32_t speed) {
    const ReadTimeouts timeouts = PrinterReadTimeoutsAt(speed);
    if (!device_.ChangeSpeed(speed, timeouts))
        return false;
    portSpeed_ = speed;
    timeouts_ = timeouts;
    return true;
}

// The port's own total timeout never carries a read past the caller's deadline. It counts from
// when what was written has crossed, as on a port whose writes wait for their bytes to leave: a
// read that ran out while the printer could not yet answer would be followed by the pause.
int Tserial::ReadOnce(std::uint8_t* data, std::size_t length, Millis deadline) {
    const Millis total =
        MsLeft(sentUntil_) + timeouts_.constantMs + timeouts_.perByteMs * static_cast<Millis>(length);
    return device_.ReadTimed(data, length, static_cast<std::uint32_t>(std::min(total, MsLeft(deadline))),
                             timeouts_.intervalMs);
}

int Tserial::Write(const std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs) {
    const Millis started = NowMs();
    const Millis deadline = started + timeoutMs;
    if (data == nullptr)
        return 0;
    if (!device_.IsOpen())
        return -1;
    std::size_t written = 0;
    while (written < length && NowMs() <= deadline) {
        const int put = device_.WriteUntil(data + written, length - written, deadline);
        if (put < 0)
            break;
        written += static_cast<std::size_t>(put);
    }
    // Behind whatever was still crossing when this write began.
    sentUntil_ = std::max(sentUntil_, started) + WireMs(written, portSpeed_);
    if (written == length)
        device_.DrainOutputUntil(deadline);
    return static_cast<int>(written);
}

Millis Tserial::ReplyBeginsBy(std::uint32_t timeoutMs) const {
    return std::max(NowMs(), sentUntil_) + timeoutMs;
}

int Tserial::Read(std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs) {
    const Millis deadline = NowMs() + timeoutMs;
    if (data == nullptr) {
        std::array<std::uint8_t, DiscardReadSize> scratch{};
        if (device_.IsOpen())
            ReadOnce(scratch.data(), scratch.size(), deadline);
        return 0;
    }
    return ReadBy(data, length, deadline, Deadline::Fixed);
}

int Tserial::ReadReply(std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs) {
    if (data == nullptr)
        return Read(data, length, timeoutMs);
    return ReadBy(data, length, ReplyBeginsBy(timeoutMs), Deadline::MovedByTheReply);
}

int Tserial::ReadBy(std::uint8_t* data, std::size_t length, Millis deadline, Deadline kind) {
    if (!device_.IsOpen())
        return 0;
    std::size_t count = 0;
    // The first read takes what is already in even at an expired deadline. A pause never runs past
    // the deadline, and the read behind a pause cut short only takes what came during it.
    for (;;) {
        const int got = ReadOnce(data + count, length - count, deadline);
        // A device that has gone stays gone; retrying would only spin until the deadline.
        if (got < 0)
            break;
        if (kind == Deadline::MovedByTheReply && count == 0 && got > 0)
            deadline = ReplyBegun(deadline, length - static_cast<std::size_t>(got));
        count += static_cast<std::size_t>(got);
        // Given up by its stop check: the rest is not to be waited for.
        if (device_.Stopped())
            break;
        const Millis left = MsLeft(deadline);
        if (count >= length || left == 0)
            break;
        // A read that brought bytes ended between two of them, and the rest may be on its way:
        // the next read follows at once. Only a silent read is followed by the pause.
        if (got > 0)
            continue;
        SleepMs(static_cast<std::uint32_t>(std::min<Millis>(PartialReadPauseMs, left)));
    }
    return static_cast<int>(count);
}

int Tserial::ReadByte(std::uint32_t timeoutMs) {
    std::uint8_t byte = 0;
    return Read(&byte, 1, timeoutMs) == 1 ? byte : -1;
}

} // namespace quillset
