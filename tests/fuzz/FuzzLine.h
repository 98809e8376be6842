#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace quillset::fuzz {

using Bytes = std::vector<std::uint8_t>;

// The line between the driver and the far end that a fuzz target plays itself, on the driver's
// own thread, and whose silences cost no time: every wait of the driver on the line first gives
// the far end its turn, and when the line then holds nothing for the driver, nothing can come any
// more, so the wait ends as its timeout would and the monotonic clock that the driver takes its
// deadlines on moves on by that timeout. The driver's pauses move the clock on the same way. So a
// reply that stops short, a device that never answers and every retry up to its deadline run as on
// a real line, each timeout and its outcome as they are, only without sitting through the silence.
//
// Two lines keep this promise: a pseudo-terminal (QuietLine.h), which runs the real serial port
// code of the system, and a line inside the process (InProcessLine.h), which stands in for the
// serial device and runs many times faster. A target links one of them and finds it as TheLine().
class FuzzLine {
public:
    // Takes what the driver wrote and puts its answer; false once it no longer listens, and then
    // what the driver writes stays on the line until the driver needs the room.
    using FarEnd = std::function<bool()>;

    virtual ~FuzzLine() = default;

    // The port name the driver opens; it may change when Clear() replaces a line that was hung up.
    virtual const std::string& Path() const = 0;
    // Given its turn whenever the driver is about to wait on the line; empty for none.
    virtual void SetFarEnd(FarEnd farEnd) = 0;
    // Bytes for the driver, in order; what the line cannot take yet goes as soon as it can.
    virtual void Put(std::span<const std::uint8_t> bytes) = 0;
    // Appends what the driver wrote since the last call.
    virtual void Take(Bytes& into) = 0;
    // Once the far end no longer listens and the driver has read every byte it was sent, the far
    // end hangs up instead of staying silent: the line goes away under the driver, as it does when
    // the printer is switched off or the cable pulled. No byte is lost to the hang-up.
    virtual void HangUpWhenDone() = 0;
    // Drops what either side has not read yet, or replaces a line that was hung up, so that the
    // next input starts on a silent line; the driver opens the line anew after it.
    virtual void Clear() = 0;
};

// The one line of the target, made at the first call.
FuzzLine& TheLine();

// Moves the monotonic clock on by this much without waiting.
void PassTime(std::uint64_t ms);
// From now on the monotonic clock stands still but for PassTime, and for a microsecond at every
// reading, so that a loop that watches the clock without waiting on anything still ends. Reading
// the system's clock would be the most part of an input that runs on the in-process line.
void StopRealTime();

// While it lives, the driver's pauses (SleepMs) move the clock on instead of waiting.
class PausesPassTime {
public:
    PausesPassTime();
    ~PausesPassTime();
    PausesPassTime(const PausesPassTime&) = delete;
    PausesPassTime& operator=(const PausesPassTime&) = delete;

private:
    std::function<void(std::uint32_t)> previous_;
};

} // namespace quillset::fuzz
