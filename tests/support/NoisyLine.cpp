#include "support/NoisyLine.h"

#include <array>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillset::test {

namespace {

using Clock = std::chrono::steady_clock;

// A flood as a 115200 bit/s line carries it: some 11.5 bytes a millisecond, sent in bursts.
constexpr std::size_t FloodBurstBytes = 64;
constexpr auto FloodBurstGap = std::chrono::milliseconds(5);
constexpr auto TrickleGap = std::chrono::milliseconds(10);
// Each burst the host sends is answered with this much garbage.
constexpr std::size_t GarbageAnswerBytes = 40;
constexpr int IdlePollMs = 20;

// Bytes above the printable ones: never a name, never a digit of a firmware version.
std::uint8_t NoiseByte(std::size_t n) {
    return static_cast<std::uint8_t>(0x80 + (n * 37) % 0x80);
}

} // namespace

std::string NoiseName(Noise noise) {
    switch (noise) {
    case Noise::Silent:
        return "Silent";
    case Noise::Garbage:
        return "Garbage";
    case Noise::Flood:
        return "Flood";
    case Noise::Trickle:
        break;
    }
    return "Trickle";
}

struct NoisyLine::Impl {
    Noise noise = Noise::Silent;
    int master = -1;
    int slave = -1;
    std::string path;
    std::atomic<bool> stopping{false};
    std::thread thread;
    std::size_t sent = 0;

    // What it sends now, and when it next has something to send.
    void SendNoise(std::size_t count) {
        std::vector<std::uint8_t> bytes(count);
        for (std::uint8_t& byte : bytes)
            byte = NoiseByte(sent++);
        // A full queue drops the rest, as a line whose far end is not read loses bytes.
        static_cast<void>(::write(master, bytes.data(), bytes.size()));
    }

    // What the host wrote, read so that its writes never block; true when something came.
    bool TakeHostBytes() {
        std::array<std::uint8_t, 4096> scratch{};
        bool any = false;
        while (::read(master, scratch.data(), scratch.size()) > 0)
            any = true;
        return any;
    }

    void Run() {
        Clock::time_point next = Clock::now();
        while (!stopping) {
            const auto gap = noise == Noise::Flood ? FloodBurstGap : TrickleGap;
            const bool paced = noise == Noise::Flood || noise == Noise::Trickle;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
            pollfd wait{master, POLLIN, 0};
            ::poll(&wait, 1, paced ? static_cast<int>(std::max<long long>(0, left)) : IdlePollMs);
            const bool heard = TakeHostBytes();
            if (noise == Noise::Garbage && heard)
                SendNoise(GarbageAnswerBytes);
            if (paced && Clock::now() >= next) {
                SendNoise(noise == Noise::Flood ? FloodBurstBytes : 1);
                next += gap;
            }
        }
    }
};

NoisyLine::NoisyLine(Noise noise) : impl_(std::make_unique<Impl>()) {
    impl_->noise = noise;
    termios raw{};
    cfmakeraw(&raw);
    std::array<char, 128> name{};
    if (openpty(&impl_->master, &impl_->slave, name.data(), &raw, nullptr) != 0)
        return;
    impl_->path = name.data();
    fcntl(impl_->master, F_SETFL, fcntl(impl_->master, F_GETFL) | O_NONBLOCK);
    impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
}

NoisyLine::~NoisyLine() {
    impl_->stopping = true;
    if (impl_->thread.joinable())
        impl_->thread.join();
    for (const int handle : {impl_->master, impl_->slave})
        if (handle >= 0)
            ::close(handle);
}

bool NoisyLine::Ok() const {
    return impl_->master >= 0;
}

std::string NoisyLine::PortName() const {
    const std::string& path = impl_->path;
    return path.size() > 5 ? path.substr(5) : path;
}

} // namespace quillset::test
