#pragma once

#include <string_view>

namespace quillset::cli {

// What the command line asks of the operating system (Platform_<platform>.cpp).

// Whether standard error is a terminal, where a progress line may be rewritten in place.
bool StandardErrorIsTerminal();

// The --port line of the usage text, with the port names of this system.
std::string_view PortOptionHelp();

} // namespace quillset::cli
