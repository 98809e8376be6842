#pragma once

#include "link/Enumerate.h"

#include <ostream>
#include <vector>

namespace quillset::cli {

// What ports and ports --json write for a list of ports: one line a port (or a line that says
// there is none), or one JSON object.
void ShowPorts(const std::vector<SerialPortDetails>& ports, std::ostream& out);
void ShowPortsJson(const std::vector<SerialPortDetails>& ports, std::ostream& out);

} // namespace quillset::cli
