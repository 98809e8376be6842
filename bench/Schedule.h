#pragma once

#include "sim/PrinterSimulator.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillset::bench {

// One step of an exchange that takes its time whatever the driver does: a pause the protocol
// prescribes, or a deadline that must run out because no answer is due. letterMs is what the
// step takes when every system read is waited out whole, its 50 ms pause included, and a pause
// is made even where no read or poll follows it: the schedule as the exchange was first built.
struct ScheduledWait {
    std::string what;
    double ms = 0;
    double letterMs = 0;
};

// The least time an exchange can take, counted from the protocol and from what the printer
// answers, never from the run: the waits one after the other, plus the wire time of every byte
// that crosses outside them at 10 bits a byte. A driver that waits longer than this shows as a
// ratio above 1.
struct Schedule {
    std::vector<ScheduledWait> waits;
    std::size_t bytes = 0;
    std::uint32_t bps = 0;

    double WaitMs() const;
    double LetterWaitMs() const;
    double WireMs() const { return static_cast<double>(bytes) * 10000.0 / bps; }
    double FloorMs() const { return WaitMs() + WireMs(); }
    double LetterMs() const { return LetterWaitMs() + WireMs(); }
    void Append(const Schedule& more);
};

enum class InformationRun {
    Window,      // Get Information: connect, every reading, disconnect
    CommandLine, // quillset-cli info: the same and the temperature
};

// The printer's connection and readings at the line's speed, by its family and by what it is
// fitted with and answers.
Schedule InformationSchedule(const sim::PrinterConfig& printer, InformationRun run, std::uint32_t bps);

// A logo of widthBytes x rows stored on a connected KVD-730: its header, then its bitmap in
// acknowledged frames of 1024 bytes. No wait is due in it: the floor is its wire time.
Schedule LogoSchedule(std::size_t widthBytes, std::size_t rows, std::uint32_t bps);

} // namespace quillset::bench
