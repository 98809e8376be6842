#pragma once

#include "SerialDevice.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace quillset {

// One serial port to the printer with deadline-bounded writes and reads. Its read timeouts
// are 10 ms between bytes and 100 ms plus 1 ms per byte in total for each system read, cut to
// the time the caller's deadline leaves.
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
    // Bytes read (0 when the port is not open). Absent data: one read of up to 4096 bytes,
    // discarded, returning 0.
    int Read(std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs);
    // The byte read, 0 to 255, or -1 when none came before the deadline.
    int ReadByte(std::uint32_t timeoutMs);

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

    SerialDevice device_;
    std::uint32_t portSpeed_ = 0;
};

} // namespace quillset
