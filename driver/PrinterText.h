#pragma once

#include "driver/Outcome.h"
#include "driver/TDPrinter.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillset {

// How both front ends write what the printer told, so that the command line and the window
// never show one value two ways.

// A reading that was asked for and did not come; an unset clock.
constexpr std::string_view NotReadText = "(not read)";
constexpr std::string_view NotSetText = "(not set)";
// A setting the printer takes and cannot report back.
constexpr std::string_view WriteOnlyText = "(not reported)";

// What a reading shows: its text, NotReadText when it was asked and did not come, NotSetText for
// an unset clock, and nothing when it was not asked.
template <class T, class Format> std::string Shown(const Reading<T>& reading, Format format) {
    if (reading.value)
        return format(*reading.value);
    if (reading.failure == StepFailure::NotSet)
        return std::string(NotSetText);
    return reading.Asked() ? std::string(NotReadText) : std::string();
}
inline std::string AsItIs(const std::string& text) {
    return text;
}

// The firmware version as three digits: 95 reads "095".
std::string VersionText(unsigned version);
// ABCDEFGHIJKLM reads ABC-DEFGHI-JK-LM; a shorter serial keeps the groups it fills.
std::string GroupedSerial(std::string_view serial);
// "2024/06/14 09:30:00".
std::string ClockText(const TDPrinter::ClockTime& clock);

// Why Connect failed on the port, for both front ends to put after "Printer connection failed!":
// "Cannot open rfcomm9: the port does not exist", "pts/3: the printer did not answer". Any byte
// of the port name that a terminal would act on is written out as \xNN.
std::string ConnectFailureReason(const TDPrinter& printer, std::string_view port);
// The port name with such bytes written out.
std::string PrintablePortName(std::string_view name);

// Two upper-case hexadecimal digits a byte, one blank between bytes: "3B 6E 00".
std::string SpacedHex(std::span<const std::uint8_t> bytes);

// The charge a voltage stands for on the family's threshold table.
struct BatteryCharge {
    enum class Kind { Percent, BelowTable, NoTable };
    Kind kind = Kind::NoTable;
    int percent = 0; // with Percent: 10 to 100; with BelowTable: the table's lowest step, 10
};
BatteryCharge ChargeOf(Family family, std::uint8_t voltage);
// "7.4V, 50% remains", "6.0V, below 10% remains", and the voltage alone ("7.8V") for the families
// without a table: a voltage shown as a percentage would look like a charge it is not.
std::string BatteryText(std::uint8_t voltage, const BatteryCharge& charge);

// Degrees Fahrenheit as the printer's readings give them: truncated toward zero.
int Fahrenheit(int celsius);

} // namespace quillset
