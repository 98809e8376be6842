#pragma once

#include "FuzzLine.h"
#include "link/Clock.h"

#include <poll.h>

namespace quillset::fuzz {

// A pseudo-terminal as the quiet line (FuzzLine.h), so that the driver runs the real serial port
// code of the system over it.
//
// A pseudo-terminal hands written bytes to its other end a moment later, but poll() and read()
// wait for bytes already written before they answer, so a line that poll() finds empty has
// nothing on its way either.
//
// poll() is taken over for the whole process (see QuietLine.cpp), and the clock by FuzzClock.cpp;
// waits on anything but the line keep their real time. One line at a time.
class QuietLine final : public FuzzLine {
public:
    QuietLine();
    ~QuietLine() override;
    QuietLine(const QuietLine&) = delete;
    QuietLine& operator=(const QuietLine&) = delete;

    const std::string& Path() const override { return path_; }
    void SetFarEnd(FarEnd farEnd) override { farEnd_ = std::move(farEnd); }
    void Put(std::span<const std::uint8_t> bytes) override;
    void Take(Bytes& into) override;
    void HangUpWhenDone() override { hangUpWhenDone_ = true; }
    void Clear() override;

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
    PausesPassTime pauses_;
    TrafficHook previousTraffic_;
};

} // namespace quillset::fuzz
