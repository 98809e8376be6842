#include "link/PortAccess.h"
#include "link/SerialDevice.h"

namespace quillset {

// Declared with the serial device; here with the rest of what this system says of its port names,
// so the fuzz build's in-process device shares it.
std::string PortPath(std::string_view name) {
    if (name.substr(0, 2) == "\\\\")
        return std::string(name);
    return "\\\\.\\" + std::string(name);
}

// Windows gives a port to whoever opens it first; access is not a matter of groups there.
std::string PermissionDeniedText(std::string_view) {
    return PortErrorText(PortError::PermissionDenied);
}

} // namespace quillset
