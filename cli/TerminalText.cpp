/*
 * Decodes UTF-8 by hand and copies it on, spelling out as \xNN the bytes of control characters and
 * of sequences that do not decode. The filter does this for a whole stream: it takes the place of
 * the stream's buffer, collects what arrives in pending_ and hands the converted text to the
 * buffer it replaced. Its destructor writes the remainder and puts the old buffer back, so the
 * stream and that buffer must outlive it.
 */
#include "cli/TerminalText.h"

#include "profile/Json.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace quillset::cli {

namespace {

// The length of the valid UTF-8 sequence at the front of text and its code point, or 0.
std::size_t SequenceAt(std::string_view text, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    char32_t lowest = 0;
    if (lead < 0x80)
        return code = lead, 1;
    // C0 and C1 could only begin two-byte forms of ASCII, and leads above F4 would pass U+10FFFF,
    // so they count as invalid. lowest catches the other overlong forms: E0 80 8A decodes to 0x0A,
    // below 0x800, and is refused.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, code = lead & 0x1Fu, lowest = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, code = lead & 0x0Fu, lowest = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, code = lead & 0x07u, lowest = 0x10000;
    else
        return 0;
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u)
            return 0;
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < lowest || code > 0x10FFFF || surrogate ? 0 : length;
}

// Takes the decoded code point because a C1 control can be valid UTF-8: U+009B arrives as C2 9B. A
// line feed counts too, so TerminalText writes it as \x0A.
bool IsControl(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

void AppendEscaped(std::string& text, std::uint8_t byte) {
    std::array<char, 5> escaped{};
    std::snprintf(escaped.data(), escaped.size(), "\\x%02X", byte);
    text += escaped.data();
}

} // namespace

std::string TerminalText(std::string_view utf8) {
    std::string text;
    while (!utf8.empty()) {
        char32_t code = 0;
        const std::size_t length = SequenceAt(utf8, code);
        if (length == 0 || IsControl(code)) {
            // An invalid sequence gives up just its first byte, so the loop moves on and decodes
            // again from the next one.
            for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i)
                AppendEscaped(text, static_cast<std::uint8_t>(utf8[i]));
            utf8.remove_prefix(std::max<std::size_t>(length, 1));
            continue;
        }
        text += utf8.substr(0, length);
        utf8.remove_prefix(length);
    }
    return text;
}

std::string PrinterTerminalText(std::string_view bytes) {
    return TerminalText(Latin1ToUtf8(bytes));
}

TerminalFilter::TerminalFilter(std::ostream& stream) : stream_(stream), target_(stream.rdbuf(this)) {}

TerminalFilter::~TerminalFilter() {
    WriteOut(true);
    stream_.rdbuf(target_);
}

TerminalFilter::int_type TerminalFilter::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    xsputn(&byte, 1);
    return c;
}

std::streamsize TerminalFilter::xsputn(const char* text, std::streamsize count) {
    pending_.append(text, static_cast<std::size_t>(count));
    WriteOut(false);
    return count;
}

int TerminalFilter::sync() {
    WriteOut(false);
    return target_->pubsync();
}

// Whole lines go at once; the rest waits for its line end unless it is all there is to write
// (a prompt), where only a character whose bytes have not all come yet waits.
void TerminalFilter::WriteOut(bool whole) {
    std::size_t end = pending_.rfind('\n');
    end = end == std::string::npos ? 0 : end + 1;
    if (whole) {
        end = pending_.size();
    } else if (end < pending_.size()) {
        // Holds back an unfinished character at the end: in "ab" E2 82 the second byte from the
        // end announces three bytes, so "ab" goes out and two bytes wait. Three steps back are
        // enough, as the longest sequence has four.
        std::size_t cut = pending_.size();
        for (std::size_t back = 1; back <= 3 && back <= pending_.size() - end; ++back) {
            const auto byte = static_cast<std::uint8_t>(pending_[pending_.size() - back]);
            if ((byte & 0xC0) != 0x80) {
                const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
                if (length > back)
                    cut = pending_.size() - back;
                break;
            }
        }
        end = cut;
    }
    std::string text;
    std::size_t from = 0;
    // Lines are cut out before they are converted, since TerminalText would escape the line feed
    // itself.
    for (std::size_t at = pending_.find('\n'); at != std::string::npos && at < end;
         at = pending_.find('\n', from)) {
        text += TerminalText(std::string_view(pending_).substr(from, at - from)) + "\n";
        from = at + 1;
    }
    text += TerminalText(std::string_view(pending_).substr(from, end - from));
    pending_.erase(0, end);
    target_->sputn(text.data(), static_cast<std::streamsize>(text.size()));
}

} // namespace quillset::cli
