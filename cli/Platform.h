#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillset::cli {

// What the command line asks of the operating system (Platform_<platform>.cpp).

// Whether standard error is a terminal, where a progress line may be rewritten in place.
bool StandardErrorIsTerminal();

// Whether standard input is a terminal, where a secret may be asked for.
bool StandardInputIsTerminal();

// Asks for a secret on the terminal: the prompt on standard error, a line read from standard input
// with the typed characters not shown. Nothing when the line cannot be read (end of input) or
// when stopped says so while the operator types (Ctrl+C).
std::optional<std::string> ReadHiddenLine(std::string_view prompt, const std::function<bool()>& stopped);

// The --port line of the usage text, with the port names of this system.
std::string_view PortOptionHelp();

} // namespace quillset::cli
