// The serial device of the fuzz build's in-process targets: instead of a port of the system it
// opens the in-process line (InProcessLine.h), with the same results as the POSIX device wherever
// the driver can see them: the read timeouts, the deadlines, a device gone after a hang-up.
#include "InProcessLine.h"
#include "link/SerialDevice.h"

#include <algorithm>
#include <utility>

namespace quillset {

struct SerialDevice::SavedState {};

namespace {

// The one descriptor there is; any value the driver would take for an open device.
constexpr std::intptr_t LineHandle = 1;

fuzz::InProcessLine& Line() {
    return fuzz::TheInProcessLine();
}

} // namespace

SerialDevice::SerialDevice() = default;

SerialDevice::~SerialDevice() {
    Close();
}

// The line takes any speed: the speeds that a port of the system refuses are its own business.
bool SerialDevice::Open(std::string_view name, std::uint32_t speed, const ReadTimeouts& timeouts) {
    Close();
    gone_ = false;
    stopped_ = false;
    timeouts_ = timeouts;
    lastError_ = Line().Attach(name);
    if (lastError_ != PortError::None)
        return false;
    handle_ = LineHandle;
    speed_ = speed;
    return true;
}

bool SerialDevice::Configure(std::uint32_t) {
    return true;
}

bool SerialDevice::ApplyReadTimeouts(const ReadTimeouts& timeouts) {
    timeouts_ = timeouts;
    return true;
}

void SerialDevice::Close() {
    if (IsOpen())
        Line().Detach();
    handle_ = InvalidHandle;
}

int SerialDevice::ReadTimed(std::uint8_t* data, std::size_t length, std::uint32_t totalMs,
                            std::uint32_t intervalMs) {
    if (!IsOpen() || gone_ || stopped_)
        return -1;
    const Millis totalDeadline = NowMs() + totalMs;
    std::size_t count = 0;
    while (count < length) {
        if (stopCheck_ && stopCheck_()) {
            stopped_ = true;
            break;
        }
        // Before the first byte the total timeout rules; after it, also the gap between bytes.
        const Millis waitStart = NowMs();
        const Millis deadline = count > 0 ? std::min(totalDeadline, waitStart + intervalMs) : totalDeadline;
        const fuzz::InProcessLine::Wait waited = Line().WaitForBytes(deadline);
        if (waited == fuzz::InProcessLine::Wait::TimedOut) {
            ReportPortEvent({PortEventKind::TimedOut, 0, NowMs() - waitStart});
            break;
        }
        if (waited == fuzz::InProcessLine::Wait::Gone) {
            MarkGone();
            break;
        }
        const std::size_t got = Line().Read(data + count, length - count);
        count += got;
        ReportPortEvent({PortEventKind::Read, got, 0});
    }
    return (count == 0 && (gone_ || stopped_)) ? -1 : static_cast<int>(count);
}

int SerialDevice::WriteUntil(const std::uint8_t* data, std::size_t length, Millis deadline) {
    if (!IsOpen() || gone_ || stopped_)
        return -1;
    std::size_t count = 0;
    while (count < length) {
        if (Line().HungUp()) {
            MarkGone();
            break;
        }
        const std::size_t put = Line().Write(data + count, length - count);
        if (put > 0) {
            count += put;
            ReportPortEvent({PortEventKind::Written, put, 0});
            continue;
        }
        const fuzz::InProcessLine::Wait waited = Line().WaitForRoom(deadline);
        if (waited == fuzz::InProcessLine::Wait::TimedOut)
            break;
        if (waited == fuzz::InProcessLine::Wait::Gone) {
            MarkGone();
            break;
        }
    }
    return static_cast<int>(count);
}

// The line takes the driver's bytes as they are written, as a pseudo-terminal does.
bool SerialDevice::DrainOutputUntil(Millis) {
    return IsOpen() && !gone_;
}

void SerialDevice::DiscardInput() {
    if (IsOpen())
        Line().DropInput();
}

} // namespace quillset
