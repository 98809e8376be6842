#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quillset {

// Milliseconds on a monotonic clock. Deadlines are NowMs() + timeout; 64 bits never wrap,
// so a wait that spans midnight or a clock change still ends on time.
using Millis = std::uint64_t;

Millis NowMs();

// Milliseconds left until the deadline, 0 once it has passed.
Millis MsLeft(Millis deadline);

// Every fixed pause of the driver goes through here, so the window can keep painting while
// it waits and tests can shorten or record pauses.
void SleepMs(std::uint32_t ms);

// Replaces the plain sleep behind SleepMs; an empty function restores it. Returns the previous hook.
using SleepHook = std::function<void(std::uint32_t ms)>;
SleepHook SetSleepHook(SleepHook hook);

// The plain sleep, for hooks that still want to pass the time.
void PlainSleepMs(std::uint32_t ms);

// Called at least every IdleSliceMs while a port waits for its device, so a window on the same
// thread can repaint during a read. An empty function removes it. Returns the previous hook.
using IdleHook = std::function<void()>;
IdleHook SetIdleHook(IdleHook hook);
bool HasIdleHook();
void RunIdleHook();
constexpr std::uint32_t IdleSliceMs = 50;

// What a port did: bytes that went to or came from the device, or a wait for the device that its
// deadline ended after waitedMs of silence. Told to the traffic hook, so a benchmark can tell the
// bytes on the wire and the silences the protocol waits out from time lost elsewhere.
enum class PortEventKind { Written, Read, TimedOut };
struct PortEvent {
    PortEventKind kind = PortEventKind::Read;
    std::size_t bytes = 0;
    Millis waitedMs = 0;
};
using TrafficHook = std::function<void(const PortEvent& event)>;
TrafficHook SetTrafficHook(TrafficHook hook);
void ReportPortEvent(const PortEvent& event);

} // namespace quillset
