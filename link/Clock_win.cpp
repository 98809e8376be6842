// The clocks on Windows: the performance counter behind NowMs, which never jumps with the time
// of day, and the local time of the calendar.
#include "link/Clock.h"
#include "link/WallClock.h"

#include <windows.h>

namespace quillset {

namespace {

std::uint64_t CounterFrequency() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return static_cast<std::uint64_t>(frequency.QuadPart);
}

} // namespace

Millis NowMs() {
    static const std::uint64_t frequency = CounterFrequency();
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
    // In two parts, so that ticks × 1000 cannot overflow after a long uptime.
    return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
}

void PlainSleepMs(std::uint32_t ms) {
    Sleep(ms);
}

WallTime SystemWallTime() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

} // namespace quillset
