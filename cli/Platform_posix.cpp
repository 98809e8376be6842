#include "cli/Platform.h"

#include <unistd.h>

namespace quillset::cli {

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

std::string_view PortOptionHelp() {
    return "  --port NAME       serial port under /dev (ttyUSB0, rfcomm0) or a full path\n";
}

} // namespace quillset::cli
