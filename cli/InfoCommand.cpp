// info: everything Get Information reads from the printer, as text or as one JSON object built
// from the same values; set-clock: the printer's clock from this computer's.
#include "cli/Commands.h"
#include "cli/JsonOutput.h"
#include "cli/TerminalText.h"
#include "driver/FeatureNames.h"
#include "driver/InformationTables.h"
#include "driver/OptionLists.h"
#include "driver/Outcome.h"
#include "driver/PrinterInformation.h"
#include "driver/PrinterText.h"
#include "driver/SettingsBlocks.h"
#include "driver/TDPrinter.h"
#include "link/WallClock.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <span>

namespace quillset::cli {

namespace {

// A code's name; "index N" for a code without one; nothing for a field the block did not carry.
template <std::size_t N>
std::optional<std::string> NameOf(const std::array<std::string_view, N>& names, std::optional<int> index) {
    // The sign is tested before the cast, since a negative number cast to size_t becomes huge and
    // would pass for a code without a name. With three names, 2 gives the last one, 3 gives "index
    // 3", and -1 or an empty index gives nothing.
    if (!index || *index < 0)
        return std::nullopt;
    if (static_cast<std::size_t>(*index) >= names.size())
        return "index " + std::to_string(*index);
    return std::string(names[static_cast<std::size_t>(*index)]);
}

std::string OrNotRead(const std::optional<std::string>& text) {
    return text.value_or(std::string(NotReadText));
}

// A number of the general block, -1 where the block did not carry it.
std::optional<int> Carried(int field) {
    return field < 0 ? std::nullopt : std::optional(field);
}

// The window shows secrets as placeholder characters only.
std::string Hidden(const std::string& secret) {
    // Keeps the length: "abcd" becomes "****", and an empty secret stays empty.
    return std::string(secret.size(), '*');
}

const char* Check(bool set) {
    return set ? "[x]" : "[ ]";
}

// What info reads: Get Information's readings, then the temperature, which the window does not
// show, so the command line asks for it after everything else.
struct InfoReadings {
    // The two flags below are settled once in ReadInfo, so text and JSON agree on which setup
    // sections and register rows belong to this printer.
    PrinterInformation info;
    Reading<std::uint8_t> celsius;
    bool rt37 = false;
    bool kvd = false;
};

// Does all the reading for both outputs, so they ask the printer the same things in the same
// order. What could not be read stays empty in the result, and the outcome keeps the failure.
InfoReadings ReadInfo(TDPrinter& printer, Outcome& outcome) {
    InfoReadings readings;
    readings.info = ReadPrinterInformation(printer, outcome);
    // Once the outcome has stopped, nothing more is asked of the printer; celsius then stays
    // without a value.
    if (!outcome.Stopped())
        outcome.Read("the temperature", readings.celsius,
                     [&](std::uint8_t& value) { return printer.ReadTemperature(value); });
    // Another family's settings are not this connection's to show, as the window shows no setup
    // page for them; the failure says which family the printer is.
    const bool ownFamily = printer.OtherFamilyModel() == nullptr;
    // Both flags need ownFamily, so a printer whose name belongs to another family gets neither
    // setup section.
    readings.rt37 = ownFamily && printer.NameContainsAny(RT37SetupNames);
    readings.kvd = ownFamily && printer.NameContainsAny(KvdSetupNames);
    return readings;
}

// --- The values both outputs show ------------------------------------------------------------

// A row of a list: from a feature bit, or from a register, which may not have been read.
std::optional<bool> RowChecked(const TDPrinter& printer, const PrinterInformation& info,
                               const OptionRow& row) {
    // A negative register number marks a row that comes from a feature bit. Such a row has a
    // definite answer: without a feature it is simply unchecked. An empty result is left for a
    // register that was not read.
    if (row.registerNumber < 0)
        return row.feature && printer.HasFeature(*row.feature);
    if (const std::optional<int> value = info.Register(row.registerNumber))
        return ChecksRow(row, *value);
    return std::nullopt;
}

// The register rows of the Support list belong to the RT-37.
std::vector<const OptionRow*> SupportRowsOf(bool rt37) {
    // Holds pointers into the SupportRows table rather than copies, so the list may outlive this
    // call. Without the RT-37 the register rows are dropped here, instead of turning up as unread.
    std::vector<const OptionRow*> rows;
    for (const OptionRow& row : SupportRows)
        if (row.registerNumber < 0 || rt37)
            rows.push_back(&row);
    return rows;
}

// Joins two byte registers into one number, high byte first: high 1 and low 44 give 1 * 256 + 44 =
// 300. If either is missing the result is empty, because half a value would look like a real time.
std::optional<int> Seconds(const PrinterInformation& info, int high, int low) {
    const std::optional<int> highByte = info.Register(high);
    const std::optional<int> lowByte = info.Register(low);
    if (!highByte || !lowByte)
        return std::nullopt;
    return *highByte * 256 + *lowByte;
}

// An unread register gives nothing, but a code the table lacks is still shown as "code N", so an
// unknown engine is not mistaken for a failed reading.
std::optional<std::string> EngineName(const PrinterInformation& info) {
    const std::optional<int> engine = info.Register(RegisterBarcodeEngine);
    if (!engine)
        return std::nullopt;
    for (const BarcodeEngine& known : BarcodeEngines)
        if (*engine == known.code)
            return std::string(known.name);
    return "code " + std::to_string(*engine);
}

std::optional<std::string> ProfileName(const PrinterInformation& info) {
    return NameOf(RT37ProfileNames, info.Register(RegisterProfile));
}

// Decides for both outputs whether the times come from registers or are the firmware's fixed ones.
bool HasAutoOffRegisters(const TDPrinter& printer) {
    return printer.FirmwareVersion() >= RT37AutoOffFirmware;
}

// Asks for both voltages although the charge is worked out from chargeVoltage alone. The callers
// print voltage as well and dereference it after testing just this result, so the check on it must
// stay here.
std::optional<BatteryCharge> ChargeRead(const TDPrinter& printer, const PrinterInformation& info) {
    if (!info.voltage.value || !info.chargeVoltage.value)
        return std::nullopt;
    return ChargeOf(printer.PrinterFamily(), *info.chargeVoltage.value);
}

// Takes the text as a number only if the whole of it is one: "9100" gives 9100, while "9100x"
// stops at the x and gives nothing. The empty text needs its own test, since parsing it ends where
// it began, which is also its end, and would pass as 0.
std::optional<int> PortNumber(const std::optional<std::string>& port) {
    int number = 0;
    if (!port || port->empty() ||
        std::from_chars(port->data(), port->data() + port->size(), number).ptr != port->data() + port->size())
        return std::nullopt;
    return number;
}

// --- Text ------------------------------------------------------------------------------------

void ShowName(const TDPrinter& printer, const PrinterInformation& info, std::ostream& out) {
    out << "Name: " << PrinterTerminalText(printer.PrinterName()) << " ver "
        << VersionText(printer.FirmwareVersion()) << " Serial: " << Shown(info.serial, PrinterTerminalText);
    // The UR part is left out altogether when there is no text for it.
    if (const std::string reader = Shown(info.universalReader, PrinterTerminalText); !reader.empty())
        out << " UR: " << reader;
    out << "\n";
}

void ShowBattery(const TDPrinter& printer, const PrinterInformation& info, std::ostream& out) {
    // A charge implies that voltage was read too, which makes the dereference on the next line
    // valid.
    const std::optional<BatteryCharge> charge = ChargeRead(printer, info);
    out << "Battery: " << (charge ? BatteryText(*info.voltage.value, *charge) : std::string(NotReadText))
        << "\n";
}

void ShowTemperature(const Reading<std::uint8_t>& celsius, std::ostream& out) {
    const std::string text = Shown(celsius, [](std::uint8_t value) {
        return std::to_string(value) + " C, " + std::to_string(Fahrenheit(value)) + " F";
    });
    // Shown can return an empty text; it is replaced so that the line does not end at its label.
    out << "Temperature: " << (text.empty() ? std::string(NotReadText) : text) << "\n";
}

void ShowClock(const TDPrinter& printer, const PrinterInformation& info, std::ostream& out) {
    // A model without a clock gets no line at all, rather than one that reads like a failure.
    if (printer.NameContainsAny(ClockModelNames))
        out << "Real-time clock: " << Shown(info.clock, ClockText) << "\n";
}

// Has three states: "[x]", "[ ]" and "[?]", the last for a register that was not read, so that a
// missing answer does not look like a setting that is off.
void ShowRow(const TDPrinter& printer, const PrinterInformation& info, const OptionRow& row,
             std::ostream& out) {
    if (const std::optional<bool> checked = RowChecked(printer, info, row))
        out << "  " << Check(*checked) << " " << row.text << "\n";
    else
        out << "  [?] " << row.text << " " << NotReadText << "\n";
}

void ShowSupport(const TDPrinter& printer, const PrinterInformation& info, bool rt37, std::ostream& out) {
    out << "Support:\n";
    for (const OptionRow* row : SupportRowsOf(rt37))
        ShowRow(printer, info, *row, out);
}

std::string SecondsText(const std::optional<int>& seconds) {
    return seconds ? std::to_string(*seconds) : std::string(NotReadText);
}

void ShowRT37Setup(const TDPrinter& printer, const PrinterInformation& info, std::ostream& out) {
    out << "RT-37 setup:\n";
    // These rows go through ShowRow like those of the Support list, so an unread register shows as
    // "[?]" here too.
    for (const OptionRow& row : RT37OptionRows)
        ShowRow(printer, info, row, out);
    // Older firmware gets no Barcode Type line; the JSON form has null in its place.
    if (printer.FirmwareVersion() >= RT37ScannerFirmware)
        out << "  Barcode Type: " << OrNotRead(EngineName(info)) << "\n";
    out << "  Predefined: " << OrNotRead(ProfileName(info)) << "\n";
    // From RT37AutoOffFirmware on, the times are read from register pairs and may be missing.
    // Below it they are constants, marked as fixed so that they are not taken for readings.
    if (HasAutoOffRegisters(printer)) {
        out << "  AutOff Time (sec): " << SecondsText(Seconds(info, RegisterAutoOffHigh, RegisterAutoOffLow))
            << "\n";
        out << "  AutOff USB (sec): "
            << SecondsText(Seconds(info, RegisterUsbAutoOffHigh, RegisterUsbAutoOffLow)) << "\n";
    } else {
        out << "  AutOff Time (sec): " << RT37FixedAutoOffSeconds << " (fixed by the firmware)\n";
        out << "  AutOff USB (sec): " << RT37FixedUsbAutoOffSeconds << " (fixed by the firmware)\n";
    }
}

// Relies on Switch1 to Switch10 standing in one unbroken run in the Feature enumeration. A feature
// placed between them would be listed as a switch as well.
bool IsKvdSwitch(const FeatureName& name) {
    return name.feature >= Feature::Switch1 && name.feature <= Feature::Switch10;
}

// The switches are feature bits, not registers, so there is no unread state to show.
void ShowKvdSwitches(const TDPrinter& printer, std::ostream& out) {
    out << "KVD setup:\n";
    for (const FeatureName& name : FeatureNames)
        if (IsKvdSwitch(name))
            out << "  " << Check(printer.HasFeature(name.feature)) << " " << name.text << "\n";
}

// A block heading, or the heading and "(not read)"; false when there is nothing to show under it.
template <class Fields>
bool BlockHeading(const Reading<Fields>& block, std::string_view heading, std::ostream& out) {
    // The callers dereference the block right after a true result, so true must be returned only
    // when the value is there.
    if (block.value) {
        out << heading << "\n";
        return true;
    }
    // A block that was asked for and failed is named with its heading; one that was never asked
    // for leaves no trace in the output.
    if (block.Asked())
        out << heading << " " << NotReadText << "\n";
    return false;
}

// A field without a value prints no line. The text goes through PrinterTerminalText here, so the
// callers pass it as it was read.
void Field(std::ostream& out, std::string_view label, const std::optional<std::string>& value) {
    if (value)
        out << "  " << label << " " << PrinterTerminalText(*value) << "\n";
}

std::optional<std::string> NumberText(const std::optional<int>& value) {
    return value ? std::optional(std::to_string(*value)) : std::nullopt;
}

void ShowGeneralBlock(const PrinterInformation& info, std::ostream& out) {
    if (!BlockHeading(info.general, "General Settings:", out))
        return;
    // In this block a missing field still prints its line, with the not-read text in place of the
    // value, unlike the WiFi and LAN blocks, where Field drops the line.
    const GeneralBlockFields& general = *info.general.value;
    out << "  Country: " << OrNotRead(NameOf(KvdCountryNames, general.country)) << "\n";
    out << "  Codepage: " << OrNotRead(NameOf(KvdCodePageNames, general.codePage)) << "\n";
    out << "  Print Density: " << OrNotRead(NameOf(KvdDensityNames, general.density)) << "\n";
    out << "  Print Speed: " << OrNotRead(NameOf(KvdPrintSpeedNames, general.printSpeed)) << "\n";
    // NameOf turns -1 into nothing by itself, but a plain number does not pass through it. Without
    // Carried a missing time would be printed as -1 minutes.
    out << "  AutOff Time (min): " << OrNotRead(NumberText(Carried(general.autoOffMinutes))) << "\n";
}

void ShowBluetoothBlock(const PrinterInformation& info, std::ostream& out) {
    if (!BlockHeading(info.bluetooth, "Bluetooth Settings:", out))
        return;
    const BluetoothBlockFields& bluetooth = *info.bluetooth.value;
    out << "  " << Check(bluetooth.savePairing) << " Save pairing info\n";
    // Hidden is applied before anything reaches the stream; the asterisks still tell how long the
    // key is.
    out << "  Pairing Key: " << Hidden(bluetooth.key) << "\n";
    out << "  Device Name: " << PrinterTerminalText(bluetooth.name) << "\n";
}

void ShowWifiBlock(const PrinterInformation& info, std::ostream& out) {
    if (!BlockHeading(info.wifi, "WiFi Settings:", out))
        return;
    const WifiBlockFields& wifi = *info.wifi.value;
    // The DHCP box is drawn only if the block carried the setting, so an unchecked box means that
    // DHCP is off, not unknown.
    if (wifi.dhcp)
        out << "  " << Check(*wifi.dhcp) << " Use DHCP\n";
    Field(out, "Address:", wifi.address);
    Field(out, "Mask:", wifi.mask);
    Field(out, "Port:", wifi.port);
    Field(out, "Network Mode:", NameOf(WifiModeNames, wifi.mode));
    Field(out, "IBSS Channel:", NumberText(wifi.channel));
    Field(out, "Network SSID:", wifi.ssid);
    Field(out, "Security:", NameOf(WifiSecurityNames, wifi.security));
    Field(out, "Key Index:", NumberText(wifi.keyIndex));
    // A missing password gives no line, while an empty one gives the label with no asterisks, so
    // the two can be told apart.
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

// --- JSON ------------------------------------------------------------------------------------

using J = JsonOut;

// Null keeps the key in the object, so a script can look it up without first asking whether it
// exists.
J OptionalText(const std::optional<std::string>& text) {
    return text ? J::String(*text) : J::Null();
}

// Null for checked is the counterpart of "[?]" in the text output: the register was not read.
J Row(std::string_view name, const std::optional<bool>& checked) {
    J row = J::Object();
    row.Set("name", J::String(name)).Set("checked", checked ? J::Boolean(*checked) : J::Null());
    return row;
}

// Gives null for the whole battery unless both voltages were read, as the text form does with its
// not-read text.
J BatteryJson(const TDPrinter& printer, const PrinterInformation& info) {
    const std::optional<BatteryCharge> charge = ChargeRead(printer, info);
    if (!charge)
        return J::Null();
    J battery = J::Object();
    // Without a charge table for the family the percentage is null, but volts is still given. When
    // the charge lies below the table, the percentage is written and charge_below is true beside
    // it.
    battery.Set("volts", J::Tenths(*info.voltage.value))
        .Set("charge_percent",
             charge->kind == BatteryCharge::Kind::NoTable ? J::Null() : J::Integer(charge->percent))
        .Set("charge_below", J::Boolean(charge->kind == BatteryCharge::Kind::BelowTable));
    return battery;
}

J TemperatureJson(const Reading<std::uint8_t>& celsius) {
    if (!celsius.value)
        return J::Null();
    J temperature = J::Object();
    temperature.Set("celsius", J::Integer(*celsius.value))
        .Set("fahrenheit", J::Integer(Fahrenheit(*celsius.value)));
    return temperature;
}

// "2024-06-14T09:30:00": the text output's time, in the form scripts read.
std::string IsoTime(const TDPrinter::ClockTime& clock) {
    // Swaps the separators in place and keeps all other characters: "2024/06/14 09:30:00" gets
    // dashes in the date and a T before the time. No time zone is added.
    std::string text = ClockText(clock);
    for (char& c : text)
        c = c == '/' ? '-' : c == ' ' ? 'T' : c;
    return text;
}

J ClockJson(const TDPrinter& printer, const PrinterInformation& info) {
    // NotSet is an answer rather than a failed reading: the clock is there but holds no time. It
    // gives an object with set false and time null, whereas a model without a clock, or any other
    // failure, gives null for the clock itself.
    const bool unset = info.clock.failure == StepFailure::NotSet;
    if (!printer.NameContainsAny(ClockModelNames) || (!info.clock.value && !unset))
        return J::Null();
    J clock = J::Object();
    clock.Set("set", J::Boolean(!unset))
        .Set("time", info.clock.value ? J::String(IsoTime(*info.clock.value)) : J::Null());
    return clock;
}

J SupportJson(const TDPrinter& printer, const PrinterInformation& info, bool rt37) {
    J rows = J::Array();
    for (const OptionRow* row : SupportRowsOf(rt37))
        rows.Append(Row(row->text, RowChecked(printer, info, *row)));
    return rows;
}

// The keys are the same for old and new firmware, so auto_off_fixed is what tells a constant from
// a reading. With registers that could not be read, the times are null and auto_off_fixed is
// false.
J RT37SetupJson(const TDPrinter& printer, const PrinterInformation& info) {
    J options = J::Array();
    for (const OptionRow& row : RT37OptionRows)
        options.Append(Row(row.text, RowChecked(printer, info, row)));
    const bool registers = HasAutoOffRegisters(printer);
    J setup = J::Object();
    // A null barcode_type has two causes: firmware below RT37ScannerFirmware, or an engine
    // register that was not read.
    setup.Set("options", std::move(options))
        .Set("barcode_type",
             printer.FirmwareVersion() >= RT37ScannerFirmware ? OptionalText(EngineName(info)) : J::Null())
        .Set("predefined", OptionalText(ProfileName(info)))
        .Set("auto_off_seconds", registers
                                     ? OptionalInteger(Seconds(info, RegisterAutoOffHigh, RegisterAutoOffLow))
                                     : J::Integer(RT37FixedAutoOffSeconds))
        .Set("usb_auto_off_seconds",
             registers ? OptionalInteger(Seconds(info, RegisterUsbAutoOffHigh, RegisterUsbAutoOffLow))
                       : J::Integer(RT37FixedUsbAutoOffSeconds))
        .Set("auto_off_fixed", J::Boolean(!registers));
    return setup;
}

// Built from the same table and the same test as ShowKvdSwitches, so both outputs list the same
// switches in the same order.
J KvdSwitchesJson(const TDPrinter& printer) {
    J rows = J::Array();
    for (const FeatureName& name : FeatureNames)
        if (IsKvdSwitch(name))
            rows.Append(Row(name.text, printer.HasFeature(name.feature)));
    return rows;
}

// Null for the whole block when it was not read; within a block that was read, a field it did not
// carry is null on its own.
J GeneralJson(const PrinterInformation& info) {
    if (!info.general.value)
        return J::Null();
    const GeneralBlockFields& general = *info.general.value;
    J block = J::Object();
    block.Set("country", OptionalText(NameOf(KvdCountryNames, general.country)))
        .Set("codepage", OptionalText(NameOf(KvdCodePageNames, general.codePage)))
        .Set("print_density", OptionalText(NameOf(KvdDensityNames, general.density)))
        .Set("print_speed", OptionalText(NameOf(KvdPrintSpeedNames, general.printSpeed)))
        .Set("auto_off_minutes", OptionalInteger(Carried(general.autoOffMinutes)));
    return block;
}

J BluetoothJson(const PrinterInformation& info) {
    if (!info.bluetooth.value)
        return J::Null();
    const BluetoothBlockFields& bluetooth = *info.bluetooth.value;
    J block = J::Object();
    // The key is masked as in the text output, so the JSON form does not give away more than the
    // text does.
    block.Set("save_pairing", J::Boolean(bluetooth.savePairing))
        .Set("pairing_key", J::String(Hidden(bluetooth.key)))
        .Set("device_name", PrinterString(bluetooth.name));
    return block;
}

J WifiJson(const PrinterInformation& info) {
    if (!info.wifi.value)
        return J::Null();
    const WifiBlockFields& wifi = *info.wifi.value;
    J block = J::Object();
    // The port becomes a JSON number through PortNumber, so text that is not wholly a number turns
    // into null here, while the text output shows it as it was read.
    block.Set("dhcp", wifi.dhcp ? J::Boolean(*wifi.dhcp) : J::Null())
        .Set("address", OptionalText(wifi.address))
        .Set("mask", OptionalText(wifi.mask))
        .Set("port", OptionalInteger(PortNumber(wifi.port)))
        .Set("network_mode", OptionalText(NameOf(WifiModeNames, wifi.mode)))
        .Set("ibss_channel", OptionalInteger(wifi.channel))
        .Set("ssid", OptionalPrinterString(wifi.ssid))
        .Set("security", OptionalText(NameOf(WifiSecurityNames, wifi.security)))
        .Set("key_index", OptionalInteger(wifi.keyIndex))
        .Set("password", wifi.password ? J::String(Hidden(*wifi.password)) : J::Null());
    return block;
}

// Follows the WiFi block: null without a reading, otherwise all keys, with the port as a number or
// null.
J LanJson(const PrinterInformation& info) {
    if (!info.lan.value)
        return J::Null();
    const LanBlockFields& lan = *info.lan.value;
    J block = J::Object();
    block.Set("address", OptionalText(lan.address))
        .Set("mask", OptionalText(lan.mask))
        .Set("gateway", OptionalText(lan.gateway))
        .Set("port", OptionalInteger(PortNumber(lan.port)))
        .Set("mac_address", OptionalText(lan.mac));
    return block;
}

} // namespace

// All reading is done before the first line is written. A reading that failed does not hold back
// the rest: what was read is shown, and Finish turns the failure into the message and the exit
// status.
int InfoCommand(TDPrinter& printer, const Arguments&, std::ostream& out, std::ostream& err) {
    Outcome outcome(printer, "info");
    const InfoReadings readings = ReadInfo(printer, outcome);
    const PrinterInformation& info = readings.info;
    ShowName(printer, info, out);
    ShowBattery(printer, info, out);
    ShowTemperature(readings.celsius, out);
    ShowClock(printer, info, out);
    ShowSupport(printer, info, readings.rt37, out);
    // The two setup sections depend on the printer's name and family, while the blocks further
    // down decide by their own readings whether to appear.
    if (readings.rt37)
        ShowRT37Setup(printer, info, out);
    if (readings.kvd)
        ShowKvdSwitches(printer, out);
    ShowGeneralBlock(info, out);
    ShowBluetoothBlock(info, out);
    ShowWifiBlock(info, out);
    ShowLanBlock(info, out);
    return Finish(outcome, err);
}

int InfoJsonCommand(TDPrinter& printer, const Arguments&, std::ostream& out, std::ostream& err) {
    Outcome outcome(printer, "info");
    const InfoReadings readings = ReadInfo(printer, outcome);
    const PrinterInformation& info = readings.info;
    J answer = JsonAnswer("info");
    // All top-level keys are set whatever the printer is. A section that does not apply, such as
    // rt37_setup on another model, is null, just like one that could not be read.
    answer.Set("printer", PrinterString(printer.PrinterName()))
        .Set("firmware_version", J::Integer(printer.FirmwareVersion()))
        .Set("serial_number", OptionalPrinterString(info.serial.value))
        .Set("universal_reader", OptionalPrinterString(info.universalReader.value))
        .Set("battery", BatteryJson(printer, info))
        .Set("temperature", TemperatureJson(readings.celsius))
        .Set("clock", ClockJson(printer, info))
        .Set("support", SupportJson(printer, info, readings.rt37))
        .Set("rt37_setup", readings.rt37 ? RT37SetupJson(printer, info) : J::Null())
        .Set("kvd_switches", readings.kvd ? KvdSwitchesJson(printer) : J::Null())
        .Set("general_settings", GeneralJson(info))
        .Set("bluetooth_settings", BluetoothJson(info))
        .Set("wifi_settings", WifiJson(info))
        .Set("lan_settings", LanJson(info));
    return FinishJson(answer, outcome, out, err);
}

int SetClockCommand(TDPrinter& printer, const Arguments&, std::ostream& out, std::ostream& err) {
    // Checked before any clock command is sent, so a model without a clock is refused with a
    // status of its own and its settings stay untouched.
    if (!printer.NameContainsAny(ClockModelNames)) {
        err << "quillset-cli: the " << TerminalText(printer.PrinterName()) << " has no real-time clock\n";
        return ExitLacksIt;
    }
    Outcome outcome(printer, "set-clock");
    // Taken just before the command, so that the time sent is as fresh as possible.
    const TDPrinter::ClockTime clock = TDPrinter::ClockTime::Of(WallTimeNow());
    // If setting fails, the clock is not read back, as the old time would look like the result of
    // the command.
    if (!outcome.Command("the clock", [&] { return printer.SetClock(clock); }))
        return Finish(outcome, err);
    // Reads the clock again so that the line shows what the printer now holds, not what was sent.
    // If this reading fails, no time is printed and Finish reports the outcome.
    Reading<TDPrinter::ClockTime> read;
    outcome.Read("the clock after setting", read,
                 [&](TDPrinter::ClockTime& time) { return printer.ReadClock(time); });
    if (read.value)
        out << "Real-time clock: " << ClockText(*read.value) << "\n";
    return Finish(outcome, err);
}

} // namespace quillset::cli
