#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillset {

// A strict reader of JSON text (RFC 8259) that keeps the line each value starts on, so that a
// broken file is told by its line. Strings are kept as UTF-8; numbers as text, with the whole
// ones also as an integer.
struct JsonValue {
    enum class Type { Null, Boolean, Number, String, Array, Object };
    Type type = Type::Null;
    int line = 1;
    bool boolean = false;
    std::optional<long long> integer; // a number without fraction or exponent that fits
    std::string text;                 // a string's UTF-8, a number as written
    std::vector<JsonValue> items;
    // An object's members in file order, no name twice: names, values and the line of each name.
    std::vector<std::string> memberNames;
    std::vector<JsonValue> memberValues;
    std::vector<int> memberLines;

    const JsonValue* Member(std::string_view name) const;
};

// The value of the whole text, or nothing after putting "line N: what is wrong" into error.
std::optional<JsonValue> ParseJson(std::string_view text, std::string& error);

// A JSON string literal, quotes included, of UTF-8 text.
std::string JsonString(std::string_view utf8);

// Bytes as the printer keeps them (one character a byte) to UTF-8, and back; back gives nothing
// for a character the printer has no byte for.
std::string Latin1ToUtf8(std::string_view bytes);
std::optional<std::string> Utf8ToLatin1(std::string_view utf8);

} // namespace quillset
