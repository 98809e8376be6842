#pragma once

#include "driver/InformationTables.h"
#include "driver/Outcome.h"
#include "driver/SettingsCommands.h"
#include "driver/TDPrinter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillset {

// The settings writes of the Setup pages, in their order and with their pauses, for the window's
// Set Settings buttons and for the command line's settings, restore and clone alike: whoever
// writes a printer's settings sends the same commands.

// A stored setting that a store command keeps from the print state every connection sets
// (ResetPrintState), because the write does not send it: nobody asked for it, and the printer
// cannot report it back.
struct KeptByStore {
    std::string_view setting; // as settings set and a profile name it: "line-spacing"
    std::string_view what;    // "the line spacing"
    std::string value;        // "28"
    bool operator==(const KeptByStore&) const = default;
};

// One command of a settings write, and the pause the printer needs after it.
struct SettingStep {
    std::string what;
    std::function<bool()> send;
    std::uint32_t pauseMs = 0;
    std::vector<KeptByStore> keeps{}; // a store command's
};
using SettingSteps = std::vector<SettingStep>;

// What the store commands among the first `taken` steps keep besides what they were sent, each once.
std::vector<KeptByStore> KeptByStores(const SettingSteps& steps, std::size_t taken);
// "the store command also keeps the line spacing 28 and the density 100% that every connection
// sets"; empty for none.
std::string KeptByStoreText(const std::vector<KeptByStore>& kept);

// The flash needs this long to take a store before the printer listens again.
constexpr std::uint32_t FlashWriteMs = 1500;
// The Bluetooth module needs this long after the pairing commands.
constexpr std::uint32_t BluetoothSettleMs = 1000;

// The steps in order, each followed by its pause. The first the printer does not take ends the
// write: the store behind it would keep a configuration that is half the old one.
void RunSteps(Outcome& outcome, const SettingSteps& steps);

// --- RT-37 -----------------------------------------------------------------------------------

// The RT-37 Setup page as values: the option rows, the engine's register code, the two auto-off
// times in seconds and the chosen profile.
struct RT37PageValues {
    std::array<bool, 16> options{};
    std::optional<int> engineCode;
    int autoOffSeconds = 0;
    int usbAutoOffSeconds = 0;
    std::optional<std::size_t> profile;
};

// The registers Set Settings writes for these values on this firmware, by number.
std::map<int, int> RT37Registers(const RT37PageValues& values, std::uint16_t firmware);
// The registers written with one setting's group, in the order they are written.
std::vector<int> RT37RegisterOrder();

struct RT37SettingsWrite {
    std::map<int, int> registers;        // written in RT37RegisterOrder
    std::optional<std::size_t> profile;  // printed or kept as the user text, as the firmware has it
    std::optional<std::uint8_t> density; // sent only when it differs from the connection's
    std::optional<std::size_t> speedIndex;
    std::size_t connectedSpeedIndex = 0;
};
// The registers, the density and the profile's text, then the store (with the speed change when
// the speed changes) and the self-test.
SettingSteps RT37SettingSteps(TDPrinter& printer, const RT37SettingsWrite& write);

// --- KVD family ------------------------------------------------------------------------------

struct KvdGeneralWrite {
    int autoOffMinutes = 10;
    std::optional<int> codePage;
    std::optional<int> country;
    std::optional<int> density;
    int lineSpacing = 0; // 0: not sent
};

struct KvdSettingsWrite {
    std::optional<KvdGeneralWrite> general; // sent and stored
    std::optional<std::array<bool, SwitchCount>> switches;
    std::optional<std::size_t> speedIndex;
    std::size_t connectedSpeedIndex = 0;
};
// The general settings and their store, the switches, a new speed, and the self-test behind them.
// The printer runs at a new speed as soon as it has taken ESC S, so the port follows it at once
// and the self-test goes at the new speed.
SettingSteps KvdSettingSteps(TDPrinter& printer, const KvdSettingsWrite& write);
// ESC S for the speed of that list index, the port at the new speed behind it, and the flash's pause.
SettingStep KvdSpeedStep(TDPrinter& printer, std::size_t speedIndex);

struct BluetoothWrite {
    bool savePairing = false;
    std::string key; // empty: not sent
    std::string name;
};
// The save-pairing flag, the key, the module's pause, and the device name where the firmware
// takes one.
SettingSteps BluetoothSteps(TDPrinter& printer, const BluetoothWrite& write);
SettingSteps WifiSteps(TDPrinter& printer, const WifiSettings& settings);
SettingSteps LanSteps(TDPrinter& printer, const LanSettings& settings);

} // namespace quillset
