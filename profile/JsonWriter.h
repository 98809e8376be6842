#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillset {

// One JSON value built up in code and written out as indented text: what the command line gives
// a script with --json. Object members keep the order they were set in; setting a name again
// replaces its value in place, so an object can be laid out first and filled in later.
class JsonOut {
public:
    static JsonOut Null();
    static JsonOut Boolean(bool value);
    static JsonOut Integer(long long value);
    // Tenths as a decimal number: 74 is 7.4.
    static JsonOut Tenths(unsigned tenths);
    // UTF-8 text.
    static JsonOut String(std::string_view utf8);
    static JsonOut Object();
    static JsonOut Array();

    // The value, or null when there is none.
    template <class T, class Make> static JsonOut Maybe(const std::optional<T>& value, Make make) {
        return value ? make(*value) : Null();
    }

    JsonOut& Set(std::string_view name, JsonOut value);
    JsonOut& Append(JsonOut value);

    // The whole value, members and items one to a line, two blanks deeper for each level.
    std::string Text() const;

private:
    enum class Kind { Scalar, Object, Array };
    void Write(std::string& text, int depth) const;

    Kind kind_ = Kind::Scalar;
    std::string scalar_ = "null"; // a scalar as JSON text
    std::vector<std::pair<std::string, JsonOut>> members_;
    std::vector<JsonOut> items_;
};

} // namespace quillset
