// The quiet pseudo-terminal and the function of the C library that it takes over for the fuzz
// target: poll(), so that a wait on the line becomes the line's. It is defined here for the whole
// executable; the sanitizers' own version of it is weak and gives way.
#include "QuietLine.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace quillset::fuzz {

namespace {

std::atomic<QuietLine*> activeLine{nullptr};

int RealPoll(pollfd* entries, nfds_t count, int timeoutMs) {
    if (timeoutMs < 0)
        return ::ppoll(entries, count, nullptr, nullptr);
    const timespec timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1'000'000L};
    return ::ppoll(entries, count, &timeout, nullptr);
}

void MakeNonBlocking(int descriptor) {
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) != 0)
        std::abort();
}

// Everything the descriptor holds, without waiting.
void ReadAvailable(int descriptor, Bytes& into) {
    std::array<std::uint8_t, 4096> chunk{};
    for (;;) {
        const ssize_t got = ::read(descriptor, chunk.data(), chunk.size());
        if (got <= 0)
            return;
        into.insert(into.end(), chunk.begin(), chunk.begin() + got);
    }
}

} // namespace

FuzzLine& TheLine() {
    static QuietLine line;
    return line;
}

QuietLine::QuietLine() {
    Open();
    previousTraffic_ = SetTrafficHook([this](const PortEvent& event) {
        if (event.kind == PortEventKind::Written)
            driverWrote_ = true;
    });
    if (activeLine.exchange(this) != nullptr)
        std::abort();
}

QuietLine::~QuietLine() {
    activeLine = nullptr;
    SetTrafficHook(std::move(previousTraffic_));
    if (!hungUp_)
        ::close(master_);
    ::close(slave_);
}

// The line keeps the driver's end open as well, so that it stays while the driver closes and opens
// it again.
void QuietLine::Open() {
    termios raw{};
    ::cfmakeraw(&raw);
    std::array<char, 128> name{};
    struct stat status {};
    if (::openpty(&master_, &slave_, name.data(), &raw, nullptr) != 0 || ::fstat(slave_, &status) != 0)
        std::abort();
    MakeNonBlocking(master_);
    MakeNonBlocking(slave_);
    device_ = status.st_rdev;
    path_ = name.data();
    hungUp_ = false;
}

void QuietLine::HangUp() {
    ::close(master_);
    master_ = -1;
    hungUp_ = true;
    hangUpWhenDone_ = false;
    queued_.clear();
}

void QuietLine::Put(std::span<const std::uint8_t> bytes) {
    queued_.insert(queued_.end(), bytes.begin(), bytes.end());
    Flush();
}

void QuietLine::Flush() {
    if (queued_.empty() || hungUp_)
        return;
    const ssize_t put = ::write(master_, queued_.data(), queued_.size());
    if (put > 0)
        queued_.erase(queued_.begin(), queued_.begin() + put);
}

void QuietLine::Collect() {
    if (!driverWrote_ || hungUp_)
        return;
    driverWrote_ = false;
    ReadAvailable(master_, written_);
}

void QuietLine::Take(Bytes& into) {
    Collect();
    into.insert(into.end(), written_.begin(), written_.end());
    written_.clear();
}

void QuietLine::Clear() {
    queued_.clear();
    written_.clear();
    driverWrote_ = false;
    driverDescriptor_ = -1;
    hangUpWhenDone_ = false;
    if (hungUp_) {
        ::close(slave_);
        Open();
        return;
    }
    Bytes dropped;
    ReadAvailable(master_, dropped);
    ReadAvailable(slave_, dropped);
}

// The driver keeps its descriptor while it is connected, so only a new one is looked at.
bool QuietLine::Carries(int descriptor) {
    if (descriptor == driverDescriptor_)
        return true;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISCHR(status.st_mode) || status.st_rdev != device_)
        return false;
    driverDescriptor_ = descriptor;
    return true;
}

int QuietLine::Wait(pollfd& entry, int timeoutMs) {
    const bool listening = farEnd_ && farEnd_();
    // Room for the driver's bytes comes as they are read off the line.
    if (entry.events & POLLOUT)
        Collect();
    Flush();
    int ready = RealPoll(&entry, 1, 0);
    // A driver that waits for bytes on an empty line has read everything it was sent.
    if (ready == 0 && (entry.events & POLLIN) && hangUpWhenDone_ && !listening && queued_.empty()) {
        HangUp();
        ready = RealPoll(&entry, 1, 0);
    }
    if (ready != 0 || timeoutMs == 0)
        return ready;
    if (timeoutMs < 0)
        return RealPoll(&entry, 1, timeoutMs);
    // A real wait ends a moment after its timeout; so a deadline that its caller compares with <=
    // on the millisecond clock has passed as well, instead of being spun out.
    PassTime(static_cast<std::uint32_t>(timeoutMs) + 1);
    return 0;
}

} // namespace quillset::fuzz

// The driver waits on the line with the descriptors of its stop beside it: those are looked at as
// they are, and only the line's wait becomes the line's.
extern "C" int poll(pollfd* entries, nfds_t count, int timeoutMs) {
    quillset::fuzz::QuietLine* line = quillset::fuzz::activeLine.load();
    if (!line || count == 0 || !line->Carries(entries[0].fd))
        return quillset::fuzz::RealPoll(entries, count, timeoutMs);
    const int others = count > 1 ? quillset::fuzz::RealPoll(entries + 1, count - 1, 0) : 0;
    if (others != 0) {
        entries[0].revents = 0;
        return others;
    }
    return line->Wait(entries[0], timeoutMs);
}
