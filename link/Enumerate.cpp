#include "link/Enumerate.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace quillset {

namespace {
char FoldCase(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

PortListHook& CurrentPortListHook() {
    static PortListHook hook;
    return hook;
}
} // namespace

std::vector<std::string> ListSerialPorts() {
    if (const PortListHook& hook = CurrentPortListHook())
        return hook();
    return SystemSerialPorts();
}

std::vector<SerialPortDetails> DescribeSerialPorts() {
    const std::map<std::string, std::string> friendlyNames = SerialPortFriendlyNames();
    std::vector<SerialPortDetails> ports;
    for (const std::string& name : ListSerialPorts()) {
        SerialPortDetails details = SystemSerialPortDetails(name);
        if (const auto friendly = friendlyNames.find(name); friendly != friendlyNames.end())
            details.description = friendly->second;
        ports.push_back(std::move(details));
    }
    return ports;
}

PortListHook SetPortListHook(PortListHook hook) {
    return std::exchange(CurrentPortListHook(), std::move(hook));
}

bool PortNameLess(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return a.size() < b.size();
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return FoldCase(x) < FoldCase(y); });
}

void SortPortNames(std::vector<std::string>& names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return PortNameLess(a, b); });
}

bool IsComPortName(std::string_view name) {
    if (name.size() <= 3 || name.substr(0, 3) != "COM")
        return false;
    return std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> SelectComPorts(const std::vector<std::string>& deviceNames) {
    std::vector<std::string> ports;
    std::copy_if(deviceNames.begin(), deviceNames.end(), std::back_inserter(ports),
                 [](const std::string& name) { return IsComPortName(name); });
    SortPortNames(ports);
    return ports;
}

} // namespace quillset
