// Port discovery on Linux: the tty class in sysfs lists every terminal; the ones backed by a
// device are serial ports.
#include "link/Enumerate.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace quillset {

namespace fs = std::filesystem;

namespace {

// Serial-core ports (8250 and the like) are registered for every slot whether or not a UART
// answers; their "type" attribute is 0 for the empty ones. Other drivers (USB, ACM) have no such
// attribute and are real whenever they are listed.
bool IsSerialDevice(const fs::path& ttyEntry) {
    std::error_code ec;
    if (!fs::exists(ttyEntry / "device", ec))
        return false;
    std::ifstream typeFile(ttyEntry / "type");
    if (!typeFile)
        return true;
    int type = 0;
    return typeFile >> type && type != 0;
}

void AddSysfsPorts(const std::string& sysClassTty, std::vector<std::string>& ports) {
    std::error_code ec;
    for (fs::directory_iterator it(sysClassTty, ec), end; !ec && it != end; it.increment(ec)) {
        if (IsSerialDevice(it->path()))
            ports.push_back(it->path().filename().string());
    }
}

// Bound Bluetooth serial ports are created by rfcomm with no device behind them in sysfs.
void AddRfcommPorts(const std::string& devDir, std::vector<std::string>& ports) {
    std::error_code ec;
    for (fs::directory_iterator it(devDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("rfcomm", 0) == 0 && std::find(ports.begin(), ports.end(), name) == ports.end())
            ports.push_back(name);
    }
}

// A sysfs attribute is a short text; nothing longer is one of those read here.
constexpr std::size_t AttributeLimit = 256;
// From the tty's device up to the USB device: interface, device, and a hub or two at most.
constexpr int UsbParentLevels = 8;

// The attribute's text without its line end, or nothing when it is not a regular file (a FIFO in
// a made-up tree would block the read) or holds no text.
std::optional<std::string> ReadAttribute(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    std::string text(AttributeLimit, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (text.empty())
        return std::nullopt;
    return text;
}

// Well-formed UTF-8 without control characters, so that a listing can show it on a terminal.
bool IsShowableText(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > text.size() || (length == 1 && (lead < 0x20 || lead == 0x7F)))
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

std::optional<std::string> ReadText(const fs::path& path) {
    std::optional<std::string> text = ReadAttribute(path);
    if (text && !IsShowableText(*text))
        return std::nullopt;
    return text;
}

// idVendor and idProduct: four hexadecimal digits.
std::optional<std::uint16_t> ReadUsbId(const fs::path& path) {
    const std::optional<std::string> text = ReadAttribute(path);
    if (!text || text->size() != 4 || !std::all_of(text->begin(), text->end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        }))
        return std::nullopt;
    std::uint16_t id = 0;
    std::from_chars(text->data(), text->data() + text->size(), id, 16);
    return id;
}

// The kernel writes the address in lower case; the Bluetooth tools show it in upper case.
std::optional<std::string> ReadBluetoothAddress(const fs::path& path) {
    std::optional<std::string> text = ReadAttribute(path);
    if (!text || text->size() != 17)
        return std::nullopt;
    for (std::size_t i = 0; i < text->size(); ++i) {
        char& c = (*text)[i];
        const bool separator = i % 3 == 2;
        if (separator ? c != ':' : !std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// RFCOMM channels are 1 to 30.
std::optional<int> ReadChannel(const fs::path& path) {
    const std::optional<std::string> text = ReadAttribute(path);
    int channel = 0;
    if (!text ||
        std::from_chars(text->data(), text->data() + text->size(), channel).ptr !=
            text->data() + text->size() ||
        channel < 1 || channel > 30)
        return std::nullopt;
    return channel;
}

std::optional<std::string> DriverOf(const fs::path& device) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(device / "driver", ec);
    if (ec || target.filename().empty())
        return std::nullopt;
    const std::string name = target.filename().string();
    return IsShowableText(name) ? std::optional(name) : std::nullopt;
}

bool IsUnder(const fs::path& path, const fs::path& root) {
    const auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end() && pathAt != path.end();
}

// The USB device above the tty's device: the first folder up that has a vendor id, inside sysfs.
std::optional<fs::path> UsbDeviceAbove(const fs::path& device, const fs::path& sysRoot) {
    std::error_code ec;
    fs::path folder = fs::canonical(device, ec);
    const fs::path root = fs::canonical(sysRoot, ec);
    for (int level = 0; !ec && level < UsbParentLevels && IsUnder(folder, root); ++level) {
        if (fs::exists(folder / "idVendor", ec))
            return folder;
        folder = folder.parent_path();
    }
    return std::nullopt;
}

void ReadUsbDetails(const fs::path& usbDevice, SerialPortDetails& details) {
    details.kind = SerialPortDetails::Kind::Usb;
    details.usbVendorId = ReadUsbId(usbDevice / "idVendor");
    details.usbProductId = ReadUsbId(usbDevice / "idProduct");
    details.manufacturer = ReadText(usbDevice / "manufacturer");
    details.product = ReadText(usbDevice / "product");
    details.serialNumber = ReadText(usbDevice / "serial");
}

bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

SerialPortDetails SerialPortDetailsUnder(const std::string& sysRoot, const std::string& name) {
    SerialPortDetails details;
    details.name = name;
    if (!IsPlainFileName(name))
        return details;
    const fs::path tty = fs::path(sysRoot) / "class" / "tty" / name;
    // rfcomm ports and the infrared ones have no device behind them; rfcomm's own attributes say
    // where they lead.
    if (name.rfind("rfcomm", 0) == 0) {
        details.kind = SerialPortDetails::Kind::Bluetooth;
        details.bluetoothAddress = ReadBluetoothAddress(tty / "address");
        details.bluetoothChannel = ReadChannel(tty / "channel");
        return details;
    }
    if (name.rfind("ircomm", 0) == 0) {
        details.kind = SerialPortDetails::Kind::Infrared;
        return details;
    }
    std::error_code ec;
    const fs::path device = tty / "device";
    if (!fs::exists(device, ec))
        return details;
    details.kind = SerialPortDetails::Kind::Other;
    details.driver = DriverOf(device);
    if (const std::optional<fs::path> usb = UsbDeviceAbove(device, sysRoot))
        ReadUsbDetails(*usb, details);
    return details;
}

std::vector<std::string> ListSerialPortsUnder(const std::string& sysClassTty, const std::string& devDir) {
    std::vector<std::string> ports;
    AddSysfsPorts(sysClassTty, ports);
    AddRfcommPorts(devDir, ports);
    SortPortNames(ports);
    return ports;
}

std::vector<std::string> SystemSerialPorts() {
    return ListSerialPortsUnder("/sys/class/tty", "/dev");
}

SerialPortDetails SystemSerialPortDetails(const std::string& name) {
    return SerialPortDetailsUnder("/sys", name);
}

std::map<std::string, std::string> SerialPortFriendlyNames() {
    return {};
}

} // namespace quillset
