#pragma once

#include "cli/Commands.h"

namespace quillset::cli {

// The stand-in printer that --simulate starts in this program: the printer simulator where the
// build has one (SimulatorStandIn.cpp), nothing where it has not (NoStandIn.cpp, the Windows
// build, which has no pseudo-terminals to serve it on). A started simulator lives as long as the
// stand-in.
struct StandIn {
    StandInStart start;
    // Before anything: why the options cannot be served here, or nothing.
    std::function<std::optional<std::string>(const Options& options)> unready;
    // After the command, with its exit status: --paper writes what the stand-in printed. Gives
    // the status the program ends with.
    std::function<int(const Options& options, int status)> finish;
    // --simulate modem: the modem simulator with a test server behind it, for the modem commands.
    ModemStandInStart startModem;
};
StandIn PrinterStandIn();

} // namespace quillset::cli
