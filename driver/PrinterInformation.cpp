/*
 * Gathers a printer's state into one PrinterInformation, each query run as a named step of the
 * caller's Outcome, which records how it ended. The two public functions at the end choose which
 * groups of readings to take; both go through the same local helpers, so a group is read alike in
 * either. Each helper first checks whether the Outcome has stopped, and then fills in the reason
 * instead of asking the printer. A reading the model does not qualify for is left untouched and
 * keeps its default of NotOffered.
 */
#include "driver/PrinterInformation.h"

#include "driver/InformationTables.h"
#include "driver/PrinterText.h"

#include <array>

namespace quillset {

namespace {

// The registers in the order they are read; the firmware decides which of them are asked.
constexpr std::array<int, 14> RT37RegisterOrder{
    RegisterScanner,        RegisterSound,         RegisterBitImage,
    RegisterFont,           RegisterRawAutoactive, RegisterProtocolAutoactive,
    RegisterBarcodeEngine,  RegisterUsbA,          RegisterUsbB,
    RegisterProfile,        RegisterAutoOffHigh,   RegisterAutoOffLow,
    RegisterUsbAutoOffHigh, RegisterUsbAutoOffLow};

// The engine list is offered with the scanner's firmware, though the register is older.
bool RegisterAsked(const TDPrinter& printer, int number) {
    if (number == RegisterBarcodeEngine && printer.FirmwareVersion() < RT37ScannerFirmware)
        return false;
    return printer.RegisterOffered(number);
}

// A reading that is not asked once the printer has stopped answering: not read, for the same reason.
template <class T> bool Skipped(const Outcome& outcome, Reading<T>& reading) {
    if (!outcome.Stopped())
        return false;
    // Without this the reading would keep NotOffered, and Asked() would present a lost line as a
    // part this printer was never asked about.
    reading.failure = outcome.StopReason();
    return true;
}

template <class T, class Step>
void Read(Outcome& outcome, std::string_view what, Reading<T>& reading, Step&& step) {
    if (!Skipped(outcome, reading))
        outcome.Read(what, reading, step);
}

template <class T, class Step>
void ReadOptional(Outcome& outcome, std::string_view what, Reading<T>& reading, Step&& step) {
    if (!Skipped(outcome, reading))
        outcome.ReadOptional(what, reading, step);
}

template <class Fields, class Parse>
void ReadBlock(TDPrinter& printer, Outcome& outcome, char digit, std::string_view what,
               Reading<Fields>& reading, bool optional, Parse parse) {
    // A block not offered is no step at all: the Outcome hears nothing of it.
    if (!printer.SettingsBlockOffered(digit))
        return;
    // Success is that of the transfer alone; whatever parse makes of the block is kept as the
    // value.
    const auto step = [&](Fields& fields) {
        std::string block;
        if (!printer.ReadSettingsBlock(digit, block))
            return false;
        fields = parse(block);
        return true;
    };
    if (optional)
        ReadOptional(outcome, what, reading, step);
    else
        Read(outcome, what, reading, step);
}

void ReadRegisters(TDPrinter& printer, Outcome& outcome, PrinterInformation& info) {
    for (const int number : RT37RegisterOrder) {
        if (!RegisterAsked(printer, number))
            continue;
        // Indexing the map creates the entry before the step runs, so a register that failed, or
        // was skipped after a stop, is present with its reason and no value. One not offered has
        // no entry.
        Read(outcome, "register " + std::to_string(number), info.registers[number], [&](int& value) {
            value = printer.ReadRegister(number);
            // Zero is a valid register value; only a negative result counts as not read.
            return value >= 0;
        });
    }
}

void ReadSerial(TDPrinter& printer, Outcome& outcome, PrinterInformation& info) {
    Read(outcome, "the serial number", info.serial, [&](std::string& text) {
        std::string serial;
        // Both forms are tried inside one step, so falling back to the short serial is not
        // recorded as a failure.
        if (printer.ReadSerial(serial)) {
            text = GroupedSerial(serial);
        } else if (printer.ReadShortSerial(serial)) {
            text = serial;
        } else {
            return false;
        }
        // Reached only when one form was read, so a failed step leaves the ungrouped text empty.
        info.serialAsSent = serial;
        return true;
    });
}

void ReadUniversalReader(TDPrinter& printer, Outcome& outcome, PrinterInformation& info) {
    if (!printer.HasFeature(Feature::ContactlessChannel))
        return;
    ReadOptional(outcome, "the contactless reader", info.universalReader, [&](std::string& name) {
        std::array<char, TDPrinter::UrInfoTextSize> text{};
        if (!printer.UrOpenInfo(text.data(), text.size()))
            return false;
        name = TDPrinter::UrReaderName(text.data());
        // The name is kept only if the channel also closes: a false here makes the Outcome drop
        // the value already assigned.
        return printer.UrClose();
    });
}

void ReadSettingsBlocks(TDPrinter& printer, Outcome& outcome, PrinterInformation& info) {
    // The general block must come, so silence counts as a failure; the three after it are optional
    // and may go unanswered.
    ReadBlock(printer, outcome, GeneralBlock, "the general settings", info.general, false,
              [&](std::string_view block) { return ParseGeneralBlock(block, printer.PrinterName()); });
    ReadBlock(printer, outcome, BluetoothBlock, "the Bluetooth settings", info.bluetooth, true,
              ParseBluetoothBlock);
    ReadBlock(printer, outcome, WifiBlock, "the WiFi settings", info.wifi, true, ParseWifiBlock);
    ReadBlock(printer, outcome, LanBlock, "the LAN settings", info.lan, true, ParseLanBlock);
}

void ReadRegistersOfSetupModel(TDPrinter& printer, Outcome& outcome, PrinterInformation& info) {
    if (printer.NameContainsAny(RT37SetupNames))
        ReadRegisters(printer, outcome, info);
}

} // namespace

std::optional<int> PrinterInformation::Register(int number) const {
    const auto found = registers.find(number);
    // No entry and an entry without a value both give nullopt; a caller that needs the reason
    // looks in registers itself.
    return found == registers.end() ? std::nullopt : found->second.value;
}

PrinterInformation ReadPrinterInformation(TDPrinter& printer, Outcome& outcome) {
    PrinterInformation info;
    if (printer.NameContainsAny(ClockModelNames))
        Read(outcome, "the clock", info.clock,
             [&](TDPrinter::ClockTime& clock) { return printer.ReadClock(clock); });
    ReadRegistersOfSetupModel(printer, outcome, info);
    Read(outcome, "the battery", info.voltage,
         [&](std::uint8_t& voltage) { return printer.ReadVoltage(voltage); });
    Read(outcome, "the battery charge", info.chargeVoltage,
         [&](std::uint8_t& voltage) { return printer.ReadVoltage(voltage); });
    ReadSerial(printer, outcome, info);
    ReadUniversalReader(printer, outcome, info);
    ReadSettingsBlocks(printer, outcome, info);
    return info;
}

PrinterInformation ReadPrinterSettings(TDPrinter& printer, Outcome& outcome) {
    // The clock, battery and contactless reader stay at NotOffered here, so Asked() is false for
    // them.
    PrinterInformation info;
    ReadRegistersOfSetupModel(printer, outcome, info);
    ReadSerial(printer, outcome, info);
    ReadSettingsBlocks(printer, outcome, info);
    return info;
}

} // namespace quillset
