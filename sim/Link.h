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
};

} // namespace quillset::sim
