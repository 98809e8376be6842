#include "PortAccess.h"
#include "SerialDevice.h"

namespace quillset {

// Windows gives a port to whoever opens it first; access is not a matter of groups there.
std::string PermissionDeniedText(std::string_view) {
    return PortErrorText(PortError::PermissionDenied);
}

} // namespace quillset
