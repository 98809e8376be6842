#pragma once

#include "link/SerialDevice.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace quillset {

// One serial port to the printer with deadline-bounded writes and reads. Its read timeouts
// are 10 ms between bytes and 100 ms plus 1 ms per byte in total for each system read, scaled up
// on lines too slow for them (PrinterReadTimeoutsAt), and cut to the time the caller's deadline
// leaves.
class Tserial {
public:
    static constexpr std::uint32_t ReadIntervalMs = PrinterReadTimeouts.intervalMs;
    static constexpr std::uint32_t ReadTotalConstantMs = PrinterReadTimeouts.constantMs;
    static constexpr std::uint32_t ReadTotalPerByteMs = PrinterReadTimeouts.perByteMs;
    static constexpr std::uint32_t PartialReadPauseMs = 50;
    static constexpr std::size_t DiscardReadSize = 4096;

    bool Open(std::string_view name, std::uint32_t speed);
    void Close();
    // The open port at another speed (SerialDevice::ChangeSpeed).
    bool ChangeSpeed(std::uint32_t speed);

    // Bytes written; 0 when data is absent; -1 when the port is not open. A port that went
    // away returns what was written before it did.
    int Write(const std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs);
    // Bytes read (0 when the port is not open) by the deadline. Absent data: one read of up to
    // 4096 bytes, discarded, returning 0.
    int Read(std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs);
    // Bytes read of a reply of length bytes, as Read. The reply has timeoutMs to begin
    // (ReplyBeginsBy); once it has, the wire time of the rest of it on top (ReplyRestMs), so that
    // a slow line cuts no reply short and a reply that never comes costs its wait and no more.
    int ReadReply(std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs);
    // The byte read, 0 to 255, or -1 when none came before the deadline.
    int ReadByte(std::uint32_t timeoutMs);

    // When a reply asked for now has had timeoutMs to begin. The printer answers only once it has
    // what was written, so the time counts from when that has crossed the line: a port that takes
    // the bytes into a buffer it does not report (a pseudo-terminal, some USB adapters) returns
    // from the write at once, and a full frame needs more than a second at 9600 bit/s.
    Millis ReplyBeginsBy(std::uint32_t timeoutMs) const;
    // How long the rest of a reply of this many bytes may take once it has begun (ReplyRestMs), and
    // the deadline of a wait whose reply has just begun (ReplyBegunDeadline).
    std::uint32_t ReplyRestMs(std::size_t bytes) const { return quillset::ReplyRestMs(bytes, portSpeed_); }
    Millis ReplyBegun(Millis deadline, std::size_t rest) const {
        return ReplyBegunDeadline(deadline, rest, portSpeed_);
    }

    bool IsOpen() const { return device_.IsOpen(); }
    // The device went away, or its stop check gave it up: either way nothing more is read or
    // written, and every wait on it ends at once.
    bool IsGone() const { return device_.IsGone() || device_.Stopped(); }
    bool Stopped() const { return device_.Stopped(); }
    void SetStopCheck(SerialDevice::StopCheck check) { device_.SetStopCheck(std::move(check)); }
    // Drops what sits unread in the input queue, at once.
    void DiscardInput() { device_.DiscardInput(); }
    std::intptr_t Handle() const { return device_.Handle(); }
    std::uint32_t PortSpeed() const { return portSpeed_; }
    PortError LastError() const { return device_.LastError(); }

private:
    int ReadOnce(std::uint8_t* data, std::size_t length, Millis deadline);
    enum class Deadline { Fixed, MovedByTheReply };
    // Reads until length bytes are in or the deadline passes; a deadline moved by the reply moves
    // on, once the first bytes are in, by the time the rest needs.
    int ReadBy(std::uint8_t* data, std::size_t length, Millis deadline, Deadline kind);

    SerialDevice device_;
    std::uint32_t portSpeed_ = 0;
    ReadTimeouts timeouts_ = PrinterReadTimeouts;
    // When the bytes written so far have crossed the line at its speed.
    Millis sentUntil_ = 0;
};

} // namespace quillset
