// Port discovery on Windows: the DOS device names the system defines, of which the COM ones are
// serial ports, and the names the device manager shows for them.
#include "link/Enumerate.h"

#include <algorithm>
#include <string_view>
#include <vector>
#include <windows.h>
// After windows.h, whose types it uses.
#include <setupapi.h>

namespace quillset {

namespace {

constexpr DWORD DeviceNamesChars = 65535;

// The serial ports' device interface class; it is defined here so that no header has to
// instantiate the GUIDs of the driver kit.
constexpr GUID ComPortInterface = {
    0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

bool OnWindowsNt() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof(version);
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// The answer is zero-terminated names ended by an empty one; nothing past its size is read.
std::vector<std::string> SplitDeviceNames(std::string_view names) {
    std::vector<std::string> split;
    while (!names.empty() && names.front() != '\0') {
        const std::string_view name = names.substr(0, names.find('\0'));
        split.emplace_back(name);
        names.remove_prefix(std::min(names.size(), name.size() + 1));
    }
    return split;
}

std::string RegistryText(HKEY key, const char* value) {
    char text[256] = {};
    DWORD type = 0;
    DWORD size = sizeof(text) - 1;
    if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return std::string(text);
}

std::string PortNameOf(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    const HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE)
        return {};
    const std::string name = RegistryText(key, "PortName");
    RegCloseKey(key);
    return name;
}

std::string FriendlyNameOf(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    char text[256] = {};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyA(devices, &device, SPDRP_FRIENDLYNAME, &type,
                                           reinterpret_cast<BYTE*>(text), sizeof(text) - 1, nullptr) ||
        type != REG_SZ)
        return {};
    return std::string(text);
}

} // namespace

std::vector<std::string> SystemSerialPorts() {
    if (!OnWindowsNt())
        return {};
    std::vector<char> names(DeviceNamesChars, '\0');
    const DWORD size = QueryDosDeviceA(nullptr, names.data(), DeviceNamesChars);
    if (size == 0)
        return {};
    return SelectComPorts(
        SplitDeviceNames(std::string_view(names.data(), std::min<std::size_t>(size, names.size()))));
}

// The system names its ports and nothing more that this program reads; the friendly names come
// with DescribeSerialPorts.
SerialPortDetails SystemSerialPortDetails(const std::string& name) {
    SerialPortDetails details;
    details.name = name;
    return details;
}

std::map<std::string, std::string> SerialPortFriendlyNames() {
    std::map<std::string, std::string> friendly;
    const HDEVINFO devices =
        SetupDiGetClassDevsA(&ComPortInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (devices == INVALID_HANDLE_VALUE)
        return friendly;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        const std::string port = PortNameOf(devices, device);
        const std::string name = FriendlyNameOf(devices, device);
        if (IsComPortName(port) && !name.empty())
            friendly[port] = name;
    }
    SetupDiDestroyDeviceInfoList(devices);
    return friendly;
}

} // namespace quillset
