/*
 * Turns UTF-8 text into the bytes of a printer code page and reports what cannot be printed.
 * DecodeUtf8 comes first, and a caller has to look at its invalidLine before using the characters,
 * since a failed decode hands back an empty text. Its characters then go through ToCodePage for
 * one page, or through UnprintableEverywhere for all pages. Both walk the text with the same place
 * counter and ask CodePageByte about each character, so their lines and columns agree. Nothing is
 * kept between calls.
 */
#include "driver/TextCodePages.h"

#include "driver/CodePageTables.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace quillset {

namespace {

constexpr char32_t ByteOrderMark = 0xFEFF;
constexpr char32_t HighestCharacter = 0x10FFFF;
constexpr char32_t CarriageReturn = '\r';
constexpr char32_t LineFeed = '\n';
constexpr char32_t MicroSign = 0x00B5;
constexpr char32_t GreekMu = 0x03BC;

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The character a sequence starting at `at` stands for and its length, or nothing for a sequence
// that is not UTF-8.
struct Sequence {
    char32_t character;
    std::size_t length;
};
// Reads bytes[at] before any length check, so `at` must lie inside the text.
std::optional<Sequence> NextCharacter(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80)
        return Sequence{lead, 1};
    // A stray continuation byte, 0x80 to 0xBF, gets length 0 and is refused. 0xC0 and 0xC1 pass as
    // two-byte leads here and fail the shortest-form test below.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > bytes.size())
        return std::nullopt;
    // The shift leaves just the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    // For E2 82 AC the lead gives 0x2, the next byte makes it 0x82 and the last 0x20AC.
    char32_t character = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[at + i]);
        if (!IsContinuation(byte))
            return std::nullopt;
        character = (character << 6) | (byte & 0x3F);
    }
    // The shortest form only, and no surrogate halves: anything else is not a character of a text.
    constexpr std::array<char32_t, 5> LowestOfLength{0, 0, 0x80, 0x800, 0x10000};
    // C0 80 would decode to 0, which is below the two-byte minimum of 0x80, so it is refused.
    if (character < LowestOfLength[length] || character > HighestCharacter ||
        (character >= 0xD800 && character <= 0xDFFF))
        return std::nullopt;
    return Sequence{character, length};
}

bool IsLineEnd(char32_t character) {
    return character == CarriageReturn || character == LineFeed;
}

// Each character with its place; a CR LF pair ends one line.
template <class Visit> void ForEachPlaced(std::u32string_view text, Visit&& visit) {
    // One object is reused for the whole walk, so a visitor that keeps a place has to copy it.
    PlacedCharacter placed;
    for (std::size_t i = 0; i < text.size(); ++i) {
        placed.character = text[i];
        visit(placed);
        const bool pairWithNext = text[i] == CarriageReturn && i + 1 < text.size() && text[i + 1] == LineFeed;
        if (IsLineEnd(text[i]) && !pairWithNext) {
            ++placed.line;
            placed.column = 1;
        } else if (!pairWithNext) {
            ++placed.column;
        }
    }
}

} // namespace

Utf8Text DecodeUtf8(std::string_view bytes) {
    Utf8Text text;
    std::size_t line = 1;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::optional<Sequence> next = NextCharacter(bytes, at);
        if (!next) {
            // A set invalidLine is the sign of failure; the characters read so far are dropped so
            // that no half text gets used. Empty input succeeds with no characters.
            text.invalidLine = line;
            text.characters.clear();
            return text;
        }
        // Only a mark at offset 0 is dropped; a later one stays in the text as a character.
        if (!(at == 0 && next->character == ByteOrderMark))
            text.characters.push_back(next->character);
        at += next->length;
        // `at` is already past the CR here, so this looks at the byte after it and leaves the
        // counting of the pair to its LF.
        const bool crLf = next->character == CarriageReturn && at < bytes.size() && bytes[at] == '\n';
        line += IsLineEnd(next->character) && !crLf ? 1 : 0;
    }
    return text;
}

std::optional<std::uint8_t> CodePageByte(char32_t character, int codePage) {
    // ASCII and line ends are answered before the page number is checked, so they convert even
    // with a page out of range.
    if (IsLineEnd(character) || (character >= 0x20 && character < 0x7F))
        return static_cast<std::uint8_t>(character);
    // This also turns away DEL and the control characters 0x80 to 0x9F before the table is
    // searched.
    if (character < 0xA0 || codePage < 0 || codePage >= CodePageCount)
        return std::nullopt;
    const CodePageUpperHalf& table = *CodePageTables[static_cast<std::size_t>(codePage)];
    const auto* found = std::find(table.begin(), table.end(), character);
    // The DOS pages' one mu is the micro sign and the Greek letter alike.
    if (found == table.end() && character == GreekMu)
        found = std::find(table.begin(), table.end(), MicroSign);
    if (found == table.end())
        return std::nullopt;
    // The table starts at byte 0x80, so a character found at position 5 prints as 0x85.
    return static_cast<std::uint8_t>(0x80 + (found - table.begin()));
}

CodePageText ToCodePage(std::u32string_view text, int codePage) {
    CodePageText converted;
    converted.bytes.reserve(text.size());
    ForEachPlaced(text, [&](const PlacedCharacter& placed) {
        const std::optional<std::uint8_t> byte = CodePageByte(placed.character, codePage);
        if (!byte)
            converted.unprintable.push_back(placed);
        // Every character yields exactly one byte, so byte i of the result belongs to character i
        // of the text. A question mark typed in the text is not listed as unprintable.
        converted.bytes.push_back(byte ? static_cast<char>(*byte) : ReplacementByte);
    });
    return converted;
}

std::vector<PlacedCharacter> UnprintableEverywhere(std::u32string_view text) {
    std::vector<PlacedCharacter> unprintable;
    ForEachPlaced(text, [&](const PlacedCharacter& placed) {
        // One page that has the character is enough to leave it out. Repeated characters are
        // listed once for each place.
        for (int page = 0; page < CodePageCount; ++page)
            if (CodePageByte(placed.character, page))
                return;
        unprintable.push_back(placed);
    });
    return unprintable;
}

std::string CharacterName(char32_t character) {
    std::array<char, 16> code{};
    // At least four digits are written, and more when needed: U+0041, U+1F600. Even eight hex
    // digits fit the buffer with the prefix and the NUL.
    std::snprintf(code.data(), code.size(), "U+%04X", static_cast<unsigned>(character));
    std::string name(code.data());
    // A control or format character shown as itself would act on the terminal.
    const bool invisible = character < 0xA0 || (character >= 0x2000 && character <= 0x206F) ||
                           (character >= 0xD800 && character <= 0xDFFF) ||
                           (character >= 0xFFF0 && character <= 0xFFFF);
    if (invisible)
        return name;
    std::string utf8;
    // Everything below 0xA0 has returned by now, so no one-byte form is needed. U+00E9 becomes C3
    // A9: 0xC0 | 3, then 0x80 | 0x29.
    if (character < 0x800) {
        utf8 = {static_cast<char>(0xC0 | (character >> 6)), static_cast<char>(0x80 | (character & 0x3F))};
    } else if (character < 0x10000) {
        utf8 = {static_cast<char>(0xE0 | (character >> 12)),
                static_cast<char>(0x80 | ((character >> 6) & 0x3F)),
                static_cast<char>(0x80 | (character & 0x3F))};
    } else {
        utf8 = {static_cast<char>(0xF0 | (character >> 18)),
                static_cast<char>(0x80 | ((character >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((character >> 6) & 0x3F)),
                static_cast<char>(0x80 | (character & 0x3F))};
    }
    return name + " (" + utf8 + ")";
}

} // namespace quillset
