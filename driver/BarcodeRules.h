#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillset {

// What each barcode print type takes, as the printers take it, from the symbologies' standards:
// the window and the command line check the operator's data against it before they connect,
// the driver before it sends, and the simulated printer's paper prints by it.

// How the window and the command line print a one-dimensional barcode: the text below the bars
// (GS H), modules two dots wide (GS w) and bars 77 dots high (GS h).
constexpr std::uint16_t PrintedHriPosition = 2;
constexpr std::uint16_t PrintedModuleWidth = 2;
constexpr std::uint16_t PrintedBarcodeHeight = 77;

enum class BarcodeCharacters : std::uint8_t {
    Digits,
    Code39,  // digits, capitals, space and - . $ / + %
    Codabar, // digits and - $ : / . + between the start and the stop
    Ascii,   // 0x00 to 0x7F
    Gs1,     // the GS1 character set between the application identifiers
    Any,     // whatever the printer's code page holds
};

enum class BarcodeCheckDigit : std::uint8_t {
    None,
    Modulo10, // EAN and UPC: verified when the data carries it, computed when it does not
    Own,      // the symbology's own check characters, which the printer always adds
};

// How the bars are laid out, and so how wide they come out.
enum class BarcodeLayout : std::uint8_t {
    EanUpc,         // a fixed number of modules
    UpcE,           // the same, its check digit that of the UPC-A it stands for
    Code39,         // 13 modules a character, with the * start and stop
    Itf,            // digit pairs of 18 modules, a start of 4 and a stop of 5
    Codabar,        // 10 or 11 modules a character, its start and stop among them
    Code93,         // 9 modules a symbol, the full-ASCII characters taking two
    Code128,        // 11 modules a symbol, code sets as the data names them
    Code128Auto,    // the same, code sets chosen by the printer
    Gs1_128,        // the same, with FNC1 before and between the application identifiers
    TwoDimensional, // the printer fits it to its head
};

struct BarcodeRule {
    std::string_view name;        // as the print type list names it
    BarcodeCharacters characters; // what the data may hold
    std::size_t shortest;         // characters the data needs, a check digit not counted
    std::size_t longest;          // what the print command carries
    BarcodeCheckDigit checkDigit;
    std::string_view startStop; // characters that start and stop it, where the data gives them
    BarcodeLayout layout;
    int modules;            // EAN and UPC: how many modules wide
    std::string_view takes; // "EAN-8 takes ..."
};

// By the print type list's index; GS k takes 65 + the index, QR Code its own command.
constexpr std::array<BarcodeRule, 13> BarcodeRules{{
    {"UPC-A", BarcodeCharacters::Digits, 11, 12, BarcodeCheckDigit::Modulo10, "", BarcodeLayout::EanUpc, 95,
     "11 digits, or 12 with a correct check digit"},
    {"UPC-E", BarcodeCharacters::Digits, 7, 8, BarcodeCheckDigit::Modulo10, "", BarcodeLayout::UpcE, 51,
     "7 digits, the first its number system 0 or 1, or 8 with a correct check digit"},
    {"EAN-13", BarcodeCharacters::Digits, 12, 13, BarcodeCheckDigit::Modulo10, "", BarcodeLayout::EanUpc, 95,
     "12 digits, or 13 with a correct check digit"},
    {"EAN-8", BarcodeCharacters::Digits, 7, 8, BarcodeCheckDigit::Modulo10, "", BarcodeLayout::EanUpc, 67,
     "7 digits, or 8 with a correct check digit"},
    {"CODE 39", BarcodeCharacters::Code39, 1, 255, BarcodeCheckDigit::None, "*", BarcodeLayout::Code39, 0,
     "digits, capital letters, space and - . $ / + % (the * that starts and stops it is added)"},
    {"ITF", BarcodeCharacters::Digits, 2, 254, BarcodeCheckDigit::None, "", BarcodeLayout::Itf, 0,
     "an even number of digits, which it prints in pairs"},
    {"CODABAR", BarcodeCharacters::Codabar, 3, 255, BarcodeCheckDigit::None, "ABCD", BarcodeLayout::Codabar,
     0, "a start character A, B, C or D, digits and - $ : / . +, and a stop character A, B, C or D"},
    {"CODE 93", BarcodeCharacters::Ascii, 1, 255, BarcodeCheckDigit::Own, "", BarcodeLayout::Code93, 0,
     "ASCII characters"},
    {"CODE 128", BarcodeCharacters::Ascii, 1, 255, BarcodeCheckDigit::Own, "", BarcodeLayout::Code128, 0,
     "its code set, {A, {B or {C ({B when none is given), then characters of that set"},
    {"PDF-417", BarcodeCharacters::Any, 1, 91, BarcodeCheckDigit::None, "", BarcodeLayout::TwoDimensional, 0,
     "characters of the printer's code page"},
    {"CODE 128 AUTO", BarcodeCharacters::Ascii, 1, 255, BarcodeCheckDigit::Own, "",
     BarcodeLayout::Code128Auto, 0, "ASCII characters"},
    {"EAN 128 AUTO", BarcodeCharacters::Gs1, 1, 255, BarcodeCheckDigit::Own, "", BarcodeLayout::Gs1_128, 0,
     "GS1 data: each application identifier in parentheses, then its value, as in "
     "(01)09501101530008(10)AB12"},
    {"QR Code", BarcodeCharacters::Any, 1, 93, BarcodeCheckDigit::None, "", BarcodeLayout::TwoDimensional, 0,
     "characters of the printer's code page"},
}};

// What the printer makes of data it takes.
struct BarcodeSymbol {
    std::string data;                  // what the bars carry: EAN and UPC with their check digit
    std::string text;                  // the human-readable line
    std::vector<std::uint8_t> code128; // the CODE 128 kinds: symbol values from the start to the check
    int modules = 0;                   // across; 0 for a two-dimensional code
};

// The symbol, or why the printer would print nothing: "EAN-8 takes 7 digits, or 8 with a correct
// check digit: the check digit of 9638507 is 4".
struct BarcodeCheck {
    std::optional<BarcodeSymbol> symbol;
    std::string refusal;
};

// The data as the operator gives it to a print type, before the "{B" that CODE 128 data without a
// code set of its own gets.
BarcodeCheck CheckBarcodeData(std::uint8_t printType, std::u32string_view data);
// The data bytes of a GS k command as the printer receives them, by its type byte (65 to 75, or
// 0 to 6 for the first seven in their older form).
BarcodeCheck CheckBarcodeCommand(std::uint8_t commandType, std::string_view data);

// What GS k carries for the data: CODE 128 data that names no code set gets "{B".
std::string BarcodeCommandData(std::uint8_t printType, std::string_view data);

bool IsTwoDimensional(std::uint8_t printType);

// Why the window and the command line do not send the data: it breaks the type's rules, or its
// bars at PrintedModuleWidth are wider than a head of headDots, which head names ("the RT-37's head
// (384 dots)"). Nothing when it prints.
std::optional<std::string> PrintRefusal(std::uint8_t printType, std::u32string_view data, int headDots,
                                        const std::string& head);

// "CODE 39 of 14 characters is 414 dots wide with modules of 2 dots, wider than the RT-37's head
// (384 dots)", for a symbol wider than the head.
std::string TooWideText(std::uint8_t printType, std::size_t characters, const BarcodeSymbol& symbol,
                        int moduleWidth, const std::string& head);

} // namespace quillset
