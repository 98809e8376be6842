#pragma once

#include "driver/InformationTables.h"
#include "driver/TDPrinter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quillset {

// The check lists of Get Information and the RT-37 Setup page, row by row in their order, with
// where each row's check comes from: a feature bit of the identification, or bits of an RT-37
// register. The window fills its lists from them and builds the registers it writes from them;
// the command line prints them. One table each, so the three can never disagree.
struct OptionRow {
    std::string_view text;
    std::optional<Feature> feature; // from the identification
    int registerNumber = -1;        // or from this RT-37 register
    std::uint8_t mask = 0;          // the register's bits that check the row; AnyValue: any value but 0
    bool inverted = false;          // checked when none of those bits is set (the beeps, which switch off)
};

// A row checked by any value but 0, and written as 1.
constexpr std::uint8_t AnyValue = 0xFF;

// The Support list: the identification decides its first 13 rows ("Kanji Symbols Support" has no
// feature bit and keeps whatever it shows), the RT-37's registers its last 4.
constexpr std::array<OptionRow, 17> SupportRows{{
    {"Magnetic Stripe Reader Installed", Feature::MagStripeReader},
    {"MSR 3-Track Support", Feature::MagStripe3Track},
    {"BarcodeReader Installed", Feature::BarcodeReader},
    {"Allow Firmware Upgrade", Feature::FirmwareUpgrade},
    {"IrDA Support", Feature::IrDA},
    {"Bluetooth Support", Feature::Bluetooth},
    {"USBA Enabled", Feature::UsbA},
    {"USBB Enabled", Feature::UsbB},
    {"Katakana Symbols Support", Feature::Katakana},
    {"Kanji Symbols Support", std::nullopt},
    {"Korean Symbols Support", Feature::Korean},
    {"Farenhait Temperature Mode", Feature::Fahrenheit},
    {"BlackMarks Support", Feature::BlackMarks},
    {"Barcode Scanner Detected", std::nullopt, RegisterScanner, 0x01},
    {"Barcode Scanner Inited", std::nullopt, RegisterScanner, 0x02},
    {"Downloaded bit image present", std::nullopt, RegisterBitImage, AnyValue},
    {"Downloaded font present", std::nullopt, RegisterFont, AnyValue},
}};

// The RT-37 option list: the sound register with its four beeps, the two autoactive registers,
// and the two USB ports' registers.
constexpr std::array<OptionRow, 16> RT37OptionRows{{
    {"Sound Enabled", std::nullopt, RegisterSound, 0x01},
    {" - Enable power on beep", std::nullopt, RegisterSound, 0x02, true},
    {" - Enable magstripe good read beep", std::nullopt, RegisterSound, 0x04, true},
    {" - Enable barcode good read beep", std::nullopt, RegisterSound, 0x08, true},
    {" - Enable beep command (BEL)", std::nullopt, RegisterSound, 0x10, true},
    {"Serial Port Autoactive in RAW Mode (RT21)", std::nullopt, RegisterRawAutoactive, AnyValue},
    {"Serial Port Autoactive in PROTOCOL Mode (RT37)", std::nullopt, RegisterProtocolAutoactive, AnyValue},
    {"USBA Active", std::nullopt, RegisterUsbA, 0x01},
    {" - Slave mode (Uncheck for Master)", std::nullopt, RegisterUsbA, 0x02},
    {" - Raw mode (Uncheck for Protocol)", std::nullopt, RegisterUsbA, 0x04},
    {" - Wakeup enabled", std::nullopt, RegisterUsbA, 0x08},
    {" - Turn VBUS off when printer is off", std::nullopt, RegisterUsbA, 0x80},
    {"USBB Active", std::nullopt, RegisterUsbB, 0x01},
    {" - Slave mode (Uncheck for Master)", std::nullopt, RegisterUsbB, 0x02},
    {" - Raw mode (Uncheck for Protocol)", std::nullopt, RegisterUsbB, 0x04},
    {" - Wakeup enabled", std::nullopt, RegisterUsbB, 0x08},
}};

// Whether a register's value checks the row.
constexpr bool ChecksRow(const OptionRow& row, int value) {
    const bool any = row.mask == AnyValue ? value != 0 : (value & row.mask) != 0;
    return any != row.inverted;
}

// The value a register is written with, from the checks of the rows that stand for it: a checked
// row sets its bits (an inverted one when unchecked), an AnyValue row writes 1.
template <class Checked> int RegisterValueOf(std::span<const OptionRow> rows, int number, Checked checked) {
    int value = 0;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const OptionRow& row = rows[index];
        if (row.registerNumber == number && checked(index) != row.inverted)
            value |= row.mask == AnyValue ? 1 : row.mask;
    }
    return value;
}

} // namespace quillset
