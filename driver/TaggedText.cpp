// Printing of text with formatting tags: the tags become ESC commands, the text is cut into
// lines of at most 384 dots, optionally wrapped at word boundaries, with the line spacing kept
// to the tallest character of each line.
#include "driver/EscPos.h"
#include "driver/InformationTables.h"
#include "driver/TDPrinter.h"
#include "driver/TaggedTextTables.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <span>

namespace quillset {

namespace {

bool IsLineEnd(char c) {
    return c == CarriageReturn || c == LineFeed;
}

// Control characters, the blank, the punctuation from "!" to "/", every byte from 0x80 up, and
// ":", ";" and "?".
bool IsBreakCharacter(char c) {
    return static_cast<signed char>(c) < 0x30 || c == ':' || c == ';' || c == '?';
}

bool LettersMatch(std::string_view text, std::size_t at, std::string_view letters) {
    if (at + letters.size() > text.size())
        return false;
    for (std::size_t i = 0; i < letters.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[at + i])) != letters[i])
            return false;
    return true;
}

// The tag that starts at "[", if the text holds one there.
const TagRow* FindTag(std::string_view text, std::size_t at) {
    const auto closesAt = [&](std::size_t offset) {
        return at + offset < text.size() && text[at + offset] == ']';
    };
    if (text[at] != '[' || at + 1 >= text.size() ||
        !(closesAt(TagMinLength - 1) || closesAt(TagMaxLength - 1)))
        return nullptr;
    const char sign = text[at + 1];
    for (const TagRow& tag : Tags)
        if (tag.sign == sign && LettersMatch(text, at + 2, tag.letters))
            return &tag;
    return nullptr;
}

// "[", the sign, the letters and one more character: the "]", or whatever stands in its place
// as in "[=BX]".
std::size_t TagLength(const TagRow& tag) {
    return 2 + tag.letters.size() + 1;
}

TextStyle StoredStyle(const TDPrinter& printer) {
    TextStyle style;
    style.bold = printer.State.Bold != 0;
    style.italic = printer.State.Italic != 0;
    style.smallFont = printer.State.SmallFont != 0;
    style.underline = printer.State.Underline != 0;
    style.rotated = printer.State.Rotated != 0;
    style.upsideDown = printer.State.UpsideDown != 0;
    style.doubleHeight = printer.State.DoubleHeight != 0;
    style.doubleWidth = printer.State.DoubleWidth != 0;
    // Continuing the stored state continues its alignment too: it is what the printer was just sent.
    style.alignment = printer.State.Alignment;
    return style;
}

TextStyle OptionStyle(std::uint32_t options) {
    TextStyle style;
    style.italic = (options & TDPrinter::TagItalic) != 0;
    style.bold = (options & TDPrinter::TagBold) != 0;
    style.underline = (options & TDPrinter::TagUnderline) != 0;
    style.doubleWidth = (options & TDPrinter::TagDoubleWidth) != 0;
    style.doubleHeight = (options & TDPrinter::TagDoubleHeight) != 0;
    style.rotated = (options & TDPrinter::TagRotated) != 0;
    style.upsideDown = (options & TDPrinter::TagUpsideDown) != 0;
    style.smallFont = (options & TDPrinter::TagSmallFont) != 0;
    style.alignment =
        static_cast<std::uint8_t>((options & (TDPrinter::TagCentre | TDPrinter::TagRight)) >> 8);
    return style;
}

void SaveStyle(TDPrinter& printer, const TextStyle& style) {
    printer.State.Bold = style.bold;
    printer.State.Italic = style.italic;
    printer.State.SmallFont = style.smallFont;
    printer.State.Underline = style.underline;
    printer.State.Rotated = style.rotated;
    printer.State.UpsideDown = style.upsideDown;
    printer.State.DoubleHeight = style.doubleHeight;
    printer.State.DoubleWidth = style.doubleWidth;
}

std::uint16_t Width(const TextStyle& s) {
    return CharWidthDots(s.smallFont, s.rotated, s.doubleWidth, s.doubleHeight);
}
std::uint16_t Height(const TextStyle& s) {
    return CharHeightDots(s.smallFont, s.rotated, s.doubleWidth, s.doubleHeight);
}

// One call of PrintTaggedText. The pending line is built in the printer's work buffer; a line
// whose bytes outgrow it goes out in pieces, which the printer joins into one printed line.
class TaggedTextPrinter {
public:
    TaggedTextPrinter(TDPrinter& printer, std::uint32_t options)
        : printer_(printer), options_(options), buffer_(printer.WorkBuffer()),
          style_((options & TDPrinter::TagContinue) ? StoredStyle(printer) : OptionStyle(options)) {
        style_.wordWrap = (options & TDPrinter::TagWordWrap) != 0;
    }

    // True when the printer took every block.
    bool Print(std::string_view text);

private:
    // Where the last break character went on the pending line, and the state right after it,
    // to start the next line from there when a word moves down.
    struct Break {
        std::size_t position = 0;
        std::size_t textIndex = 0;
        TextStyle style;
    };

    std::size_t PlainCharacter(std::string_view text, std::size_t at);
    void ApplyTag(const TagRow& tag);
    void AppendCommand(std::uint8_t code, std::uint8_t value);
    void Append(std::span<const std::uint8_t> bytes);
    void SendPending();
    void SendState();
    void SendLineSpacing();
    void OpenLine();
    void EndLine();
    void MoveWordDown();

    TDPrinter& printer_;
    const std::uint32_t options_;
    std::span<std::uint8_t> buffer_;
    std::size_t pending_ = 0;
    TextStyle style_;
    std::uint16_t used_ = 0;
    std::uint16_t width_ = 0;
    std::uint16_t tallest_ = 0;
    std::optional<Break> lastBreak_;
    // Once a block is not taken, nothing more is sent: the rest would print without what it
    // builds on.
    bool taken_ = true;
};

bool TaggedTextPrinter::Print(std::string_view text) {
    // The style seeded here reaches the printer with the first tag that sends it.
    SendState();
    width_ = Width(style_);
    OpenLine();
    std::size_t at = 0;
    while (at < text.size()) {
        if (IsLineEnd(text[at])) {
            at += (at + 1 < text.size() && IsLineEnd(text[at + 1])) ? 2 : 1;
            EndLine();
        } else if (const TagRow* tag = FindTag(text, at)) {
            ApplyTag(*tag);
            at += TagLength(*tag);
        } else {
            at = PlainCharacter(text, at);
        }
    }
    if (!(options_ & TDPrinter::TagNoFinalLineBreak))
        Append(CrLf);
    SendPending();
    if (options_ & TDPrinter::TagSave) {
        SaveStyle(printer_, style_);
        SendState();
    }
    return taken_;
}

std::size_t TaggedTextPrinter::PlainCharacter(std::string_view text, std::size_t at) {
    const char c = text[at];
    const bool breakCharacter = IsBreakCharacter(c);
    if (used_ + width_ > LineWidthDots) {
        if (style_.wordWrap && !breakCharacter && lastBreak_ &&
            pending_ - lastBreak_->position < WordWrapReach) {
            const std::size_t resume = lastBreak_->textIndex + 1;
            MoveWordDown();
            return resume;
        }
        EndLine();
    }
    const auto byte = static_cast<std::uint8_t>(c);
    Append(std::span(&byte, 1));
    used_ = static_cast<std::uint16_t>(used_ + width_);
    if (breakCharacter && style_.wordWrap)
        lastBreak_ = Break{pending_ - 1, at, style_};
    return at + 1;
}

void TaggedTextPrinter::ApplyTag(const TagRow& tag) {
    switch (tag.kind) {
    case TagKind::Flag:
        style_.*tag.flag = tag.value != 0;
        if (tag.code == PrintModeCode)
            AppendCommand(PrintModeCode, PrintMode(style_));
        else if (tag.code != NotSent)
            AppendCommand(tag.code, tag.value);
        break;
    case TagKind::Alignment:
        style_.alignment = tag.value;
        AppendCommand(AlignmentCode, tag.value);
        break;
    case TagKind::Intensity:
        AppendCommand(DensityCode, tag.value);
        break;
    case TagKind::Reset:
        for (const TagRow& step : ResetSteps)
            ApplyTag(step);
        break;
    }
    width_ = Width(style_);
    tallest_ = std::max(tallest_, Height(style_));
}

void TaggedTextPrinter::AppendCommand(std::uint8_t code, std::uint8_t value) {
    const std::array<std::uint8_t, 3> command{ESC, code, value};
    Append(command);
}

void TaggedTextPrinter::Append(std::span<const std::uint8_t> bytes) {
    if (pending_ + bytes.size() > buffer_.size())
        SendPending();
    std::copy(bytes.begin(), bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(pending_));
    pending_ += bytes.size();
}

// The positions of a break character are lost with the bytes that went out.
void TaggedTextPrinter::SendPending() {
    if (pending_ > 0 && taken_)
        taken_ = printer_.Send(buffer_.data(), pending_);
    pending_ = 0;
    lastBreak_.reset();
}

void TaggedTextPrinter::SendState() {
    if (taken_)
        taken_ = printer_.SendTextState();
}

void TaggedTextPrinter::SendLineSpacing() {
    if (taken_)
        taken_ = printer_.SetLineSpacing(tallest_ + AutoLineGapDots);
}

void TaggedTextPrinter::OpenLine() {
    AppendCommand(AlignmentCode, style_.alignment);
    used_ = 0;
    lastBreak_.reset();
    tallest_ = Height(style_);
}

// A line break, or a hard break of a full line.
void TaggedTextPrinter::EndLine() {
    Append(CrLf);
    if (printer_.State.AutoLineSpacing)
        SendLineSpacing();
    SendPending();
    OpenLine();
}

// The line ends behind its last break character; the word after it is read again from the text
// and starts the next line, which opens without an alignment command and keeps its tallest.
void TaggedTextPrinter::MoveWordDown() {
    const Break at = *lastBreak_;
    pending_ = at.position + 1;
    Append(CrLf);
    SendPending();
    style_ = at.style;
    width_ = Width(style_);
    used_ = 0;
}

} // namespace

bool TDPrinter::PrintTaggedText(std::string_view text, std::uint32_t options) {
    return TaggedTextPrinter(*this, options).Print(text.substr(0, text.find('\0')));
}

} // namespace quillset
