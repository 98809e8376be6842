#pragma once

#include "sim/PrinterSimulator.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quillset::sim {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Everything the simulator shows to its owner. The pty thread changes it only under the
// simulator's mutex.
struct SimRecord {
    PrinterConfig config;
    PrinterState state;
    std::vector<Received> transcript;
    std::vector<Command> commands;
    std::vector<PaperLine> paper;
};

// Uses up one of the "next N" faults; a negative count never runs out.
inline bool TakeFault(int& count) {
    if (count == 0)
        return false;
    if (count > 0)
        --count;
    return true;
}

// The 32-byte reply to ESC Z for this configuration.
Bytes IdentificationBlock(const PrinterConfig& config);

// Whether the printer runs the link protocol as it powers on.
bool StartsInLinkMode(const PrinterConfig& config);

} // namespace quillset::sim
