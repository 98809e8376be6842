#include "Clock.h"

#include <chrono>
#include <thread>
#include <utility>

namespace quillset {

namespace {
SleepHook& CurrentSleepHook() {
    static SleepHook hook;
    return hook;
}

IdleHook& CurrentIdleHook() {
    static IdleHook hook;
    return hook;
}

TrafficHook& CurrentTrafficHook() {
    static TrafficHook hook;
    return hook;
}
} // namespace

Millis NowMs() {
    using namespace std::chrono;
    return static_cast<Millis>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

Millis MsLeft(Millis deadline) {
    const Millis now = NowMs();
    return now < deadline ? deadline - now : 0;
}

void PlainSleepMs(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SleepMs(std::uint32_t ms) {
    if (const SleepHook& hook = CurrentSleepHook())
        hook(ms);
    else
        PlainSleepMs(ms);
}

SleepHook SetSleepHook(SleepHook hook) {
    return std::exchange(CurrentSleepHook(), std::move(hook));
}

IdleHook SetIdleHook(IdleHook hook) {
    return std::exchange(CurrentIdleHook(), std::move(hook));
}

bool HasIdleHook() {
    return static_cast<bool>(CurrentIdleHook());
}

void RunIdleHook() {
    if (const IdleHook& hook = CurrentIdleHook())
        hook();
}

TrafficHook SetTrafficHook(TrafficHook hook) {
    return std::exchange(CurrentTrafficHook(), std::move(hook));
}

void ReportPortEvent(const PortEvent& event) {
    if (const TrafficHook& hook = CurrentTrafficHook())
        hook(event);
}

} // namespace quillset
