#pragma once

#include <string>
#include <string_view>

namespace quillset {

// Why the port would not open for this user, and what gives access: the group that owns the
// device, read from the device itself (dialout on Debian, uucp or lock elsewhere), and the command
// that adds the user to it. The general permission text when the device tells nothing.
std::string PermissionDeniedText(std::string_view portName);

} // namespace quillset
