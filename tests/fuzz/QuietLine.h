#pragma once

#include "link/Clock.h"

#include <cstdint>
#include <functional>
#include <poll.h>
#include <span>
#include <string>
#include <vector>

namespace quillset::fuzz {

using Bytes = std::vector<std::uint8_t>;

// A pseudo-terminal whose far end the fuzz target plays itself, on the driver's own thread, and
// whose silences cost no time.
//
// Every wait of the driver on the line first gives the far end its turn: it takes what the driver
// wrote and puts its answer. When the line then holds nothing for the driver, nothing can come any
// more: the wait ends as its timeout would, and the monotonic clock that the driver takes its
// deadlines on moves on by that timeout. The driver's pauses move the clock on the same way. So a
// reply that stops short, a printer that never answers and every retry up to its deadline run as
// on a real line, each timeout and its outcome as they are, only without sitting through the
// silence; the driver's timings stay what they are.
//
// A pseudo-terminal hands written bytes to its other end a moment later, but poll() and read()
// wait for bytes already written before they answer, so a line that poll() finds empty has
// nothing on its way either.
//
// The clock and poll() are taken over for the whole process (see QuietLine.cpp); waits on
// anything but the line keep their real time. One line at a time.
class QuietLine {
public:
    // Takes what the driver wrote and puts its answer; false once it no longer listens, and then
    // what the driver writes stays on the line until the driver needs the room.
    using FarEnd = std::function<bool()>;

    QuietLine();
    ~QuietLine();
    QuietLine(const QuietLine&) = delete;
    QuietLine& operator=(const QuietLine&) = delete;

    // The name may change when Clear() replaces a line that was hung up.
    const std::string& Path() const { return path_; }
    // Given its turn whenever the driver is about to wait on the line; empty for none.
    void SetFarEnd(FarEnd farEnd) { farEnd_ = std::move(farEnd); }
    // Bytes for the driver, in order; what the line cannot take yet goes as soon as it can.
    void Put(std::span<const std::uint8_t> bytes);
    // What the driver wrote since the last call.
    Bytes Take();
    // Once the far end no longer listens and the driver has read every byte it was sent, the far
    // end hangs up instead of staying silent: the line goes away under the driver, as it does when
    // the printer is switched off or the cable pulled. No byte is lost to the hang-up.
    void HangUpWhenDone() { hangUpWhenDone_ = true; }
    // Drops what either side has not read yet, or replaces a line that was hung up, so that the
    // next input starts on a silent line; the driver opens the line anew after it.
    void Clear();

    // The driver's poll() on the line.
    bool Carries(int descriptor);
    int Wait(pollfd& entry, int timeoutMs);

private:
    void Open();
    void HangUp();
    void Collect();
    void Flush();

    int master_ = -1;
    int slave_ = -1;
    unsigned long device_ = 0;
    int driverDescriptor_ = -1;
    std::string path_;
    FarEnd farEnd_;
    bool hangUpWhenDone_ = false;
    bool hungUp_ = false;
    // The driver wrote since the far end last collected, so there is something to read.
    bool driverWrote_ = false;
    Bytes queued_;  // put but not yet on the line
    Bytes written_; // from the driver, not yet taken
    SleepHook previousSleep_;
    TrafficHook previousTraffic_;
};

// Moves the monotonic clock on by this much without waiting.
void PassTime(std::uint32_t ms);

} // namespace quillset::fuzz
