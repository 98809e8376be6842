/*
 * Maps one-based port numbers to zero-based ttyS names, giving none below 1.
 */
#include "modem/ModemSettings.h"

namespace quillset::modem {

std::string DefaultModemDevice(int portNumber) {
    if (portNumber < 1)
        return {};
    return "ttyS" + std::to_string(portNumber - 1);
}

} // namespace quillset::modem
