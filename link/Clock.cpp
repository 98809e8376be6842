#include "link/Clock.h"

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

Millis MsLeft(Millis deadline) {
    const Millis now = NowMs();
    return now < deadline ? deadline - now : 0;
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
