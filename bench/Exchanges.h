#pragma once

#include "bench/Floor.h"
#include "bench/Processes.h"

#include <cstdint>

namespace quillset::bench {

// quillset-cli identify or info as whole processes, run after run, against one quillset-sim
// process of the model at bps, with the floor of what they do.
struct CommandLineRow {
    ProcessRuns runs;
    Floor floor;
    // Every run showed what the table expects of the printer: the floor is that printer's.
    bool asTheTableSays = false;
};
CommandLineRow RunCommandLine(const ModelFloor& model, Exchanges exchanges, std::uint32_t bps, int runs);

// Get Information clicked in the real window (offscreen), run after run, against one quillset-sim
// process of the model at bps; the window's processor time is this program's.
struct WindowRow {
    bool done = false; // every run ended with the information shown and "Operation complete!"
    bool asTheTableSays = false;
    Spread wallMs;
    Spread cpuMs;
    Floor floor;
};
WindowRow RunGetInformation(const ModelFloor& model, std::uint32_t bps, int runs);

struct UploadResult {
    bool done = false; // the printer holds exactly the bitmap that was sent
    double wallMs = 0;
    double cpuMs = 0;          // the whole process
    double simulatorCpuMs = 0; // the simulated printer's thread, which a real printer would not cost
    double ToolCpuMs() const { return cpuMs - simulatorCpuMs; }
};

// A logo of widthBytes x rows stored on a KVD-730 (an in-process simulator) as the logo file
// upload sends it.
UploadResult RunLogoUpload(std::uint8_t widthBytes, std::uint8_t rows, std::uint32_t bps);

// Every byte of that upload on the wire at 10 bits a byte: its header, then its bitmap in
// acknowledged frames of at most 1024 bytes.
Floor LogoUploadFloor(std::size_t widthBytes, std::size_t rows, std::uint32_t bps);

// The same upload as the window runs it, painting between frames, with the decoded-traffic view
// shown and following the exchange, or without it; rowsShown is how many rows the view held.
struct TrafficViewResult {
    UploadResult upload;
    int rowsShown = 0;
};
TrafficViewResult RunLogoUploadInWindow(std::uint8_t widthBytes, std::uint8_t rows, std::uint32_t bps,
                                        bool viewOpen);

} // namespace quillset::bench
