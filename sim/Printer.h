#pragma once

#include "sim/SimRecord.h"

#include <string>
#include <utility>

namespace quillset::sim {

// What the printer's commands ask of the line the printer sits on.
class PrinterLine {
public:
    virtual void Reply(std::uint8_t channel, Bytes bytes) = 0;
    // A reply that leaves at a later moment by itself, such as a card swiped while a reader waits.
    virtual void ReplyAt(std::uint8_t channel, Bytes bytes, Millis due) = 0;
    virtual void CancelTimedReplies() = 0;
    virtual void SetLinkMode(bool on) = 0;
    virtual void HangUp() = 0;

protected:
    ~PrinterLine() = default;
};

class Printer;
using CommandHandler = void (*)(Printer& printer, ByteView command);

// The printer behind channel 1: decodes its command stream, whether the bytes came framed or
// raw, and keeps the state and the paper of the record.
class Printer {
public:
    Printer(SimRecord& record, PrinterLine& line) : record_(record), line_(line) {}

    // Decodes what the bytes complete. Returns the bytes behind a switch into the link
    // protocol: from there on they are frames, not printer commands.
    Bytes Feed(ByteView bytes, Millis now);

    // For the command handlers.
    PrinterState& State() { return record_.state; }
    const PrinterConfig& Config() const { return record_.config; }
    int Family() const { return FamilyOf(record_.config.model); }
    void ReplyData(Bytes bytes);
    void SetLinkMode(bool on) { line_.SetLinkMode(on); }
    // For the reader, barcode and logo handlers: presented cards and scans are used up, the logo
    // memory changes, and barcodes and pictures go on the paper.
    PrinterConfig& Config() { return record_.config; }
    // Each line is printed with the layout the printer holds as it leaves the head.
    void Print(PaperLine line);
    void ReplyDataAt(Bytes bytes, Millis due) {
        if (!Withheld())
            line_.ReplyAt(1, std::move(bytes), due);
    }
    void CancelTimedReplies() { line_.CancelTimedReplies(); }
    void Reset();
    // For the feeds: the paper cannot move past the head while a line waits in the buffer, so
    // the line still open is printed first, as its line end would have printed it.
    void PrintOpenLine();

private:
    // Decodes the command at the front of the pending bytes; returns the bytes it took, 0 while
    // the command is not complete.
    std::size_t DecodeOne(ByteView pending, Millis now);
    void Run(std::string_view name, ByteView bytes, Millis now, CommandHandler handle);
    // The reply to the command that runs is lost (Faults: silentCommands, withheldReplyCommand).
    bool Withheld();
    void PrintByte(std::uint8_t byte);
    void EndLine();
    void AddCharacter(char c);
    // The line with the layout the printer holds now.
    PaperLine Laid(PaperLine line) const;

    SimRecord& record_;
    PrinterLine& line_;
    Bytes stream_;
    PaperLine pendingLine_;
    bool lineBegun_ = false; // a character of the pending line has come
    bool lineEndedByCr_ = false;
    bool hungUp_ = false;
    bool withholding_ = false; // the running command's reply
};

} // namespace quillset::sim
