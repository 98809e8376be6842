#pragma once

#include "driver/PrinterInformation.h"
#include "driver/TDPrinter.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace quillset {

// Every setting of the two setup families as data: its name in files and on the command line,
// the kind and range of its values, where Get Information finds it and which write of the Setup
// pages carries it. The command line's settings, backup, restore and clone, and the window's
// Save and Load Settings, all go through this one table.

enum class SettingKind {
    Switch,  // on / off
    Number,  // a whole number from lowest to highest
    Choice,  // one of the names of choices
    Text,    // lowest to highest characters, none below a blank
    Address, // four groups of 0-255 joined by dots
};

// The writes a setting goes with: an RT-37 register (two for the auto-off times, the profile with
// its text), or one command group of the KVD page.
enum class SettingGroup {
    Sound,
    RawAutoactive,
    ProtocolAutoactive,
    BarcodeEngine,
    UsbA,
    UsbB,
    AutoOff,
    UsbAutoOff,
    Profile,
    Density, // the RT-37's, sent before the store
    General,
    Switches,
    Bluetooth,
    Wifi,
    Lan,
    Speed, // written last: the printer runs at it from then on
};

// The family of a setting that every family with settings of its own has: the serial speed.
constexpr std::optional<Family> EverySetupFamily{};

using SettingValue = std::variant<bool, int, std::string>;
using SettingValues = std::map<std::string, SettingValue, std::less<>>;

struct SettingDefinition {
    std::string_view name;
    std::optional<Family> family; // EverySetupFamily for a setting of them all
    SettingGroup group;
    SettingKind kind;
    std::string_view label; // as the Setup page shows it
    int lowest = 0;
    int highest = 0;
    std::span<const std::string_view> choices{};
    int item = 0; // the option row, the switch, the engine or network field it stands for
    bool secret = false;
    // Written, but never reported back by the printer: no reading has it and no backup keeps it,
    // and a write of it cannot be verified.
    bool writeOnly = false;
};

// Whether the setting is one of that family's.
bool SettingOfFamily(const SettingDefinition& setting, Family family);

// In the order files and listings show them: the RT-37's, then the KVD family's.
std::span<const SettingDefinition> SettingDefinitions();
const SettingDefinition* FindSetting(std::string_view name);

// "on"/"off", numbers in decimal, choices and texts as they stand.
std::string ValueText(const SettingDefinition& setting, const SettingValue& value);
// What the setting takes, for the listing: "on | off", "0-60", the choices.
std::string AllowedText(const SettingDefinition& setting);
// The value typed on the command line (on/off/yes/no/true/false/1/0 for a switch, a choice by its
// name in any case), or nothing after putting why into error.
std::optional<SettingValue> ParseValueText(const SettingDefinition& setting, std::string_view text,
                                           std::string& error);
// Whether the value is of the setting's kind and within its range; why not into error.
bool ValueAllowed(const SettingDefinition& setting, const SettingValue& value, std::string& error);

// One setting's value among many, when it is there and of that kind; a choice by its index.
std::optional<bool> SwitchOf(const SettingValues& values, std::string_view name);
std::optional<int> NumberOf(const SettingValues& values, std::string_view name);
std::optional<std::string> TextOf(const SettingValues& values, std::string_view name);
std::optional<int> ChoiceOf(const SettingValues& values, std::string_view name);

// The settings one printer has, as read: a value, or named among notRead when the printer offers
// the setting but its reading did not come or made no sense, or among writeOnly when it has the
// setting and cannot report it. A setting in none it does not have.
struct SettingReadings {
    SettingValues values;
    std::set<std::string, std::less<>> notRead;
    std::set<std::string, std::less<>> writeOnly;

    bool Offers(std::string_view name) const {
        return values.contains(name) || notRead.contains(name) || writeOnly.contains(name);
    }
};

// What the settings reading found (ReadPrinterSettings), with the switches of the identification.
SettingReadings ReadSettingValues(const TDPrinter& printer, const PrinterInformation& info);

// The family's settings as a profile records them: "RT-37" or "KVD"; empty for a family
// without settings this program writes.
std::string_view FamilyKey(Family family);
std::optional<Family> FamilyOfKey(std::string_view key);

} // namespace quillset
