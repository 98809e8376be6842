#pragma once

#include "driver/Families.h"
#include "driver/TrafficRecorder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillset {

// The settings commands that the setup and network pages send with TDPrinter::Send. Each builder
// refuses (nullopt) a value outside what the printer takes, so a page never sends a command the
// printer would misread.

using CommandBytes = std::vector<std::uint8_t>;
using OneByteCommand = std::array<std::uint8_t, 3>;
using IpAddress = std::array<std::uint8_t, 4>;

// --- Addresses -------------------------------------------------------------------------------

// The text of an address edit, "192.168.0.10": fields split at dots, blanks separating them too;
// exactly four integer fields, of which the low 8 bits are taken.
std::optional<IpAddress> ParseAddress(std::string_view text);
// Two uppercase hexadecimal digits a byte, high nibble first.
std::string HexText(std::span<const std::uint8_t> bytes);
std::string PortHex(std::uint16_t port);

// --- General settings ------------------------------------------------------------------------

std::optional<OneByteCommand> KvdDensityCommand(int index);    // ESC Y, 0..6
std::optional<OneByteCommand> KvdLineSpacingCommand(int dots); // ESC 3, 1..255 (0 is not sent)
std::optional<OneByteCommand> AutoOffCommand(int minutes);     // ESC x, 0..60
std::optional<OneByteCommand> CodePageCommand(int index);      // ESC u, 0..19
std::optional<OneByteCommand> CountryCommand(int index);       // ESC R, 0..13
// GS ) and one "0"/"1" per switch, SW1 first.
std::array<std::uint8_t, 12> SwitchesCommand(const std::array<bool, 10>& switches);

// The byte ESC S sends for a speed list index on the RT-37 or the KVD family.
std::optional<std::uint8_t> SpeedCodeFor(Family family, std::size_t speedIndex);
std::optional<OneByteCommand> SpeedCommand(Family family, std::size_t speedIndex);
// The speed, bit/s, the printer runs at once it has taken that code: the RT-37 takes 38400's
// code as 19200's, the one code it shares.
std::optional<std::uint32_t> SpeedTakenFor(Family family, std::size_t speedIndex);
// The RT-37 changes speed, stores and prints its self-test in one send: ESC S n, ESC > 0, ESC T.
std::optional<std::array<std::uint8_t, 8>> RT37SpeedChangeCommand(std::size_t speedIndex);

// The user text (TDPrinter::SetUserText) that tells which RT-37 profile was stored: blanks for
// "Default", else "Set for:" and the profile's name, between the printer's own text commands.
std::optional<std::string> ProfileUserText(std::size_t profile);

// --- Bluetooth -------------------------------------------------------------------------------

std::array<std::uint8_t, 7> SavePairingCommand(bool save);
std::optional<SecretCommand> PairingKeyCommand(std::string_view key);    // 1..8 characters
std::optional<CommandBytes> BluetoothNameCommand(std::string_view name); // up to 31 characters

// --- WiFi and LAN ----------------------------------------------------------------------------

struct WifiSettings {
    IpAddress address{};
    IpAddress mask{};
    bool dhcp = false;
    std::uint16_t port = 10000;
    int mode = 0;     // 0 BSS, 1 IBSS
    int channel = 1;  // IBSS channel 1..12
    std::string ssid; // single-byte text, up to 31 characters
    int security = 0; // index of WifiSecurityNames, 0 "No security"
    int keyIndex = 1; // 1..4
    std::string password;
};
std::optional<SecretCommand> WifiSettingsCommand(const WifiSettings& settings);

struct LanSettings {
    IpAddress address{};
    IpAddress mask{};
    IpAddress gateway{};
    std::uint16_t port = 10000;
};
CommandBytes LanSettingsCommand(const LanSettings& settings);

constexpr std::size_t NetworkTextMax = 31;
constexpr std::size_t PairingKeyMin = 1;
constexpr std::size_t PairingKeyMax = 8;

} // namespace quillset
