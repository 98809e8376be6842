#include "cli/Platform.h"

#include <cstdio>
#include <io.h>

namespace quillset::cli {

bool StandardErrorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

std::string_view PortOptionHelp() {
    return "  --port NAME       serial port (COM1, COM12)\n";
}

} // namespace quillset::cli
