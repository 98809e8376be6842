/*
 * Turns values read from the printer, and the errors of a failed connection, into display text.
 * The functions share no state and build each string afresh. A battery line takes two steps:
 * ChargeOf places the voltage on the family's table, then BatteryText words the result, so both
 * need the same voltage. ConnectFailureReason works from the errors and name the printer object
 * still holds after the attempt.
 */
#include "driver/PrinterText.h"

#include "driver/InformationTables.h"
#include "driver/Models.h"
#include "link/PortAccess.h"

#include <array>
#include <cstdio>

namespace quillset {

std::string VersionText(unsigned version) {
    std::array<char, 16> text{};
    // The padding keeps the inner zero: 105 splits into 1 and 5 and reads "105", not "15".
    std::snprintf(text.data(), text.size(), "%u%02u", version / 100, version % 100);
    return text.data();
}

// The groups add up to 13 characters; anything beyond them is left out.
std::string GroupedSerial(std::string_view serial) {
    constexpr std::array<std::size_t, 4> GroupSizes{3, 6, 2, 2};
    std::string grouped;
    std::size_t at = 0;
    for (const std::size_t size : GroupSizes) {
        // The position can pass the end after a short group ("ABCD" leaves it at 9), where substr
        // would throw; stopping here also avoids a trailing dash.
        if (at >= serial.size())
            break;
        if (!grouped.empty())
            grouped += '-';
        grouped += serial.substr(at, size);
        at += size;
    }
    return grouped;
}

std::string ClockText(const TDPrinter::ClockTime& clock) {
    std::array<char, 48> text{};
    std::snprintf(text.data(), text.size(), "%04d/%02d/%02d %02d:%02d:%02d", clock.year, clock.month,
                  clock.day, clock.hour, clock.minute, clock.second);
    return text.data();
}

std::string PrintablePortName(std::string_view name) {
    std::string text;
    for (const char c : name) {
        // Where char is signed, a byte such as 0xE9 would otherwise widen to a negative int and
        // not print as two digits.
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, as \x5C, so a literal "\x" in a name can't pass for an
        // escape.
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            text += c;
            continue;
        }
        std::array<char, 5> escaped{};
        std::snprintf(escaped.data(), escaped.size(), "\\x%02X", byte);
        text += escaped.data();
    }
    return text;
}

std::string ConnectFailureReason(const TDPrinter& printer, std::string_view port) {
    const std::string name = PrintablePortName(port);
    if (printer.LastConnectError() == ConnectError::PortFailed)
        return "Cannot open " + name + ": " +
               (printer.LastPortError() == PortError::PermissionDenied
                    ? PermissionDeniedText(port)
                    : PortErrorText(printer.LastPortError()));
    // A port that went away under the handshake is why nothing answered.
    const std::string reason = printer.LastPortError() == PortError::Gone
                                   ? PortErrorText(PortError::Gone)
                                   : ConnectErrorText(printer.LastConnectError());
    // The identity check keeps the name it refused, and the operator needs the family it tells.
    if (const PrinterModel* model = ModelOfPrinterName(printer.PrinterName());
        model && printer.LastConnectError() == ConnectError::WrongModel)
        return name + ": " + reason + ": it identifies as " + std::string(model->label) + ", of family " +
               FamilyText(model->family);
    // A refused name that matches no known model ends here as well, without the family.
    return name + ": " + reason;
}

std::string SpacedHex(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        std::array<char, 4> hex{};
        std::snprintf(hex.data(), hex.size(), "%02X", byte);
        if (!text.empty())
            text += ' ';
        text += hex.data();
    }
    return text;
}

BatteryCharge ChargeOf(Family family, std::uint8_t voltage) {
    const std::span<const std::uint8_t> table = TraitsOf(family).battery;
    if (table.empty())
        return {};
    // Searches from the top step down, which relies on ascending thresholds: if the fifth entry is
    // the highest one not above the voltage, i is 5 and the charge 50%.
    for (std::size_t i = table.size(); i > 0; --i)
        if (table[i - 1] <= voltage)
            return {BatteryCharge::Kind::Percent, static_cast<int>(10 * i)};
    return {BatteryCharge::Kind::BelowTable, 10};
}

std::string BatteryText(std::uint8_t voltage, const BatteryCharge& charge) {
    // The voltage counts tenths of a volt: 74 gives "7.4V".
    std::string text = std::to_string(voltage / 10) + "." + std::to_string(voltage % 10) + "V";
    switch (charge.kind) {
    case BatteryCharge::Kind::Percent:
        return text + ", " + std::to_string(charge.percent) + "% remains";
    case BatteryCharge::Kind::BelowTable:
        return text + ", below " + std::to_string(charge.percent) + "% remains";
    case BatteryCharge::Kind::NoTable:
        break;
    }
    return text;
}

int Fahrenheit(int celsius) {
    // Multiplying first keeps the fraction in integer arithmetic: 21 gives 378, then 37, then 69.
    return celsius * 18 / 10 + 32;
}

} // namespace quillset
