#include "support/HostilePeer.h"

#include "sim/PtyLine.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillset::test {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::size_t ChunkBytes = 4096;
constexpr std::size_t LinkHeaderBytes = 4;
constexpr std::uint8_t DataRequest = 2;
constexpr std::size_t MaxFrameData = 1024;
constexpr std::uint8_t BusyFlag = 0x02;
// The printer's bytes come over the line one character time apart: a gap longer than a
// character at 1200 bit/s ends a burst, a whole reply or acknowledgement.
constexpr auto BurstGap = std::chrono::milliseconds(20);

bool MakeRaw(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return false;
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

// Writes what the descriptor takes now; the rest waits in the queue.
void Flush(int fd, Bytes& queue) {
    if (fd < 0 || queue.empty())
        return;
    const ssize_t written = ::write(fd, queue.data(), queue.size());
    if (written > 0)
        queue.erase(queue.begin(), queue.begin() + written);
}

} // namespace

struct HostilePeer::Impl {
    explicit Impl(std::string path) : printerPath(std::move(path)) {}

    std::string printerPath;
    sim::PtyLine front;
    sim::HostOpens hostOpens;
    sim::WakePipe wake;
    int back = -1;
    std::thread thread;

    mutable std::mutex mutex;
    bool stopping = false;
    Behaviour behaviour;
    std::size_t replyBytes = 0;

    // The thread's own.
    Bytes toHost;
    Bytes toPrinter;
    Bytes hostFrames; // with Busy: what the host sent of a frame not yet whole
    std::deque<std::uint8_t> trickle;
    Clock::time_point nextTrickle{};
    Bytes burst; // with Twice: the printer's bytes since the line last went quiet
    bool burstDoubled = false;
    bool burstApart = false; // with TwiceApart: a link header and its data are repeated each
    Clock::time_point burstQuietAt{};
    bool hungUp = false;

    void Run();
    int PollTimeoutMs() const;
    void FromHost(const Bytes& chunk, bool busy);
    void AnswerFrames();
    void FromPrinter(const Bytes& chunk);
    void Misbehave(const Bytes& bytes, const Behaviour& now);
    void ReleaseTrickle(std::uint32_t gapMs);
    void ReleaseBurst();
    void FollowHostSpeed();
    void FollowHostOpens();
    bool OpenBack();
    void CloseBack();
    bool Armed() const { return replyBytes >= behaviour.afterReplyBytes; }
};

void HostilePeer::Impl::Run() {
    std::array<std::uint8_t, ChunkBytes> chunk{};
    for (;;) {
        Behaviour now;
        {
            const std::lock_guard lock(mutex);
            if (stopping)
                return;
            now = behaviour;
        }
        const int frontFd = hungUp ? -1 : front.Master();
        pollfd fds[4] = {{wake.ReadEnd(), POLLIN, 0},
                         {frontFd, static_cast<short>(POLLIN | (toHost.empty() ? 0 : POLLOUT)), 0},
                         {back, static_cast<short>(POLLIN | (toPrinter.empty() ? 0 : POLLOUT)), 0},
                         {hostOpens.Handle(), POLLIN, 0}};
        if (poll(fds, 4, PollTimeoutMs()) < 0)
            continue;
        if (fds[0].revents)
            wake.Drain();
        if (fds[3].revents & POLLIN)
            FollowHostOpens();
        if (fds[1].revents & POLLIN) {
            const long got = front.Read(chunk.data(), chunk.size());
            if (got > 0) {
                const std::lock_guard lock(mutex);
                FromHost(Bytes(chunk.begin(), chunk.begin() + got),
                         behaviour.hostility == Hostility::Busy && Armed());
            }
        }
        if (fds[2].revents & POLLIN) {
            const ssize_t got = ::read(back, chunk.data(), chunk.size());
            if (got > 0)
                FromPrinter(Bytes(chunk.begin(), chunk.begin() + got));
        }
        ReleaseTrickle(now.trickleGapMs);
        ReleaseBurst();
        if (!hungUp)
            Flush(front.Master(), toHost);
        Flush(back, toPrinter);
    }
}

int HostilePeer::Impl::PollTimeoutMs() const {
    if (trickle.empty() && burst.empty())
        return (toHost.empty() && toPrinter.empty()) ? 1000 : 5;
    const Clock::time_point next = trickle.empty() ? burstQuietAt : nextTrickle;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1000));
}

// The printer must hear the host at the host's speed, as the far end of a cable would.
void HostilePeer::Impl::FollowHostSpeed() {
    termios host{};
    termios printer{};
    if (back < 0 || tcgetattr(front.Master(), &host) != 0 || tcgetattr(back, &printer) != 0)
        return;
    if (cfgetospeed(&host) == cfgetospeed(&printer))
        return;
    cfsetispeed(&printer, cfgetispeed(&host));
    cfsetospeed(&printer, cfgetospeed(&host));
    tcsetattr(back, TCSANOW, &printer);
}

// The printer sees a connection where the host makes one: the peer holds the printer's port
// exactly while the host holds its own, so the printer's own idea of a connection (its wake-up,
// its settling line, a speed that changes at the next one) meets the host's.
void HostilePeer::Impl::FollowHostOpens() {
    for (;;) {
        switch (hostOpens.Next()) {
        case sim::HostOpens::Change::None:
            return;
        case sim::HostOpens::Change::Opened:
            OpenBack();
            break;
        case sim::HostOpens::Change::Wrote:
            break;
        case sim::HostOpens::Change::Closed: {
            // What the host sent before it let go still reaches the printer.
            std::array<std::uint8_t, ChunkBytes> chunk{};
            for (long got; !hungUp && (got = front.Read(chunk.data(), chunk.size())) > 0;) {
                const std::lock_guard lock(mutex);
                FromHost(Bytes(chunk.begin(), chunk.begin() + got),
                         behaviour.hostility == Hostility::Busy && Armed());
            }
            CloseBack();
            break;
        }
        }
    }
}

bool HostilePeer::Impl::OpenBack() {
    if (back >= 0)
        return true;
    back = ::open(printerPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return back >= 0 && MakeRaw(back);
}

void HostilePeer::Impl::CloseBack() {
    for (int attempt = 0; attempt < 100 && back >= 0 && !toPrinter.empty(); ++attempt) {
        Flush(back, toPrinter);
        if (!toPrinter.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    toPrinter.clear();
    if (back >= 0)
        ::close(back);
    back = -1;
}

// Called with the mutex held.
void HostilePeer::Impl::FromHost(const Bytes& chunk, bool busy) {
    FollowHostSpeed();
    if (!busy) {
        toPrinter.insert(toPrinter.end(), chunk.begin(), chunk.end());
        return;
    }
    hostFrames.insert(hostFrames.end(), chunk.begin(), chunk.end());
    AnswerFrames();
}

// Data frames are answered "busy" here and never reach the printer; every other frame does.
void HostilePeer::Impl::AnswerFrames() {
    while (hostFrames.size() >= LinkHeaderBytes) {
        const std::size_t length = static_cast<std::size_t>(hostFrames[2]) << 8 | hostFrames[3];
        const bool data = hostFrames[1] == DataRequest && length >= 1 && length <= MaxFrameData;
        const std::size_t frame = LinkHeaderBytes + (data ? length : 0);
        if (hostFrames.size() < frame)
            return;
        if (data)
            toHost.insert(toHost.end(), {hostFrames[0], BusyFlag, 0x00, 0x00});
        else
            toPrinter.insert(toPrinter.end(), hostFrames.begin(), hostFrames.begin() + LinkHeaderBytes);
        hostFrames.erase(hostFrames.begin(), hostFrames.begin() + static_cast<long>(frame));
    }
}

void HostilePeer::Impl::FromPrinter(const Bytes& chunk) {
    Behaviour now;
    std::size_t honest = 0;
    {
        const std::lock_guard lock(mutex);
        now = behaviour;
        if (replyBytes < now.afterReplyBytes)
            honest = std::min(chunk.size(), now.afterReplyBytes - replyBytes);
        // A burst is sent twice whole or passes whole: half a reply twice would be a line that
        // loses bytes, another misbehaviour than this one. It is doubled when it starts with
        // the misbehaviour.
        if (now.hostility == Hostility::Twice || now.hostility == Hostility::TwiceApart) {
            if (burst.empty()) {
                burstDoubled = replyBytes >= now.afterReplyBytes;
                burstApart = now.hostility == Hostility::TwiceApart;
            }
            honest = 0;
        }
        replyBytes += chunk.size();
    }
    if (hungUp)
        return;
    toHost.insert(toHost.end(), chunk.begin(), chunk.begin() + static_cast<long>(honest));
    if (honest < chunk.size())
        Misbehave(Bytes(chunk.begin() + static_cast<long>(honest), chunk.end()), now);
}

void HostilePeer::Impl::Misbehave(const Bytes& bytes, const Behaviour& now) {
    switch (now.hostility) {
    case Hostility::None:
    case Hostility::Busy:
        toHost.insert(toHost.end(), bytes.begin(), bytes.end());
        break;
    case Hostility::HangUp:
        // What was on its way goes first, as the last bytes before a cable comes out.
        Flush(front.Master(), toHost);
        front.Close();
        hungUp = true;
        break;
    case Hostility::Twice:
    case Hostility::TwiceApart:
        burst.insert(burst.end(), bytes.begin(), bytes.end());
        burstQuietAt = Clock::now() + BurstGap;
        break;
    case Hostility::Trickle:
        if (trickle.empty())
            nextTrickle = std::max(nextTrickle, Clock::now());
        trickle.insert(trickle.end(), bytes.begin(), bytes.end());
        break;
    case Hostility::Silent:
        break;
    }
}

void HostilePeer::Impl::ReleaseTrickle(std::uint32_t gapMs) {
    while (!trickle.empty() && Clock::now() >= nextTrickle) {
        toHost.push_back(trickle.front());
        trickle.pop_front();
        nextTrickle += std::chrono::milliseconds(gapMs);
    }
}

namespace {

// A link reply header whose length is what follows it in the burst: a poll answered with data.
bool HeaderWithItsData(const Bytes& burst) {
    if (burst.size() <= LinkHeaderBytes || (burst[0] & 0x80) == 0)
        return false;
    const std::size_t length = static_cast<std::size_t>(burst[2]) << 8 | burst[3];
    return length == burst.size() - LinkHeaderBytes;
}

} // namespace

void HostilePeer::Impl::ReleaseBurst() {
    if (burst.empty() || Clock::now() < burstQuietAt)
        return;
    const std::size_t first = burstApart && HeaderWithItsData(burst) ? LinkHeaderBytes : burst.size();
    for (const auto& [from, to] : {std::pair{std::size_t{0}, first}, std::pair{first, burst.size()}}) {
        toHost.insert(toHost.end(), burst.begin() + static_cast<long>(from),
                      burst.begin() + static_cast<long>(to));
        if (burstDoubled)
            toHost.insert(toHost.end(), burst.begin() + static_cast<long>(from),
                          burst.begin() + static_cast<long>(to));
    }
    burst.clear();
}

HostilePeer::HostilePeer(std::string printerPath) : impl_(std::make_unique<Impl>(std::move(printerPath))) {}

HostilePeer::~HostilePeer() {
    Stop();
}

bool HostilePeer::Start() {
    Impl& impl = *impl_;
    if (impl.thread.joinable())
        return true;
    if (!impl.wake.Open() || !impl.front.Open() || !impl.hostOpens.Watch(impl.front.Path()))
        return false;
    impl.stopping = false;
    impl.thread = std::thread([&impl] { impl.Run(); });
    return true;
}

void HostilePeer::Stop() {
    Impl& impl = *impl_;
    if (impl.thread.joinable()) {
        {
            const std::lock_guard lock(impl.mutex);
            impl.stopping = true;
        }
        impl.wake.Signal();
        impl.thread.join();
    }
    impl.CloseBack();
    impl.hostOpens.Close();
    impl.front.Close();
}

std::string HostilePeer::PortName() const {
    const std::string& path = impl_->front.Path();
    return path.starts_with("/dev/") ? path.substr(5) : path;
}

void HostilePeer::Behave(const Behaviour& behaviour) {
    const std::lock_guard lock(impl_->mutex);
    impl_->behaviour = behaviour;
    impl_->replyBytes = 0;
}

std::size_t HostilePeer::ReplyBytes() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->replyBytes;
}

} // namespace quillset::test
