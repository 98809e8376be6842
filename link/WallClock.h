#pragma once

#include <chrono>
#include <functional>
#include <utility>

namespace quillset {

// A moment as this computer's calendar and clock show it, to the second. Unlike NowMs, it can
// jump and it knows the date: it is what the operator reads off the screen.
struct WallTime {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const WallTime&) const = default;
};

// The day of the week of the date, 0 = Sunday as the operating system counts. Taken from the
// date itself, so a date and its weekday can never disagree.
inline int WeekdayOf(const WallTime& time) {
    using namespace std::chrono;
    const year_month_day date{year{time.year}, month{static_cast<unsigned>(time.month)},
                              day{static_cast<unsigned>(time.day)}};
    return static_cast<int>(weekday{sys_days{date}}.c_encoding());
}

// The system's local time, read once so that the date and the time belong to the same second
// even around midnight (Clock_<platform>.cpp).
WallTime SystemWallTime();

// Replaces the system's local time behind WallTimeNow, so a test can stand at any moment; an
// empty function restores it. Returns the previous hook.
using WallClockHook = std::function<WallTime()>;

namespace detail {
inline WallClockHook& CurrentWallClockHook() {
    static WallClockHook hook;
    return hook;
}
} // namespace detail

inline WallClockHook SetWallClockHook(WallClockHook hook) {
    return std::exchange(detail::CurrentWallClockHook(), std::move(hook));
}

// Every reading of the computer's date and time goes through here.
inline WallTime WallTimeNow() {
    if (const WallClockHook& hook = detail::CurrentWallClockHook())
        return hook();
    return SystemWallTime();
}

} // namespace quillset
