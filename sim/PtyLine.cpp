#include "sim/PtyLine.h"

#include <array>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace quillset::sim {

namespace {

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
    settings.c_cflag |= CLOCAL | CREAD;
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

void CloseFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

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

WakePipe::~WakePipe() {
    CloseFd(read_);
    CloseFd(write_);
}

bool WakePipe::Open() {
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
    while (::read(read_, bytes.data(), bytes.size()) > 0) {
    }
}

} // namespace quillset::sim
