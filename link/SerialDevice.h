#pragma once

#include "link/Clock.h"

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

// The reason shown to the operator for the error of a failed open: the errno on POSIX
// (SerialDevice_posix.cpp), the system error code on Windows (SerialDevice_win.cpp).
PortError PortErrorFromErrno(int error);
PortError PortErrorFromWin32(unsigned long error);

// The time bytes take on a serial line at this speed (a start bit, 8 data bits and a stop bit
// each), rounded up; 0 for no bytes or no speed. Every deadline that waits for bytes on the wire
// adds it to its own fixed part, so that nothing fails, or passes, only because the line is fast.
std::uint32_t WireMs(std::size_t bytes, std::uint32_t bitsPerSecond);

// Port names are bare names: on POSIX relative to /dev (ttyUSB0, pts/3), where an absolute path is
// taken as it is; on Windows device names (COM3) opened as "\\.\COM3", where a name that already
// starts with "\\" is taken as it is.
std::string PortPath(std::string_view name);

// The read timeouts a port keeps for every system read. Windows applies them to the port itself;
// the POSIX device waits with poll for what each ReadTimed asks.
struct ReadTimeouts {
    // A read ends intervalMs after a byte that no other follows, or perByteMs for each byte asked
    // plus constantMs after it began.
    std::uint32_t intervalMs = 0;
    std::uint32_t perByteMs = 0;
    std::uint32_t constantMs = 0;
    // Or it takes what has arrived and returns at once; ReadTimed then waits by polling.
    bool returnAtOnce = false;
};

// The printer's port: 10 ms between bytes, 100 ms plus 1 ms per byte in all.
constexpr ReadTimeouts PrinterReadTimeouts{10, 1, 100, false};
// The printer's port at a speed: PrinterReadTimeouts as long as a byte crosses the wire within them,
// and slower lines scaled to their bytes. At 1200 bit/s a byte takes 8.3 ms, so a read that ended
// 10 ms after a byte would end between two bytes of a reply still coming: the gap there is three
// bytes' time (25 ms), and each byte asked counts its own wire time in the total (9 ms).
ReadTimeouts PrinterReadTimeoutsAt(std::uint32_t bitsPerSecond);
// The gap of PrinterReadTimeoutsAt: 10 ms, or three bytes' wire time on a slower line.
std::uint32_t ReadGapMs(std::uint32_t bitsPerSecond);
// How long the rest of a reply that has begun may still take: its bytes' wire time, and one gap
// for a line that delivers them a few at a time.
std::uint32_t ReplyRestMs(std::size_t bytes, std::uint32_t bitsPerSecond);
// The deadline of a wait for a reply whose first bytes have just come, rest bytes still to come:
// the rest has its time from now, or the wait its own if that ends later.
Millis ReplyBegunDeadline(Millis deadline, std::size_t rest, std::uint32_t bitsPerSecond);
// The modem's port, whose reads poll.
constexpr ReadTimeouts ReturnAtOnce{0, 0, 0, true};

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
    // raw bytes, DTR cleared, the read timeouts given. Closes any open device first. On failure
    // the device stays closed and LastError() says why.
    bool Open(std::string_view name, std::uint32_t speed, const ReadTimeouts& timeouts = PrinterReadTimeouts);
    // Gives the port back as it was found, its line settings and its exclusive use, however the
    // work on it ended; what a stopped or vanished port still held to send is dropped.
    void Close();

    bool IsOpen() const { return handle_ != InvalidHandle; }
    // The device went away under an open handle (USB unplugged, peer hung up).
    bool IsGone() const { return gone_; }
    // The descriptor on POSIX, the HANDLE on Windows; -1 when closed.
    std::intptr_t Handle() const { return handle_; }
    PortError LastError() const { return lastError_; }
    // The speed of the last Open or ChangeSpeed that succeeded.
    std::uint32_t Speed() const { return speed_; }
    // The open line at another speed, as a printer that has just stored one runs at it from then
    // on, with the read timeouts of that speed; the rest of the configuration stays. False (the
    // speed as it was) when the device is closed or gone or refuses the speed.
    bool ChangeSpeed(std::uint32_t speed, const ReadTimeouts& timeouts);

    // Asked at least every IdleSliceMs while a read or write waits for the device. Once it says
    // stop, the wait ends and the device takes no more reads or writes, as if it had gone, until
    // the next Open or SetStopCheck: an operator's Cancel, or a search that gives each try a time
    // of its own, must not sit out a printer's long deadline. An empty function removes it. A stop
    // asked of every port at once (RequestStopNow, StopSignals.h) counts as its saying stop.
    using StopCheck = std::function<bool()>;
    void SetStopCheck(StopCheck check);
    bool Stopped() const { return stopped_; }

    // One system read under the port's read timeouts: returns when length bytes are in, when
    // totalMs pass, or when intervalMs pass between two bytes after the first. Returns the
    // count (possibly 0), or -1 when the device is closed or gone. Where the port's own timeouts
    // wait (Windows), they end the read: totalMs and intervalMs are then what they give.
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
    // Keeps the timeouts for every ReadTimed; where the port's own timeouts wait (Windows), sets
    // them on the port.
    bool ApplyReadTimeouts(const ReadTimeouts& timeouts);
    void MarkGone();
    // The stop check, or the stop asked of every port: true once either said stop.
    bool StopAsked();
    enum class WaitResult { Ready, TimedOut, Gone, Stopped };
    WaitResult WaitFor(short events, Millis deadline);

    static constexpr std::intptr_t InvalidHandle = -1;
    std::intptr_t handle_ = InvalidHandle;
    ReadTimeouts timeouts_ = PrinterReadTimeouts;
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
