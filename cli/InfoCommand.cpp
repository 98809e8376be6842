// info: everything Get Information reads from the printer; set-clock: the printer's clock from
// this computer's.
#include "cli/Commands.h"
#include "driver/FeatureNames.h"
#include "driver/InformationTables.h"
#include "driver/OptionLists.h"
#include "driver/Outcome.h"
#include "driver/PrinterInformation.h"
#include "driver/PrinterText.h"
#include "driver/SettingsBlocks.h"
#include "driver/TDPrinter.h"
#include "link/WallClock.h"

#include <cstdio>
#include <map>
#include <span>

namespace quillset::cli {

namespace {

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

void ShowName(const TDPrinter& printer, const PrinterInformation& info, std::ostream& out) {
    out << "Name: " << printer.PrinterName() << " ver " << VersionText(printer.FirmwareVersion())
        << " Serial: " << Shown(info.serial, AsItIs);
    if (const std::string reader = Shown(info.universalReader, AsItIs); !reader.empty())
        out << " UR: " << reader;
    out << "\n";
}

void ShowBattery(const TDPrinter& printer, const PrinterInformation& info, std::ostream& out) {
    std::string battery(NotReadText);
    if (info.voltage.value && info.chargeVoltage.value)
        battery =
            BatteryText(*info.voltage.value, ChargeOf(printer.PrinterFamily(), *info.chargeVoltage.value));
    out << "Battery: " << battery << "\n";
}

// The window shows no temperature, so the command line reads it after everything else.
void ShowTemperature(TDPrinter& printer, Outcome& outcome, std::ostream& out) {
    Reading<std::uint8_t> celsius;
    if (!outcome.Stopped())
        outcome.Read("the temperature", celsius,
                     [&](std::uint8_t& value) { return printer.ReadTemperature(value); });
    const std::string text = Shown(celsius, [](std::uint8_t value) {
        return std::to_string(value) + " C, " + std::to_string(Fahrenheit(value)) + " F";
    });
    out << "Temperature: " << (text.empty() ? std::string(NotReadText) : text) << "\n";
}

void ShowClock(const TDPrinter& printer, const PrinterInformation& info, std::ostream& out) {
    if (printer.NameContainsAny(ClockModelNames))
        out << "Real-time clock: " << Shown(info.clock, ClockText) << "\n";
}

// A row of a list: from a feature bit, or from a register, which may not have been read.
void ShowRow(const TDPrinter& printer, const PrinterInformation& info, const OptionRow& row,
             std::ostream& out) {
    if (row.registerNumber < 0) {
        out << "  " << Check(row.feature && printer.HasFeature(*row.feature)) << " " << row.text << "\n";
        return;
    }
    if (const std::optional<int> value = info.Register(row.registerNumber))
        out << "  " << Check(ChecksRow(row, *value)) << " " << row.text << "\n";
    else
        out << "  [?] " << row.text << " " << NotReadText << "\n";
}

// The register rows of the Support list belong to the RT-37.
void ShowSupport(const TDPrinter& printer, const PrinterInformation& info, bool rt37, std::ostream& out) {
    out << "Support:\n";
    for (const OptionRow& row : SupportRows)
        if (row.registerNumber < 0 || rt37)
            ShowRow(printer, info, row, out);
}

std::string Seconds(const PrinterInformation& info, int high, int low) {
    const std::optional<int> highByte = info.Register(high);
    const std::optional<int> lowByte = info.Register(low);
    return highByte && lowByte ? std::to_string(*highByte * 256 + *lowByte) : std::string(NotReadText);
}

void ShowRT37Setup(const TDPrinter& printer, const PrinterInformation& info, std::ostream& out) {
    out << "RT-37 setup:\n";
    for (const OptionRow& row : RT37OptionRows)
        ShowRow(printer, info, row, out);
    if (printer.FirmwareVersion() >= RT37ScannerFirmware) {
        const std::optional<int> engine = info.Register(RegisterBarcodeEngine);
        std::string name = engine ? "code " + std::to_string(*engine) : std::string(NotReadText);
        for (const BarcodeEngine& known : BarcodeEngines)
            if (engine == known.code)
                name = known.name;
        out << "  Barcode Type: " << name << "\n";
    }
    const std::optional<int> profile = info.Register(RegisterProfile);
    out << "  Predefined: " << (profile ? NameOf(RT37ProfileNames, *profile) : std::string(NotReadText))
        << "\n";
    if (printer.FirmwareVersion() >= RT37AutoOffFirmware) {
        out << "  AutOff Time (sec): " << Seconds(info, RegisterAutoOffHigh, RegisterAutoOffLow) << "\n";
        out << "  AutOff USB (sec): " << Seconds(info, RegisterUsbAutoOffHigh, RegisterUsbAutoOffLow) << "\n";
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

// A block heading, or the heading and "(not read)"; false when there is nothing to show under it.
template <class Fields>
bool BlockHeading(const Reading<Fields>& block, std::string_view heading, std::ostream& out) {
    if (block.value) {
        out << heading << "\n";
        return true;
    }
    if (block.Asked())
        out << heading << " " << NotReadText << "\n";
    return false;
}

void Field(std::ostream& out, std::string_view label, const std::optional<std::string>& value) {
    if (value)
        out << "  " << label << " " << *value << "\n";
}

void ShowGeneralBlock(const PrinterInformation& info, std::ostream& out) {
    if (!BlockHeading(info.general, "General Settings:", out))
        return;
    const GeneralBlockFields& general = *info.general.value;
    out << "  Country: " << NameOf(KvdCountryNames, general.country) << "\n";
    out << "  Codepage: " << NameOf(KvdCodePageNames, general.codePage) << "\n";
    out << "  Print Density: " << NameOf(KvdDensityNames, general.density) << "\n";
    out << "  Print Speed: " << NameOf(KvdPrintSpeedNames, general.printSpeed) << "\n";
    out << "  AutOff Time (min): " << general.autoOffMinutes << "\n";
}

void ShowBluetoothBlock(const PrinterInformation& info, std::ostream& out) {
    if (!BlockHeading(info.bluetooth, "Bluetooth Settings:", out))
        return;
    const BluetoothBlockFields& bluetooth = *info.bluetooth.value;
    out << "  " << Check(bluetooth.savePairing) << " Save pairing info\n";
    out << "  Pairing Key: " << Hidden(bluetooth.key) << "\n";
    out << "  Device Name: " << bluetooth.name << "\n";
}

void ShowWifiBlock(const PrinterInformation& info, std::ostream& out) {
    if (!BlockHeading(info.wifi, "WiFi Settings:", out))
        return;
    const WifiBlockFields& wifi = *info.wifi.value;
    const auto named = [](const auto& names, const std::optional<int>& index) -> std::optional<std::string> {
        return index ? std::optional(NameOf(names, *index)) : std::nullopt;
    };
    const auto number = [](const std::optional<int>& value) -> std::optional<std::string> {
        return value ? std::optional(std::to_string(*value)) : std::nullopt;
    };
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

void ShowLanBlock(const PrinterInformation& info, std::ostream& out) {
    if (!BlockHeading(info.lan, "LAN Settings:", out))
        return;
    const LanBlockFields& lan = *info.lan.value;
    Field(out, "Address:", lan.address);
    Field(out, "Mask:", lan.mask);
    Field(out, "Gateway:", lan.gateway);
    Field(out, "Port:", lan.port);
    Field(out, "MAC Address:", lan.mac);
}

} // namespace

int InfoCommand(TDPrinter& printer, const Arguments&, std::ostream& out, std::ostream& err) {
    Outcome outcome(printer, "info");
    const PrinterInformation info = ReadPrinterInformation(printer, outcome);
    // Another family's settings are not this connection's to show, as the window shows no setup
    // page for them; the failure says which family the printer is.
    const bool ownFamily = printer.OtherFamilyModel() == nullptr;
    const bool rt37 = ownFamily && printer.NameContainsAny(RT37SetupNames);
    ShowName(printer, info, out);
    ShowBattery(printer, info, out);
    ShowTemperature(printer, outcome, out);
    ShowClock(printer, info, out);
    ShowSupport(printer, info, rt37, out);
    if (rt37)
        ShowRT37Setup(printer, info, out);
    if (ownFamily && printer.NameContainsAny(KvdSetupNames))
        ShowKvdSwitches(printer, out);
    ShowGeneralBlock(info, out);
    ShowBluetoothBlock(info, out);
    ShowWifiBlock(info, out);
    ShowLanBlock(info, out);
    return Finish(outcome, err);
}

int SetClockCommand(TDPrinter& printer, const Arguments&, std::ostream& out, std::ostream& err) {
    if (!printer.NameContainsAny(ClockModelNames)) {
        err << "quillset-cli: the " << printer.PrinterName() << " has no real-time clock\n";
        return ExitFailed;
    }
    Outcome outcome(printer, "set-clock");
    const TDPrinter::ClockTime clock = TDPrinter::ClockTime::Of(WallTimeNow());
    if (!outcome.Command("the clock", [&] { return printer.SetClock(clock); }))
        return Finish(outcome, err);
    Reading<TDPrinter::ClockTime> read;
    outcome.Read("the clock after setting", read,
                 [&](TDPrinter::ClockTime& time) { return printer.ReadClock(time); });
    if (read.value)
        out << "Real-time clock: " << ClockText(*read.value) << "\n";
    return Finish(outcome, err);
}

} // namespace quillset::cli
