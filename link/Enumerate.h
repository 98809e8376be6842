#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quillset {

// The machine's serial ports as bare names that Tserial::Open accepts (ttyUSB0, rfcomm0 on
// Linux; COM3 on Windows), in the order of PortNameLess.
std::vector<std::string> ListSerialPorts();

// Replaces the system's list behind ListSerialPorts, so that a test can plug a port in; an empty
// function restores it. Returns the previous hook.
using PortListHook = std::function<std::vector<std::string>()>;
PortListHook SetPortListHook(PortListHook hook);

// The platform's own list (Enumerate_<platform>.cpp).
std::vector<std::string> SystemSerialPorts();

// What the system calls each port it knows a name for, to show beside the bare name: on Windows
// the device manager's "USB Serial Device (COM3)" for COM3. Linux keeps no such names, so there
// the map is empty.
std::map<std::string, std::string> SerialPortFriendlyNames();

// The same from a given sysfs class folder and device folder, so the rules can be run on a
// made-up tree (POSIX).
std::vector<std::string> ListSerialPortsUnder(const std::string& sysClassTty, const std::string& devDir);

// The shorter name first; names of equal length compare case-insensitively. For port names this
// is numeric order: COM1, COM2, ..., COM9, COM10.
bool PortNameLess(std::string_view a, std::string_view b);

// Stable: duplicates stay, in the order the system reported them.
void SortPortNames(std::vector<std::string>& names);

// "COM" in upper case followed by one or more ASCII digits.
bool IsComPortName(std::string_view name);

// The Windows rule over the system's list of device names: the COM names, sorted.
std::vector<std::string> SelectComPorts(const std::vector<std::string>& deviceNames);

} // namespace quillset
