// Settings blocks "1", "4", "5" and "6" as the printer returns them to ESC s.
#include "FuzzInput.h"
#include "driver/SettingsBlocks.h"

// The ZR-4400 reads block "1" with a field fewer, so both readings are taken.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view block = AsText(data, size);
    quillset::ParseGeneralBlock(block, "KVD730");
    quillset::ParseGeneralBlock(block, "ZR-4400");
    quillset::ScanBlockFields(block);
    quillset::ParseLanBlock(block);
    quillset::ParseBluetoothBlock(block);
    quillset::ParseWifiBlock(block);
    return 0;
}
