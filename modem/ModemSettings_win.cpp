#include "modem/ModemSettings.h"

namespace quillset::modem {

// Port n is COMn, opened as "\\.\COMn".
std::string DefaultModemDevice(int portNumber) {
    if (portNumber < 1)
        return {};
    return "COM" + std::to_string(portNumber);
}

} // namespace quillset::modem
