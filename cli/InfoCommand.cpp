// info: everything Get Information reads from the printer; set-clock: the printer's clock from
// this computer's.
#include "cli/Commands.h"
#include "cli/InfoTables.h"
#include "driver/FeatureNames.h"
#include "driver/InformationTables.h"
#include "driver/SettingsBlocks.h"
#include "driver/TDPrinter.h"
#include "link/WallClock.h"

#include <cstdio>
#include <map>
#include <span>

namespace quillset::cli {

namespace {

std::string VersionText(std::uint16_t version) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%d%02d", version / 100, version % 100);
    return text.data();
}

// ABCDEFGHIJKLM -> ABC-DEFGHI-JK-LM, from what the serial holds.
std::string GroupedSerial(const std::string& serial) {
    std::string grouped;
    std::size_t at = 0;
    for (const std::size_t length : {3, 6, 2, 2}) {
        if (at >= serial.size())
            break;
        if (!grouped.empty())
            grouped += '-';
        grouped += serial.substr(at, length);
        at += length;
    }
    return grouped;
}

std::string ClockText(const TDPrinter::ClockTime& clock) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d/%02d/%02d %02d:%02d:%02d", clock.year, clock.month,
                  clock.day, clock.hour, clock.minute, clock.second);
    return text.data();
}

template <std::size_t N> std::string NameOf(const std::array<std::string_view, N>& names, int index) {
    if (index < 0)
        return "(not read)";
    if (static_cast<std::size_t>(index) >= names.size())
        return "index " + std::to_string(index);
    return std::string(names[static_cast<std::size_t>(index)]);
}

// The window shows secrets as placeholder characters only.
std::string Hidden(const std::string& secret) {
    return std::string(secret.size(), '*');
}

const char* Check(bool set) {
    return set ? "[x]" : "[ ]";
}

// " UR: " and the reader's name, as the window's name line shows it, when a reader answers.
std::string UniversalReaderText(TDPrinter& printer) {
    if (!printer.HasFeature(Feature::ContactlessChannel))
        return {};
    std::array<char, TDPrinter::UrInfoTextSize> info{};
    if (!printer.UrOpenInfo(info.data(), info.size()))
        return {};
    printer.UrClose();
    return " UR: " + TDPrinter::UrReaderName(info.data());
}

void ShowName(TDPrinter& printer, std::ostream& out) {
    std::string serial;
    std::string serialText;
    if (printer.ReadSerial(serial))
        serialText = GroupedSerial(serial);
    else if (printer.ReadShortSerial(serial))
        serialText = serial;
    out << "Name: " << printer.PrinterName() << " ver " << VersionText(printer.FirmwareVersion())
        << " Serial: " << serialText << UniversalReaderText(printer) << "\n";
}

void ShowBatteryAndTemperature(TDPrinter& printer, std::ostream& out) {
    const int voltage = printer.ReadInfo(InfoVoltage);
    const int percent = printer.ReadInfo(InfoBatteryPercent);
    out << "Battery: " << voltage / 10 << "." << voltage % 10 << "V, " << percent << "% remains\n";
    out << "Temperature: " << printer.ReadInfo(InfoCelsius) << " C, " << printer.ReadInfo(InfoFahrenheit)
        << " F\n";
}

void ShowClock(TDPrinter& printer, std::ostream& out) {
    if (!printer.NameContainsAny(ClockModelNames))
        return;
    TDPrinter::ClockTime clock;
    out << "Real-time clock: " << (printer.ReadClock(clock) ? ClockText(clock) : "(not read)") << "\n";
}

// The RT-37 registers, each read once; a register not offered or not answered is missing.
class Registers {
public:
    explicit Registers(TDPrinter& printer) : printer_(printer) {}

    std::optional<int> operator[](int number) {
        if (!values_.contains(number))
            values_[number] = printer_.RegisterOffered(number) ? printer_.ReadRegister(number) : -1;
        const int value = values_[number];
        return value < 0 ? std::nullopt : std::optional<int>(value);
    }

    void ShowItems(std::span<const RegisterItem> items, std::ostream& out) {
        for (const RegisterItem& item : items) {
            const std::optional<int> value = (*this)[item.number];
            const bool any = value && (*value & item.mask) != 0;
            out << "  " << (value ? Check(any != item.inverted) : "[?]") << " " << item.text << "\n";
        }
    }

private:
    TDPrinter& printer_;
    std::map<int, int> values_;
};

void ShowSupport(TDPrinter& printer, Registers* registers, std::ostream& out) {
    out << "Support:\n";
    for (const SupportItem& item : SupportItems)
        out << "  " << Check(item.feature && printer.HasFeature(*item.feature)) << " " << item.text << "\n";
    if (registers)
        registers->ShowItems(RT37SupportItems, out);
}

std::string Seconds(Registers& registers, int high, int low) {
    const std::optional<int> highByte = registers[high];
    const std::optional<int> lowByte = registers[low];
    return highByte && lowByte ? std::to_string(*highByte * 256 + *lowByte) : "(not read)";
}

void ShowRT37Setup(TDPrinter& printer, Registers& registers, std::ostream& out) {
    out << "RT-37 setup:\n";
    registers.ShowItems(RT37SetupItems, out);
    if (printer.FirmwareVersion() >= RT37ScannerFirmware) {
        const std::optional<int> engine = registers[RegisterBarcodeEngine];
        std::string name = engine ? "code " + std::to_string(*engine) : "(not read)";
        for (const BarcodeEngine& known : BarcodeEngines)
            if (engine == known.code)
                name = known.name;
        out << "  Barcode Type: " << name << "\n";
    }
    if (const std::optional<int> profile = registers[RegisterProfile])
        out << "  Predefined: " << NameOf(RT37ProfileNames, *profile) << "\n";
    if (printer.FirmwareVersion() >= RT37AutoOffFirmware) {
        out << "  AutOff Time (sec): " << Seconds(registers, RegisterAutoOffHigh, RegisterAutoOffLow) << "\n";
        out << "  AutOff USB (sec): " << Seconds(registers, RegisterUsbAutoOffHigh, RegisterUsbAutoOffLow)
            << "\n";
    } else {
        out << "  AutOff Time (sec): " << RT37FixedAutoOffSeconds << " (fixed by the firmware)\n";
        out << "  AutOff USB (sec): " << RT37FixedUsbAutoOffSeconds << " (fixed by the firmware)\n";
    }
}

void ShowKvdSwitches(const TDPrinter& printer, std::ostream& out) {
    out << "KVD setup:\n";
    for (const FeatureName& name : FeatureNames)
        if (name.feature >= Feature::Switch1 && name.feature <= Feature::Switch10)
            out << "  " << Check(printer.HasFeature(name.feature)) << " " << name.text << "\n";
}

std::optional<std::string> ReadBlock(TDPrinter& printer, char digit) {
    std::string block;
    if (!printer.ReadSettingsBlock(digit, block))
        return std::nullopt;
    return block;
}

void Field(std::ostream& out, std::string_view label, const std::optional<std::string>& value) {
    if (value)
        out << "  " << label << " " << *value << "\n";
}

void ShowGeneralBlock(TDPrinter& printer, std::ostream& out) {
    const std::optional<std::string> block = ReadBlock(printer, GeneralBlock);
    if (!block)
        return;
    const GeneralBlockFields general = ParseGeneralBlock(*block, printer.PrinterName());
    out << "General Settings:\n";
    out << "  Country: " << NameOf(KvdCountryNames, general.country) << "\n";
    out << "  Codepage: " << NameOf(KvdCodePageNames, general.codePage) << "\n";
    out << "  Print Density: " << NameOf(KvdDensityNames, general.density) << "\n";
    out << "  Print Speed: " << NameOf(KvdPrintSpeedNames, general.printSpeed) << "\n";
    out << "  AutOff Time (min): " << general.autoOffMinutes << "\n";
}

void ShowBluetoothBlock(TDPrinter& printer, std::ostream& out) {
    const std::optional<std::string> block = ReadBlock(printer, BluetoothBlock);
    if (!block)
        return;
    const BluetoothBlockFields bluetooth = ParseBluetoothBlock(*block);
    out << "Bluetooth Settings:\n";
    out << "  " << Check(bluetooth.savePairing) << " Save pairing info\n";
    out << "  Pairing Key: " << Hidden(bluetooth.key) << "\n";
    out << "  Device Name: " << bluetooth.name << "\n";
}

void ShowWifiBlock(TDPrinter& printer, std::ostream& out) {
    const std::optional<std::string> block = ReadBlock(printer, WifiBlock);
    if (!block)
        return;
    const WifiBlockFields wifi = ParseWifiBlock(*block);
    const auto named = [](const auto& names, const std::optional<int>& index) -> std::optional<std::string> {
        return index ? std::optional(NameOf(names, *index)) : std::nullopt;
    };
    const auto number = [](const std::optional<int>& value) -> std::optional<std::string> {
        return value ? std::optional(std::to_string(*value)) : std::nullopt;
    };
    out << "WiFi Settings:\n";
    if (wifi.dhcp)
        out << "  " << Check(*wifi.dhcp) << " Use DHCP\n";
    Field(out, "Address:", wifi.address);
    Field(out, "Mask:", wifi.mask);
    Field(out, "Port:", wifi.port);
    Field(out, "Network Mode:", named(WifiModeNames, wifi.mode));
    Field(out, "IBSS Channel:", number(wifi.channel));
    Field(out, "Network SSID:", wifi.ssid);
    Field(out, "Security:", named(WifiSecurityNames, wifi.security));
    Field(out, "Key Index:", number(wifi.keyIndex));
    Field(out, "Password:", wifi.password ? std::optional(Hidden(*wifi.password)) : std::nullopt);
}

void ShowLanBlock(TDPrinter& printer, std::ostream& out) {
    const std::optional<std::string> block = ReadBlock(printer, LanBlock);
    if (!block)
        return;
    const LanBlockFields lan = ParseLanBlock(*block);
    out << "LAN Settings:\n";
    Field(out, "Address:", lan.address);
    Field(out, "Mask:", lan.mask);
    Field(out, "Gateway:", lan.gateway);
    Field(out, "Port:", lan.port);
    Field(out, "MAC Address:", lan.mac);
}

} // namespace

int InfoCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                std::ostream& err) {
    if (!arguments.empty()) {
        err << "quillset-cli: info takes no arguments\n";
        return ExitUsage;
    }
    const bool rt37 = printer.NameContainsAny(RT37SetupNames);
    Registers registers(printer);
    ShowName(printer, out);
    ShowBatteryAndTemperature(printer, out);
    ShowClock(printer, out);
    ShowSupport(printer, rt37 ? &registers : nullptr, out);
    if (rt37)
        ShowRT37Setup(printer, registers, out);
    if (printer.NameContainsAny(KvdSetupNames))
        ShowKvdSwitches(printer, out);
    ShowGeneralBlock(printer, out);
    ShowBluetoothBlock(printer, out);
    ShowWifiBlock(printer, out);
    ShowLanBlock(printer, out);
    return ExitOk;
}

int SetClockCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err) {
    if (!arguments.empty()) {
        err << "quillset-cli: set-clock takes no arguments\n";
        return ExitUsage;
    }
    if (!printer.NameContainsAny(ClockModelNames)) {
        err << "quillset-cli: the " << printer.PrinterName() << " has no real-time clock\n";
        return ExitFailed;
    }
    const TDPrinter::ClockTime clock = TDPrinter::ClockTime::Of(WallTimeNow());
    if (!printer.SetClock(clock)) {
        err << "quillset-cli: the clock cannot be set on firmware " << VersionText(printer.FirmwareVersion())
            << "\n";
        return ExitFailed;
    }
    TDPrinter::ClockTime read;
    if (!printer.ReadClock(read)) {
        err << "quillset-cli: the clock was sent but the printer did not report it back\n";
        return ExitFailed;
    }
    out << "Real-time clock: " << ClockText(read) << "\n";
    return ExitOk;
}

} // namespace quillset::cli
