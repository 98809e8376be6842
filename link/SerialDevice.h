#pragma once

#include "Clock.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quillset {

// Why a port could not be used, kept for the caller to show.
enum class PortError {
    None,
    NotFound,
    PermissionDenied,
    InUse,
    NotASerialPort,
    UnsupportedSpeed,
    ConfigurationFailed,
    Gone,
    Other,
};

// One line a technician can act on, such as the dialout hint for permission denied.
std::string PortErrorText(PortError error);

// Maps the errno of a failed open to the reason shown to the operator.
PortError PortErrorFromErrno(int error);

// The time bytes take on a serial line at this speed (a start bit, 8 data bits and a stop bit
// each), rounded up; 0 for no bytes or no speed. Every deadline that waits for bytes on the wire
// adds it to its own fixed part, so that nothing fails, or passes, only because the line is fast.
std::uint32_t WireMs(std::size_t bytes, std::uint32_t bitsPerSecond);

// Port names are bare names relative to /dev (ttyUSB0, pts/3); an absolute path is taken as it is.
std::string PortPath(std::string_view name);

// The operating-system side of one serial port: open and configure, one system read under the
// port's read timeouts, writes bounded by a deadline. The protocol-level loops live above it
// (Tserial for the printer, the modem port for the modem), so both share one copy of this code.
// The platform's implementation lives in SerialDevice_<platform>.cpp.
class SerialDevice {
public:
    SerialDevice();
    ~SerialDevice();
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Opens exclusively and configures 8 data bits, no parity, one stop bit, no flow control,
    // raw bytes, DTR cleared. Closes any open device first. On failure the device stays closed
    // and LastError() says why.
    bool Open(std::string_view name, std::uint32_t speed);
    void Close();

    bool IsOpen() const { return handle_ >= 0; }
    // The device went away under an open handle (USB unplugged, peer hung up).
    bool IsGone() const { return gone_; }
    int Handle() const { return handle_; }
    PortError LastError() const { return lastError_; }
    // The speed of the last Open that succeeded.
    std::uint32_t Speed() const { return speed_; }

    // Asked at least every IdleSliceMs while a read or write waits for the device. Once it says
    // stop, the wait ends and the device takes no more reads or writes, as if it had gone, until
    // the next Open or SetStopCheck: an operator's Cancel, or a search that gives each try a time
    // of its own, must not sit out a printer's long deadline. An empty function removes it.
    using StopCheck = std::function<bool()>;
    void SetStopCheck(StopCheck check);
    bool Stopped() const { return stopped_; }

    // One system read under the port's read timeouts: returns when length bytes are in, when
    // totalMs pass, or when intervalMs pass between two bytes after the first. Returns the
    // count (possibly 0), or -1 when the device is closed or gone.
    int ReadTimed(std::uint8_t* data, std::size_t length, std::uint32_t totalMs, std::uint32_t intervalMs);

    // Writes what the device takes before the deadline; returns the count, or -1 when the
    // device is closed or gone.
    int WriteUntil(const std::uint8_t* data, std::size_t length, Millis deadline);

    // Waits until the output has left the port, but never past the deadline: a stalled peer
    // must not hold the caller for ever. True when the output drained.
    bool DrainOutputUntil(Millis deadline);

    // Discards whatever sits unread in the input queue.
    void DiscardInput();

private:
    bool Configure(std::uint32_t speed);
    void MarkGone();
    enum class WaitResult { Ready, TimedOut, Gone, Stopped };
    WaitResult WaitFor(short events, Millis deadline);

    int handle_ = -1;
    bool gone_ = false;
    bool stopped_ = false;
    StopCheck stopCheck_;
    PortError lastError_ = PortError::None;
    std::uint32_t speed_ = 0;
    // The platform's configuration record as read right after opening, put back when a later
    // step of Open fails.
    struct SavedState;
    std::unique_ptr<SavedState> savedState_;
};

} // namespace quillset
