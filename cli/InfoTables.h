#pragma once

#include "driver/InformationTables.h"
#include "driver/TDPrinter.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillset::cli {

// The feature list of Get Information, in its order; "Kanji Symbols Support" has no feature bit.
struct SupportItem {
    std::string_view text;
    std::optional<Feature> feature;
};
constexpr std::array<SupportItem, 13> SupportItems{{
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
}};

// An option that one register carries: set when the value has one of the mask's bits, or when it
// has none of them for the inverted beep items. A mask of 0xFF asks for any value but 0.
struct RegisterItem {
    std::string_view text;
    int number;
    std::uint8_t mask;
    bool inverted = false;
};
constexpr std::uint8_t AnyValue = 0xFF;

// The rest of the feature list, which the RT-37 keeps in registers.
constexpr std::array<RegisterItem, 4> RT37SupportItems{{
    {"Barcode Scanner Detected", RegisterScanner, 0x01},
    {"Barcode Scanner Inited", RegisterScanner, 0x02},
    {"Downloaded bit image present", RegisterBitImage, AnyValue},
    {"Downloaded font present", RegisterFont, AnyValue},
}};

// The option list of the RT-37 setup page.
constexpr std::array<RegisterItem, 16> RT37SetupItems{{
    {"Sound Enabled", RegisterSound, 0x01},
    {" - Enable power on beep", RegisterSound, 0x02, true},
    {" - Enable magstripe good read beep", RegisterSound, 0x04, true},
    {" - Enable barcode good read beep", RegisterSound, 0x08, true},
    {" - Enable beep command (BEL)", RegisterSound, 0x10, true},
    {"Serial Port Autoactive in RAW Mode (RT21)", RegisterRawAutoactive, AnyValue},
    {"Serial Port Autoactive in PROTOCOL Mode (RT37)", RegisterProtocolAutoactive, AnyValue},
    {"USBA Active", RegisterUsbA, 0x01},
    {" - Slave mode (Uncheck for Master)", RegisterUsbA, 0x02},
    {" - Raw mode (Uncheck for Protocol)", RegisterUsbA, 0x04},
    {" - Wakeup enabled", RegisterUsbA, 0x08},
    {" - Turn VBUS off when printer is off", RegisterUsbA, 0x80},
    {"USBB Active", RegisterUsbB, 0x01},
    {" - Slave mode (Uncheck for Master)", RegisterUsbB, 0x02},
    {" - Raw mode (Uncheck for Protocol)", RegisterUsbB, 0x04},
    {" - Wakeup enabled", RegisterUsbB, 0x08},
}};

} // namespace quillset::cli
