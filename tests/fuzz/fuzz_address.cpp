// The address check of the network edits, and the hexadecimal address and port of block "4".
#include "FuzzInput.h"
#include "driver/SettingsBlocks.h"
#include "driver/SettingsCommands.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = AsText(data, size);
    // An address taken from the edit must read back as the same address when shown again.
    if (const auto address = quillset::ParseAddress(text)) {
        const std::string hex = quillset::HexText(*address);
        if (quillset::ParseAddress(quillset::AddressFromHex(hex)) != address)
            std::abort();
    }
    quillset::AddressFromHex(text);
    quillset::PortFromHex(text);
    return 0;
}
