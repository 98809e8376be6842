#pragma once

#include "bench/FloorTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillset::bench {

using Micros = std::int64_t;
Micros NowUs();

// What is timed against the floor table.
enum class Exchanges {
    Identify,       // quillset-cli identify: the connection and its end
    Info,           // quillset-cli info: the connection, every reading, the temperature, the end
    GetInformation, // the window's Get Information: the connection, every reading, the end
};
const char* ExchangesName(Exchanges exchanges);

// The exchanges of the table for a model, one after the other.
std::vector<Exchange> ExchangesOf(const ModelFloor& model, Exchanges exchanges);

// The least time of those exchanges at the line's speed, 10 bits a byte, on a line that carries
// each way one byte after another. A command crosses behind the bytes written before it; its
// reply comes once it has crossed, and the next step waits for the reply. A write that nothing
// answers does not hold the program up: its bytes cross while it pauses or waits, and the last
// ones while the port closes (the simulated printer's pseudo-terminal, like a port's driver,
// takes the bytes at once and carries them in their wire time). The waits and pauses run one
// after the other, each from where the one before ended.
struct Floor {
    std::uint32_t bps = 0;
    double ms = 0;         // the floor
    double waitMs = 0;     // of it, the waits and pauses
    std::size_t bytes = 0; // every byte, in turn or not
    double InTurnWireMs() const { return ms - waitMs; }
    double WireMs() const { return static_cast<double>(bytes) * ByteMs(); }
    double ByteMs() const { return 10000.0 / bps; }
};
Floor FloorOf(const std::vector<Exchange>& exchanges, std::uint32_t bps);

// The exchanges as a line of text: each one's bytes out and back and its wait.
std::string ExchangesText(const std::vector<Exchange>& exchanges);

// CPU seconds the whole process has used.
double ProcessCpuSeconds();

} // namespace quillset::bench
