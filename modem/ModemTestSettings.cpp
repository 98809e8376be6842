/*
 * Picks the device for a test port, treating a blank preference as unset.
 */
#include "modem/ModemSettings.h"

namespace quillset::modem {

namespace {

std::string Trimmed(const std::string& text) {
    constexpr std::string_view Blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(Blanks);
    if (first == std::string::npos)
        return {};
    // For " ttyUSB2 ", first is 1 and the last non-blank is 7, so 7 characters remain.
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

} // namespace

std::string ModemTestSettings::Device(int portNumber) const {
    const std::string device = Trimmed(portNumber == FtpPortNumber ? ftpDevice : connectDevice);
    return device.empty() ? DefaultModemDevice(portNumber) : device;
}

} // namespace quillset::modem
