/*
 * Turns the port list compiled in as QUILLSET_WINE_PORTS into records that the tests look up by
 * simulator or port name.
 */
#include "WinePorts.h"

#include <gtest/gtest.h>
#include <sstream>

namespace quillset::test {

const std::vector<WinePort>& WinePorts() {
    // Parsed once, on first use, so references into the list stay valid. Commas separate entries
    // and whitespace the fields, as in "COM2 rt37 9600"; an entry lacking a field is dropped
    // silently.
    static const std::vector<WinePort> ports = [] {
        std::vector<WinePort> parsed;
        std::istringstream lines(QUILLSET_WINE_PORTS);
        std::string line;
        while (std::getline(lines, line, ',')) {
            std::istringstream fields(line);
            WinePort port;
            if (fields >> port.port >> port.simulator >> port.speed)
                parsed.push_back(port);
        }
        return parsed;
    }();
    return ports;
}

const WinePort& PortServing(std::string_view simulator) {
    for (const WinePort& port : WinePorts())
        if (port.simulator == simulator)
            return port;
    ADD_FAILURE() << "no Wine port is served by " << simulator;
    // ADD_FAILURE does not stop the test, so the caller still gets a valid reference, to an empty
    // port with speed 0.
    static const WinePort none;
    return none;
}

const WinePort& LinkTestPort() {
    for (const WinePort& port : WinePorts())
        if (port.port == QUILLSET_WINE_LINK_PORT)
            return port;
    ADD_FAILURE() << "the link tests' port " << QUILLSET_WINE_LINK_PORT << " is not in the list";
    static const WinePort none;
    return none;
}

int ModemPortNumber() {
    // Skips the three letters of "COM": "COM12" gives 12.
    return std::stoi(PortServing("modem").port.substr(3));
}

} // namespace quillset::test
