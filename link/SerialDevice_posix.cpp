// The POSIX serial device: termios on a non-blocking descriptor, every wait a poll on the time
// left to a deadline.
#include "link/SerialDevice.h"
#include "link/StopSignals.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace quillset {

struct SerialDevice::SavedState {
    termios settings{}; // as found, what Close puts back
    bool settingsKnown = false;
    bool setExclusive = false; // TIOCEXCL was set by this device, so it is ours to clear
    bool pseudoTerminal = false;
};

namespace {

// --- The ports a crash gives back ------------------------------------------------------------
// A fatal signal (a fault, an abort) can end the program anywhere. Its handler gives every open
// port back as it was found before the program goes, so that the next run finds the line as the
// operator left it and not held exclusively; it may touch nothing but this table.
struct OpenPortRecord {
    std::atomic<int> fd{-1}; // -1 free, ClaimedSlot while being filled
    termios settings{};
    bool exclusive = false;
    bool pseudoTerminal = false;
};
constexpr int ClaimedSlot = -2;
std::array<OpenPortRecord, 32> openPorts;
constexpr std::array<int, 6> CrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
std::array<struct sigaction, CrashSignals.size()> crashPrevious{};

// The settings the port goes back with: those it was found with, but on a pseudo-terminal the
// speed it has now. A pseudo-terminal's speed is no wire's: the program at its other end reads it
// as it pleases, a stand-in printer to tell what the bytes it reads were sent at, and those bytes
// may still wait when this run lets go. Safe in a signal handler.
termios GiveBackSettings(int fd, const termios& found, bool pseudoTerminal) {
    termios back = found;
    termios now{};
    if (pseudoTerminal && tcgetattr(fd, &now) == 0) {
        cfsetispeed(&back, cfgetispeed(&now));
        cfsetospeed(&back, cfgetospeed(&now));
    }
    return back;
}

// The exclusive flag belongs to the tty, not to this descriptor: clear it, or the next open by an
// ordinary user fails while another holder keeps the tty open; but only the flag this device set,
// never another holder's.
void ReleaseExclusive(int fd, bool setHere) {
    if (setHere)
        ioctl(fd, TIOCNXCL);
}

extern "C" void GiveBackPortsAndCrash(int signal, siginfo_t* info, void*) {
    for (OpenPortRecord& record : openPorts) {
        if (const int fd = record.fd.load(); fd >= 0) {
            const termios back = GiveBackSettings(fd, record.settings, record.pseudoTerminal);
            tcsetattr(fd, TCSANOW, &back);
            ReleaseExclusive(fd, record.exclusive);
        }
    }
    for (std::size_t i = 0; i < CrashSignals.size(); ++i)
        if (CrashSignals[i] == signal)
            sigaction(signal, &crashPrevious[i], nullptr);
    // A fault comes again when its instruction runs again, now to whoever handled it before (the
    // system, a sanitizer); a signal that was sent must be sent again.
    if (info == nullptr || info->si_code <= 0)
        raise(signal);
}

void InstallCrashHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_sigaction = GiveBackPortsAndCrash;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < CrashSignals.size(); ++i)
            sigaction(CrashSignals[i], &action, &crashPrevious[i]);
    });
}

void RememberOpenPort(int fd, const termios& settings, bool exclusive, bool pseudoTerminal) {
    InstallCrashHandler();
    for (OpenPortRecord& record : openPorts) {
        int free = -1;
        if (!record.fd.compare_exchange_strong(free, ClaimedSlot))
            continue;
        record.settings = settings;
        record.exclusive = exclusive;
        record.pseudoTerminal = pseudoTerminal;
        record.fd.store(fd);
        return;
    }
}

void ForgetOpenPort(int fd) {
    for (OpenPortRecord& record : openPorts) {
        int held = fd;
        if (record.fd.compare_exchange_strong(held, -1))
            return;
    }
}

// --- The device ------------------------------------------------------------------------------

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

// A pseudo-terminal lives as long as the program at its other end holds it, and its exclusive flag
// with it: a run killed before it could clear the flag (SIGKILL gives it no chance) would shut
// every later run out until that program let go. A real port's terminal, flag and all, goes with
// its last descriptor, which the system closes however a program ends. The lock, which goes with
// the process, keeps both to one run of this program at a time.
bool IsPseudoTerminal(int fd) {
    constexpr unsigned PtySlaveMajorFirst = 136;
    constexpr unsigned PtySlaveMajorLast = 143;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode))
        return false;
    const unsigned deviceMajor = major(status.st_rdev);
    return deviceMajor >= PtySlaveMajorFirst && deviceMajor <= PtySlaveMajorLast;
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
    const bool pseudoTerminal = IsPseudoTerminal(fd);
    const bool exclusive = !pseudoTerminal;
    if (exclusive && ioctl(fd, TIOCEXCL) != 0) {
        lastError_ = PortError::ConfigurationFailed;
        ::close(fd);
        return false;
    }
    handle_ = fd;
    savedState_ = std::make_unique<SavedState>();
    savedState_->setExclusive = exclusive;
    savedState_->pseudoTerminal = pseudoTerminal;
    if (tcgetattr(fd, &savedState_->settings) != 0) {
        lastError_ = PortError::ConfigurationFailed;
        Close();
        return false;
    }
    savedState_->settingsKnown = true;
    // Close puts the settings found back.
    if (!Configure(speed)) {
        Close();
        return false;
    }
    RememberOpenPort(fd, savedState_->settings, exclusive, pseudoTerminal);
    // Printers wake on DTR edges on some adapters; keep it low. Pseudo-terminals have no modem
    // lines, so a refusal here is no error.
    int dtr = TIOCM_DTR;
    ioctl(fd, TIOCMBIC, &dtr);
    speed_ = speed;
    return ApplyReadTimeouts(timeouts);
}

// Every ReadTimed says how long it waits, so the timeouts are only kept.
bool SerialDevice::ApplyReadTimeouts(const ReadTimeouts& timeouts) {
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
        ForgetOpenPort(fd);
        if (savedState_ && savedState_->settingsKnown) {
            // What still waits to go out belongs to a write that was given up: it must not hold
            // the close for the wire time of a slow line. Otherwise the last bytes leave at this
            // run's speed before the line takes the settings it was found with.
            if (stopped_ || gone_)
                tcflush(fd, TCOFLUSH);
            const termios back = GiveBackSettings(fd, savedState_->settings, savedState_->pseudoTerminal);
            tcsetattr(fd, TCSADRAIN, &back);
        }
        if (savedState_)
            ReleaseExclusive(fd, savedState_->setExclusive);
        flock(fd, LOCK_UN);
        ::close(fd);
    }
    handle_ = InvalidHandle;
    savedState_.reset();
}

// Waits for the events until the deadline; a signal only sends it round again on the time left.
// Beside the device it watches the stop asked of every port, which ends it the moment it comes.
SerialDevice::WaitResult SerialDevice::WaitFor(short events, Millis deadline) {
    for (;;) {
        std::array<pollfd, 2> entries{{{Descriptor(handle_), events, 0}, {StopNowHandle(), POLLIN, 0}}};
        const int slice = PollSliceMs(deadline, HasIdleHook() || stopCheck_);
        const int result = poll(entries.data(), entries.size(), slice);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            return WaitResult::Gone;
        }
        const pollfd& entry = entries[0];
        if (result > 0 && entries[1].revents == 0) {
            if (entry.revents & (POLLERR | POLLNVAL))
                return WaitResult::Gone;
            if (entry.revents & events)
                return WaitResult::Ready;
            if (entry.revents & POLLHUP)
                return WaitResult::Gone;
        }
        if (StopAsked())
            return WaitResult::Stopped;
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
        // Asked before every wait, not only when one times out: on a line that keeps sending, a
        // wait never does, and the stop would never be heard.
        if (stopCheck_ && stopCheck_()) {
            stopped_ = true;
            break;
        }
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
        if (waited == WaitResult::Gone)
            MarkGone();
        if (waited != WaitResult::Ready)
            break;
    }
    return static_cast<int>(count);
}

bool SerialDevice::DrainOutputUntil(Millis deadline) {
    if (!IsOpen() || gone_)
        return false;
    // tcdrain could block for ever on a stalled peer; watch the output queue instead. At a slow
    // speed a long write drains for seconds, so a stop is looked for as it goes.
    for (;;) {
        int queued = 0;
        if (ioctl(Descriptor(handle_), TIOCOUTQ, &queued) != 0)
            return true;
        if (queued <= 0)
            return true;
        const Millis left = MsLeft(deadline);
        if (left == 0 || StopAsked())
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
