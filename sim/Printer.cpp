#include "sim/Printer.h"

#include "sim/CommandTable.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace quillset::sim {

namespace {

constexpr std::uint8_t LF = 0x0A;
constexpr std::uint8_t CR = 0x0D;

// A command that never completes (a lost terminator) must not grow the stream for ever.
constexpr std::size_t MaxCommandBytes = 65536;

// Neither the prefix nor the bytes may be shorter than count, as nothing is checked here.
bool MatchesStart(std::string_view prefix, ByteView bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (static_cast<std::uint8_t>(prefix[i]) != bytes[i])
            return false;
    return true;
}

struct Lookup {
    const CommandRow* row = nullptr;
    bool needMore = false;
};

// The row with the longest prefix at the front of the stream; or, when none is complete yet,
// whether one could still be.
Lookup FindRow(ByteView stream) {
    Lookup found;
    for (const std::span<const CommandRow> group : CommandGroups()) {
        for (const CommandRow& row : group) {
            const std::size_t prefix = row.prefix.size();
            if (stream.size() >= prefix && MatchesStart(row.prefix, stream, prefix)) {
                // Where one prefix begins another, the longer complete one wins, whatever the
                // order of the table.
                if (!found.row || prefix > found.row->prefix.size())
                    found.row = &row;
            } else if (stream.size() < prefix && MatchesStart(row.prefix, stream, stream.size())) {
                found.needMore = true;
            }
        }
    }
    // A complete prefix is taken at once, even if further bytes could have made a longer one.
    if (found.row)
        found.needMore = false;
    return found;
}

// Empty while the command's end has not arrived, either because measure cannot tell yet or because
// the length exceeds what is buffered. Rows without measure have a fixed length: a 2-byte prefix
// with 1 parameter needs 3 bytes.
std::optional<std::size_t> LengthOf(const CommandRow& row, ByteView stream) {
    const std::optional<std::size_t> length =
        row.measure ? row.measure(stream) : std::optional<std::size_t>(row.prefix.size() + row.parameters);
    if (!length || *length > stream.size())
        return std::nullopt;
    return length;
}

} // namespace

// Returns the bytes that followed a command switching link mode on, which are not decoded here;
// otherwise the result is empty. An incomplete command stays in stream_ for the next call.
Bytes Printer::Feed(ByteView bytes, Millis now) {
    stream_.insert(stream_.end(), bytes.begin(), bytes.end());
    std::size_t used = 0;
    Bytes behindSwitch;
    while (used < stream_.size() && !hungUp_) {
        const bool wasLinked = State().linkMode;
        const std::size_t taken = DecodeOne(ByteView(stream_).subspan(used), now);
        if (taken == 0)
            break;
        used += taken;
        // Comparing the mode before and after each step finds the exact command that switched.
        // Marking the rest as used keeps it from being decoded as printer commands as well.
        if (!wasLinked && State().linkMode) {
            behindSwitch.assign(stream_.begin() + static_cast<std::ptrdiff_t>(used), stream_.end());
            used = stream_.size();
        }
    }
    stream_.erase(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(used));
    // The whole backlog is recorded as one unknown command, and the exchange leaves stream_ empty
    // so that decoding starts afresh with the next bytes.
    if (stream_.size() > MaxCommandBytes)
        Run("Unknown", std::exchange(stream_, {}), now, nullptr);
    return behindSwitch;
}

// Returns the number of bytes consumed, or 0 when more input is needed. Pending must not be empty,
// since its first byte is read when no row matches.
std::size_t Printer::DecodeOne(ByteView pending, Millis now) {
    const Lookup found = FindRow(pending);
    if (found.row) {
        const std::optional<std::size_t> length = LengthOf(*found.row, pending);
        if (!length)
            return 0;
        Run(found.row->name, pending.first(*length), now, found.row->handle);
        return *length;
    }
    if (found.needMore)
        return 0;
    // An unknown command's length cannot be known, so just the lead byte and the one after it are
    // taken; any parameters behind them are decoded as ordinary input.
    if (pending[0] == ESC || pending[0] == GS) {
        if (pending.size() < 2)
            return 0;
        Run("Unknown", pending.first(2), now, nullptr);
        return 2;
    }
    PrintByte(pending[0]);
    return 1;
}

void Printer::Run(std::string_view name, ByteView bytes, Millis now, CommandHandler handle) {
    lineEndedByCr_ = false;
    record_.commands.push_back(Command{now, std::string(name), Bytes(bytes.begin(), bytes.end())});
    Faults& faults = record_.config.faults;
    if (!faults.hangUpOnCommand.empty() && name == faults.hangUpOnCommand && faults.hangUpPasses-- <= 0) {
        hungUp_ = true;
        line_.HangUp();
        return;
    }
    withholding_ = !faults.withheldReplyCommand.empty() && name == faults.withheldReplyCommand &&
                   faults.withheldReplyPasses-- == 0;
    if (handle)
        handle(*this, bytes);
    withholding_ = false;
}

bool Printer::Withheld() {
    return std::exchange(withholding_, false) || TakeFault(record_.config.faults.silentCommands);
}

void Printer::ReplyData(Bytes bytes) {
    Faults& faults = record_.config.faults;
    if (TakeFault(faults.lateReplies))
        return ReplyDataAt(std::move(bytes), NowMs() + faults.lateReplyMs);
    if (!Withheld())
        line_.Reply(1, std::move(bytes));
}

void Printer::Reset() {
    const PrinterState kept = record_.state;
    record_.state = PrinterState{};
    record_.state.linkMode = kept.linkMode;
    record_.state.poweredOff = kept.poweredOff;
    record_.state.asleep = kept.asleep;
    record_.state.nextSpeed = kept.nextSpeed;
    record_.state.resets = kept.resets + 1;
    record_.state.totalResets = kept.totalResets;
    record_.state.fedDotLines = kept.fedDotLines;
    pendingLine_ = {};
    lineBegun_ = false;
}

// CR and LF each end a line; an LF straight behind a CR belongs to that CR.
void Printer::PrintByte(std::uint8_t byte) {
    // The mark lasts for one byte, whatever that byte is: CR LF ends one line, while CR LF LF ends
    // two.
    const bool afterCr = std::exchange(lineEndedByCr_, false);
    if (byte == LF) {
        if (!afterCr)
            EndLine();
    } else if (byte == CR) {
        EndLine();
        lineEndedByCr_ = true;
    } else if (byte >= 0x20) {
        // Control bytes below 0x20 that reach this point print nothing.
        AddCharacter(static_cast<char>(byte));
    }
}

// Ends the line only if it holds characters, so no blank line is added to the paper.
void Printer::PrintOpenLine() {
    if (!pendingLine_.runs.empty())
        EndLine();
}

PaperLine Printer::Laid(PaperLine line) const {
    const PrinterState& state = record_.state;
    line.alignment = state.alignment;
    line.lineSpacing = state.lineSpacing;
    line.leftMargin = state.leftMargin;
    line.barcode = BarcodeLayout{state.barcodeWidth, state.barcodeHeight, state.barcodeHri};
    line.codePage = state.settings.codePage;
    if (!line.codePage && record_.config.info.general)
        line.codePage = record_.config.info.general->codePage;
    return line;
}

void Printer::Print(PaperLine line) {
    record_.paper.push_back(Laid(std::move(line)));
}

// A text line keeps the alignment, margin and code page it was begun with: the printer takes
// them at the start of a line, so a command amid the characters changes the next line. How far
// the paper moves for it is decided at its end.
void Printer::EndLine() {
    PaperLine line = std::exchange(pendingLine_, {});
    if (!std::exchange(lineBegun_, false))
        return Print(std::move(line));
    line.lineSpacing = State().lineSpacing;
    record_.paper.push_back(std::move(line));
}

// Each character is printed in the style the printer holds as it arrives.
void Printer::AddCharacter(char c) {
    if (!std::exchange(lineBegun_, true))
        pendingLine_ = Laid(std::move(pendingLine_));
    const PrinterState& state = State();
    const PrintedStyle style{state.printMode, state.italic, state.rotated, state.upsideDown, state.intensity};
    std::vector<TextRun>& runs = pendingLine_.runs;
    if (runs.empty() || runs.back().style != style)
        runs.push_back(TextRun{{}, style});
    runs.back().text += c;
    pendingLine_.text += c;
}

} // namespace quillset::sim
