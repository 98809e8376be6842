#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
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

// What the system knows of a port beside its name. Each detail is absent when the system does not
// say, or says something that cannot be it (a vendor id that is not four hexadecimal digits, a
// text with control characters): a listing shows only what it can stand behind.
struct SerialPortDetails {
    enum class Kind { Unknown, Usb, Bluetooth, Infrared, Other };
    std::string name;
    Kind kind = Kind::Unknown;
    std::optional<std::string> description; // the system's own name for the port (Windows)
    std::optional<std::string> driver;      // the kernel driver bound to the device
    std::optional<std::uint16_t> usbVendorId;
    std::optional<std::uint16_t> usbProductId;
    std::optional<std::string> manufacturer; // the USB device's own strings
    std::optional<std::string> product;
    std::optional<std::string> serialNumber;
    std::optional<std::string> bluetoothAddress; // AA:BB:CC:DD:EE:FF
    std::optional<int> bluetoothChannel;

    bool operator==(const SerialPortDetails&) const = default;
};

// Every port of ListSerialPorts, in its order, with what the system knows of each.
std::vector<SerialPortDetails> DescribeSerialPorts();

// The platform's details of one port (Enumerate_<platform>.cpp).
SerialPortDetails SystemSerialPortDetails(const std::string& name);

// The same read from a given sysfs root ("/sys"), so that the rules can be run on a made-up tree
// (POSIX). A name that is not a plain file name gets no details.
SerialPortDetails SerialPortDetailsUnder(const std::string& sysRoot, const std::string& name);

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
