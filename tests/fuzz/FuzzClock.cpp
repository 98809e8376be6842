// The monotonic clock of a fuzz target on a quiet line: the C library's clock_gettime() is defined
// here for the whole executable, so that the clock moves on by the silences that were passed. The
// sanitizers' own version of it is weak and gives way.
#include "FuzzLine.h"
#include "link/Clock.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <utility>

namespace quillset::fuzz {

namespace {

std::atomic<std::int64_t> passedNs{0};
// The real clock's reading when it was stopped, or -1 while it runs.
std::atomic<std::int64_t> stoppedAtNs{-1};
constexpr std::int64_t NsPerSecond = 1'000'000'000;
constexpr std::int64_t NsPerReading = 1'000;

// The C library's own clock, which reads the kernel's clock without a system call.
int RealClock(clockid_t clock, timespec* time) {
    using ClockFunction = int (*)(clockid_t, timespec*);
    static const auto real = reinterpret_cast<ClockFunction>(::dlsym(RTLD_NEXT, "clock_gettime"));
    if (!real)
        std::abort();
    return real(clock, time);
}

} // namespace

void PassTime(std::uint64_t ms) {
    passedNs += static_cast<std::int64_t>(ms) * 1'000'000;
}

void StopRealTime() {
    timespec now{};
    if (stoppedAtNs.load() >= 0 || RealClock(CLOCK_MONOTONIC, &now) != 0)
        return;
    stoppedAtNs = now.tv_sec * NsPerSecond + now.tv_nsec;
}

PausesPassTime::PausesPassTime() : previous_(SetSleepHook([](std::uint32_t ms) { PassTime(ms); })) {}

PausesPassTime::~PausesPassTime() {
    SetSleepHook(std::move(previous_));
}

} // namespace quillset::fuzz

extern "C" int clock_gettime(clockid_t clock, timespec* time) noexcept {
    using namespace quillset::fuzz;
    std::int64_t ns = 0;
    if (clock == CLOCK_MONOTONIC && stoppedAtNs.load() >= 0) {
        // The microsecond of each reading is counted per thread: the clock is read more often than
        // anything else an in-process target does, and a locked add on every reading cost a tenth
        // of its time. Each thread's clock still only moves forward.
        thread_local std::int64_t readingsNs = 0;
        readingsNs += NsPerReading;
        ns = stoppedAtNs.load(std::memory_order_relaxed) + passedNs.load(std::memory_order_relaxed) +
             readingsNs;
    } else {
        if (RealClock(clock, time) != 0)
            return -1;
        if (clock != CLOCK_MONOTONIC)
            return 0;
        ns = time->tv_sec * NsPerSecond + time->tv_nsec + passedNs.load();
    }
    time->tv_sec = ns / NsPerSecond;
    time->tv_nsec = ns % NsPerSecond;
    return 0;
}
