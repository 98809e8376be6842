// Port discovery on Linux: the tty class in sysfs lists every terminal; the ones backed by a
// device are serial ports.
#include "Enumerate.h"

#include <algorithm>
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

} // namespace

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

std::map<std::string, std::string> SerialPortFriendlyNames() {
    return {};
}

} // namespace quillset
