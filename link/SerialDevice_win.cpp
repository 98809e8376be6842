// The Windows serial device: a synchronous handle whose reads the port's own timeouts end, as the
// printers' utility has always used it.
#include "link/SerialDevice.h"

#include <algorithm>
#include <utility>
#include <windows.h>

namespace quillset {

struct SerialDevice::SavedState {
    DCB settings{};
    bool known = false;
};

namespace {

constexpr DWORD DriverQueueBytes = 2048;
// How often a port whose reads return at once is asked again while nothing has come.
constexpr std::uint32_t PollSliceMs = 10;

HANDLE Win32Handle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// 8N1 without flow control and without the driver dropping or replacing bytes: the printer's
// bytes are binary, NULs included. The rest of the record stays as the system keeps it.
void MakeRaw(DCB& dcb, std::uint32_t speed) {
    dcb.BaudRate = speed;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fErrorChar = FALSE;
}

// Interval MAXDWORD with both totals 0 is the system's "return at once with what has arrived".
COMMTIMEOUTS WithReadTimeouts(COMMTIMEOUTS found, const ReadTimeouts& timeouts) {
    if (timeouts.returnAtOnce) {
        found.ReadIntervalTimeout = MAXDWORD;
        found.ReadTotalTimeoutMultiplier = 0;
        found.ReadTotalTimeoutConstant = 0;
    } else {
        found.ReadIntervalTimeout = timeouts.intervalMs;
        found.ReadTotalTimeoutMultiplier = timeouts.perByteMs;
        found.ReadTotalTimeoutConstant = timeouts.constantMs;
    }
    return found;
}

DWORD ChunkSize(std::size_t length) {
    return static_cast<DWORD>(std::min<std::size_t>(length, MAXDWORD));
}

// After a failed read or write: a line error (framing, overrun, parity) stops the port's transfers
// until it is cleared, and is cleared here; anything else means the device has gone.
bool ClearedLineError(HANDLE handle) {
    DWORD errors = 0;
    return ClearCommError(handle, &errors, nullptr) && errors != 0;
}

} // namespace

// A COM port that another program holds answers "access denied", not a sharing violation.
PortError PortErrorFromWin32(unsigned long error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_NAME:
        return PortError::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return PortError::InUse;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
        return PortError::NotASerialPort;
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_GEN_FAILURE:
        return PortError::Gone;
    default:
        return PortError::Other;
    }
}

SerialDevice::SerialDevice() = default;

SerialDevice::~SerialDevice() {
    Close();
}

bool SerialDevice::Open(std::string_view name, std::uint32_t speed, const ReadTimeouts& timeouts) {
    Close();
    lastError_ = PortError::None;
    gone_ = false;
    stopped_ = false;
    if (name.empty()) {
        lastError_ = PortError::NotFound;
        return false;
    }
    const std::string path = PortPath(name);
    // No sharing: the port is this program's until it closes it.
    const HANDLE handle =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        lastError_ = PortErrorFromWin32(GetLastError());
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    savedState_ = std::make_unique<SavedState>();
    savedState_->settings.DCBlength = sizeof(DCB);
    if (!SetupComm(handle, DriverQueueBytes, DriverQueueBytes) || !SetCommMask(handle, 0) ||
        !GetCommState(handle, &savedState_->settings)) {
        const PortError why = PortErrorFromWin32(GetLastError());
        lastError_ = why == PortError::NotASerialPort ? why : PortError::ConfigurationFailed;
        Close();
        return false;
    }
    // From here on Close puts the configuration found back.
    savedState_->known = true;
    if (!Configure(speed)) {
        Close();
        return false;
    }
    if (!ApplyReadTimeouts(timeouts)) {
        Close();
        return false;
    }
    speed_ = speed;
    return true;
}

bool SerialDevice::ApplyReadTimeouts(const ReadTimeouts& timeouts) {
    const HANDLE handle = Win32Handle(handle_);
    COMMTIMEOUTS found{};
    if (!GetCommTimeouts(handle, &found)) {
        lastError_ = PortError::ConfigurationFailed;
        return false;
    }
    COMMTIMEOUTS wanted = WithReadTimeouts(found, timeouts);
    if (!SetCommTimeouts(handle, &wanted)) {
        lastError_ = PortError::ConfigurationFailed;
        return false;
    }
    timeouts_ = timeouts;
    return true;
}

bool SerialDevice::Configure(std::uint32_t speed) {
    DCB wanted = savedState_->settings;
    MakeRaw(wanted, speed);
    if (!SetCommState(Win32Handle(handle_), &wanted)) {
        // A speed the driver does not offer is what SetCommState calls an invalid parameter.
        lastError_ = GetLastError() == ERROR_INVALID_PARAMETER ? PortError::UnsupportedSpeed
                                                               : PortError::ConfigurationFailed;
        return false;
    }
    return true;
}

// The port goes back with the configuration it was found with. What a stopped or vanished port
// still held to send is dropped: it must not hold the close for a slow line's wire time.
void SerialDevice::Close() {
    if (IsOpen()) {
        const HANDLE handle = Win32Handle(handle_);
        if (stopped_ || gone_)
            PurgeComm(handle, PURGE_TXABORT | PURGE_TXCLEAR);
        if (savedState_ && savedState_->known)
            SetCommState(handle, &savedState_->settings);
        CloseHandle(handle);
    }
    handle_ = InvalidHandle;
    savedState_.reset();
}

int SerialDevice::ReadTimed(std::uint8_t* data, std::size_t length, std::uint32_t totalMs,
                            std::uint32_t intervalMs) {
    if (!IsOpen() || gone_ || stopped_)
        return -1;
    const HANDLE handle = Win32Handle(handle_);
    const Millis start = NowMs();
    const Millis totalDeadline = start + totalMs;
    Millis lastByte = start;
    std::size_t count = 0;
    while (count < length) {
        DWORD got = 0;
        if (!ReadFile(handle, data + count, ChunkSize(length - count), &got, nullptr) &&
            !ClearedLineError(handle)) {
            MarkGone();
            break;
        }
        const Millis now = NowMs();
        if (got > 0) {
            count += got;
            lastByte = now;
            ReportPortEvent({PortEventKind::Read, got, 0});
        }
        if (count == length)
            break;
        // The port's own read timeouts bound each read, so a stop is seen within one of them.
        if (StopAsked())
            break;
        // Only a port whose reads return at once leaves the waiting to this loop; the port's own
        // timeouts have ended any other read.
        const bool timedOut = !timeouts_.returnAtOnce || now >= totalDeadline;
        if (timedOut || (count > 0 && now - lastByte >= intervalMs)) {
            if (got == 0)
                ReportPortEvent({PortEventKind::TimedOut, 0, now - lastByte});
            break;
        }
        if (got == 0) {
            RunIdleHook();
            PlainSleepMs(static_cast<std::uint32_t>(std::min<Millis>(PollSliceMs, MsLeft(totalDeadline))));
        }
    }
    return (count == 0 && (gone_ || stopped_)) ? -1 : static_cast<int>(count);
}

int SerialDevice::WriteUntil(const std::uint8_t* data, std::size_t length, Millis deadline) {
    if (!IsOpen() || gone_ || stopped_)
        return -1;
    const HANDLE handle = Win32Handle(handle_);
    std::size_t count = 0;
    while (count < length) {
        DWORD put = 0;
        if (!WriteFile(handle, data + count, ChunkSize(length - count), &put, nullptr) &&
            !ClearedLineError(handle)) {
            MarkGone();
            break;
        }
        if (put > 0) {
            count += put;
            ReportPortEvent({PortEventKind::Written, put, 0});
            continue;
        }
        // The port's write timeouts, as the system keeps them, ended a write that took nothing.
        if (MsLeft(deadline) == 0 || StopAsked())
            break;
        PlainSleepMs(1);
    }
    return static_cast<int>(count);
}

bool SerialDevice::DrainOutputUntil(Millis deadline) {
    if (!IsOpen() || gone_)
        return false;
    const HANDLE handle = Win32Handle(handle_);
    // FlushFileBuffers alone could block for ever on a stalled peer; it is called once the queue
    // the driver reports is empty, to push out what the device itself still holds.
    for (;;) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(handle, &errors, &status)) {
            MarkGone();
            return false;
        }
        if (status.cbOutQue == 0)
            return FlushFileBuffers(handle) != 0;
        const Millis left = MsLeft(deadline);
        if (left == 0 || StopAsked())
            return false;
        const std::uint32_t wireMs = WireMs(status.cbOutQue, speed_);
        PlainSleepMs(static_cast<std::uint32_t>(std::clamp<Millis>(wireMs, 1, std::min<Millis>(left, 50))));
    }
}

void SerialDevice::DiscardInput() {
    if (IsOpen())
        PurgeComm(Win32Handle(handle_), PURGE_RXCLEAR);
}

} // namespace quillset
