/*
 * Runs a pseudo-terminal that stands in for a serial port and reports what the host does with it.
 * PtyLine keeps both ends open: bytes move through the master, while the speed is read and set on
 * the slave. HostOpens turns file events on the slave's path into a sequence of changes, read in
 * batches and handed out one per call to Next. WakePipe gives another thread a way to end a poll
 * on its read end. The descriptors are non-blocking, apart from the slave, and -1 marks a closed
 * one.
 */
#include "sim/PtyLine.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <pty.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

namespace quillset::sim {

namespace {

// The status flags are read first, so that adding O_NONBLOCK keeps those already set.
bool SetFlags(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// No echo and no line editing on either side: echoed replies would come back as host bytes.
bool MakeRaw(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return false;
    cfmakeraw(&settings);
    // CLOCAL ignores the modem control lines and CREAD enables the receiver; cfmakeraw sets
    // neither.
    settings.c_cflag |= CLOCAL | CREAD;
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

// Resetting the descriptor makes a second call harmless; otherwise it could close an unrelated
// file that has since been given the same number.
void CloseFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A termios speed constant need not equal its rate in bits per second, so both directions go
// through this table.
struct SpeedEntry {
    speed_t constant;
    std::uint32_t bps;
};
constexpr SpeedEntry Speeds[] = {
    {B300, 300},       {B600, 600},       {B1200, 1200},     {B2400, 2400},   {B4800, 4800},
    {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600}, {B115200, 115200},
    {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
};

std::uint32_t BitsPerSecond(speed_t speed) {
    for (const SpeedEntry& entry : Speeds)
        if (entry.constant == speed)
            return entry.bps;
    return 0;
}

// Must run straight after the read or write, before anything else can change errno. A full or
// empty pty and an interrupted call all give 0, so the caller simply tries again later.
long Result(ssize_t moved) {
    if (moved >= 0)
        return static_cast<long>(moved);
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

} // namespace

bool PtyLine::Open() {
    Close();
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
        master_ = slave_ = -1;
        return false;
    }
    std::array<char, PATH_MAX> name{};
    if (ttyname_r(slave_, name.data(), name.size()) != 0 || !SetFlags(master_) ||
        fcntl(slave_, F_SETFD, FD_CLOEXEC) != 0 || !MakeRaw(master_) || !MakeRaw(slave_)) {
        Close();
        return false;
    }
    // Set only once everything has succeeded: a failed Open leaves the path of the line before it.
    path_ = name.data();
    return true;
}

void PtyLine::Close() {
    CloseFd(master_);
    CloseFd(slave_);
}

long PtyLine::Read(std::uint8_t* data, std::size_t size) {
    return Result(::read(master_, data, size));
}

long PtyLine::Write(const std::uint8_t* data, std::size_t size) {
    return Result(::write(master_, data, size));
}

bool PtyLine::SetSpeed(std::uint32_t bps) {
    termios settings{};
    // A rate missing from the table, such as 14400, returns false and leaves the terminal settings
    // untouched.
    for (const SpeedEntry& entry : Speeds)
        if (entry.bps == bps)
            return slave_ >= 0 && tcgetattr(slave_, &settings) == 0 &&
                   cfsetspeed(&settings, entry.constant) == 0 && tcsetattr(slave_, TCSANOW, &settings) == 0;
    return false;
}

std::uint32_t PtyLine::HostSpeed() const {
    termios settings{};
    if (slave_ < 0 || tcgetattr(slave_, &settings) != 0)
        return 0;
    return BitsPerSecond(cfgetospeed(&settings));
}

bool HostOpens::Watch(const std::string& path) {
    Close();
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        return false;
    if (inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_MODIFY | IN_CLOSE) < 0) {
        Close();
        return false;
    }
    return true;
}

void HostOpens::Close() {
    CloseFd(fd_);
    held_ = false;
    events_.clear();
    taken_ = 0;
}

// Next calls this only when every mask has been taken, so clearing the queue drops nothing. It
// reads until the descriptor has no more to give, and returns whether any event came.
bool HostOpens::ReadEvents() {
    events_.clear();
    taken_ = 0;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = fd_ < 0 ? -1 : ::read(fd_, buffer.data(), buffer.size());
        if (got <= 0)
            return !events_.empty();
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            inotify_event event{};
            std::copy_n(buffer.data() + at, sizeof event, reinterpret_cast<char*>(&event));
            events_.push_back(event.mask);
            // Events vary in length: each header is followed by event.len bytes of name, which
            // must be skipped to reach the next header.
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}

// The kernel merges an event with an identical one still unread, so two closes in a row may
// come as one and a count of the holders could stay up for ever. An open that follows a close is
// a new connection instead; an open that follows an open is a second opener beside the first.
HostOpens::Change HostOpens::Next() {
    for (;;) {
        if (taken_ == events_.size() && !ReadEvents())
            return Change::None;
        // Events that change nothing are passed over. Open, open, close, close gives Opened, then
        // Closed: the second open finds held_ set and the last close finds it cleared.
        const std::uint32_t mask = events_[taken_++];
        if ((mask & IN_OPEN) != 0 && !held_) {
            held_ = true;
            return Change::Opened;
        }
        if ((mask & IN_MODIFY) != 0)
            return Change::Wrote;
        if ((mask & IN_CLOSE) != 0 && held_) {
            held_ = false;
            return Change::Closed;
        }
    }
}

WakePipe::~WakePipe() {
    CloseFd(read_);
    CloseFd(write_);
}

bool WakePipe::Open() {
    // The pipe outlives a stop of the thread, so a later start finds it open and keeps it.
    if (read_ >= 0)
        return true;
    std::array<int, 2> ends{};
    if (pipe(ends.data()) != 0)
        return false;
    read_ = ends[0];
    write_ = ends[1];
    if (!SetFlags(read_) || !SetFlags(write_)) {
        CloseFd(read_);
        CloseFd(write_);
        return false;
    }
    return true;
}

// A full pipe already holds a wake-up, so a refused write loses nothing.
void WakePipe::Signal() {
    const std::uint8_t byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(write_, &byte, 1);
}

void WakePipe::Drain() {
    std::array<std::uint8_t, 64> bytes{};
    // Ends only because the read end is non-blocking: with 130 bytes waiting, the reads return 64,
    // 64 and 2, and the next one fails.
    while (::read(read_, bytes.data(), bytes.size()) > 0) {
    }
}

} // namespace quillset::sim
