#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillset::test {

// A COM port of the Wine prefix and the Linux-built simulator behind it (tests/windows/CMakeLists.txt
// lists them; scripts/test-windows starts them).
struct WinePort {
    std::string port;      // "COM2"
    std::string simulator; // what quillset-sim was started as: "rt37", "modem"
    std::uint32_t speed = 0;
};

const std::vector<WinePort>& WinePorts();

// The first port served by the simulator; the test fails when there is none.
const WinePort& PortServing(std::string_view simulator);

// The RT-37 that only the link tests use, so that nothing else talks to it meanwhile.
const WinePort& LinkTestPort();

// The number of the modem's port, as OpenModemPort takes it.
int ModemPortNumber();

} // namespace quillset::test
