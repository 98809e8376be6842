/*
 * Turns pauses, port traffic and timed-out waits into spans on a steady clock and works out the
 * time they cover together. A recorder takes over the sleep and traffic hooks while it lives and
 * puts back those it found, so nested recorders must end in reverse order. Each event adds a span
 * and raises a plain sum; Figures merges the spans and leaves the sums whole.
 */
#include "bench/Floor.h"

#include <algorithm>
#include <chrono>
#include <sys/resource.h>

namespace quillset::bench {

Micros NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Ten bit times to a byte, cut to whole microseconds: 115200 gives 86 and 9600 gives 1041. bps
// must not be zero.
FloorRecorder::FloorRecorder(std::uint32_t bps) : byteUs_(10'000'000 / bps) {
    previousSleep_ = SetSleepHook([this](std::uint32_t ms) { Sleep(ms); });
    previousTraffic_ = SetTrafficHook([this](const PortEvent& event) { Traffic(event); });
}

FloorRecorder::~FloorRecorder() {
    SetSleepHook(std::move(previousSleep_));
    SetTrafficHook(std::move(previousTraffic_));
}

// The pause counts for what it was asked to last; a window that paints longer wastes the rest.
void FloorRecorder::Sleep(std::uint32_t ms) {
    const Micros begin = NowUs();
    spans_.push_back({begin, begin + Micros{ms} * 1000});
    sums_.pauseMs += ms;
    if (previousSleep_)
        previousSleep_(ms);
    else
        PlainSleepMs(ms);
}

// Written bytes queue for the wire behind the ones before; read bytes crossed it just before.
void FloorRecorder::Traffic(const PortEvent& event) {
    const Micros now = NowUs();
    const Micros wire = byteUs_ * static_cast<Micros>(event.bytes);
    switch (event.kind) {
    case PortEventKind::Written:
        // With 86 us a byte, 10 bytes written at 1000 take 1000 to 1860, and 10 more written at
        // 1200 wait and take 1860 to 2720.
        outputFree_ = std::max(outputFree_, now) + wire;
        spans_.push_back({outputFree_ - wire, outputFree_});
        sums_.written += event.bytes;
        break;
    case PortEventKind::Read:
        spans_.push_back({now - wire, now});
        sums_.read += event.bytes;
        break;
    case PortEventKind::TimedOut:
        spans_.push_back({now - static_cast<Micros>(event.waitedMs) * 1000, now});
        sums_.silentMs += static_cast<double>(event.waitedMs);
        break;
    }
}

FloorFigures FloorRecorder::Figures() const {
    std::vector<Span> spans = spans_;
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    Micros covered = 0;
    Micros reach = 0;
    // reach is the end of the time already counted. Spans 0-10, 5-8 and 9-15 add 10, 0 and 5,
    // which needs them sorted by begin.
    for (const Span& span : spans) {
        const Micros begin = std::max(span.begin, reach);
        if (span.end > begin)
            covered += span.end - begin;
        reach = std::max(reach, span.end);
    }
    FloorFigures figures = sums_;
    figures.floorMs = static_cast<double>(covered) / 1000.0;
    return figures;
}

namespace {
double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
} // namespace

double ProcessCpuSeconds() {
    return CpuSeconds(RUSAGE_SELF);
}

double ThreadCpuSeconds() {
    return CpuSeconds(RUSAGE_THREAD);
}

} // namespace quillset::bench
