#include "support/SecretSearch.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace quillset::test {

namespace {

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string HexOf(std::string_view bytes) {
    constexpr std::string_view Digits = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += Digits[byte >> 4];
        hex += Digits[byte & 0x0F];
    }
    return hex;
}

// Every run of two or more hexadecimal digits, one after the other with nothing between: the
// bytes a text shows in hex, whichever way it spaces them and wherever its lines break.
std::string HexRuns(const std::string& text) {
    static const std::regex run("[0-9A-Fa-f]{2,}");
    std::string joined;
    for (auto found = std::sregex_iterator(text.begin(), text.end(), run); found != std::sregex_iterator();
         ++found)
        joined += found->str();
    return Upper(joined);
}

} // namespace

std::string SecretShown(std::string_view text, std::string_view secret) {
    static const std::regex figures("[0-9]+ (ms|bytes)");
    const std::string plain = std::regex_replace(std::string(text), figures, "");
    const std::string hex = HexRuns(plain);
    const std::size_t window = std::min<std::size_t>(3, secret.size());
    for (std::size_t at = 0; window > 0 && at + window <= secret.size(); ++at) {
        const std::string_view part = secret.substr(at, window);
        if (plain.find(part) != std::string::npos)
            return "as text: \"" + std::string(part) + "\"";
        if (hex.find(HexOf(part)) != std::string::npos)
            return "in hex: " + HexOf(part);
    }
    return {};
}

} // namespace quillset::test
