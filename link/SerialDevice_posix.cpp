// The POSIX serial device: termios on a non-blocking descriptor, every wait a poll on the time
// left to a deadline.
#include "SerialDevice.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace quillset {

struct SerialDevice::SavedState {
    termios settings{};
    bool setExclusive = false; // TIOCEXCL was set by this device, so it is ours to clear
};

namespace {

constexpr Millis MaxPollSliceMs = 1000;

bool SpeedConstant(std::uint32_t speed, speed_t& constant) {
    struct Entry {
        std::uint32_t bps;
        speed_t constant;
    };
    static constexpr Entry Speeds[] = {
        {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},   {4800, B4800},
        {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600}, {115200, B115200},
        {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const Entry& entry : Speeds) {
        if (entry.bps == speed) {
            constant = entry.constant;
            return true;
        }
    }
    return false;
}

// Raw 8N1 without flow control: the printer's bytes are binary, so no translation, echo or
// signal characters may touch them.
void MakeRaw(termios& t, speed_t speed) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                        IXOFF | IXANY | INPCK);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
}

// tcsetattr succeeds when any one change applied, so what matters is read back.
bool SameSettings(const termios& wanted, const termios& actual) {
    constexpr tcflag_t cflagMask = CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD;
    constexpr tcflag_t iflagMask = IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP;
    constexpr tcflag_t lflagMask = ICANON | ECHO | ISIG | IEXTEN;
    return (wanted.c_cflag & cflagMask) == (actual.c_cflag & cflagMask) &&
           (wanted.c_iflag & iflagMask) == (actual.c_iflag & iflagMask) &&
           (wanted.c_lflag & lflagMask) == (actual.c_lflag & lflagMask) &&
           (wanted.c_oflag & OPOST) == (actual.c_oflag & OPOST) && actual.c_cc[VMIN] == wanted.c_cc[VMIN] &&
           actual.c_cc[VTIME] == wanted.c_cc[VTIME] && cfgetispeed(&actual) == cfgetispeed(&wanted) &&
           cfgetospeed(&actual) == cfgetospeed(&wanted);
}

// With an idle hook or a stop check the wait wakes every IdleSliceMs to run them; without either
// it sleeps in long slices.
int PollSliceMs(Millis deadline, bool watched) {
    const Millis slice = watched ? IdleSliceMs : MaxPollSliceMs;
    return static_cast<int>(std::min(MsLeft(deadline), slice));
}

// The descriptor behind the handle that the header keeps wide enough for a Windows HANDLE.
int Descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}

} // namespace

PortError PortErrorFromErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return PortError::NotFound;
    case EACCES:
    case EPERM:
        return PortError::PermissionDenied;
    case EBUSY:
    case EWOULDBLOCK:
        return PortError::InUse;
    case ENOTTY:
        return PortError::NotASerialPort;
    case EIO:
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
    // O_NONBLOCK so a port waiting for carrier cannot hold the open.
    const std::string path = PortPath(name);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        lastError_ = PortErrorFromErrno(errno);
        return false;
    }
    if (!isatty(fd)) {
        lastError_ = PortError::NotASerialPort;
        ::close(fd);
        return false;
    }
    // TIOCEXCL stops other openers but not root, so a lock on the descriptor guards as well. The
    // lock comes first: clearing the exclusive flag after a refused TIOCEXCL would take it from
    // the program that holds the port.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        lastError_ = (errno == EWOULDBLOCK) ? PortError::InUse : PortError::ConfigurationFailed;
        ::close(fd);
        return false;
    }
    // Root opens a tty that another program holds exclusively all the same: the flag says so.
    int heldExclusively = 0;
    if (ioctl(fd, TIOCGEXCL, &heldExclusively) == 0 && heldExclusively != 0) {
        lastError_ = PortError::InUse;
        flock(fd, LOCK_UN);
        ::close(fd);
        return false;
    }
    if (ioctl(fd, TIOCEXCL) != 0) {
        lastError_ = PortError::ConfigurationFailed;
        ::close(fd);
        return false;
    }
    handle_ = fd;
    savedState_ = std::make_unique<SavedState>();
    savedState_->setExclusive = true;
    if (tcgetattr(fd, &savedState_->settings) != 0) {
        lastError_ = PortError::ConfigurationFailed;
        Close();
        return false;
    }
    if (!Configure(speed)) {
        tcsetattr(fd, TCSANOW, &savedState_->settings);
        Close();
        return false;
    }
    // Printers wake on DTR edges on some adapters; keep it low. Pseudo-terminals have no modem
    // lines, so a refusal here is no error.
    int dtr = TIOCM_DTR;
    ioctl(fd, TIOCMBIC, &dtr);
    speed_ = speed;
    // Every ReadTimed says how long it waits, so the timeouts are only kept.
    timeouts_ = timeouts;
    return true;
}

bool SerialDevice::Configure(std::uint32_t speed) {
    speed_t constant{};
    if (!SpeedConstant(speed, constant)) {
        lastError_ = PortError::UnsupportedSpeed;
        return false;
    }
    termios wanted = savedState_->settings;
    MakeRaw(wanted, constant);
    termios actual{};
    const int fd = Descriptor(handle_);
    if (tcsetattr(fd, TCSANOW, &wanted) != 0 || tcgetattr(fd, &actual) != 0 ||
        !SameSettings(wanted, actual)) {
        lastError_ = PortError::ConfigurationFailed;
        return false;
    }
    return true;
}

void SerialDevice::Close() {
    if (IsOpen()) {
        const int fd = Descriptor(handle_);
        // The exclusive flag belongs to the tty, not to this descriptor: clear it, or the next
        // open by an ordinary user fails while another holder keeps the tty open; but only the
        // flag this device set, never another holder's.
        if (savedState_ && savedState_->setExclusive)
            ioctl(fd, TIOCNXCL);
        flock(fd, LOCK_UN);
        ::close(fd);
    }
    handle_ = InvalidHandle;
    savedState_.reset();
}

// Waits for the events until the deadline; a signal only sends it round again on the time left.
SerialDevice::WaitResult SerialDevice::WaitFor(short events, Millis deadline) {
    for (;;) {
        pollfd entry{Descriptor(handle_), events, 0};
        const int slice = PollSliceMs(deadline, HasIdleHook() || stopCheck_);
        const int result = poll(&entry, 1, slice);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            return WaitResult::Gone;
        }
        if (result > 0) {
            if (entry.revents & (POLLERR | POLLNVAL))
                return WaitResult::Gone;
            if (entry.revents & events)
                return WaitResult::Ready;
            if (entry.revents & POLLHUP)
                return WaitResult::Gone;
        }
        if (stopCheck_ && stopCheck_()) {
            stopped_ = true;
            return WaitResult::Stopped;
        }
        if (MsLeft(deadline) == 0)
            return WaitResult::TimedOut;
        RunIdleHook();
    }
}

int SerialDevice::ReadTimed(std::uint8_t* data, std::size_t length, std::uint32_t totalMs,
                            std::uint32_t intervalMs) {
    if (!IsOpen() || gone_ || stopped_)
        return -1;
    const int fd = Descriptor(handle_);
    const Millis totalDeadline = NowMs() + totalMs;
    std::size_t count = 0;
    while (count < length) {
        // Before the first byte the total timeout rules; after it, also the gap between bytes.
        Millis deadline = totalDeadline;
        const Millis waitStart = NowMs();
        if (count > 0)
            deadline = std::min(totalDeadline, waitStart + intervalMs);
        const WaitResult waited = WaitFor(POLLIN, deadline);
        if (waited == WaitResult::TimedOut) {
            ReportPortEvent({PortEventKind::TimedOut, 0, NowMs() - waitStart});
            break;
        }
        if (waited == WaitResult::Stopped)
            break;
        if (waited == WaitResult::Gone) {
            MarkGone();
            break;
        }
        const ssize_t got = ::read(fd, data + count, length - count);
        if (got > 0) {
            count += static_cast<std::size_t>(got);
            ReportPortEvent({PortEventKind::Read, static_cast<std::size_t>(got), 0});
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // A 0-byte read after POLLIN, or EIO: the device has gone.
        MarkGone();
        break;
    }
    return (count == 0 && (gone_ || stopped_)) ? -1 : static_cast<int>(count);
}

int SerialDevice::WriteUntil(const std::uint8_t* data, std::size_t length, Millis deadline) {
    if (!IsOpen() || gone_ || stopped_)
        return -1;
    const int fd = Descriptor(handle_);
    std::size_t count = 0;
    while (count < length) {
        const ssize_t put = ::write(fd, data + count, length - count);
        if (put > 0) {
            count += static_cast<std::size_t>(put);
            ReportPortEvent({PortEventKind::Written, static_cast<std::size_t>(put), 0});
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno != EAGAIN) {
            MarkGone();
            break;
        }
        const WaitResult waited = WaitFor(POLLOUT, deadline);
        if (waited == WaitResult::TimedOut || waited == WaitResult::Stopped)
            break;
        if (waited == WaitResult::Gone) {
            MarkGone();
            break;
        }
    }
    return static_cast<int>(count);
}

bool SerialDevice::DrainOutputUntil(Millis deadline) {
    if (!IsOpen() || gone_)
        return false;
    // tcdrain could block for ever on a stalled peer; watch the output queue instead.
    for (;;) {
        int queued = 0;
        if (ioctl(Descriptor(handle_), TIOCOUTQ, &queued) != 0)
            return true;
        if (queued <= 0)
            return true;
        const Millis left = MsLeft(deadline);
        if (left == 0)
            return false;
        // Sleep about as long as the queued bytes need on the wire, at least 1 ms.
        const std::uint32_t wireMs = WireMs(static_cast<std::size_t>(queued), speed_);
        PlainSleepMs(static_cast<std::uint32_t>(std::clamp<Millis>(wireMs, 1, std::min<Millis>(left, 50))));
    }
}

void SerialDevice::DiscardInput() {
    if (IsOpen())
        tcflush(Descriptor(handle_), TCIFLUSH);
}

} // namespace quillset
