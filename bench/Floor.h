#pragma once

#include "link/Clock.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillset::bench {

using Micros = std::int64_t;
Micros NowUs();

// The least time an exchange can take: the union of the pauses the protocol prescribes (every
// SleepMs), the waits that end at their deadline because no answer is due, and the bytes on the
// wire at the port's speed. Overlaps count once, so a pause during which a reply crosses the wire
// is not counted twice.
struct FloorFigures {
    double floorMs = 0;
    double pauseMs = 0;  // sum of the pauses
    double silentMs = 0; // sum of the waits that ran out
    std::size_t written = 0;
    std::size_t read = 0;
    double WireMs(std::uint32_t bps) const { return static_cast<double>(written + read) * 10000.0 / bps; }
};

// Records from the SleepMs and port traffic hooks while it lives, passing sleeps on to the hook it
// replaced (the window's, which keeps painting).
class FloorRecorder {
public:
    explicit FloorRecorder(std::uint32_t bps);
    ~FloorRecorder();
    FloorRecorder(const FloorRecorder&) = delete;
    FloorRecorder& operator=(const FloorRecorder&) = delete;

    FloorFigures Figures() const;

private:
    struct Span {
        Micros begin = 0;
        Micros end = 0;
    };
    void Sleep(std::uint32_t ms);
    void Traffic(const PortEvent& event);

    Micros byteUs_;
    Micros outputFree_ = 0;
    std::vector<Span> spans_;
    FloorFigures sums_;
    SleepHook previousSleep_;
    TrafficHook previousTraffic_;
};

// CPU seconds the whole process has used: the driver, the window and the simulator's thread.
double ProcessCpuSeconds();
// CPU seconds of the calling thread alone: the window and the driver, without the simulator.
double ThreadCpuSeconds();

} // namespace quillset::bench
