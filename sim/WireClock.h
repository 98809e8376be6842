#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace quillset::sim {

// One direction of a serial wire at 10 bits per byte (start, 8 data, stop). A rate of 0 is a
// wire that takes no time.
class WireClock {
public:
    using Clock = std::chrono::steady_clock;
    using Time = Clock::time_point;

    void SetRate(std::uint32_t bps) {
        byteTime_ = bps == 0 ? std::chrono::nanoseconds(0) : std::chrono::nanoseconds(10'000'000'000LL / bps);
    }

    // Receiving: when n bytes that reach the pty now have crossed the wire, behind the ones before.
    Time Arrival(std::size_t n, Time now) {
        free_ = std::max(free_, now) + byteTime_ * static_cast<long>(n);
        return free_;
    }

    // Sending: bytes start to cross once they wait for an idle line.
    void StartSending(Time now) { free_ = std::max(free_, now); }
    // How many of the waiting bytes have crossed by now.
    std::size_t Due(std::size_t waiting, Time now) const {
        if (byteTime_.count() == 0)
            return waiting;
        if (now < free_)
            return 0;
        return std::min(waiting, static_cast<std::size_t>((now - free_) / byteTime_));
    }
    void Sent(std::size_t n) { free_ += byteTime_ * static_cast<long>(n); }
    // When to hand over the next batch of the waiting bytes. A real port's receive FIFO passes
    // bytes on a few at a time, not one by one, and so does this wire: a batch spans at most
    // BatchTime, well inside a reader's 10 ms gap between bytes, and a batch that empties the
    // queue ends when its last byte has crossed, so a reply's end lands at its true time.
    Time NextDue(std::size_t waiting) const {
        const std::size_t batch = std::min(BatchBytes(), std::max<std::size_t>(waiting, 1));
        return free_ + byteTime_ * static_cast<long>(batch);
    }
    // How many bytes cross in one batch; on a wire that takes no time, any number.
    std::size_t BatchBytes() const {
        if (byteTime_.count() == 0)
            return std::numeric_limits<std::size_t>::max();
        return std::max<std::size_t>(1, static_cast<std::size_t>(BatchTime / byteTime_));
    }

    static constexpr std::chrono::microseconds BatchTime{4000};

private:
    std::chrono::nanoseconds byteTime_{0};
    Time free_{};
};

} // namespace quillset::sim
