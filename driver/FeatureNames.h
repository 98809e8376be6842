#pragma once

#include "driver/TDPrinter.h"

#include <array>
#include <string_view>

namespace quillset {

struct FeatureName {
    Feature feature;
    std::string_view text;
};

// The texts under which the window lists the feature bits, in their order.
constexpr std::array<FeatureName, 24> FeatureNames{{
    {Feature::IrDA, "IrDA Support"},
    {Feature::MagStripeReader, "Magnetic Stripe Reader Installed"},
    {Feature::MagStripe3Track, "MSR 3-Track Support"},
    {Feature::Katakana, "Katakana Symbols Support"},
    {Feature::Fahrenheit, "Farenhait Temperature Mode"},
    {Feature::Bluetooth, "Bluetooth Support"},
    {Feature::FirmwareUpgrade, "Allow Firmware Upgrade"},
    {Feature::Korean, "Korean Symbols Support"},
    {Feature::BlackMarks, "BlackMarks Support"},
    {Feature::BarcodeReader, "BarcodeReader Installed"},
    {Feature::UsbA, "USBA Enabled"},
    {Feature::UsbB, "USBB Enabled"},
    {Feature::Switch1, "SW1: Enable sound messages"},
    {Feature::Switch2, "SW2: <CR> executed as <LF>"},
    {Feature::Switch3, "SW3: Disable <LF> command"},
    {Feature::Switch4, "SW4: Disable <LF> after <CR>"},
    {Feature::Switch5, "SW5: Default small font"},
    {Feature::Switch6, "SW6: Disable paper cover sensor"},
    {Feature::Switch7, "SW7: Enable BHT IrDA"},
    {Feature::Switch8, "SW8: Turn off bluetooth discoverability"},
    {Feature::Switch9, "SW9: Enable USB interface"},
    {Feature::Switch10, "SW10: USB interface in SLAVE mode"},
    // Set by the handshake rather than reported by the printer; the window shows them only
    // through the pages it offers.
    {Feature::SmartCardChannel, "Smart card reader reachable"},
    {Feature::ContactlessChannel, "Contactless reader reachable"},
}};

} // namespace quillset
