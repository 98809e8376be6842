#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quillset {

// Readers of the settings blocks that the KVD family returns to ESC s (TDPrinter::ReadSettingsBlock).
// A field the block does not carry is nullopt, so the caller leaves its control as it was; an
// empty or undecodable value is an empty text, so the caller clears it.

// Block "1": comma-separated decimal fields; -1 where the field is missing or not a number.
struct GeneralBlockFields {
    int country = -1;
    int codePage = -1;
    int density = -1;
    int printSpeed = -1;
    int autoOffMinutes = -1;
    bool operator==(const GeneralBlockFields&) const = default;
};
// The ZR-4400 leaves out field 0; its name decides whether an empty one is put back in front.
GeneralBlockFields ParseGeneralBlock(std::string_view block, std::string_view printerName);

// Whether every byte of the block is one its field allows: the identifiers the block has, hex
// digits of the right count in addresses and ports, one digit in a digit field, plain characters in
// the MAC address and the decimal fields, no control byte in a text. A reply spliced or garbled on
// the line breaks these rules where the readers below would make a value of it.
bool SettingsBlockWellFormed(char digit, std::string_view block, std::string_view printerName);

// Blocks "4" and "6": each field an identifier byte below 0x20 and a value that runs to the next
// byte below 0x0A. A later field of the same identifier wins.
std::map<std::uint8_t, std::string> ScanBlockFields(std::string_view block);

// "C0A8000A" -> "192.168.0.10"; "2710" -> "10000"; empty for anything else.
std::string AddressFromHex(std::string_view hex);
std::string PortFromHex(std::string_view hex);

struct LanBlockFields {
    std::optional<std::string> address;
    std::optional<std::string> mask;
    std::optional<std::string> gateway;
    std::optional<std::string> port;
    std::optional<std::string> mac;
    bool operator==(const LanBlockFields&) const = default;
};
LanBlockFields ParseLanBlock(std::string_view block);

struct BluetoothBlockFields {
    bool savePairing = false;
    std::string key;
    std::string name;
    bool operator==(const BluetoothBlockFields&) const = default;
};
BluetoothBlockFields ParseBluetoothBlock(std::string_view block);

// Digits and modes of an empty or malformed value read as 0, as the controls show them.
struct WifiBlockFields {
    std::optional<std::string> address;
    std::optional<std::string> mask;
    std::optional<bool> dhcp;
    std::optional<std::string> port;
    std::optional<int> mode;
    std::optional<int> channel;
    std::optional<std::string> ssid;
    std::optional<int> security;
    std::optional<int> keyIndex;
    std::optional<std::string> password;
    bool operator==(const WifiBlockFields&) const = default;
};
WifiBlockFields ParseWifiBlock(std::string_view block);

} // namespace quillset
