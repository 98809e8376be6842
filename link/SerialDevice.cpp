#include "link/SerialDevice.h"

#include "link/StopSignals.h"

#include <algorithm>
#include <utility>

namespace quillset {

std::string PortErrorText(PortError error) {
    switch (error) {
    case PortError::None:
        return "no error";
    case PortError::NotFound:
        return "the port does not exist";
    case PortError::PermissionDenied:
        return "permission denied: add your user to the group that owns the port (on Debian dialout: "
               "sudo usermod -aG dialout $USER) and log in again";
    case PortError::InUse:
        return "the port is in use by another program";
    case PortError::NotASerialPort:
        return "the device is not a serial port";
    case PortError::UnsupportedSpeed:
        return "the port does not support this speed";
    case PortError::ConfigurationFailed:
        return "the port could not be configured";
    case PortError::Gone:
        return "the port went away (cable or adapter unplugged?)";
    // Leaves the switch for the general text below, which also serves a value outside the enum.
    case PortError::Other:
        break;
    }
    return "the port could not be opened";
}

std::uint32_t WireMs(std::size_t bytes, std::uint32_t bitsPerSecond) {
    constexpr std::uint64_t BitsPerByte = 10;
    if (bytes == 0 || bitsPerSecond == 0)
        return 0;
    // Widened to 64 bits before multiplying, so large counts do not overflow. 10 bytes at 9600
    // give 100000 / 9600, rounded up to 11 ms.
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes) * BitsPerByte * 1000;
    return static_cast<std::uint32_t>((bits + bitsPerSecond - 1) / bitsPerSecond);
}

namespace {
constexpr std::size_t GapBytes = 3;
} // namespace

std::uint32_t ReadGapMs(std::uint32_t bitsPerSecond) {
    return std::max(PrinterReadTimeouts.intervalMs, WireMs(GapBytes, bitsPerSecond));
}

ReadTimeouts PrinterReadTimeoutsAt(std::uint32_t bitsPerSecond) {
    ReadTimeouts timeouts = PrinterReadTimeouts;
    timeouts.intervalMs = ReadGapMs(bitsPerSecond);
    timeouts.perByteMs = std::max(PrinterReadTimeouts.perByteMs, WireMs(1, bitsPerSecond));
    return timeouts;
}

std::uint32_t ReplyRestMs(std::size_t bytes, std::uint32_t bitsPerSecond) {
    return WireMs(bytes, bitsPerSecond) + ReadGapMs(bitsPerSecond);
}

Millis ReplyBegunDeadline(Millis deadline, std::size_t rest, std::uint32_t bitsPerSecond) {
    return std::max(deadline, NowMs() + ReplyRestMs(rest, bitsPerSecond));
}

// The same on every platform, and for the fuzz build's in-process device.
void SerialDevice::MarkGone() {
    // The handle stays open; only the next Open clears this flag.
    gone_ = true;
    lastError_ = PortError::Gone;
}

bool SerialDevice::ChangeSpeed(std::uint32_t speed, const ReadTimeouts& timeouts) {
    if (!IsOpen() || gone_ || !Configure(speed))
        return false;
    if (!ApplyReadTimeouts(timeouts)) {
        Configure(speed_);
        return false;
    }
    speed_ = speed;
    return true;
}

void SerialDevice::SetStopCheck(StopCheck check) {
    stopCheck_ = std::move(check);
    // Lets a stopped device transfer again, but not one marked gone.
    stopped_ = false;
}

bool SerialDevice::StopAsked() {
    if (!stopped_ && (StopNowRequested() || (stopCheck_ && stopCheck_())))
        stopped_ = true;
    return stopped_;
}

} // namespace quillset
