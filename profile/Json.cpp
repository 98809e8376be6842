// A small strict JSON reader that knows its lines, and the string writing of the profile files.
#include "profile/Json.h"

#include <charconv>

namespace quillset {

namespace {

// Deeper nesting is no profile; refusing it keeps a hostile file from exhausting the stack.
constexpr int MaxDepth = 32;

// One pass over one text by recursive descent: Document reads a single value, and Value hands over
// to Object, Array, String or Number, which call Value again for what they contain. All of them
// share position_ and line_. Each leaves position_ just behind what it read, and an empty result
// means that error is already filled and the callers only pass it up.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<JsonValue> Document(std::string& error) {
        SkipBlanks();
        if (AtEnd())
            return Fail(error, "the file is empty");
        std::optional<JsonValue> value = Value(error, 0);
        if (!value)
            return std::nullopt;
        // Blanks after the value are allowed, but a second value or a stray brace is refused.
        SkipBlanks();
        if (!AtEnd())
            return Fail(error, "there is more after the end of the profile");
        return value;
    }

private:
    bool AtEnd() const { return position_ >= text_.size(); }
    // At the end this gives a zero byte, which matches none of the characters the callers look
    // for, so they need no end check of their own.
    char Peek() const { return AtEnd() ? '\0' : text_[position_]; }

    void SkipBlanks() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\r' || Peek() == '\n')) {
            // Line counting happens only here. That is enough because a raw line break is refused
            // inside a text and cannot be part of any other token.
            if (Peek() == '\n')
                ++line_;
            ++position_;
        }
    }

    std::nullopt_t Fail(std::string& error, const std::string& what) const {
        error = "line " + std::to_string(line_) + ": " + what;
        return std::nullopt;
    }

    std::nullopt_t Unexpected(std::string& error, std::string_view wanted) const {
        // A missing comma shows only on the next line; the line it is missing from is the one to mend.
        if (!AtEnd() && Peek() == '"' && wanted.find(',') != std::string_view::npos &&
            valueEndLine_ < line_) {
            error = "line " + std::to_string(valueEndLine_) + ": a ',' is missing at the end of the line";
            return std::nullopt;
        }
        if (AtEnd())
            return Fail(error,
                        "the file ends in the middle of the profile (" + std::string(wanted) + " expected)");
        // Only a printable ASCII byte is quoted in the message; other bytes are described, so that
        // the message itself stays readable.
        const auto byte = static_cast<unsigned char>(Peek());
        const std::string found =
            byte >= 0x20 && byte < 0x7F ? "'" + std::string(1, Peek()) + "'" : "a control byte";
        return Fail(error, std::string(wanted) + " expected, " + found + " found");
    }

    // Moves on only when the whole word matches, so after a failed try the next word can be tested
    // at the same place.
    bool Literal(std::string_view word) {
        if (text_.substr(position_, word.size()) != word)
            return false;
        position_ += word.size();
        return true;
    }

    // Chooses the reader by the first character after the blanks. Depth is 0 for the outermost
    // value and grows by one for each object or array around it; a value at depth 33 is refused.
    std::optional<JsonValue> Value(std::string& error, int depth) {
        if (depth > MaxDepth)
            return Fail(error, "the values are nested too deeply");
        SkipBlanks();
        JsonValue value;
        // Taken after the blanks are skipped, so it is the line on which the value itself starts;
        // Object, Array and Number receive the value with this line already set.
        value.line = line_;
        switch (Peek()) {
        case '{':
            return Object(error, depth, std::move(value));
        case '[':
            return Array(error, depth, std::move(value));
        case '"': {
            value.type = JsonValue::Type::String;
            std::optional<std::string> text = String(error);
            if (!text)
                return std::nullopt;
            value.text = std::move(*text);
            return value;
        }
        default:
            break;
        }
        if (Literal("true") || Literal("false")) {
            value.type = JsonValue::Type::Boolean;
            // Either word has been passed by now, so the last four characters tell them apart:
            // "true" or "alse".
            value.boolean = text_.substr(position_ - 4, 4) == "true";
            return value;
        }
        // A fresh JsonValue already has the type Null, so nothing needs to be set.
        if (Literal("null"))
            return value;
        if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9'))
            return Number(error, std::move(value));
        return Unexpected(error, "a value");
    }

    // Entered with position_ on the opening brace. The empty object is handled before the loop,
    // because after a comma the loop insists on another name: {"a": 1,} fails with a name
    // expected.
    std::optional<JsonValue> Object(std::string& error, int depth, JsonValue value) {
        value.type = JsonValue::Type::Object;
        ++position_;
        SkipBlanks();
        if (Peek() == '}') {
            ++position_;
            return value;
        }
        for (;;) {
            SkipBlanks();
            if (Peek() != '"')
                return Unexpected(error, "a name in quotes");
            // Remembered before the value is read, as the value may end many lines further down;
            // errors about the name itself are reported with this line.
            const int nameLine = line_;
            std::optional<std::string> name = String(error);
            if (!name)
                return std::nullopt;
            // Refusing a repeated name here lets Member return the first match without hiding a
            // second one.
            if (value.Member(*name))
                return Fail(error, "\"" + *name + "\" appears twice");
            SkipBlanks();
            if (Peek() != ':')
                return Unexpected(error, "':'");
            ++position_;
            std::optional<JsonValue> member = Value(error, depth + 1);
            if (!member)
                return std::nullopt;
            // Must be noted before the blanks are skipped, because Unexpected compares it with the
            // line of the next character to find a missing comma.
            valueEndLine_ = line_;
            // The three lists grow together, so one index gives the name, the value and the name's
            // line.
            value.memberNames.push_back(std::move(*name));
            value.memberValues.push_back(std::move(*member));
            value.memberLines.push_back(nameLine);
            SkipBlanks();
            if (Peek() == ',') {
                ++position_;
                continue;
            }
            if (Peek() == '}') {
                ++position_;
                return value;
            }
            return Unexpected(error, "',' or '}'");
        }
    }

    // Works like Object without the names. After a comma Value must find another item, so [1,]
    // fails at the bracket with a value expected.
    std::optional<JsonValue> Array(std::string& error, int depth, JsonValue value) {
        value.type = JsonValue::Type::Array;
        ++position_;
        SkipBlanks();
        if (Peek() == ']') {
            ++position_;
            return value;
        }
        for (;;) {
            std::optional<JsonValue> item = Value(error, depth + 1);
            if (!item)
                return std::nullopt;
            valueEndLine_ = line_;
            value.items.push_back(std::move(*item));
            SkipBlanks();
            if (Peek() == ',') {
                ++position_;
                continue;
            }
            if (Peek() == ']') {
                ++position_;
                return value;
            }
            return Unexpected(error, "',' or ']'");
        }
    }

    void Digits() {
        while (Peek() >= '0' && Peek() <= '9')
            ++position_;
    }

    // Follows the JSON grammar by hand, because from_chars alone would not enforce it. The text is
    // kept as written, and integer is set only for a whole number that fits.
    std::optional<JsonValue> Number(std::string& error, JsonValue value) {
        value.type = JsonValue::Type::Number;
        const std::size_t start = position_;
        if (Peek() == '-')
            ++position_;
        // A leading zero stands alone: of 012 only the 0 is read, and the caller then finds a 1
        // where it wants a comma or an end.
        if (Peek() == '0')
            ++position_;
        else if (Peek() >= '1' && Peek() <= '9')
            Digits();
        else
            return Unexpected(error, "a digit");
        bool whole = true;
        if (Peek() == '.') {
            whole = false;
            ++position_;
            if (Peek() < '0' || Peek() > '9')
                return Unexpected(error, "a digit");
            Digits();
        }
        if (Peek() == 'e' || Peek() == 'E') {
            whole = false;
            ++position_;
            if (Peek() == '+' || Peek() == '-')
                ++position_;
            if (Peek() < '0' || Peek() > '9')
                return Unexpected(error, "a digit");
            Digits();
        }
        value.text = std::string(text_.substr(start, position_ - start));
        long long integer = 0;
        const char* end = value.text.data() + value.text.size();
        // The conversion must use up the whole text without overflow. A number too large for long
        // long is still a valid Number, but with integer left empty.
        if (const auto [next, problem] = std::from_chars(value.text.data(), end, integer);
            whole && problem == std::errc() && next == end)
            value.integer = integer;
        return value;
    }

    std::optional<unsigned> Hex4() {
        unsigned code = 0;
        // Checked first, because the pointer range below must not reach past the end of the text.
        if (position_ + 4 > text_.size())
            return std::nullopt;
        const char* begin = text_.data() + position_;
        // All four characters must be hex digits. For 12G4 the conversion stops after two, next is
        // not at the end, and the escape is refused.
        const auto [next, problem] = std::from_chars(begin, begin + 4, code, 16);
        if (problem != std::errc() || next != begin + 4)
            return std::nullopt;
        position_ += 4;
        return code;
    }

    // Spreads the code over one to four bytes, six bits in each byte after the first. U+20AC takes
    // the three-byte branch and becomes E2 82 AC.
    static void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // \uXXXX, with a surrogate pair for a character beyond the first plane.
    bool Escaped(std::string& out) {
        const std::optional<unsigned> first = Hex4();
        // A low surrogate has no meaning without a high one before it.
        if (!first || (*first >= 0xDC00 && *first <= 0xDFFF))
            return false;
        unsigned code = *first;
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (!Literal("\\u"))
                return false;
            const std::optional<unsigned> second = Hex4();
            if (!second || *second < 0xDC00 || *second > 0xDFFF)
                return false;
            // Each half carries ten bits. For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (*second - 0xDC00);
        }
        AppendUtf8(out, code);
        return true;
    }

    // Entered with position_ on the opening quote and left just behind the closing one. Escapes
    // are resolved on the way, so the result holds the characters meant and not the spelling in
    // the file.
    std::optional<std::string> String(std::string& error) {
        ++position_;
        std::string out;
        for (;;) {
            if (AtEnd())
                return Fail(error, "the file ends inside a text (a closing '\"' is missing)");
            const char c = text_[position_++];
            if (c == '"')
                break;
            // Bytes below 0x20 must be written as escapes. A line break here usually means a
            // forgotten closing quote, and as line_ has not moved, the error names the line where
            // the text began.
            if (static_cast<unsigned char>(c) < 0x20)
                return Fail(error, c == '\n'
                                       ? "a text runs past the end of its line (a closing '\"' is missing)"
                                       : "a control byte inside a text");
            if (c != '\\') {
                out += c;
                continue;
            }
            // At the end of the file Peek gives a zero byte, which falls to the default case and
            // is refused as an unknown escape.
            const char escape = Peek();
            ++position_;
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                out += escape;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u':
                if (!Escaped(out))
                    return Fail(error, "a \\u escape that is not a character");
                break;
            default:
                return Fail(error, "an unknown escape inside a text");
            }
        }
        if (!Utf8ToLatin1(out) && !ValidUtf8(out))
            return Fail(error, "a text that is not UTF-8");
        return out;
    }

    // The high bits of the first byte give the length of a sequence: E2 >> 4 is 0xE, so three
    // bytes. Each byte after it must begin with the bits 10, and the sequence must not run past
    // the end.
    static bool ValidUtf8(std::string_view text) {
        std::size_t i = 0;
        while (i < text.size()) {
            const auto byte = static_cast<unsigned char>(text[i]);
            const std::size_t length = byte < 0x80           ? 1
                                       : (byte >> 5) == 0x6  ? 2
                                       : (byte >> 4) == 0xE  ? 3
                                       : (byte >> 3) == 0x1E ? 4
                                                             : 0;
            if (length == 0 || i + length > text.size())
                return false;
            for (std::size_t k = 1; k < length; ++k)
                if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2)
                    return false;
            i += length;
        }
        return true;
    }

    std::string_view text_;
    std::size_t position_ = 0;
    int line_ = 1;
    int valueEndLine_ = 1; // where the last member or item ended
};

constexpr std::string_view HexDigits = "0123456789abcdef";

} // namespace

// The pointer leads into this value's own list, so it is good only while the value lives and its
// members are not changed.
const JsonValue* JsonValue::Member(std::string_view name) const {
    for (std::size_t i = 0; i < memberNames.size(); ++i)
        if (memberNames[i] == name)
            return &memberValues[i];
    return nullptr;
}

// The result owns copies of its texts, so the input may go away after the call.
std::optional<JsonValue> ParseJson(std::string_view text, std::string& error) {
    return Reader(text).Document(error);
}

std::string JsonString(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += HexDigits[byte >> 4];
            out += HexDigits[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Bytes below 0x80 stay as they are, and the others become two: E9 gives C0 | 3 = C3 and 80 | 29 =
// A9.
std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

// The reverse of Latin1ToUtf8: C3 A9 gives (3 << 6) | 29 = E9. One character beyond U+00FF makes
// the whole result empty, so the caller gets no shortened text.
std::optional<std::string> Utf8ToLatin1(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            out += utf8[i];
            continue;
        }
        // Two-byte sequences of U+0080..U+00FF only: C2 or C3 and a continuation byte.
        if ((byte != 0xC2 && byte != 0xC3) || i + 1 >= utf8.size())
            return std::nullopt;
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        if ((next >> 6) != 0x2)
            return std::nullopt;
        out += static_cast<char>(((byte & 0x03) << 6) | (next & 0x3F));
        // Steps over the second byte; the loop itself steps over the first.
        ++i;
    }
    return out;
}

} // namespace quillset
