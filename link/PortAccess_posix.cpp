#include "link/PortAccess.h"
#include "link/SerialDevice.h"

#include <array>
#include <grp.h>
#include <sys/stat.h>
#include <vector>

namespace quillset {

// Declared with the serial device; here with the rest of what this system says of its port names,
// so the fuzz build's in-process device shares it.
std::string PortPath(std::string_view name) {
    if (!name.empty() && name.front() == '/')
        return std::string(name);
    return "/dev/" + std::string(name);
}

namespace {

// The name of the group that owns the file, or empty when it cannot be read.
std::string OwningGroup(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return {};
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(status.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->gr_name)
        return {};
    return found->gr_name;
}

} // namespace

std::string PermissionDeniedText(std::string_view portName) {
    const std::string group = OwningGroup(PortPath(portName));
    if (group.empty() || group == "root")
        return PortErrorText(PortError::PermissionDenied);
    return "permission denied: the port belongs to the group " + group +
           "; add your user to it (sudo usermod -aG " + group + " $USER) and log in again";
}

} // namespace quillset
