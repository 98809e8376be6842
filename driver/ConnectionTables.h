#pragma once

#include "driver/EscPos.h"
#include "driver/TDPrinter.h"

#include <array>
#include <cstdint>

namespace quillset {

// Where one feature bit is read from in the identification block: byte index and bit, or
// byte 0 when the family does not report it.
struct FeatureSource {
    std::uint8_t byte = 0;
    std::uint8_t bit = 0;
};

struct FeatureRow {
    Feature feature;
    FeatureSource olderFamilies; // RT-21, RT-37, MVT-26
    FeatureSource kvdFamily;
};

// The KVD switches come in reversed bit order: SW1-SW3 from bits 2..0 of byte 30, SW4-SW10 from
// bits 6..0 of byte 31.
constexpr std::array<FeatureRow, 23> FeatureTable{{
    {Feature::IrDA, {27, 0}, {27, 0}},
    {Feature::MagStripeReader, {27, 1}, {27, 1}},
    {Feature::MagStripe3Track, {27, 2}, {27, 2}},
    {Feature::Katakana, {27, 3}, {27, 3}},
    {Feature::Feature4, {27, 4}, {27, 4}},
    {Feature::Fahrenheit, {27, 5}, {27, 5}},
    {Feature::Bluetooth, {}, {27, 6}},
    {Feature::FirmwareUpgrade, {28, 0}, {28, 0}},
    {Feature::Korean, {28, 1}, {28, 1}},
    {Feature::BlackMarks, {28, 2}, {28, 2}},
    {Feature::BarcodeReader, {28, 3}, {28, 3}},
    {Feature::UsbA, {28, 4}, {28, 4}},
    {Feature::UsbB, {28, 5}, {28, 5}},
    {Feature::Switch1, {}, {30, 2}},
    {Feature::Switch2, {}, {30, 1}},
    {Feature::Switch3, {}, {30, 0}},
    {Feature::Switch4, {}, {31, 6}},
    {Feature::Switch5, {}, {31, 5}},
    {Feature::Switch6, {}, {31, 4}},
    {Feature::Switch7, {}, {31, 3}},
    {Feature::Switch8, {}, {31, 2}},
    {Feature::Switch9, {}, {31, 1}},
    {Feature::Switch10, {}, {31, 0}},
}};

constexpr char RT21Identity[] = "Pocket Print RT21";

constexpr std::array<std::uint8_t, 2> WakeUpPair{0x00, 0x00};
constexpr std::array<std::uint8_t, 1> RT37Probe{0x00};
constexpr std::array<std::uint8_t, 4> KVDProbe{0x00, 0x00, 0x00, 0x00};
constexpr int ProbeAttempts = 4;
constexpr std::uint32_t ProbeReplyMs = 100;

constexpr std::array<std::uint8_t, 2> IdentifyCommand{ESC, 'Z'};
constexpr std::array<std::uint8_t, 2> InitializeCommand{ESC, '@'};
constexpr std::array<std::uint8_t, 2> PowerOffCommand{ESC, '+'};
constexpr std::uint8_t FeedDotLinesCode = 'J'; // ESC J n

constexpr std::uint32_t HandshakeSettleMs = 100;
constexpr std::uint32_t LineSettleMs = Tserial::PartialReadPauseMs;
constexpr std::uint32_t RT21IdentifyMs = 100;
constexpr std::uint32_t IdentifyMs = 200;

// Height of the plain font (not small, not rotated, no double size) plus the usual 4-dot gap.
constexpr std::uint16_t PlainCharHeightDots = 24;
constexpr std::uint16_t DefaultLineGapDots = 4;

constexpr std::uint8_t TearBarFeedLong = 110; // KVD-630 and RT-48
constexpr std::uint8_t TearBarFeedShort = 90;

} // namespace quillset
