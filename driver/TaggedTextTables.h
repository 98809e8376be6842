#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillset {

// --- Character geometry ----------------------------------------------------------------------

// The fonts' cells in dots: normal 12 x 24, small 9 x 16. Rotated by 90 degrees the cell turns,
// so the advance along the line follows double height and the height follows double width.
constexpr std::uint16_t NormalCharWidth = 12;
constexpr std::uint16_t NormalCharHeight = 24;
constexpr std::uint16_t SmallCharWidth = 9;
constexpr std::uint16_t SmallCharHeight = 16;

constexpr std::uint16_t CharWidthDots(bool smallFont, bool rotated, bool doubleWidth, bool doubleHeight) {
    const std::uint16_t width = smallFont ? SmallCharWidth : NormalCharWidth;
    const std::uint16_t height = smallFont ? SmallCharHeight : NormalCharHeight;
    return rotated ? static_cast<std::uint16_t>(height * (doubleHeight ? 2 : 1))
                   : static_cast<std::uint16_t>(width * (doubleWidth ? 2 : 1));
}

constexpr std::uint16_t CharHeightDots(bool smallFont, bool rotated, bool doubleWidth, bool doubleHeight) {
    const std::uint16_t width = smallFont ? SmallCharWidth : NormalCharWidth;
    const std::uint16_t height = smallFont ? SmallCharHeight : NormalCharHeight;
    return rotated ? static_cast<std::uint16_t>(width * (doubleWidth ? 2 : 1))
                   : static_cast<std::uint16_t>(height * (doubleHeight ? 2 : 1));
}

constexpr std::uint16_t LineWidthDots = 384;
// Auto line spacing leaves this many dots above the tallest character of a line.
constexpr std::uint16_t AutoLineGapDots = 2;
// A word that already has this many bytes on the line behind its break character is cut
// instead of moved to the next line.
constexpr std::size_t WordWrapReach = 10;

constexpr char CarriageReturn = '\r';
constexpr char LineFeed = '\n';

// --- Style and tags --------------------------------------------------------------------------

struct TextStyle {
    bool bold = false;
    bool italic = false;
    bool smallFont = false;
    bool underline = false;
    bool rotated = false;
    bool upsideDown = false;
    bool doubleHeight = false;
    bool doubleWidth = false;
    bool wordWrap = false;
    std::uint8_t alignment = 0;
};

// The ESC ! byte: bit 0 small font, bit 3 bold, bit 4 double height, bit 5 double width, bit 7
// underline.
constexpr std::uint8_t PrintMode(const TextStyle& style) {
    return static_cast<std::uint8_t>((style.smallFont ? 0x01 : 0) | (style.bold ? 0x08 : 0) |
                                     (style.doubleHeight ? 0x10 : 0) | (style.doubleWidth ? 0x20 : 0) |
                                     (style.underline ? 0x80 : 0));
}

enum class TagKind : std::uint8_t { Flag, Alignment, Intensity, Reset };

// The ESC code that carries a flag to the printer; '!' sends the whole print mode byte, 0 sends
// nothing (word wrap is the driver's own).
constexpr std::uint8_t PrintModeCode = '!';
constexpr std::uint8_t NotSent = 0;

struct TagRow {
    char sign;                // '+', '-' or '='
    std::string_view letters; // upper case; the text may use either case
    TagKind kind;
    bool TextStyle::*flag = nullptr;
    std::uint8_t value = 0; // the flag's new state, the alignment or the intensity
    std::uint8_t code = NotSent;
};

// Underline is switched off only by "[==]": "[-U]", "[-V]" and "[+M]" are not tags.
constexpr auto Tags = std::to_array<TagRow>({
    {'+', "B", TagKind::Flag, &TextStyle::bold, 1, PrintModeCode},
    {'-', "B", TagKind::Flag, &TextStyle::bold, 0, PrintModeCode},
    {'+', "I", TagKind::Flag, &TextStyle::italic, 1, 'I'},
    {'-', "I", TagKind::Flag, &TextStyle::italic, 0, 'I'},
    {'+', "U", TagKind::Flag, &TextStyle::underline, 1, PrintModeCode},
    {'+', "DW", TagKind::Flag, &TextStyle::doubleWidth, 1, PrintModeCode},
    {'-', "DW", TagKind::Flag, &TextStyle::doubleWidth, 0, PrintModeCode},
    {'+', "DH", TagKind::Flag, &TextStyle::doubleHeight, 1, PrintModeCode},
    {'-', "DH", TagKind::Flag, &TextStyle::doubleHeight, 0, PrintModeCode},
    {'+', "R", TagKind::Flag, &TextStyle::rotated, 1, 'V'},
    {'-', "R", TagKind::Flag, &TextStyle::rotated, 0, 'V'},
    {'+', "V", TagKind::Flag, &TextStyle::upsideDown, 1, '{'},
    {'-', "M", TagKind::Flag, &TextStyle::upsideDown, 0, '{'},
    {'+', "W", TagKind::Flag, &TextStyle::wordWrap, 1, NotSent},
    {'-', "W", TagKind::Flag, &TextStyle::wordWrap, 0, NotSent},
    {'=', "B", TagKind::Flag, &TextStyle::smallFont, 0, PrintModeCode},
    {'=', "S", TagKind::Flag, &TextStyle::smallFont, 1, PrintModeCode},
    {'=', "L", TagKind::Alignment, nullptr, 0},
    {'=', "C", TagKind::Alignment, nullptr, 1},
    {'=', "R", TagKind::Alignment, nullptr, 2},
    {'=', "I0", TagKind::Intensity, nullptr, 0},
    {'=', "I1", TagKind::Intensity, nullptr, 1},
    {'=', "I2", TagKind::Intensity, nullptr, 2},
    {'=', "I3", TagKind::Intensity, nullptr, 3},
    {'=', "I4", TagKind::Intensity, nullptr, 4},
    {'=', "I5", TagKind::Intensity, nullptr, 5},
    {'=', "=", TagKind::Reset},
});

constexpr std::uint8_t ResetIntensity = 3;

// "[==]" clears the style one step at a time, each step followed by the command that carries it.
constexpr auto ResetSteps = std::to_array<TagRow>({
    {'=', "", TagKind::Flag, &TextStyle::smallFont, 0, PrintModeCode},
    {'=', "", TagKind::Alignment, nullptr, 0},
    {'=', "", TagKind::Flag, &TextStyle::bold, 0, PrintModeCode},
    {'=', "", TagKind::Flag, &TextStyle::italic, 0, 'I'},
    {'=', "", TagKind::Flag, &TextStyle::underline, 0, PrintModeCode},
    {'=', "", TagKind::Flag, &TextStyle::upsideDown, 0, '{'},
    {'=', "", TagKind::Flag, &TextStyle::rotated, 0, 'V'},
    {'=', "", TagKind::Flag, &TextStyle::doubleWidth, 0, PrintModeCode},
    {'=', "", TagKind::Flag, &TextStyle::doubleHeight, 0, PrintModeCode},
    {'=', "", TagKind::Intensity, nullptr, ResetIntensity},
});

// A tag is "[", a sign, its letters and "]" at the fourth or fifth place from "[".
constexpr std::size_t TagMinLength = 4;
constexpr std::size_t TagMaxLength = 5;

} // namespace quillset
