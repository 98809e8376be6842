#pragma once

#include "cli/Commands.h"

namespace quillset::cli {

// The stand-in printer that --simulate starts in this program: the printer simulator where the
// build has one (SimulatorStandIn.cpp), an empty function where it has not (NoStandIn.cpp, the
// Windows build, which has no pseudo-terminals to serve it on). A started simulator lives as
// long as the function returned.
StandInStart PrinterStandIn();

} // namespace quillset::cli
