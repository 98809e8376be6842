// The settings of the setup families, their values as text, and where a reading finds them.
#include "profile/SettingsTable.h"

#include "driver/FeatureNames.h"
#include "driver/InformationTables.h"
#include "driver/OptionLists.h"
#include "driver/SettingsCommands.h"
#include "link/WholeNumber.h"
#include "profile/Json.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quillset {

namespace {

// The names get an array of their own because a setting's choices are a span of string_view and
// need storage that outlives the table. They keep the order of BarcodeEngines, so an index into
// one is an index into the other; it is not the engine's code.
constexpr auto EngineNames = [] {
    std::array<std::string_view, BarcodeEngines.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = BarcodeEngines[i].name;
    return names;
}();

// A time up to this limit fits the high and low register that Seconds joins: 65000 is 253 * 256 +
// 232.
constexpr int MaxAutoOffSeconds = 65000; // the Setup page's fields
constexpr int MaxPort = 65535;
constexpr int AddressGroupMax = 255;

using G = SettingGroup;
using K = SettingKind;

// The row number does two jobs: it fetches the label here, and as the item it leads RT37Reading
// back to the same option row for the register and the test of its value. Since the table is
// constexpr, a number outside RT37OptionRows does not compile.
constexpr SettingDefinition Row(std::string_view name, SettingGroup group, int row) {
    return {name, FamilyRT37, group, K::Switch, RT37OptionRows[static_cast<std::size_t>(row)].text,
            0,    0,          {},    row};
}

// Counts on the switch features having consecutive values from Switch1 on, so that switch 3 is
// Switch1 + 2. A feature without an entry in FeatureNames gets an empty label.
constexpr std::string_view SwitchText(int number) {
    const auto feature = static_cast<Feature>(static_cast<int>(Feature::Switch1) + number - 1);
    for (const FeatureName& name : FeatureNames)
        if (name.feature == feature)
            return name.text;
    return {};
}

// Names count the switches from 1, the item from 0: "switch10" has item 9, which ReadingOf adds to
// Feature::Switch1. Changing one side of this offset alone would read the neighbouring switch.
constexpr SettingDefinition Switch(std::string_view name, int number) {
    return {name, FamilyKVD, G::Switches, K::Switch, SwitchText(number), 0, 0, {}, number - 1};
}

constexpr auto SpeedNames = [] {
    std::array<std::string_view, SerialSpeeds.size()> names{"1200",  "2400",  "4800",  "9600",
                                                            "19200", "38400", "57600", "115200"};
    return names;
}();

constexpr std::array<SettingDefinition, 54> Definitions{{
    Row("sound", G::Sound, 0),
    Row("power-on-beep", G::Sound, 1),
    Row("magstripe-beep", G::Sound, 2),
    Row("barcode-beep", G::Sound, 3),
    Row("bel-beep", G::Sound, 4),
    Row("raw-autoactive", G::RawAutoactive, 5),
    Row("protocol-autoactive", G::ProtocolAutoactive, 6),
    Row("usb-a", G::UsbA, 7),
    Row("usb-a-slave", G::UsbA, 8),
    Row("usb-a-raw", G::UsbA, 9),
    Row("usb-a-wakeup", G::UsbA, 10),
    Row("usb-a-vbus-off", G::UsbA, 11),
    Row("usb-b", G::UsbB, 12),
    Row("usb-b-slave", G::UsbB, 13),
    Row("usb-b-raw", G::UsbB, 14),
    Row("usb-b-wakeup", G::UsbB, 15),
    {"barcode-engine", FamilyRT37, G::BarcodeEngine, K::Choice, "Barcode Type:", 0, 0, EngineNames},
    {"auto-off-seconds", FamilyRT37, G::AutoOff, K::Number, "AutOff Time (sec):", 0, MaxAutoOffSeconds},
    {"usb-auto-off-seconds", FamilyRT37, G::UsbAutoOff, K::Number, "AutOff USB (sec):", 0, MaxAutoOffSeconds},
    {"profile", FamilyRT37, G::Profile, K::Choice, "Predefined:", 0, 0, RT37ProfileNames},
    {"print-density", FamilyRT37, G::Density, K::Choice, "Print Density:", 0, 0, RT37DensityNames, 0, false,
     true},
    Switch("switch1", 1),
    Switch("switch2", 2),
    Switch("switch3", 3),
    Switch("switch4", 4),
    Switch("switch5", 5),
    Switch("switch6", 6),
    Switch("switch7", 7),
    Switch("switch8", 8),
    Switch("switch9", 9),
    Switch("switch10", 10),
    {"country", FamilyKVD, G::General, K::Choice, "Country:", 0, 0, KvdCountryNames},
    {"code-page", FamilyKVD, G::General, K::Choice, "Codepage:", 0, 0, KvdCodePageNames},
    {"density", FamilyKVD, G::General, K::Choice, "Print Density:", 0, 0, KvdDensityNames},
    {"auto-off-minutes", FamilyKVD, G::General, K::Number, "AutOff Time (min):", 0, KvdMaxAutoOffMinutes},
    {"line-spacing",
     FamilyKVD,
     G::General,
     K::Number,
     "Default linespace",
     1,
     MaxLineSpacing,
     {},
     0,
     false,
     true},
    {"bluetooth.save-pairing", FamilyKVD, G::Bluetooth, K::Switch, "Save pairing info"},
    {"bluetooth.name", FamilyKVD, G::Bluetooth, K::Text, "Device Name:", 0, NetworkTextMax},
    {"bluetooth.pairing-key",
     FamilyKVD,
     G::Bluetooth,
     K::Text,
     "Pairing Key:",
     PairingKeyMin,
     PairingKeyMax,
     {},
     0,
     true},
    {"wifi.dhcp", FamilyKVD, G::Wifi, K::Switch, "Use DHCP", 0, 0, {}, WifiDhcp},
    {"wifi.address", FamilyKVD, G::Wifi, K::Address, "Address:", 0, 0, {}, WifiAddress},
    {"wifi.mask", FamilyKVD, G::Wifi, K::Address, "Mask:", 0, 0, {}, WifiMask},
    {"wifi.port", FamilyKVD, G::Wifi, K::Number, "Port:", 1, MaxPort, {}, WifiPort},
    {"wifi.mode", FamilyKVD, G::Wifi, K::Choice, "Network Mode:", 0, 0, WifiModeNames, WifiMode},
    {"wifi.channel", FamilyKVD, G::Wifi, K::Number, "IBSS Channel:", 1, WifiMaxChannel, {}, WifiChannel},
    {"wifi.ssid", FamilyKVD, G::Wifi, K::Text, "Network SSID:", 0, NetworkTextMax, {}, WifiSsid},
    {"wifi.security", FamilyKVD, G::Wifi, K::Choice, "Security:", 0, 0, WifiSecurityNames, WifiSecurityType},
    {"wifi.key-index", FamilyKVD, G::Wifi, K::Number, "Key Index:", 1, WifiMaxKeyIndex, {}, WifiKeyIndex},
    {"wifi.password", FamilyKVD, G::Wifi, K::Text, "Password:", 0, NetworkTextMax, {}, WifiPassword, true},
    {"lan.address", FamilyKVD, G::Lan, K::Address, "Address:", 0, 0, {}, LanAddress},
    {"lan.mask", FamilyKVD, G::Lan, K::Address, "Mask:", 0, 0, {}, LanMask},
    {"lan.gateway", FamilyKVD, G::Lan, K::Address, "Gateway:", 0, 0, {}, LanGateway},
    {"lan.port", FamilyKVD, G::Lan, K::Number, "Port:", 1, MaxPort, {}, LanPort},
    {"speed", BothSetupFamilies, G::Speed, K::Number, "Serial Speed:", 1200, 115200, SpeedNames, 0, false,
     true},
}};

// Works byte by byte. The lambda takes an unsigned char because tolower is undefined for a
// negative value other than EOF, which a plain char above 127 can be.
std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Four decimal groups of 0-255: the address edits refuse anything else, and so does a file.
bool IsAddress(std::string_view text) {
    int groups = 0;
    for (;;) {
        const std::size_t dot = text.find('.');
        const std::string_view group = text.substr(0, dot);
        const std::optional<int> value = WholeNumber<int>(group);
        if (!value || *value < 0 || *value > AddressGroupMax || group.size() > 3)
            return false;
        ++groups;
        if (dot == std::string_view::npos)
            return groups == 4;
        text.remove_prefix(dot + 1);
    }
}

// --- Where the readings are --------------------------------------------------------------------

// A reading as it came: absent (the printer has no such setting), not read, or a value; or the
// setting of one the printer cannot report.
struct Found {
    bool offered = false;
    std::optional<SettingValue> value;
    bool writeOnly = false;
};

constexpr Found Absent{};
constexpr Found WriteOnly{true, std::nullopt, true};
Found NotRead() {
    return {true, std::nullopt};
}
Found Value(SettingValue value) {
    return {true, std::move(value)};
}

// Turns a printer's index into the name that is kept as the setting's value. An index outside the
// list counts as not read, so no made-up name gets into the readings; the negative test comes
// first because the cast would turn -1 into a huge number.
Found Named(std::span<const std::string_view> names, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= names.size())
        return NotRead();
    return Value(std::string(names[static_cast<std::size_t>(index)]));
}

// A register missing from the map and one that was never asked for both mean the printer lacks the
// setting; one that was asked for but has no value is not read. Callers take the value out as an
// int.
Found RegisterReading(const PrinterInformation& info, int number) {
    const auto found = info.registers.find(number);
    if (found == info.registers.end() || !found->second.Asked())
        return Absent;
    return found->second.value ? Value(*found->second.value) : NotRead();
}

Found Seconds(const PrinterInformation& info, int high, int low) {
    const Found highByte = RegisterReading(info, high);
    const Found lowByte = RegisterReading(info, low);
    // Absence is tested before a missing value: if either register is not offered, the setting is
    // absent even when the other one was read.
    if (!highByte.offered || !lowByte.offered)
        return Absent;
    if (!highByte.value || !lowByte.value)
        return NotRead();
    // The high register counts in steps of 256: high 2 and low 88 give 2 * 256 + 88 = 600 seconds.
    return Value(std::get<int>(*highByte.value) * 256 + std::get<int>(*lowByte.value));
}

Found RT37Reading(const SettingDefinition& setting, const PrinterInformation& info) {
    switch (setting.group) {
    case G::BarcodeEngine: {
        const Found code = RegisterReading(info, RegisterBarcodeEngine);
        // Handing the result on unchanged keeps the difference between absent and not read. The
        // profile and option row cases below do the same.
        if (!code.value)
            return code;
        // The register holds the engine's code, not its place in the list, so it is looked up by
        // code. A code that no engine has ends as not read.
        for (const BarcodeEngine& engine : BarcodeEngines)
            if (engine.code == std::get<int>(*code.value))
                return Value(std::string(engine.name));
        return NotRead();
    }
    case G::AutoOff:
        return Seconds(info, RegisterAutoOffHigh, RegisterAutoOffLow);
    case G::UsbAutoOff:
        return Seconds(info, RegisterUsbAutoOffHigh, RegisterUsbAutoOffLow);
    case G::Profile: {
        const Found index = RegisterReading(info, RegisterProfile);
        return index.value ? Named(RT37ProfileNames, std::get<int>(*index.value)) : index;
    }
    // The groups without a case above are the on/off rows made by Row, whose item is an index into
    // RT37OptionRows. Any other setting that ended up here would be read through an unrelated
    // option row.
    default: {
        const OptionRow& row = RT37OptionRows[static_cast<std::size_t>(setting.item)];
        const Found value = RegisterReading(info, row.registerNumber);
        return value.value ? Value(ChecksRow(row, std::get<int>(*value.value))) : value;
    }
    }
}

// An empty result means the block is there and the caller may dereference its value. Otherwise the
// result holds the state that every setting of the block shares, so callers must test this before
// touching the fields.
template <class Fields> std::optional<Found> BlockState(const Reading<Fields>& block) {
    if (!block.Asked())
        return Absent;
    if (!block.value)
        return NotRead();
    return std::nullopt;
}

Found GeneralReading(const SettingDefinition& setting, const PrinterInformation& info) {
    if (const std::optional<Found> state = BlockState(info.general))
        return *state;
    const GeneralBlockFields& general = *info.general.value;
    // The auto-off time is the one number of this group, so the kind is enough to pick it. A
    // negative time stands for a reading that did not come.
    if (setting.kind == K::Number)
        return general.autoOffMinutes < 0 ? NotRead() : Value(general.autoOffMinutes);
    // Density is what remains after the two names, so another choice added to this group would
    // read as the density until it gets its own test.
    const int index = setting.name == "country"     ? general.country
                      : setting.name == "code-page" ? general.codePage
                                                    : general.density;
    return Named(setting.choices, index);
}

Found BluetoothReading(const SettingDefinition& setting, const PrinterInformation& info) {
    if (const std::optional<Found> state = BlockState(info.bluetooth))
        return *state;
    const BluetoothBlockFields& bluetooth = *info.bluetooth.value;
    // Three rows share this group: the switch is told by its kind, and of the two texts the secret
    // one is the pairing key.
    if (setting.kind == K::Switch)
        return Value(bluetooth.savePairing);
    return Value(setting.secret ? bluetooth.key : bluetooth.name);
}

// A field that is present but empty is a value, the empty text; not read is kept for a field that
// is missing.
Found TextField(const std::optional<std::string>& field) {
    return field ? Value(*field) : NotRead();
}

// An address that is not four proper groups counts as not read, so each address among the readings
// would also pass ValueAllowed.
Found AddressField(const std::optional<std::string>& field) {
    return field && IsAddress(*field) ? Value(*field) : NotRead();
}

Found PortField(const std::optional<std::string>& field) {
    const std::optional<int> port = field ? WholeNumber<int>(*field) : std::nullopt;
    return port && *port >= 1 ? Value(*port) : NotRead();
}

// A digit the field shows at its minimum when the printer leaves it empty, as the window does.
Found SpinField(const SettingDefinition& setting, const std::optional<int>& field) {
    // A channel of 0 becomes 1, its lowest, and a number above the highest becomes the highest.
    // The clamp needs lowest <= highest in the setting's row.
    return field ? Value(std::clamp(*field, setting.lowest, setting.highest)) : NotRead();
}

Found WifiReading(const SettingDefinition& setting, const PrinterInformation& info) {
    if (const std::optional<Found> state = BlockState(info.wifi))
        return *state;
    const WifiBlockFields& wifi = *info.wifi.value;
    // The item of a Wifi row names its field here. The default is the password, so a new item
    // without a case of its own would show the password under another setting's name.
    switch (setting.item) {
    case WifiDhcp:
        return wifi.dhcp ? Value(*wifi.dhcp) : NotRead();
    case WifiAddress:
        return AddressField(wifi.address);
    case WifiMask:
        return AddressField(wifi.mask);
    case WifiPort:
        return PortField(wifi.port);
    case WifiMode:
        return wifi.mode ? Named(WifiModeNames, *wifi.mode) : NotRead();
    case WifiChannel:
        return SpinField(setting, wifi.channel);
    case WifiSsid:
        return TextField(wifi.ssid);
    case WifiSecurityType:
        return wifi.security ? Named(WifiSecurityNames, *wifi.security) : NotRead();
    case WifiKeyIndex:
        return SpinField(setting, wifi.keyIndex);
    default:
        return TextField(wifi.password);
    }
}

Found LanReading(const SettingDefinition& setting, const PrinterInformation& info) {
    if (const std::optional<Found> state = BlockState(info.lan))
        return *state;
    const LanBlockFields& lan = *info.lan.value;
    // Works as in WifiReading, with the port as the default.
    switch (setting.item) {
    case LanAddress:
        return AddressField(lan.address);
    case LanMask:
        return AddressField(lan.mask);
    case LanGateway:
        return AddressField(lan.gateway);
    default:
        return PortField(lan.port);
    }
}

Found ReadingOf(const SettingDefinition& setting, const TDPrinter& printer, const PrinterInformation& info) {
    if (!SettingOfFamily(setting, printer.PrinterFamily()))
        return Absent;
    switch (setting.group) {
    case G::Density:
        return printer.NameContainsAny(RT37SetupNames) ? WriteOnly : Absent;
    case G::Speed:
        // Decided from the rest, in ReadSettingValues.
        return Absent;
    case G::Switches:
        if (!printer.NameContainsAny(KvdSetupNames))
            return Absent;
        return Value(
            printer.HasFeature(static_cast<Feature>(static_cast<int>(Feature::Switch1) + setting.item)));
    case G::General:
        // The line spacing goes with the general settings' write.
        if (setting.writeOnly)
            return info.general.Asked() ? WriteOnly : Absent;
        return GeneralReading(setting, info);
    case G::Bluetooth:
        return BluetoothReading(setting, info);
    case G::Wifi:
        return WifiReading(setting, info);
    case G::Lan:
        return LanReading(setting, info);
    default:
        return RT37Reading(setting, info);
    }
}

} // namespace

std::span<const SettingDefinition> SettingDefinitions() {
    return Definitions;
}

bool SettingOfFamily(const SettingDefinition& setting, std::uint8_t family) {
    return setting.family == family ||
           (setting.family == BothSetupFamilies && (family == FamilyRT37 || family == FamilyKVD));
}

// The name must match exactly, case included; an unknown one gives null. The pointer leads into
// the constant table, so it stays valid and nobody has to free it.
const SettingDefinition* FindSetting(std::string_view name) {
    const auto* found =
        std::find_if(Definitions.begin(), Definitions.end(),
                     [name](const SettingDefinition& setting) { return setting.name == name; });
    return found == Definitions.end() ? nullptr : found;
}

// Goes by the type the value holds, not by the setting's kind. A secret text becomes one star per
// byte, so its length still shows and the text cannot be parsed back into the value.
std::string ValueText(const SettingDefinition& setting, const SettingValue& value) {
    if (const bool* on = std::get_if<bool>(&value))
        return *on ? "on" : "off";
    if (const int* number = std::get_if<int>(&value))
        return std::to_string(*number);
    return setting.secret ? std::string(std::get<std::string>(value).size(), '*')
                          : std::get<std::string>(value);
}

std::string AllowedText(const SettingDefinition& setting) {
    switch (setting.kind) {
    case K::Switch:
        return "on | off";
    case K::Number:
        if (setting.choices.empty())
            return std::to_string(setting.lowest) + "-" + std::to_string(setting.highest);
        [[fallthrough]];
    case K::Choice: {
        std::string text;
        for (const std::string_view choice : setting.choices)
            text += (text.empty() ? "" : " | ") + std::string(choice);
        return text;
    }
    case K::Text:
        if (setting.lowest > 0)
            return "text of " + std::to_string(setting.lowest) + " to " + std::to_string(setting.highest) +
                   " characters";
        return "text of up to " + std::to_string(setting.highest) + " characters";
    case K::Address:
        return "address such as 192.168.0.10";
    }
    return {};
}

bool ValueAllowed(const SettingDefinition& setting, const SettingValue& value, std::string& error) {
    const std::string name(setting.name);
    switch (setting.kind) {
    case K::Switch:
        if (std::holds_alternative<bool>(value))
            return true;
        error = name + " is on or off (true or false)";
        return false;
    case K::Number: {
        // A number of a list (the speeds) is one of its choices' numbers.
        const int* number = std::get_if<int>(&value);
        const bool listed = setting.choices.empty() ||
                            (number && std::find(setting.choices.begin(), setting.choices.end(),
                                                 std::to_string(*number)) != setting.choices.end());
        if (number && *number >= setting.lowest && *number <= setting.highest && listed)
            return true;
        error = name + (setting.choices.empty() ? " takes a whole number from " : " takes one of: ") +
                AllowedText(setting);
        return false;
    }
    default:
        break;
    }
    const std::string* text = std::get_if<std::string>(&value);
    if (!text) {
        error = name + " takes a text";
        return false;
    }
    if (setting.kind == K::Choice) {
        if (std::find(setting.choices.begin(), setting.choices.end(), *text) != setting.choices.end())
            return true;
        error = name + " takes one of: " + AllowedText(setting);
        return false;
    }
    if (setting.kind == K::Address) {
        if (IsAddress(*text))
            return true;
        error = name + " takes an address of four groups of 0-255, such as 192.168.0.10";
        return false;
    }
    // Bytes below a blank would be read by the printer as a field identifier or the command's end;
    // DEL and the C1 controls are no characters either.
    const bool plain = std::none_of(text->begin(), text->end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < ' ' || (byte >= 0x7F && byte <= 0x9F);
    });
    if (plain && text->size() >= static_cast<std::size_t>(setting.lowest) &&
        text->size() <= static_cast<std::size_t>(setting.highest))
        return true;
    error = name + " takes a " + AllowedText(setting) + ", without control characters";
    return false;
}

std::optional<SettingValue> ParseValueText(const SettingDefinition& setting, std::string_view text,
                                           std::string& error) {
    std::optional<SettingValue> value;
    switch (setting.kind) {
    case K::Switch: {
        const std::string word = Lower(text);
        if (word == "on" || word == "yes" || word == "true" || word == "1")
            value = true;
        else if (word == "off" || word == "no" || word == "false" || word == "0")
            value = false;
        break;
    }
    case K::Number:
        if (const std::optional<int> number = WholeNumber<int>(text))
            value = *number;
        break;
    case K::Choice:
        for (const std::string_view choice : setting.choices)
            if (Lower(choice) == Lower(text))
                value = std::string(choice);
        break;
    default:
        // What the operator gives is UTF-8; the printer keeps one byte a character, as a profile's
        // texts are kept.
        if (std::optional<std::string> bytes = Utf8ToLatin1(text)) {
            value = std::move(*bytes);
            break;
        }
        error = std::string(setting.name) + " takes UTF-8 text of characters the printer has a code for";
        return std::nullopt;
    }
    if (!value) {
        value = std::string(text);
        ValueAllowed(setting, *value, error);
        return std::nullopt;
    }
    if (!ValueAllowed(setting, *value, error))
        return std::nullopt;
    return value;
}

namespace {

// A missing name and a value of another type both give nothing, so callers cannot tell them apart.
// The map's std::less<> lets find take the string_view without building a string.
template <class T> std::optional<T> Get(const SettingValues& values, std::string_view name) {
    const auto found = values.find(name);
    if (found == values.end() || !std::holds_alternative<T>(found->second))
        return std::nullopt;
    return std::get<T>(found->second);
}

} // namespace

std::optional<bool> SwitchOf(const SettingValues& values, std::string_view name) {
    return Get<bool>(values, name);
}

std::optional<int> NumberOf(const SettingValues& values, std::string_view name) {
    return Get<int>(values, name);
}

std::optional<std::string> TextOf(const SettingValues& values, std::string_view name) {
    return Get<std::string>(values, name);
}

// The index counts from 0 in the setting's own choices, so the third name gives 2. For settings
// read through Named it is the printer's own index again; for the barcode engine it is a place in
// BarcodeEngines, whose entry holds the code. An unknown setting or name gives nothing.
std::optional<int> ChoiceOf(const SettingValues& values, std::string_view name) {
    const SettingDefinition* setting = FindSetting(name);
    const std::optional<std::string> text = TextOf(values, name);
    if (!setting || !text)
        return std::nullopt;
    const auto found = std::find(setting->choices.begin(), setting->choices.end(), *text);
    if (found == setting->choices.end())
        return std::nullopt;
    return static_cast<int>(found - setting->choices.begin());
}

SettingReadings ReadSettingValues(const TDPrinter& printer, const PrinterInformation& info) {
    SettingReadings readings;
    for (const SettingDefinition& setting : Definitions) {
        Found found = ReadingOf(setting, printer, info);
        if (found.value)
            readings.values.emplace(std::string(setting.name), std::move(*found.value));
        else if (found.writeOnly)
            readings.writeOnly.emplace(setting.name);
        else if (found.offered)
            readings.notRead.emplace(setting.name);
    }
    // A printer with settings of its own takes a serial speed too.
    const bool hasSettings = !readings.values.empty() || !readings.notRead.empty();
    for (const SettingDefinition& setting : Definitions)
        if (hasSettings && setting.group == G::Speed && SettingOfFamily(setting, printer.PrinterFamily()))
            readings.writeOnly.emplace(setting.name);
    return readings;
}

// This and FamilyOfKey are each other's inverse and must change together, or a key given out here
// would not be recognized there.
std::string_view FamilyKey(std::uint8_t family) {
    if (family == FamilyRT37)
        return "RT-37";
    if (family == FamilyKVD)
        return "KVD";
    return {};
}

// The match is exact, so "rt-37" gives nothing, and so does the empty key that FamilyKey returns
// for other families.
std::optional<std::uint8_t> FamilyOfKey(std::string_view key) {
    if (key == "RT-37")
        return FamilyRT37;
    if (key == "KVD")
        return FamilyKVD;
    return std::nullopt;
}

} // namespace quillset
