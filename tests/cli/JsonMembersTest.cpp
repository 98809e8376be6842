// Every member of the --json answers of identify, info, settings and detect, for every model, to
// its last member: compared with what the simulated printer holds and with the text output of the
// same command. The printer's readings are made unlike each other and unlike the factory's, so a
// member filled from its neighbour's reading, or left at a default, shows.
#include "cli/PortsCommand.h"
#include "link/Enumerate.h"
#include "profile/Json.h"
#include "sim/PrinterSimulator.h"
#include "support/JsonExpected.h"
#include "support/NamedCase.h"
#include "support/ProgramRun.h"
#include "support/ScratchFolder.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using quillset::JsonValue;
using quillset::sim::Model;
using quillset::sim::PrinterConfig;
using quillset::test::JsonExpected;
using E = JsonExpected;

// --- The readings the printer is given: as it keeps them and as both outputs must show them ---

constexpr std::string_view Serial = "QLS481516WX23";
// The same thirteen characters as Serial, with dashes put in after the 3rd, 9th and 11th: QLS,
// 481516, WX, 23. Both forms are written out by hand, so a change to one needs the same change to
// the other.
constexpr std::string_view SerialShown = "QLS-481516-WX-23";
// Held by the simulator beside the long number but expected in no output. It shares no run of
// characters with SerialShown that could hide a mix-up: an answer filled from the short number
// fails the comparison.
constexpr std::string_view ShortSerial = "87654321";
constexpr std::uint8_t Celsius = 35;
// 35 * 9 / 5 + 32 = 95 exactly, so the expected value does not depend on how the conversion
// rounds.
constexpr int Fahrenheit = 95;
// The 31 is shown as 2031, and the 4 after the day appears in neither of the two shown forms.
// Month, day, hour, minute and second all differ, so two of them swapped would show.
const quillset::sim::SimClock Clock{31, 11, 27, 4, 21, 45, 58};
constexpr std::string_view ClockIso = "2031-11-27T21:45:58";
constexpr std::string_view ClockShown = "2031/11/27 21:45:58";
constexpr std::string_view ReaderInfo = "Distinct UR 4.07;ISO14443A\r\n";
// What stands before the semicolon in ReaderInfo; the rest, with its line end, must not reach the
// output.
constexpr std::string_view ReaderShown = "Distinct UR 4.07";

// The KVD general block: every field a different index, and the names its lists give them.
const quillset::sim::KvdGeneralSettings General{6, 11, 5, 2, 47, 30};
// These four names are typed in by hand to match the indexes in General. Nothing here derives
// them, so a changed index needs its new name here too.
constexpr std::string_view CountryShown = "Italy";
constexpr std::string_view CodePageShown = "Greek (737)";
constexpr std::string_view DensityShown = "140%";
// Expected in the general block of info only: KvdSettings has no row for the print speed.
constexpr std::string_view PrintSpeedShown = "37 mm/s (1.5 inch/s)";

struct Field {
    std::uint8_t id;
    std::string kept;  // as the printer reports it in its block
    std::string shown; // as both outputs show it
};

// The pairing key must come out masked, one asterisk for each character: 86420 has five, so five
// asterisks are expected, in the JSON as in the text.
const std::vector<Field> BluetoothFields{
    {1, "0", "off"}, {2, "86420", "*****"}, {3, "Till-3 BT", "Till-3 BT"}};
// Numbers are kept in hexadecimal and shown in decimal: 1F90 is 8080 and B is 11. The address is
// kept as four bytes, 0A 01 02 03, and shown as 10.1.2.3. The nine characters of the password
// become nine asterisks. Field 8 has an empty shown form, and no expectation below asks for it.
const std::vector<Field> WifiFields{{1, "0A010203", "10.1.2.3"},
                                    {2, "FFFF0000", "255.255.0.0"},
                                    {3, "F", "off"},
                                    {4, "1F90", "8080"},
                                    {5, "1", "IBSS"},
                                    {6, "B", "11"},
                                    {7, "Floor-7", "Floor-7"},
                                    {8, "1", ""},
                                    {9, "4", "WPA2 PSK"},
                                    {10, "3", "3"},
                                    {11, "s3cret-pw", "*********"}};
const std::vector<Field> LanFields{{1, "AC100509", "172.16.5.9"},
                                   {2, "FFFFFC00", "255.255.252.0"},
                                   {3, "AC100501", "172.16.5.1"},
                                   {4, "0BB8", "3000"},
                                   {5, "02:AB:CD:EF:01:23", "02:AB:CD:EF:01:23"}};

// Looks a field up by its id and hands back a reference into the list, so the list must outlive
// the result; the three lists here are constants of the file. An id that is not there gives an
// empty string, on which the std::stoi calls below would throw, so ids read as numbers must be in
// the table.
const std::string& Shown(const std::vector<Field>& fields, std::uint8_t id) {
    for (const Field& field : fields)
        if (field.id == id)
            return field.shown;
    // Static because a reference to it is returned: a plain local would be gone by the time the
    // caller reads it.
    static const std::string none;
    return none;
}

// Builds what the simulator is loaded with. Only the kept form goes in; the shown form stays on
// the side of the expectations, so the program has to do the conversion itself.
quillset::sim::SettingsFields Kept(const std::vector<Field>& fields) {
    quillset::sim::SettingsFields kept;
    for (const Field& field : fields)
        kept[field.id] = field.kept;
    return kept;
}

// The RT-37's registers: sound on with the power-on and barcode beeps off, a bit image but no
// font, raw autoactive only, the universal reader as engine with the scanner detected but not
// initialised, USB A active in raw mode with VBUS off, USB B in slave mode with wake-up but not
// active, 600 s and 1200 s auto-off, profile 4.
const std::map<int, int> Registers{{0, 0b01011}, {1, 1},     {2, 0},  {3, 1},   {4, 0},  {5, 17},   {6, 1},
                                   {16, 0x85},   {17, 0x0A}, {30, 2}, {31, 88}, {32, 4}, {33, 176}, {99, 4}};
// The two names below are literals that go with Registers. RT37Setup and RT37Settings expect them
// in each row of the tables, so a register change that picks another engine or profile has to be
// followed here.
constexpr std::string_view EngineShown = "Universal Reader";
constexpr std::string_view ProfileShown = "RT-21 Emul";
// Spread over registers 30 and 31, high byte first: 2 * 256 + 88 = 600. Both bytes are non-zero,
// so losing either one or swapping them gives another number.
constexpr int AutoOffSeconds = 600;
// Registers 32 and 33 in the same way: 4 * 256 + 176 = 1200.
constexpr int UsbAutoOffSeconds = 1200;

// An option row of the RT-37 setup page: the register bit it shows, inverted for the beeps that
// the register counts as disabled; a mask of 0xFF is the register being not 0.
struct OptionBit {
    // The name the settings command lists the option by.
    std::string_view setting;
    // The label info shows for the same option. The leading blank and dash of the sub-options
    // belong to the text and are compared as they stand, in the JSON too.
    std::string_view row;
    int reg;
    int mask;
    bool inverted;
};

// The order counts: RT37Settings starts with these rows, and the test pairs its rows with the
// listed ones by position. Register 0 is 0b01011, so sound is checked; power-on and barcode beeps
// have their bits set and, being inverted, come out unchecked; the magstripe and BEL beeps have
// theirs clear and come out checked.
constexpr std::array<OptionBit, 16> OptionBits{{
    {"sound", "Sound Enabled", 0, 0x01, false},
    {"power-on-beep", " - Enable power on beep", 0, 0x02, true},
    {"magstripe-beep", " - Enable magstripe good read beep", 0, 0x04, true},
    {"barcode-beep", " - Enable barcode good read beep", 0, 0x08, true},
    {"bel-beep", " - Enable beep command (BEL)", 0, 0x10, true},
    {"raw-autoactive", "Serial Port Autoactive in RAW Mode (RT21)", 3, 0xFF, false},
    {"protocol-autoactive", "Serial Port Autoactive in PROTOCOL Mode (RT37)", 4, 0xFF, false},
    {"usb-a", "USBA Active", 16, 0x01, false},
    {"usb-a-slave", " - Slave mode (Uncheck for Master)", 16, 0x02, false},
    {"usb-a-raw", " - Raw mode (Uncheck for Protocol)", 16, 0x04, false},
    {"usb-a-wakeup", " - Wakeup enabled", 16, 0x08, false},
    {"usb-a-vbus-off", " - Turn VBUS off when printer is off", 16, 0x80, false},
    {"usb-b", "USBB Active", 17, 0x01, false},
    {"usb-b-slave", " - Slave mode (Uncheck for Master)", 17, 0x02, false},
    {"usb-b-raw", " - Raw mode (Uncheck for Protocol)", 17, 0x04, false},
    {"usb-b-wakeup", " - Wakeup enabled", 17, 0x08, false},
}};

// The last comparison flips the result for inverted rows: a set bit (true) against inverted (true)
// gives false. A register missing from the map makes at() throw, so a row that withholds a
// register may not take one that OptionBits names.
bool Checked(const OptionBit& bit, const std::map<int, int>& registers) {
    return ((registers.at(bit.reg) & bit.mask) != 0) != bit.inverted;
}

// The identification's feature bits as the printer sends them, in the order of their numbers:
// byte 27, 28, 30 or 31 of the block. The family-3 ones are cleared for the other families.
struct FeatureBit {
    std::string_view name;
    // The position in the identification block, not an index into featureBytes; FeatureByte turns
    // one into the other.
    int byte;
    std::uint8_t mask;
    // Makes HasFeature answer false for the other families even when the bit is set in what the
    // printer sends.
    bool family3Only;
};

// Names are the expected output letter for letter, odd spellings included, and they are also the
// keys HasFeature looks up. The row order is the order in which identify's features are expected.
// The ten SW rows must stay together at the end, because the switch lists run from FirstSwitch to
// the end of the table.
constexpr std::array<FeatureBit, 22> FeatureBits{{
    {"IrDA Support", 27, 0x01, false},
    {"Magnetic Stripe Reader Installed", 27, 0x02, false},
    {"MSR 3-Track Support", 27, 0x04, false},
    {"Katakana Symbols Support", 27, 0x08, false},
    {"Farenhait Temperature Mode", 27, 0x20, false},
    {"Bluetooth Support", 27, 0x40, true},
    {"Allow Firmware Upgrade", 28, 0x01, false},
    {"Korean Symbols Support", 28, 0x02, false},
    {"BlackMarks Support", 28, 0x04, false},
    {"BarcodeReader Installed", 28, 0x08, false},
    {"USBA Enabled", 28, 0x10, false},
    {"USBB Enabled", 28, 0x20, false},
    {"SW1: Enable sound messages", 30, 0x04, true},
    {"SW2: <CR> executed as <LF>", 30, 0x02, true},
    {"SW3: Disable <LF> command", 30, 0x01, true},
    {"SW4: Disable <LF> after <CR>", 31, 0x40, true},
    {"SW5: Default small font", 31, 0x20, true},
    {"SW6: Disable paper cover sensor", 31, 0x10, true},
    {"SW7: Enable BHT IrDA", 31, 0x08, true},
    {"SW8: Turn off bluetooth discoverability", 31, 0x04, true},
    {"SW9: Enable USB interface", 31, 0x02, true},
    {"SW10: USB interface in SLAVE mode", 31, 0x01, true},
}};
// Index of the SW1 row: twelve feature rows, 0 to 11, come before it. A feature added ahead of the
// switches raises this by one; otherwise it would be taken for a switch, and the numbers in names
// such as switch1 would shift.
constexpr std::size_t FirstSwitch = 12;

// The Support list's rows of feature bits, in the list's order; the Kanji row has no bit.
constexpr std::array<std::string_view, 13> SupportFeatureRows{
    "Magnetic Stripe Reader Installed",
    "MSR 3-Track Support",
    "BarcodeReader Installed",
    "Allow Firmware Upgrade",
    "IrDA Support",
    "Bluetooth Support",
    "USBA Enabled",
    "USBB Enabled",
    "Katakana Symbols Support",
    "Kanji Symbols Support",
    "Korean Symbols Support",
    "Farenhait Temperature Mode",
    "BlackMarks Support",
};

// Maps a position in the block to its place among the four bytes the config keeps. Numbers other
// than 27, 28 and 30 all end at the last byte, so a row in FeatureBits may use only these three
// and 31.
std::uint8_t FeatureByte(const PrinterConfig& config, int byte) {
    switch (byte) {
    case 27:
        return config.featureBytes[0];
    case 28:
        return config.featureBytes[1];
    case 30:
        return config.featureBytes[2];
    default:
        return config.featureBytes[3];
    }
}

// The first row of that name decides. A name that is in no row gives false, which is how the Kanji
// row of the Support list is expected unchecked. On the RT-21 the extra 0x48 in byte 27 sets the
// Katakana bit and the Bluetooth bit, yet only Katakana counts, since Bluetooth is read for family
// 3 alone.
bool HasFeature(const PrinterConfig& config, std::string_view name) {
    const int family = quillset::sim::FamilyOf(config.model);
    for (const FeatureBit& bit : FeatureBits)
        if (bit.name == name)
            return (family == 3 || !bit.family3Only) && (FeatureByte(config, bit.byte) & bit.mask) != 0;
    return false;
}

// --- The models --------------------------------------------------------------------------------

struct ModelReadings {
    // What sets one model's answers apart from the next one's. The voltages all differ, so a
    // reading taken from the wrong model's row would not pass.
    Model model;
    std::string_view modelName; // as detect names it
    // In tenths of a volt, as the simulator takes it: 62 goes with the shown 6.2.
    std::uint8_t voltage;
    std::string_view volts;
    std::optional<int> chargePercent; // the family's table; none for a family without one
    // Added with OR to the model's own bits, in the order of featureBytes: blocks 27, 28, 30 and
    // 31.
    std::array<std::uint8_t, 4> extraFeatures;
};

// Bits beyond each model's own: on the RT-21 the Bluetooth bit and switch bits, which its family
// does not read.
constexpr std::array<ModelReadings, 8> Models{{
    {Model::RT21, "RT-21", 62, "6.2", 40, {0x48, 0x00, 0x07, 0x7F}},
    {Model::RT37, "RT-37", 78, "7.8", 70, {0x00, 0x10, 0x00, 0x00}},
    {Model::MVT26, "MVT-26", 69, "6.9", std::nullopt, {0x00, 0x02, 0x00, 0x00}},
    {Model::KVD630, "KVD-630", 81, "8.1", std::nullopt, {0x01, 0x00, 0x00, 0x00}},
    {Model::KVD730, "KVD-730", 83, "8.3", std::nullopt, {0x00, 0x00, 0x00, 0x00}},
    {Model::RT48, "RT-48", 72, "7.2", std::nullopt, {0x00, 0x20, 0x00, 0x00}},
    {Model::ZR4400, "ZR-4400", 76, "7.6", std::nullopt, {0x20, 0x00, 0x00, 0x00}},
    {Model::SQT90, "SQT-90", 85, "8.5", std::nullopt, {0x00, 0x04, 0x00, 0x00}},
}};

// A model that is not in the table gets the RT-21's row rather than an error, so a new model needs
// its own row in Models before it is used here.
const ModelReadings& ReadingsOf(Model model) {
    for (const ModelReadings& readings : Models)
        if (readings.model == model)
            return readings;
    return Models[0];
}

int Family(const PrinterConfig& config) {
    return quillset::sim::FamilyOf(config.model);
}

// The model as it leaves the factory, at 115200 bit/s, with this test's readings in place of
// the factory's wherever the model has the part.
PrinterConfig DistinctConfig(Model model) {
    const ModelReadings& readings = ReadingsOf(model);
    PrinterConfig config = PrinterConfig::ForModel(model);
    // Has to agree with the --speed 115200 that JsonMembers::Run passes; detect is given no speed
    // and must report this one.
    config.speed = 115200;
    // OR keeps the bits the model is built with, so the expectations, which read the finished
    // config, see the factory's features and the extra ones together.
    for (std::size_t i = 0; i < config.featureBytes.size(); ++i)
        config.featureBytes[i] |= readings.extraFeatures[i];
    if (Family(config) == 3) {
        // Assigned rather than added with OR, so that the switches are a known mix whatever the
        // factory's are: 0x04 for SW1 and 0x01 for SW3 make 0x05 here, and 0x40, 0x10 and 0x02
        // make the 0x52 below. SW2, SW5, SW7, SW8 and SW10 are off.
        config.featureBytes[2] = 0x05; // SW1 and SW3
        config.featureBytes[3] = 0x52; // SW4, SW6 and SW9
    }
    quillset::sim::InformationConfig& info = config.info;
    info.voltage = readings.voltage;
    info.temperature = Celsius;
    info.serial = Serial;
    info.shortSerial = ShortSerial;
    // Here and below a part is replaced only where the factory config has it. Filling in a part
    // the model lacks would make the simulator answer for it, and the blocks that InfoExpected
    // wants as null would then be expected with members.
    if (info.clock)
        info.clock = Clock;
    if (!info.registers.empty())
        info.registers = Registers;
    if (info.general)
        info.general = General;
    if (info.bluetooth)
        info.bluetooth = Kept(BluetoothFields);
    if (info.wifi)
        info.wifi = Kept(WifiFields);
    if (info.lan)
        info.lan = Kept(LanFields);
    if (config.peripherals.universalReader.installed)
        config.peripherals.universalReader.info = ReaderInfo;
    return config;
}

// --- The text output ---------------------------------------------------------------------------

// A line the text output must hold; under a heading, between it and the next line that is not
// indented.
struct TextLine {
    // Empty when the line may stand anywhere in the output.
    std::string heading;
    // The complete line with its indent: Holds compares for equality, not for a part.
    std::string line;
};

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Walks the output once, and each line without an indent opens or closes the wanted section. That
// keeps apart lines that can stand under two headings, such as an address or a port under both
// WiFi and LAN. With an empty heading the whole output counts as the section.
bool Holds(const std::vector<std::string>& lines, const TextLine& wanted) {
    bool under = wanted.heading.empty();
    for (const std::string& line : lines) {
        // A heading matches alone or followed by a blank and more text. An empty line has no
        // indent either, so it ends the section.
        if (!wanted.heading.empty() && !line.starts_with(" "))
            under = line == wanted.heading || line.starts_with(wanted.heading + " ");
        if (under && line == wanted.line)
            return true;
    }
    return false;
}

// The text with every run of blanks made one: the listing pads its columns.
std::string Squeezed(const std::string& text) {
    // Blanks at the start are dropped, because nothing is kept until the first other character,
    // and the loop after it takes off the one a trailing run leaves: "  a   b " becomes "a b".
    // Only the blank itself is squeezed; tabs stay.
    std::string squeezed;
    for (const char c : text)
        if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' '))
            squeezed += c;
    while (!squeezed.empty() && squeezed.back() == ' ')
        squeezed.pop_back();
    return squeezed;
}

// What one command must answer: the JSON object and the lines of its text output.
struct Expected {
    E json = E::Object();
    std::vector<TextLine> text;
    // The exit status expected of both runs, with --json and without. It is 0 unless
    // SettingsExpected finds no settings (3) or the row withholds a reading (1).
    int status = 0;
};

std::string Box(bool checked) {
    return checked ? "[x]" : "[ ]";
}

// The shape shared by the rows of the Support list, the RT-37 options and the KVD switches.
E Row(std::string_view name, bool checked) {
    E row = E::Object();
    row.Set("name", E::String(std::string(name))).Set("checked", E::Boolean(checked));
    return row;
}

// A reading the printer is not to answer, for the rows that withhold one: the config without it,
// and the words the error names it by.
struct Withheld {
    // Called before the simulator is made and before the expectations are worked out, so both see
    // the same gap.
    std::function<void(PrinterConfig&)> remove;
    // Looked for inside the error member; the rest of the message is free.
    std::string named;
};

// The numeric members and most text lines want the number, so a leading zero would be dropped: 041
// would be expected as 41. The Name line of info uses config.firmware itself, unconverted. Text
// that does not begin with a number makes std::stoi throw.
int FirmwareNumber(const PrinterConfig& config) {
    return std::stoi(config.firmware);
}

// --- identify ---

constexpr std::array<std::string_view, 4> FamilyNames{"RT-21", "RT-37", "MVT-26",
                                                      "KVD-630 / KVD-730 / RT-48/ZR-4400"};

Expected IdentifyExpected(const PrinterConfig& config) {
    Expected expected;
    // Families 1 and 3 are the ones expected to speak the link protocol; the same two get the
    // reader lines further down.
    const bool link = Family(config) == 1 || Family(config) == 3;
    E features = E::Array();
    const std::string model(ReadingsOf(config.model).modelName);
    expected.text.push_back({"", "Printer: " + config.name});
    expected.text.push_back({"", "Model: " + model + ", of family " + std::to_string(Family(config)) + " (" +
                                     std::string(FamilyNames[static_cast<std::size_t>(Family(config))]) +
                                     ")"});
    expected.text.push_back({"", "Firmware version: " + std::to_string(FirmwareNumber(config))});
    expected.text.push_back({"", std::string("Link protocol: ") + (link ? "on" : "off")});
    // One list feeds both outputs, so the JSON array and the text lines cannot drift apart in what
    // is expected. It holds only the features that are on, whereas the Support list of info also
    // shows those that are off.
    std::vector<std::string> names;
    for (const FeatureBit& bit : FeatureBits)
        if (HasFeature(config, bit.name))
            names.emplace_back(bit.name);
    // These two follow from the link alone; the config's installed readers are not looked at. They
    // come after the feature bits.
    if (link) {
        names.emplace_back("Smart card reader reachable");
        names.emplace_back("Contactless reader reachable");
    }
    for (const std::string& name : names) {
        features.Append(E::String(name));
        expected.text.push_back({"Features:", "  " + name});
    }
    expected.json.Set("schema_version", E::Integer(1))
        .Set("command", E::String("identify"))
        .Set("printer", E::String(config.name))
        .Set("model", E::String(model))
        .Set("family", E::Integer(Family(config)))
        .Set("firmware_version", E::Integer(FirmwareNumber(config)))
        .Set("link_protocol", E::Boolean(link))
        .Set("features", std::move(features))
        .Set("error", E::Null());
    return expected;
}

// --- info ---

E Battery(const PrinterConfig& config, Expected& expected) {
    const ModelReadings& readings = ReadingsOf(config.model);
    std::string line = "Battery: " + std::string(readings.volts) + "V";
    // Without a charge table the text line ends at the volts, while the JSON keeps its
    // charge_percent member as null. The RT-37 line reads "Battery: 7.8V, 70% remains", the
    // KVD-730 one "Battery: 8.3V".
    if (readings.chargePercent)
        line += ", " + std::to_string(*readings.chargePercent) + "% remains";
    expected.text.push_back({"", line});
    E battery = E::Object();
    battery.Set("volts", E::Number(std::string(readings.volts)))
        .Set("charge_percent", readings.chargePercent ? E::Integer(*readings.chargePercent) : E::Null())
        .Set("charge_below", E::Boolean(false));
    return battery;
}

E Support(const PrinterConfig& config, Expected& expected) {
    E rows = E::Array();
    // Collected first and written to both outputs afterwards. Rows that are off stay in the list
    // with an empty box, so a row that has gone missing shows as well as a wrong one.
    std::vector<std::pair<std::string, bool>> support;
    for (const std::string_view name : SupportFeatureRows)
        support.emplace_back(name, HasFeature(config, name));
    // Only the RT-37 adds four rows from its registers. Register 6 is 1, so the scanner is
    // detected (bit 0x01) but not initialised (bit 0x02). Register 1 is 1 and register 2 is 0: a
    // bit image, but no font.
    if (Family(config) == 1) {
        const std::map<int, int>& registers = config.info.registers;
        support.emplace_back("Barcode Scanner Detected", (registers.at(6) & 0x01) != 0);
        support.emplace_back("Barcode Scanner Inited", (registers.at(6) & 0x02) != 0);
        support.emplace_back("Downloaded bit image present", registers.at(1) != 0);
        support.emplace_back("Downloaded font present", registers.at(2) != 0);
    }
    for (const auto& [name, checked] : support) {
        rows.Append(Row(name, checked));
        expected.text.push_back({"Support:", "  " + Box(checked) + " " + name});
    }
    return rows;
}

// Each of the RT-37's readings, or null with "(not read)" in the text when its register is missing.
E RT37Setup(const PrinterConfig& config, Expected& expected) {
    const std::map<int, int>& registers = config.info.registers;
    // A value spread over two registers counts as read only when both are there. With register 31
    // withheld, auto_off_seconds is null although register 30 still holds its 2, and the USB time
    // from registers 32 and 33 stays 1200.
    const auto has = [&](std::initializer_list<int> numbers) {
        for (const int number : numbers)
            if (!registers.contains(number))
                return false;
        return true;
    };
    const auto shown = [&](const std::string& label, bool read, const std::string& value) {
        expected.text.push_back({"RT-37 setup:", "  " + label + " " + (read ? value : "(not read)")});
    };
    E options = E::Array();
    // The options are looked up without asking whether their registers exist; the withheld rows
    // take away only register 31, which no option uses.
    for (const OptionBit& bit : OptionBits) {
        options.Append(Row(bit.row, Checked(bit, registers)));
        expected.text.push_back(
            {"RT-37 setup:", "  " + Box(Checked(bit, registers)) + " " + std::string(bit.row)});
    }
    const bool autoOff = has({30, 31});
    const bool usbAutoOff = has({32, 33});
    // Passed as read in each case, because no row of the tables withholds what the engine and the
    // profile come from.
    shown("Barcode Type:", true, std::string(EngineShown));
    shown("Predefined:", true, std::string(ProfileShown));
    shown("AutOff Time (sec):", autoOff, std::to_string(AutoOffSeconds));
    shown("AutOff USB (sec):", usbAutoOff, std::to_string(UsbAutoOffSeconds));
    E setup = E::Object();
    setup.Set("options", std::move(options))
        .Set("barcode_type", E::String(std::string(EngineShown)))
        .Set("predefined", E::String(std::string(ProfileShown)))
        .Set("auto_off_seconds", autoOff ? E::Integer(AutoOffSeconds) : E::Null())
        .Set("usb_auto_off_seconds", usbAutoOff ? E::Integer(UsbAutoOffSeconds) : E::Null())
        .Set("auto_off_fixed", E::Boolean(false));
    return setup;
}

// Lists all ten switches, on or off, from the same bits that identify names only when they are on.
// With the bytes 0x05 and 0x52, SW1, SW3, SW4, SW6 and SW9 are checked.
E KvdSwitches(const PrinterConfig& config, Expected& expected) {
    E rows = E::Array();
    for (std::size_t i = FirstSwitch; i < FeatureBits.size(); ++i) {
        const bool on = HasFeature(config, FeatureBits[i].name);
        rows.Append(Row(FeatureBits[i].name, on));
        expected.text.push_back({"KVD setup:", "  " + Box(on) + " " + std::string(FeatureBits[i].name)});
    }
    return rows;
}

// A block's heading with "(not read)" when the printer was asked for it and did not answer.
E Block(bool present, bool asked, const std::string& heading, Expected& expected,
        const std::function<E()>& members) {
    // Three outcomes: a block that is present gives its heading and its members; one that was
    // asked for and did not come gives "(not read)" and null; one the printer lacks gives null and
    // no line. The members are built only in the first, since building them also adds their text
    // lines to expected.
    if (present) {
        expected.text.push_back({"", heading});
        return members();
    }
    // InfoExpected passes true here for the general block of family 3 only. The other blocks are
    // simply absent from the expected text when the config has none.
    if (asked)
        expected.text.push_back({"", heading + " (not read)"});
    return E::Null();
}

// Adds the two blanks of indent that Holds needs to see the line as part of the section.
void Line(Expected& expected, const std::string& heading, const std::string& line) {
    expected.text.push_back({heading, "  " + line});
}

// Runs only through Block, when the config has the general settings. It takes its values from the
// constants, not from the config, because DistinctConfig has put General there.
E GeneralBlock(Expected& expected) {
    const std::string heading = "General Settings:";
    Line(expected, heading, "Country: " + std::string(CountryShown));
    Line(expected, heading, "Codepage: " + std::string(CodePageShown));
    Line(expected, heading, "Print Density: " + std::string(DensityShown));
    Line(expected, heading, "Print Speed: " + std::string(PrintSpeedShown));
    Line(expected, heading, "AutOff Time (min): " + std::to_string(General.autoOffMinutes));
    E block = E::Object();
    block.Set("country", E::String(std::string(CountryShown)))
        .Set("codepage", E::String(std::string(CodePageShown)))
        .Set("print_density", E::String(std::string(DensityShown)))
        .Set("print_speed", E::String(std::string(PrintSpeedShown)))
        .Set("auto_off_minutes", E::Integer(General.autoOffMinutes));
    return block;
}

E BluetoothBlock(Expected& expected) {
    const std::string heading = "Bluetooth Settings:";
    // The kept "0" is shown as off, so the box is empty and the member is false.
    const bool save = Shown(BluetoothFields, 1) == "on";
    Line(expected, heading, Box(save) + " Save pairing info");
    Line(expected, heading, "Pairing Key: " + Shown(BluetoothFields, 2));
    Line(expected, heading, "Device Name: " + Shown(BluetoothFields, 3));
    E block = E::Object();
    block.Set("save_pairing", E::Boolean(save))
        .Set("pairing_key", E::String(Shown(BluetoothFields, 2)))
        .Set("device_name", E::String(Shown(BluetoothFields, 3)));
    return block;
}

// The port, the channel and the key index are numbers in the JSON, converted from the same shown
// text that the text output must hold. The password appears only as its asterisks in both.
E WifiBlock(Expected& expected) {
    const std::string heading = "WiFi Settings:";
    const auto shown = [](std::uint8_t id) { return Shown(WifiFields, id); };
    const bool dhcp = shown(3) == "on";
    Line(expected, heading, Box(dhcp) + " Use DHCP");
    Line(expected, heading, "Address: " + shown(1));
    Line(expected, heading, "Mask: " + shown(2));
    Line(expected, heading, "Port: " + shown(4));
    Line(expected, heading, "Network Mode: " + shown(5));
    Line(expected, heading, "IBSS Channel: " + shown(6));
    Line(expected, heading, "Network SSID: " + shown(7));
    Line(expected, heading, "Security: " + shown(9));
    Line(expected, heading, "Key Index: " + shown(10));
    Line(expected, heading, "Password: " + shown(11));
    E block = E::Object();
    block.Set("dhcp", E::Boolean(dhcp))
        .Set("address", E::String(shown(1)))
        .Set("mask", E::String(shown(2)))
        .Set("port", E::Integer(std::stoi(shown(4))))
        .Set("network_mode", E::String(shown(5)))
        .Set("ibss_channel", E::Integer(std::stoi(shown(6))))
        .Set("ssid", E::String(shown(7)))
        .Set("security", E::String(shown(9)))
        .Set("key_index", E::Integer(std::stoi(shown(10))))
        .Set("password", E::String(shown(11)));
    return block;
}

// Takes its values from LanFields by id, as the WiFi block does from its own list. Only the port
// is a JSON number.
E LanBlock(Expected& expected) {
    const std::string heading = "LAN Settings:";
    const auto shown = [](std::uint8_t id) { return Shown(LanFields, id); };
    Line(expected, heading, "Address: " + shown(1));
    Line(expected, heading, "Mask: " + shown(2));
    Line(expected, heading, "Gateway: " + shown(3));
    Line(expected, heading, "Port: " + shown(4));
    Line(expected, heading, "MAC Address: " + shown(5));
    E block = E::Object();
    block.Set("address", E::String(shown(1)))
        .Set("mask", E::String(shown(2)))
        .Set("gateway", E::String(shown(3)))
        .Set("port", E::Integer(std::stoi(shown(4))))
        .Set("mac_address", E::String(shown(5)));
    return block;
}

// The model's parts as the factory builds it, against what the printer holds now: a part the
// model has but does not answer for is a reading that did not come.
Expected InfoExpected(const PrinterConfig& config) {
    // Needed to tell a part the model never had from one taken away for the test: config alone has
    // no clock in both cases. For the SQT-90 with its clock withheld, the factory still has one,
    // so the line is expected with "(not read)".
    const PrinterConfig factory = PrinterConfig::ForModel(config.model);
    const quillset::sim::InformationConfig& info = config.info;
    const bool kvd = Family(config) == 3;
    const bool link = Family(config) == 1 || kvd;
    // Either number is enough for the member to be expected. A row that withholds the serial
    // number therefore has to clear both.
    const bool serial = !info.serial.empty() || !info.shortSerial.empty();
    // The reader is expected only over the link: an installed one on a family without it leaves
    // the member null and the Name line without its UR part.
    const bool reader = link && config.peripherals.universalReader.installed;
    Expected expected;
    expected.text.push_back(
        {"", "Name: " + config.name + " ver " + config.firmware +
                 " Serial: " + (info.serial.empty() ? std::string("(not read)") : std::string(SerialShown)) +
                 (reader ? " UR: " + std::string(ReaderShown) : "")});
    expected.text.push_back(
        {"", "Temperature: " + std::to_string(Celsius) + " C, " + std::to_string(Fahrenheit) + " F"});
    // A model built without a clock has no clock line expected at all, and null in the JSON. A
    // withheld clock is null as well, but with a line saying it was not read.
    const bool clockModel = factory.info.clock.has_value();
    if (clockModel)
        expected.text.push_back(
            {"", "Real-time clock: " + (info.clock ? std::string(ClockShown) : std::string("(not read)"))});
    E temperature = E::Object();
    temperature.Set("celsius", E::Integer(Celsius)).Set("fahrenheit", E::Integer(Fahrenheit));
    E clock = E::Null();
    if (clockModel && info.clock)
        clock = E::Object().Set("set", E::Boolean(true)).Set("time", E::String(std::string(ClockIso)));
    // These four calls add text lines to expected as well as returning JSON. The order in which
    // the lines arrive does not matter, because Holds looks for each one separately.
    E battery = Battery(config, expected);
    E support = Support(config, expected);
    E setup = Family(config) == 1 ? RT37Setup(config, expected) : E::Null();
    E switches = kvd ? KvdSwitches(config, expected) : E::Null();
    expected.json.Set("schema_version", E::Integer(1))
        .Set("command", E::String("info"))
        .Set("printer", E::String(config.name))
        .Set("firmware_version", E::Integer(FirmwareNumber(config)))
        .Set("serial_number", serial ? E::String(std::string(SerialShown)) : E::Null())
        .Set("universal_reader", reader ? E::String(std::string(ReaderShown)) : E::Null())
        .Set("battery", std::move(battery))
        .Set("temperature", std::move(temperature))
        .Set("clock", std::move(clock))
        .Set("support", std::move(support))
        .Set("rt37_setup", std::move(setup))
        .Set("kvd_switches", std::move(switches))
        .Set("general_settings", Block(info.general.has_value(), kvd, "General Settings:", expected,
                                       [&] { return GeneralBlock(expected); }))
        .Set("bluetooth_settings", Block(info.bluetooth.has_value(), false, "Bluetooth Settings:", expected,
                                         [&] { return BluetoothBlock(expected); }))
        .Set("wifi_settings", Block(info.wifi.has_value(), false, "WiFi Settings:", expected,
                                    [&] { return WifiBlock(expected); }))
        .Set("lan_settings", Block(info.lan.has_value(), false, "LAN Settings:", expected,
                                   [&] { return LanBlock(expected); }))
        .Set("error", E::Null());
    return expected;
}

// --- settings ---

// A setting as the listing must show it: its JSON value and its text there ("on", "600").
struct SettingShown {
    std::string name;
    std::string kind;
    // Null both for a setting that cannot be reported and for one whose reading did not come;
    // writeOnly and text tell the two apart.
    E value;
    std::string text;
    bool writeOnly = false;
};

// A setting the printer takes and cannot report: listed without a value.
SettingShown WriteOnly(std::string name, std::string kind) {
    // "(not reported)" is for a value the printer never gives; "(not read)", used further down, is
    // for one it should have given.
    return {std::move(name), std::move(kind), E::Null(), "(not reported)", true};
}

SettingShown Switch(std::string name, bool on) {
    return {std::move(name), "switch", E::Boolean(on), on ? "on" : "off"};
}

SettingShown Number(std::string name, int value) {
    return {std::move(name), "number", E::Integer(value), std::to_string(value)};
}

// For values that look the same in the JSON and in the listing: names, addresses, texts and the
// masked secrets.
SettingShown Named(std::string name, std::string kind, const std::string& shown) {
    return {std::move(name), std::move(kind), E::String(shown), shown};
}

// The rows have to come in the order of the listing, because the test takes the allowed text of
// row i from the JSON's row i.
std::vector<SettingShown> RT37Settings(const PrinterConfig& config) {
    std::vector<SettingShown> settings;
    for (const OptionBit& bit : OptionBits)
        settings.push_back(Switch(std::string(bit.setting), Checked(bit, config.info.registers)));
    settings.push_back(Named("barcode-engine", "choice", std::string(EngineShown)));
    // Register 31 is the one the withheld row takes away. The setting keeps its row then, with
    // null in place of 600, so the rows after it stay in step with the listing.
    const bool autoOff = config.info.registers.contains(31);
    settings.push_back(autoOff ? Number("auto-off-seconds", AutoOffSeconds)
                               : SettingShown{"auto-off-seconds", "number", E::Null(), "(not read)"});
    settings.push_back(Number("usb-auto-off-seconds", UsbAutoOffSeconds));
    settings.push_back(Named("profile", "choice", std::string(ProfileShown)));
    settings.push_back(WriteOnly("print-density", "choice"));
    settings.push_back(WriteOnly("speed", "number"));
    return settings;
}

std::vector<SettingShown> KvdSettings(const PrinterConfig& config) {
    std::vector<SettingShown> settings;
    for (std::size_t i = FirstSwitch; i < FeatureBits.size(); ++i)
        settings.push_back(
            Switch("switch" + std::to_string(i - FirstSwitch + 1), HasFeature(config, FeatureBits[i].name)));
    const quillset::sim::InformationConfig& info = config.info;
    // Keeps the row when the general block is missing, with null and "(not read)". The Bluetooth,
    // WiFi and LAN groups below work the other way: without their block they have no rows.
    const auto general = [&](std::string name, std::string kind, const std::string& shown) {
        return info.general ? Named(std::move(name), std::move(kind), shown)
                            : SettingShown{std::move(name), std::move(kind), E::Null(), "(not read)"};
    };
    settings.push_back(general("country", "choice", std::string(CountryShown)));
    settings.push_back(general("code-page", "choice", std::string(CodePageShown)));
    settings.push_back(general("density", "choice", std::string(DensityShown)));
    settings.push_back(info.general ? Number("auto-off-minutes", General.autoOffMinutes)
                                    : SettingShown{"auto-off-minutes", "number", E::Null(), "(not read)"});
    // Listed for the whole family and without a value, whether or not the general block was read.
    settings.push_back(WriteOnly("line-spacing", "number"));
    if (info.bluetooth) {
        settings.push_back(Switch("bluetooth.save-pairing", Shown(BluetoothFields, 1) == "on"));
        settings.push_back(Named("bluetooth.name", "text", Shown(BluetoothFields, 3)));
        settings.push_back(Named("bluetooth.pairing-key", "text", Shown(BluetoothFields, 2)));
    }
    if (info.wifi) {
        const auto shown = [](std::uint8_t id) { return Shown(WifiFields, id); };
        settings.push_back(Switch("wifi.dhcp", shown(3) == "on"));
        settings.push_back(Named("wifi.address", "address", shown(1)));
        settings.push_back(Named("wifi.mask", "address", shown(2)));
        settings.push_back(Number("wifi.port", std::stoi(shown(4))));
        settings.push_back(Named("wifi.mode", "choice", shown(5)));
        settings.push_back(Number("wifi.channel", std::stoi(shown(6))));
        settings.push_back(Named("wifi.ssid", "text", shown(7)));
        settings.push_back(Named("wifi.security", "choice", shown(9)));
        settings.push_back(Number("wifi.key-index", std::stoi(shown(10))));
        settings.push_back(Named("wifi.password", "text", shown(11)));
    }
    // The MAC address that info shows has no row here, so the LAN group is four rows.
    if (info.lan) {
        const auto shown = [](std::uint8_t id) { return Shown(LanFields, id); };
        settings.push_back(Named("lan.address", "address", shown(1)));
        settings.push_back(Named("lan.mask", "address", shown(2)));
        settings.push_back(Named("lan.gateway", "address", shown(3)));
        settings.push_back(Number("lan.port", std::stoi(shown(4))));
    }
    settings.push_back(WriteOnly("speed", "number"));
    return settings;
}

// The listing's line of a setting: its name, its value, then what it takes (checked against the
// JSON's allowed afterwards).
Expected SettingsExpected(const PrinterConfig& config, std::vector<SettingShown>& shown) {
    // Besides the expectation it fills shown for the caller, who needs each name and text again to
    // check the listing once the allowed values are known from the JSON.
    Expected expected;
    // Families 0 and 2 get an empty list. From that follow an empty settings array, an error
    // holding "no settings" and the exit status 3, with the same outcome expected of the text run.
    shown = Family(config) == 1   ? RT37Settings(config)
            : Family(config) == 3 ? KvdSettings(config)
                                  : std::vector<SettingShown>{};
    E settings = E::Array();
    for (SettingShown& setting : shown) {
        E row = E::Object();
        row.Set("name", E::String(setting.name))
            .Set("kind", E::String(setting.kind))
            .Set("value", setting.value)
            .Set("write_only", E::Boolean(setting.writeOnly))
            .Set("allowed", E::AnyString());
        settings.Append(std::move(row));
    }
    expected.json.Set("schema_version", E::Integer(1))
        .Set("command", E::String("settings"))
        .Set("printer", E::String(config.name))
        .Set("settings", std::move(settings))
        .Set("error", shown.empty() ? E::StringHolding("no settings") : E::Null());
    // A printer without settings lacks what the command is for.
    expected.status = shown.empty() ? 3 : 0;
    return expected;
}

// --- detect ---

Expected DetectExpected(const PrinterConfig& config, const std::string& port) {
    // The family and the speed are wanted in the text in the form of the options that would
    // connect to the printer, as in "--family 3 --speed 115200" for the KVD-730. The command
    // itself is given neither.
    const ModelReadings& readings = ReadingsOf(config.model);
    const std::string familyName(FamilyNames[static_cast<std::size_t>(Family(config))]);
    Expected expected;
    expected.text.push_back({"", port + ": " + std::string(readings.modelName) + ", --family " +
                                     std::to_string(Family(config)) + " --speed " +
                                     std::to_string(config.speed) + " (" + familyName + "), firmware " +
                                     std::to_string(FirmwareNumber(config))});
    E printer = E::Object();
    printer.Set("port", E::String(port))
        .Set("model", E::String(std::string(readings.modelName)))
        .Set("name", E::String(config.name))
        .Set("family", E::Integer(Family(config)))
        .Set("family_name", E::String(familyName))
        .Set("speed", E::Integer(config.speed))
        .Set("firmware_version", E::Integer(FirmwareNumber(config)));
    // One port is searched because Run names it with --port, so the answer does not depend on what
    // else is plugged into the computer.
    expected.json.Set("schema_version", E::Integer(1))
        .Set("command", E::String("detect"))
        .Set("printers", E::Array().Append(std::move(printer)))
        .Set("ports_searched", E::Integer(1))
        .Set("port_errors", E::Array())
        .Set("error", E::Null());
    return expected;
}

// --- The cases ---------------------------------------------------------------------------------

struct MembersCase {
    // Becomes part of the test's name, for which GoogleTest takes letters, digits and underscores,
    // and it must be unlike the others of its suite.
    std::string name;
    Model model;
    std::string command; // identify, info, settings or detect
    // Empty for the rows in which the printer answers everything.
    std::optional<Withheld> withheld;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

std::vector<MembersCase> EveryCommandOfEveryModel() {
    std::vector<MembersCase> cases;
    // Eight models with four commands each make 32 rows. A model added to Models gets its four
    // without a change here.
    for (const ModelReadings& readings : Models)
        for (const std::string command : {"identify", "info", "settings", "detect"}) {
            cases.push_back({std::string(quillset::sim::ModelKey(readings.model)) + "_" + command,
                             readings.model, command, std::nullopt});
        }
    return cases;
}

// A reading withheld: its member null, and the error naming it.
std::vector<MembersCase> WithheldReadings() {
    return {
        {"kvd730_info_without_general_block", Model::KVD730, "info",
         Withheld{[](PrinterConfig& c) { c.info.general.reset(); }, "the general settings"}},
        {"kvd630_settings_without_general_block", Model::KVD630, "settings",
         Withheld{[](PrinterConfig& c) { c.info.general.reset(); }, "the general settings"}},
        {"rt37_info_without_register_31", Model::RT37, "info",
         Withheld{[](PrinterConfig& c) { c.info.registers.erase(31); }, "register 31"}},
        {"rt37_settings_without_register_31", Model::RT37, "settings",
         Withheld{[](PrinterConfig& c) { c.info.registers.erase(31); }, "register 31"}},
        {"rt21_info_without_serial", Model::RT21, "info",
         Withheld{[](PrinterConfig& c) {
                      // Both are cleared, since InfoExpected still expects a serial number while
                      // either is left.
                      c.info.serial.clear();
                      c.info.shortSerial.clear();
                  },
                  "the serial number"}},
        {"sqt90_info_without_clock", Model::SQT90, "info",
         Withheld{[](PrinterConfig& c) { c.info.clock.reset(); }, "the clock"}},
    };
}

class JsonMembers : public testing::TestWithParam<MembersCase> {
protected:
    // Runs the built program as a process of its own against the simulator's port, so the options,
    // the exit status and the split between output and errors are tested too.
    quillset::test::ProgramStreams Run(const std::string& port, const PrinterConfig& config,
                                       const std::string& command, bool json) const {
        // detect gets the port alone, since finding the family and the speed is its task; the
        // other commands are told both. The 115200 is the speed DistinctConfig sets.
        const std::string target = command == "detect" ? "--port " + port
                                                       : "--family " + std::to_string(Family(config)) +
                                                             " --port " + port + " --speed 115200";
        // With its input from /dev/null the program gets an end of file instead of waiting at a
        // terminal for an answer.
        return quillset::test::RunProgramApart(std::string(QUILLSET_CLI) + " " + target + " " + command +
                                               (json ? " --json" : "") + " </dev/null");
    }
};

} // namespace

// Sets up one printer and runs the command against it twice, first with --json and then without,
// holding both answers against expectations built from the same config. The JSON answer then
// supplies the allowed texts for the last check of the listing.
TEST_P(JsonMembers, EveryMemberIsWhatThePrinterHoldsAndWhatTheTextShows) {
    const MembersCase& row = GetParam();
    PrinterConfig config = DistinctConfig(row.model);
    // Has to come before the simulator and the expectations are made from config, or the printer
    // would still answer for the reading.
    if (row.withheld)
        row.withheld->remove(config);
    quillset::sim::PrinterSimulator printer(config);
    ASSERT_TRUE(printer.Start());
    const std::string port = printer.PortName();

    // Filled by SettingsExpected only. It stays empty for the other commands, so the loop over the
    // listing at the end does nothing for them.
    std::vector<SettingShown> settings;
    Expected expected = row.command == "identify"   ? IdentifyExpected(config)
                        : row.command == "info"     ? InfoExpected(config)
                        : row.command == "settings" ? SettingsExpected(config, settings)
                                                    : DetectExpected(config, port);
    // Puts an error in place of the null the builders set and expects status 1. The rest of the
    // answer stays expected: one reading that fails to come must not cost the others.
    if (row.withheld) {
        expected.json.Set("error", E::StringHolding(row.withheld->named));
        expected.status = 1;
    }

    const quillset::test::ProgramStreams json = Run(port, config, row.command, true);
    EXPECT_EQ(json.status, expected.status) << json.err;
    std::string error;
    const std::optional<JsonValue> answer = quillset::ParseJson(json.out, error);
    // Stops the test here, because everything below reads through answer.
    ASSERT_TRUE(answer) << error << "\n" << json.out;
    // One failure for each difference, so a single run shows all the members that are wrong.
    for (const std::string& difference : quillset::test::JsonDifferences(*answer, expected.json))
        ADD_FAILURE() << difference;

    const quillset::test::ProgramStreams text = Run(port, config, row.command, false);
    EXPECT_EQ(text.status, expected.status) << text.err;
    const std::vector<std::string> lines = LinesOf(text.out);
    for (const TextLine& line : expected.text)
        EXPECT_TRUE(Holds(lines, line)) << "the text output lacks \"" << line.line << "\""
                                        << (line.heading.empty() ? "" : " under " + line.heading) << "\n"
                                        << text.out;
    // The listing shows each setting's value and then what it takes, as the JSON's allowed.
    const JsonValue* listed = answer->Member("settings");
    // Takes the two lists row by row, which is why the builders keep the listing's order. listed
    // is null when the answer has no settings member, and the size checks keep a shorter list from
    // being read past its end.
    for (std::size_t i = 0; listed && i < settings.size() && i < listed->items.size(); ++i) {
        const JsonValue* allowed = listed->items[i].Member("allowed");
        ASSERT_TRUE(allowed);
        const std::string line = settings[i].name + " " + settings[i].text + " " + allowed->text;
        // Both sides are squeezed: the listing pads its columns, and an empty allowed text would
        // leave a blank at the end of the line built here.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& shown) { return Squeezed(shown) == Squeezed(line); }))
            << "the listing lacks \"" << line << "\"\n"
            << text.out;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryModel, JsonMembers, testing::ValuesIn(EveryCommandOfEveryModel()),
                         [](const testing::TestParamInfo<MembersCase>& row) { return row.param.name; });
INSTANTIATE_TEST_SUITE_P(Withheld, JsonMembers, testing::ValuesIn(WithheldReadings()),
                         [](const testing::TestParamInfo<MembersCase>& row) { return row.param.name; });

// ports has no printer behind it: every detail of a made-up sysfs, each unlike the others, is the
// file's own in the JSON and in the text.
TEST(JsonMembersOfPorts, EveryDetailIsWhatTheSystemTells) {
    namespace fs = std::filesystem;
    const quillset::test::ScratchFolder sysfs("json-members-sysfs");
    const fs::path& root = sysfs.Path();
    // The USB device's own folder holds the ids and the texts, its interface below holds the
    // driver link, and the tty's device link leads to the interface. The details asked for thus
    // lie at two levels, and the code has to go up from the interface to find the ids.
    const fs::path usb = root / "devices" / "usb1" / "1-1";
    const fs::path interface = usb / "1-1:1.0";
    fs::create_directories(interface);
    fs::create_directories(root / "bus" / "usb-serial" / "drivers" / "ftdi_sio");
    // The driver's expected name is the last part of the link's target, ftdi_sio; no file holds
    // it.
    fs::create_directory_symlink(root / "bus" / "usb-serial" / "drivers" / "ftdi_sio", interface / "driver");
    // Hexadecimal digits without a prefix, ended by a line feed: 0403 must be read as 0x0403,
    // which is 1027, and not as 403. The line feeds in this and the files below must not reach the
    // output.
    std::ofstream(usb / "idVendor") << "0403\n";
    std::ofstream(usb / "idProduct") << "6015\n";
    std::ofstream(usb / "manufacturer") << "Acme Works\n";
    std::ofstream(usb / "product") << "Till Cable\n";
    std::ofstream(usb / "serial") << "FT9Z81\n";
    fs::create_directories(root / "class" / "tty" / "ttyUSB0");
    fs::create_directory_symlink(interface, root / "class" / "tty" / "ttyUSB0" / "device");
    fs::create_directories(root / "class" / "tty" / "rfcomm0");
    // Written in small letters here and expected in capitals in both outputs.
    std::ofstream(root / "class" / "tty" / "rfcomm0" / "address") << "00:1a:7d:da:71:13\n";
    std::ofstream(root / "class" / "tty" / "rfcomm0" / "channel") << "7\n";
    // The tree has no entry for ircomm0, so its kind must come out as infrared with all the other
    // details null.
    const std::vector<quillset::SerialPortDetails> ports{
        quillset::SerialPortDetailsUnder(root.string(), "ttyUSB0"),
        quillset::SerialPortDetailsUnder(root.string(), "rfcomm0"),
        quillset::SerialPortDetailsUnder(root.string(), "ircomm0")};

    // Starts with each detail null, and the calls below fill in only what the made-up files give.
    // A USB detail that slipped into the Bluetooth port would then differ from null. The
    // description stays null for all three ports.
    const auto port = [](std::string name, std::string kind) {
        E entry = E::Object();
        entry.Set("name", E::String(std::move(name))).Set("kind", E::String(std::move(kind)));
        for (const char* member : {"description", "driver", "usb_vendor_id", "usb_product_id", "manufacturer",
                                   "product", "serial_number", "bluetooth_address", "bluetooth_channel"})
            entry.Set(member, E::Null());
        return entry;
    };
    E usbPort = port("ttyUSB0", "usb");
    usbPort.Set("driver", E::String("ftdi_sio"))
        .Set("usb_vendor_id", E::Integer(0x0403))
        .Set("usb_product_id", E::Integer(0x6015))
        .Set("manufacturer", E::String("Acme Works"))
        .Set("product", E::String("Till Cable"))
        .Set("serial_number", E::String("FT9Z81"));
    E bluetoothPort = port("rfcomm0", "bluetooth");
    bluetoothPort.Set("bluetooth_address", E::String("00:1A:7D:DA:71:13"))
        .Set("bluetooth_channel", E::Integer(7));
    E expected = E::Object();
    expected.Set("schema_version", E::Integer(1))
        .Set("command", E::String("ports"))
        .Set("ports", E::Array()
                          .Append(std::move(usbPort))
                          .Append(std::move(bluetoothPort))
                          .Append(port("ircomm0", "infrared")))
        .Set("error", E::Null());

    std::ostringstream json;
    // Called directly, without running the program: the ports command would look at the real
    // system instead of the made-up folder.
    quillset::cli::ShowPortsJson(ports, json);
    std::string error;
    const std::optional<JsonValue> answer = quillset::ParseJson(json.str(), error);
    ASSERT_TRUE(answer) << error;
    for (const std::string& difference : quillset::test::JsonDifferences(*answer, expected))
        ADD_FAILURE() << difference;
    std::ostringstream text;
    quillset::cli::ShowPorts(ports, text);
    // The whole text is compared here, not single lines, so an extra line, a changed order or a
    // stray blank fails as well. The ids appear as four hexadecimal digits, whereas the JSON has
    // them as plain integers.
    EXPECT_EQ(text.str(), "ttyUSB0: USB 0403:6015, Acme Works, Till Cable, serial FT9Z81, driver ftdi_sio\n"
                          "rfcomm0: Bluetooth 00:1A:7D:DA:71:13 channel 7\n"
                          "ircomm0: infrared\n");
}
