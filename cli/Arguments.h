#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace quillset::cli {

// A whole number from lowest to highest, in decimal as it is written, or nothing: "010" is no
// way to write ten (in some programs it is eight), so a leading zero is refused.
inline std::optional<unsigned> NumberArgument(const std::string& text, unsigned lowest, unsigned highest) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [next, problem] = std::from_chars(text.data(), end, value);
    if (text.empty() || problem != std::errc() || next != end || value < lowest || value > highest ||
        (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    return value;
}

// The one argument as such a number, or fallback when there is none; nothing for more arguments.
inline std::optional<unsigned> OptionalNumberArgument(const std::vector<std::string>& arguments,
                                                      unsigned fallback, unsigned lowest, unsigned highest) {
    if (arguments.empty())
        return fallback;
    if (arguments.size() > 1)
        return std::nullopt;
    return NumberArgument(arguments[0], lowest, highest);
}

} // namespace quillset::cli
