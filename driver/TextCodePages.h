#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillset {

// Text typed on this computer (UTF-8) turned into the bytes of a printer's code page (ESC u, by
// the index of the Setup page's Codepage list), with every character the page cannot print found
// by its place in the text.

constexpr int CodePageCount = 20;
// The factory's code page, and the only one of the printers outside the KVD family.
constexpr int FactoryCodePage = 0;
constexpr char ReplacementByte = '?';

// A character and where it stands: lines and columns count from 1, columns in characters.
struct PlacedCharacter {
    char32_t character = 0;
    std::size_t line = 1;
    std::size_t column = 1;
};

// The characters of a UTF-8 text; a byte order mark in front is dropped. Nothing, and the line of
// the first byte that is not UTF-8 (an overlong form, a surrogate, a cut sequence), otherwise.
struct Utf8Text {
    std::u32string characters;
    std::optional<std::size_t> invalidLine;
};
Utf8Text DecodeUtf8(std::string_view bytes);

// The byte the code page prints the character as. Line ends (CR, LF) stand for themselves; any
// other control character, and a character the page lacks, has none.
std::optional<std::uint8_t> CodePageByte(char32_t character, int codePage);

// The text in the code page, and the characters it could not hold, each of which became
// ReplacementByte.
struct CodePageText {
    std::string bytes;
    std::vector<PlacedCharacter> unprintable;
};
CodePageText ToCodePage(std::u32string_view text, int codePage);

// The characters that no code page of the printers can print: whatever page a printer is set to,
// they would not print.
std::vector<PlacedCharacter> UnprintableEverywhere(std::u32string_view text);

// "U+20AC" and, for a visible character, the character itself in UTF-8: "U+20AC (€)".
std::string CharacterName(char32_t character);

} // namespace quillset
