#pragma once

#include "bench/Floor.h"
#include "bench/Processes.h"
#include "bench/Schedule.h"
#include "sim/PrinterSimulator.h"

#include <cstdint>
#include <string>

namespace quillset::bench {

struct ExchangeResult {
    bool done = false; // the exchange ended as it should (connected, logo stored)
    double wallMs = 0;
    double cpuMs = 0;          // the whole process
    double threadCpuMs = 0;    // the thread that runs the exchange
    double simulatorCpuMs = 0; // the simulated printer's thread, which a real printer would not cost
    // What the exchange costs this program: the process without the simulated printer.
    double ToolCpuMs() const { return cpuMs - simulatorCpuMs; }
    FloorFigures floor; // recorded from the driver's own pauses and timed-out waits while it ran
    Schedule schedule;  // counted from the protocol
};

// Get Information clicked in the real window (offscreen) against the model's simulator, its
// output paced at bps.
ExchangeResult RunGetInformation(sim::Model model, std::uint32_t bps);

// The same reads made by quillset-cli info on the driver alone, without a window: what the
// exchange costs the processor when nothing paints.
ExchangeResult RunInfoWithoutWindow(sim::Model model, std::uint32_t bps);

// A logo of widthBytes x rows uploaded to a KVD-730 as the logo file upload sends it.
ExchangeResult RunLogoUpload(std::uint8_t widthBytes, std::uint8_t rows, std::uint32_t bps);

// The same upload as the window runs it, painting between frames, with the decoded-traffic view
// shown and following the exchange, or without it; rowsShown is how many rows the view held.
struct TrafficViewResult {
    ExchangeResult upload;
    int rowsShown = 0;
};
TrafficViewResult RunLogoUploadInWindow(std::uint8_t widthBytes, std::uint8_t rows, std::uint32_t bps,
                                        bool viewOpen);

// quillset-cli --simulate MODEL --speed BPS info as a whole process, best of the runs, with the
// schedule of what it does.
struct InfoProcessResult {
    ProcessRun run;
    Schedule schedule;
};
InfoProcessResult RunInfoProcess(sim::Model model, std::uint32_t bps, int runs);

} // namespace quillset::bench
