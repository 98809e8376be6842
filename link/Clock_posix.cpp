// The clocks on POSIX: the monotonic clock behind NowMs, the local time of the calendar.
#include "link/Clock.h"
#include "link/WallClock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace quillset {

Millis NowMs() {
    using namespace std::chrono;
    return static_cast<Millis>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void PlainSleepMs(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

WallTime SystemWallTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local))
        return {};
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

} // namespace quillset
