// The information and settings commands: battery, serial numbers, clock, RT-37 registers, the
// KVD settings and settings blocks, Bluetooth, WiFi and LAN settings, user text and self-tests.
// Reads answer from the printer's memory in the configuration; writes and stores change it.
#include "link/WholeNumber.h"
#include "sim/CommandTable.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace quillset::sim {

namespace {

constexpr std::uint8_t ReadingOffset = 32;
constexpr std::size_t ShortSerialBytes = 8;
constexpr std::size_t SwitchCount = 10;
constexpr std::size_t ClockFields = 6; // the host sets everything but the second
constexpr std::uint8_t FieldIdentifierEnd = 0x20;

// The speed each ESC S code selects. The RT-37 has no 38400: its code 4 is 19200.
struct SpeedCodeRow {
    std::uint8_t code;
    std::uint32_t rt37;
    std::uint32_t kvd;
};
constexpr auto SpeedCodes = std::to_array<SpeedCodeRow>({
    {0, 1200, 1200},
    {1, 2400, 2400},
    {2, 4800, 4800},
    {3, 9600, 9600},
    {4, 19200, 19200},
    {5, 57600, 57600},
    {6, 115200, 115200},
    {7, 0, 38400},
});

// Firmware from which the KVD family answers its settings blocks.
constexpr int GeneralBlockFirmware = 141;
constexpr int BluetoothBlockFirmware = 154;
constexpr int WifiBlockFirmware = 167;

InformationConfig& Info(Printer& printer) {
    return printer.Config().info;
}

int FirmwareNumber(const PrinterConfig& config) {
    int number = 0;
    for (std::size_t i = 0; i < 3; ++i)
        number = number * 10 + (i < config.firmware.size() ? config.firmware[i] - '0' : 0);
    return number;
}

std::string TextAfter(std::size_t prefix, ByteView command) {
    std::string text(command.begin() + static_cast<std::ptrdiff_t>(prefix), command.end());
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

Bytes WithNul(const std::string& text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0x00);
    return bytes;
}

// The speed a code stands for on this printer; none for a code it does not know, or on a
// family that has no speed command.
std::optional<std::uint32_t> SpeedOfCode(const Printer& printer, std::uint8_t code) {
    for (const SpeedCodeRow& row : SpeedCodes) {
        const std::uint32_t speed = printer.Family() == 1 ? row.rt37 : printer.Family() == 3 ? row.kvd : 0;
        if (row.code == code && speed != 0)
            return speed;
    }
    return std::nullopt;
}

// --- Measures ------------------------------------------------------------------------------

template <std::size_t Prefix> std::optional<std::size_t> UntilNul(ByteView command) {
    for (std::size_t i = Prefix; i < command.size(); ++i)
        if (command[i] == 0x00)
            return i + 1;
    return std::nullopt;
}

// GS ) is a register request of the RT-37, ended by a NUL, or the ten switch digits of the KVD
// family, which have none.
std::optional<std::size_t> RegisterOrSwitches(ByteView command) {
    constexpr std::size_t Prefix = 2;
    for (std::size_t i = Prefix; i < command.size(); ++i) {
        if (command[i] == 0x00)
            return i + 1;
        if (command[i] != '0' && command[i] != '1')
            return UntilNul<Prefix>(command);
        if (i + 1 - Prefix == SwitchCount)
            return i + 1;
    }
    return std::nullopt;
}

std::optional<std::size_t> UserTextLength(ByteView command) {
    constexpr std::size_t Prefix = 2;
    if (command.size() <= Prefix)
        return std::nullopt;
    return Prefix + 1 + command[Prefix];
}

// --- Readings and serial numbers ----------------------------------------------------------

void ReadBattery(Printer& printer, ByteView) {
    const InformationConfig& info = Info(printer);
    printer.ReplyData({static_cast<std::uint8_t>(info.voltage + ReadingOffset),
                       static_cast<std::uint8_t>(info.temperature + ReadingOffset)});
}

void ReadShortSerial(Printer& printer, ByteView) {
    std::string serial = Info(printer).shortSerial;
    if (serial.empty())
        return;
    serial.resize(ShortSerialBytes, ' ');
    printer.ReplyData(Bytes(serial.begin(), serial.end()));
}

void ReadSerial(Printer& printer, ByteView) {
    if (!Info(printer).serial.empty())
        printer.ReplyData(WithNul(Info(printer).serial));
}

// --- Clock ----------------------------------------------------------------------------------

void ReadClock(Printer& printer, ByteView) {
    const std::optional<SimClock>& clock = Info(printer).clock;
    if (!clock)
        return;
    // Two digits per field whatever a test put in the clock, so the reply keeps its 21 bytes.
    const auto two = [](int value) { return static_cast<unsigned>((value % 100 + 100) % 100); };
    std::array<char, 21> text{};
    std::snprintf(text.data(), text.size(), "%02u %02u %02u %02u %02u %02u %02u", two(clock->year),
                  two(clock->month), two(clock->day), two(clock->weekday), two(clock->hour),
                  two(clock->minute), two(clock->second));
    printer.ReplyData(Bytes(text.begin(), text.end()));
}

// "YY MM DD WW hh mm": the clock starts the minute at its first second.
void SetClock(Printer& printer, ByteView command) {
    std::optional<SimClock>& clock = Info(printer).clock;
    const std::string text = TextAfter(2, command);
    std::array<int, ClockFields> fields{};
    for (std::size_t i = 0; i < ClockFields; ++i) {
        const std::optional<int> field = i * 3 + 2 <= text.size()
                                             ? WholeNumber<int>(std::string_view(text).substr(i * 3, 2))
                                             : std::nullopt;
        if (!field)
            return;
        fields[i] = *field;
    }
    if (clock)
        *clock = SimClock{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], 0};
}

// --- Registers and switches ------------------------------------------------------------------

// The KVD printer reports its switches in the identification: SW1-SW3 in bits 2..0 of the third
// feature byte, SW4-SW10 in bits 6..0 of the fourth.
void ReportSwitches(PrinterConfig& config, const std::string& switches) {
    auto low = static_cast<std::uint8_t>(config.featureBytes[2] & ~0x07u);
    auto high = static_cast<std::uint8_t>(config.featureBytes[3] & ~0x7Fu);
    for (std::size_t i = 0; i < 3; ++i)
        if (switches[i] == '1')
            low = static_cast<std::uint8_t>(low | 1u << (2 - i));
    for (std::size_t i = 3; i < SwitchCount; ++i)
        if (switches[i] == '1')
            high = static_cast<std::uint8_t>(high | 1u << (SwitchCount - 1 - i));
    config.featureBytes[2] = low;
    config.featureBytes[3] = high;
}

void Register(Printer& printer, ByteView command) {
    InformationConfig& info = Info(printer);
    const std::string text = TextAfter(2, command);
    const Faults& faults = printer.Config().faults;
    if (printer.Family() == 3) {
        if (text.size() == SwitchCount && !faults.ignoresSwitchWrites) {
            info.switches = text;
            ReportSwitches(printer.Config(), text);
        }
        return;
    }
    const std::size_t blank = text.find(' ');
    const std::optional<int> number = WholeNumber<int>(std::string_view(text).substr(0, blank));
    if (printer.Family() != 1 || !number || !info.registers.contains(*number))
        return;
    if (blank == std::string::npos) {
        printer.ReplyData(WithNul(std::to_string(*number) + ' ' + std::to_string(info.registers[*number])));
        return;
    }
    const std::optional<int> value = WholeNumber<int>(std::string_view(text).substr(blank + 1));
    if (value && !info.readOnlyRegisters.contains(*number) && !faults.ignoredRegisterWrites.contains(*number))
        info.registers[*number] = *value;
}

// --- Settings blocks -------------------------------------------------------------------------

std::string GeneralBlock(const PrinterConfig& config) {
    const KvdGeneralSettings& general = *config.info.general;
    // Fields 0 to 2 carry nothing the host reads; the ZR-4400 leaves out field 0.
    std::string block = config.model == Model::ZR4400 ? "0,0," : "0,0,0,";
    for (const int field :
         {general.country, general.codePage, general.density, general.printSpeed, general.autoOffMinutes})
        block += std::to_string(field) + ',';
    block.pop_back();
    return block;
}

std::string FieldsBlock(const SettingsFields& fields) {
    std::string block;
    for (const auto& [id, value] : fields) {
        block += static_cast<char>(id);
        block += value;
    }
    return block;
}

std::optional<std::string> SettingsBlock(const PrinterConfig& config, char digit) {
    const InformationConfig& info = config.info;
    const bool kvd = FamilyOf(config.model) == 3;
    const int firmware = FirmwareNumber(config);
    switch (digit) {
    case '1':
        if (kvd && firmware >= GeneralBlockFirmware && info.general)
            return GeneralBlock(config);
        break;
    case '4':
        if (info.lan)
            return FieldsBlock(*info.lan);
        break;
    case '5':
        if (kvd && firmware >= BluetoothBlockFirmware && info.bluetooth)
            return FieldsBlock(*info.bluetooth);
        break;
    case '6':
        if (kvd && firmware >= WifiBlockFirmware && info.wifi)
            return FieldsBlock(*info.wifi);
        break;
    default:
        break;
    }
    return std::nullopt;
}

void ReadSettingsBlock(Printer& printer, ByteView command) {
    if (const std::optional<std::string> block =
            SettingsBlock(printer.Config(), static_cast<char>(command[2])))
        printer.ReplyData(WithNul(*block));
}

// --- KVD general settings ----------------------------------------------------------------------

template <std::optional<int> PrinterState::Settings::*Field>
void SendSetting(Printer& printer, ByteView command) {
    printer.State().settings.*Field = command[2];
}

// The settings sent since the last store, with the density and line spacing of the print state.
void StoreKvdSettings(Printer& printer, ByteView) {
    std::optional<KvdGeneralSettings>& general = Info(printer).general;
    PrinterState& state = printer.State();
    if (!general)
        return;
    general->autoOffMinutes = state.settings.autoOffMinutes.value_or(general->autoOffMinutes);
    general->codePage = state.settings.codePage.value_or(general->codePage);
    general->country = state.settings.country.value_or(general->country);
    general->density = state.intensity;
    general->lineSpacing = state.lineSpacing;
    const int stores = state.settings.stores + 1;
    state.settings = {};
    state.settings.stores = stores;
}

// ESC > 0 stores the RT-37 settings; ESC > alone is the total reset. An ESC > that ends what
// arrived is taken as the reset: the RT-37 gets its store inside one link frame, whole, and
// unframed input reaches the printer in batches that may end anywhere.
std::optional<std::size_t> StoreOrReset(ByteView command) {
    return (command.size() >= 3 && command[2] == 0x00) ? 3 : 2;
}
void StoreOrResetPrinter(Printer& printer, ByteView command) {
    PrinterState& state = printer.State();
    if (command.size() == 3) {
        ++state.settings.stores;
        // What it prints with is what it keeps, whoever set it.
        if (printer.Family() == 1)
            Info(printer).rt37Density = state.intensity;
        if (state.settings.speedCode && printer.Family() == 1)
            if (const std::optional<std::uint32_t> speed = SpeedOfCode(printer, *state.settings.speedCode))
                state.nextSpeed = speed;
        return;
    }
    printer.Reset();
    ++printer.State().totalResets;
}
// The RT-37 keeps the new speed until ESC > 0 stores it; the KVD family writes it to its flash
// at once (the host stores the other settings first and waits out the write after ESC S). Either
// way the printer answers the command at its old speed and runs at the new one from then on.
void SetSpeed(Printer& printer, ByteView command) {
    PrinterState& state = printer.State();
    state.settings.speedCode = command[2];
    if (printer.Family() == 3)
        if (const std::optional<std::uint32_t> speed = SpeedOfCode(printer, command[2]))
            state.nextSpeed = speed;
}

void SetUserText(Printer& printer, ByteView command) {
    Info(printer).userText = std::string(command.begin() + 3, command.end());
}

// The code pages by ESC u number, as the printer names them on its self-test.
constexpr auto CodePageLabels = std::to_array<std::string_view>({
    "437",     "850", "860", "Lithuanian", "852",  "Polish", "857",  "775",  "856",  "866",
    "Latvian", "737", "862", "1252",       "1250", "1254",   "1257", "1251", "1253", "1255",
});
constexpr int FontCellDots = 12;

// The switches as the identification reports them (see ReportSwitches): "SW1 SW9", or "none".
std::string SwitchesOn(const PrinterConfig& config) {
    std::string on;
    for (std::size_t i = 0; i < SwitchCount; ++i) {
        const bool set = i < 3 ? config.featureBytes[2] >> (2 - i) & 1
                               : config.featureBytes[3] >> (SwitchCount - 1 - i) & 1;
        if (set)
            on += (on.empty() ? "SW" : " SW") + std::to_string(i + 1);
    }
    return on.empty() ? "none" : on;
}

// What the printer holds of itself, as its self-test prints it.
std::vector<std::string> SelfTestLines(Printer& printer, const char* title) {
    const PrinterConfig& config = printer.Config();
    const std::optional<KvdGeneralSettings>& general = config.info.general;
    const int codePage = general ? general->codePage : 0;
    std::vector<std::string> lines{title, "Printer: " + config.name, "Firmware: " + config.firmware};
    if (!config.info.serial.empty())
        lines.push_back("Serial: " + config.info.serial);
    lines.push_back("Speed: " + std::to_string(config.speed) + " bit/s");
    if (codePage >= 0 && static_cast<std::size_t>(codePage) < CodePageLabels.size())
        lines.push_back("Code page: " + std::string(CodePageLabels[static_cast<std::size_t>(codePage)]));
    lines.push_back("Density: " + std::to_string(general ? general->density : printer.State().intensity));
    if (printer.Family() == 3)
        lines.push_back("Switches on: " + SwitchesOn(config));
    return lines;
}

// A line longer than the head goes on in the next, broken at a space where there is one.
std::vector<std::string> Wrapped(const std::string& line, std::size_t width) {
    std::vector<std::string> rows;
    std::string rest = line;
    while (rest.size() > width) {
        const std::size_t space = rest.rfind(' ', width);
        const std::size_t cut = space == std::string::npos || space == 0 ? width : space;
        rows.push_back(rest.substr(0, cut));
        rest = rest.substr(rest[cut] == ' ' ? cut + 1 : cut);
    }
    rows.push_back(rest);
    return rows;
}

void SelfTest(Printer& printer, const char* title) {
    printer.PrintOpenLine();
    const auto width = static_cast<std::size_t>(HeadWidthDots(printer.Config().model) / FontCellDots);
    for (const std::string& line : SelfTestLines(printer, title))
        for (std::string& row : Wrapped(line, width))
            printer.Print(PaperLine{std::move(row)});
}
void ShortSelfTest(Printer& printer, ByteView) {
    SelfTest(printer, "SELF TEST");
}
void LongSelfTest(Printer& printer, ByteView) {
    SelfTest(printer, "LONG SELF TEST");
}

// --- Bluetooth, WiFi and LAN -----------------------------------------------------------------

// Each field is an identifier byte below 0x20 and its text up to the next identifier.
void MergeFields(std::optional<SettingsFields>& block, std::string_view text) {
    if (!block)
        return;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto id = static_cast<std::uint8_t>(text[i]);
        std::size_t end = i + 1;
        while (end < text.size() && static_cast<std::uint8_t>(text[end]) >= FieldIdentifierEnd)
            ++end;
        if (id < FieldIdentifierEnd)
            (*block)[id] = std::string(text.substr(i + 1, end - i - 1));
        i = end;
    }
}

template <std::optional<SettingsFields> InformationConfig::*Block, std::size_t Prefix>
void SetFields(Printer& printer, ByteView command) {
    if (!printer.Config().faults.ignoresNetworkWrites)
        MergeFields(Info(printer).*Block, TextAfter(Prefix, command));
}

void SavePairing(Printer& printer, ByteView command) {
    std::optional<SettingsFields>& bluetooth = Info(printer).bluetooth;
    if (bluetooth && !printer.Config().faults.ignoresNetworkWrites)
        (*bluetooth)[1] = std::string(1, static_cast<char>(command.back()));
}

void SetPairingKey(Printer& printer, ByteView command) {
    std::optional<SettingsFields>& bluetooth = Info(printer).bluetooth;
    if (bluetooth && !printer.Config().faults.ignoresNetworkWrites)
        (*bluetooth)[2] = TextAfter(5, command);
}

constexpr auto Rows = std::to_array<CommandRow>({
    {"ESC `", "\033`", 0, nullptr, ReadBattery},
    {"ESC n", "\033n", 0, nullptr, ReadShortSerial},
    {"ESC N", "\033N", 0, nullptr, ReadSerial},
    {"GS C", "\035C", 0, nullptr, ReadClock},
    {"GS c", "\035c", 0, UntilNul<2>, SetClock},
    {"GS )", "\035)", 0, RegisterOrSwitches, Register},
    {"ESC s", "\033s", 1, nullptr, ReadSettingsBlock},
    {"ESC x", "\033x", 1, nullptr, SendSetting<&PrinterState::Settings::autoOffMinutes>},
    {"ESC u", "\033u", 1, nullptr, SendSetting<&PrinterState::Settings::codePage>},
    {"ESC R", "\033R", 1, nullptr, SendSetting<&PrinterState::Settings::country>},
    {"ESC ^", "\033^", 0, nullptr, StoreKvdSettings},
    {"ESC S", "\033S", 1, nullptr, SetSpeed},
    {"ESC >", "\033>", 0, StoreOrReset, StoreOrResetPrinter},
    {"GS t", "\035t", 0, UserTextLength, SetUserText},
    {"ESC T", "\033T", 0, nullptr, ShortSelfTest},
    {"ESC .", "\033.", 0, nullptr, LongSelfTest},
    {"ESC pair=", "\033pair=", 1, nullptr, SavePairing},
    {"ESC pwd=", "\033pwd=", 0, UntilNul<5>, SetPairingKey},
    {"ESC yBTH:", "\033yBTH:", 0, UntilNul<6>, SetFields<&InformationConfig::bluetooth, 6>},
    {"ESC yWAN:", "\033yWAN:", 0, UntilNul<6>, SetFields<&InformationConfig::wifi, 6>},
    {"ESC yLAN:", "\033yLAN:", 0, UntilNul<6>, SetFields<&InformationConfig::lan, 6>},
});

} // namespace

std::span<const CommandRow> InformationCommands() {
    return Rows;
}

} // namespace quillset::sim
