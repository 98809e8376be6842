#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace quillset {

// The number the whole text spells, in the base, or none: no blank, sign of an unsigned type,
// trailing character or value out of the type's range is taken.
template <typename Number> std::optional<Number> WholeNumber(std::string_view text, int base = 10) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [next, problem] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || problem != std::errc() || next != end)
        return std::nullopt;
    return value;
}

} // namespace quillset
