#pragma once

#include "driver/EscPos.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillset {

// --- Scanner ---------------------------------------------------------------------------------

constexpr std::uint8_t ScannerParameterCode = 'q'; // ESC q digits NUL
constexpr std::array<std::uint8_t, 2> ScanCommand{ESC, 'r'};
constexpr int ScannerQueryAttempts = 3;
// "number value" and a NUL.
constexpr std::size_t ScannerParameterReplyMax = 10;
// The scanner answers this parameter whenever it is there; a read asks it first.
constexpr std::uint16_t ScannerPresenceParameter = 136;
constexpr std::size_t ScanReplyMax = 100;
constexpr std::uint32_t ScanTimeoutMs = 10000;
// The scan's wait looks for a cancel this often.
constexpr std::uint32_t ScanCancelSliceMs = 100;
constexpr std::size_t ScanTypeDigits = 3;

// The values a scanner parameter may report; anything else but 255 becomes the replacement.
struct ScannerParameterRule {
    std::uint16_t first;
    std::uint16_t last;
    std::uint8_t lowest;
    std::uint8_t highest;
    std::uint8_t replacement;
};
constexpr std::uint8_t ScannerValueAlwaysKept = 255;

constexpr std::array<ScannerParameterRule, 15> ScannerParameterRules{{
    {0, 14, 0, 1, 0},
    {17, 17, 0, 1, 0},
    {37, 44, 0, 1, 0},
    {46, 46, 0, 1, 0},
    {56, 56, 0, 1, 0},
    {82, 83, 0, 1, 0},
    {85, 86, 0, 1, 0},
    {224, 224, 0, 1, 0},
    {61558, 61558, 0, 1, 0},
    {61561, 61561, 0, 1, 0},
    {34, 36, 0, 2, 0},
    {145, 145, 0, 2, 0},
    {77, 77, 0, 3, 0},
    {78, 78, 1, 4, 1},
    {136, 136, 1, 99, 1},
}};

struct SymbologyName {
    std::uint8_t code;
    std::string_view name;
};

// The scanned barcode types; the first entry with a code wins.
constexpr std::array<SymbologyName, 46> SymbologyNames{{
    {1, "Code 39"},
    {2, "Codabar"},
    {3, "Code 128"},
    {4, "D25"},
    {5, "IATA"},
    {6, "ITF"},
    {7, "Code 93"},
    {8, "UPCA"},
    {9, "UPCE"},
    {10, "EAN-8"},
    {11, "EAN-13"},
    {12, "Code 11"},
    {14, "MSI"},
    {15, "EAN-128"},
    {16, "UPCE1"},
    {17, "PDF-417"},
    {19, "Code 39 Full ASCII"},
    {21, "Trioptic Code 39"},
    {22, "Bookland"},
    {23, "Coupon"},
    {25, "ISBT-128"},
    {27, "Data Matrix"},
    {28, "QR code"},
    {29, "Composite"},
    {30, "Postnet (US)"},
    {32, "Code 32"},
    {33, "ISBT-128 concateneted"},
    {34, "Postal (Japan)"},
    {35, "Postal (Australia)"},
    {36, "Signature"},
    {38, "Postbar (Canada)"},
    {39, "Postal (UK)"},
    {40, "Macro PDF"},
    {48, "RSS-14"},
    {49, "RSS limited"},
    {50, "RSS Expanded"},
    {72, "UPCA+2"},
    {73, "UPCE+2"},
    {74, "EAN-8+2"},
    {75, "EAN-13+2"},
    {80, "UPCE1+2"},
    {136, "UPCA+5"},
    {137, "UPCE+5"},
    {138, "EAN-8+5"},
    {139, "EAN-13+5"},
    {144, "UPCE1+5"},
}};

// --- Printing --------------------------------------------------------------------------------

constexpr std::uint16_t BarcodeWidthMin = 2;
constexpr std::uint16_t BarcodeWidthMax = 4;
constexpr std::uint16_t BarcodeHeightMax = 255;
constexpr std::uint16_t BarcodeHriPositionMax = 3;

// The print types in the order of the window's list; GS k takes 65 + index. "QR Code" is printed
// with its own command.
constexpr std::array<std::string_view, 13> BarcodePrintTypes{
    "UPC-A",   "UPC-E",    "EAN-13",  "EAN-8",         "CODE 39",      "ITF",     "CODABAR",
    "CODE 93", "CODE 128", "PDF-417", "CODE 128 AUTO", "EAN 128 AUTO", "QR Code",
};
constexpr std::uint8_t BarcodeGsKTypes = 12;
constexpr std::uint8_t BarcodeTypeBase = 65;
constexpr std::uint8_t Code128Index = 8;
constexpr std::uint8_t Pdf417Index = 9;
constexpr std::uint8_t QrCodeIndex = 12;
constexpr std::uint16_t BarcodeRT21Firmware = 200;

// GS k with a one-byte length, or for PDF-417 a zero byte and a two-byte length.
constexpr std::size_t BarcodeShortDataMax = 255;
constexpr std::size_t BarcodeLongDataMax = 65535;
constexpr std::size_t BarcodeHeaderMax = 18;

// The two-dimensional commands go out whole in at most this many bytes.
constexpr std::size_t TwoDimensionalCommandMax = 100;
constexpr std::uint8_t Pdf417SizeCount = 16; // 4 x width index + height index
constexpr std::uint8_t QrSizeCount = 7;
constexpr std::array<std::uint8_t, 6> Pdf417Prefix{GS, 'Q', 0x02, 0x00, 0x00, 0x09}; // then the size
constexpr std::array<std::uint8_t, 3> QrPrefix{GS, 'Q', 0x06};                       // then size, 0x01
constexpr std::uint8_t QrModel = 0x01;

} // namespace quillset
