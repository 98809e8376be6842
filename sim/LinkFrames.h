#pragma once

#include "sim/Printer.h"

#include <deque>
#include <map>
#include <optional>
#include <utility>

namespace quillset::sim {

// The printer's end of the serial line: raw bytes straight to the printer, or the framed,
// multiplexed link protocol with its acknowledgements, polls, channel queues and faults.
// Pure logic: bytes in, bytes out; the pty thread feeds it under the simulator's mutex.
class Link final : public PrinterLine {
public:
    explicit Link(SimRecord& record) : record_(record), printer_(record, *this) {}

    // The host has opened the line: a new connection begins, in step with the bytes around it.
    void Connected(Millis now);
    // Bytes from the host as one read brought them, after their time on the wire.
    void Receive(ByteView chunk, Millis now);

    // When an unfinished frame is to be settled if nothing more arrives, or a timed reply is due.
    std::optional<Millis> IdleDeadline() const;
    void CheckIdle(Millis now);

    // Bytes for the host, in order.
    Bytes TakeOutput() { return std::exchange(output_, {}); }
    bool HungUp() const { return hungUp_; }

    void Reply(std::uint8_t channel, Bytes bytes) override;
    void ReplyAt(std::uint8_t channel, Bytes bytes, Millis due) override;
    void CancelTimedReplies() override { timed_.clear(); }
    void SetLinkMode(bool on) override;
    void HangUp() override { hungUp_ = true; }

private:
    struct Header {
        std::uint8_t channel = 0;
        std::uint8_t kind = 0;
        std::size_t length = 0;
    };

    bool LinkMode() const { return record_.state.linkMode; }
    bool Asleep() const { return record_.state.asleep; }
    void WatchForWakeUp(ByteView chunk, Millis now);
    void WakeIfDue(Millis now);
    bool DataFrameLost(const Header& header);
    bool LoneProbePending() const;
    std::optional<Millis> FrameIdleDeadline() const;
    void ReleaseTimedReplies(Millis now);
    void Process(Millis now);
    bool TakeFrame(Millis now);
    void Answer(const Header& header, const Bytes& payload, Millis now);
    void AnswerData(const Header& header, const Bytes& payload, Millis now);
    void AnswerPoll(std::uint8_t channel);
    void AnswerStatus(std::uint8_t channel);
    Bytes NextPacket(std::uint8_t channel);
    void SendHeader(std::uint8_t first, std::uint8_t flags, std::size_t length);
    // The faults' cut of the frame of that channel that begins at start in the output.
    void CutFrame(std::uint8_t channel, std::size_t start);
    void Record(FrameKind kind, std::uint8_t channel, Bytes bytes, Millis now);

    SimRecord& record_;
    Printer printer_;
    Bytes pending_;
    Millis lastInputMs_ = 0;
    std::map<std::uint8_t, std::deque<Bytes>> queues_{{1, {}}, {2, {}}, {16, {}}};
    struct TimedReply {
        Millis due = 0;
        std::uint8_t channel = 0;
        Bytes bytes;
    };
    std::vector<TimedReply> timed_; // in the order they fall due
    Bytes output_;
    bool hungUp_ = false;
    Millis settledAt_ = 0;           // host bytes that arrive before this are lost
    std::optional<Millis> staleDue_; // when the stale bytes of a connection reach the host
    std::size_t zerosRun_ = 0;       // asleep: 00 bytes in a row at the end of what came
    std::optional<Millis> wakeAt_;   // asleep: when the quiet after the wake-up pair wakes it
};

} // namespace quillset::sim
