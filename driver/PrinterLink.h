#pragma once

#include "driver/StepFailure.h"
#include "driver/TrafficRecorder.h"
#include "link/LinkProtocol.h"
#include "link/Tserial.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quillset {

constexpr std::uint32_t CommandTimeoutMs = 1000;
// A drain ends once the line has stayed silent for a whole one-byte read of the port, its total
// timeout: the rest of a late reply comes within it, and within it the printer's line settles.
constexpr std::uint32_t DrainReadMs = Tserial::ReadTotalConstantMs + Tserial::ReadTotalPerByteMs;

// The link to one printer: its port, plain reads and writes on it, and the framed, multiplexed
// link protocol on top of them when the connection runs it, with what the protocol leaves behind
// between calls (the rest of a packet, a reply that may still wait in the printer). It names the
// traffic it moves, keeps secrets out of that view, and notes why the last step failed.
class PrinterLink {
public:
    // --- The port ---------------------------------------------------------------------------
    Tserial& Port() { return port_; }
    const Tserial& Port() const { return port_; }
    // The wire time of bytes at the port's speed, which every wait for them adds.
    std::uint32_t Wire(std::size_t bytes) const { return WireMs(bytes, port_.PortSpeed()); }

    // True only when every byte went out (a vanished port must not look like a working one).
    [[nodiscard]] bool WritePort(const std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs);
    int ReadPort(std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs);
    int ReadPortUntilByte(std::uint8_t* buffer, std::size_t maxLength, std::uint32_t timeoutMs,
                          std::uint8_t terminator);
    void DrainInput();

    // --- The link protocol ------------------------------------------------------------------
    bool LinkProtocolOn() const { return linkProtocolOn_; }
    void SetLinkProtocolOn(bool on) { linkProtocolOn_ = on; }
    // A new connection starts with nothing left of an earlier one's replies.
    void ForgetReplies() {
        leftoverCount_ = 0;
        lateReplyPossible_ = false;
    }
    // The printer may hold a reply no one has read; the next query polls it out first.
    void ExpectLateReply() { lateReplyPossible_ = true; }
    std::size_t LeftoverCount() const { return leftoverCount_; }

    [[nodiscard]] bool SendOnChannel(std::uint8_t channel, const std::uint8_t* data, std::size_t length,
                                     std::uint32_t timeoutMs);
    // A send to the printer with a name of its own (where its bytes cannot tell what they are,
    // such as a logo's bitmap) or a secret in it; an empty name lets the bytes name the command.
    [[nodiscard]] bool SendNamed(const SendName& name, SecretSpan secret, const std::uint8_t* data,
                                 std::size_t length, std::uint32_t timeoutMs);
    int ReceiveOnChannel(std::uint8_t channel, std::uint8_t* buffer, std::size_t length,
                         std::uint32_t timeoutMs);
    int ReceiveUntilByte(std::uint8_t channel, std::uint8_t* buffer, std::size_t maxLength,
                         std::uint32_t timeoutMs, std::uint8_t terminator);
    // The bytes of the printer's reply up to and with its NUL, or the whole buffer when the
    // printer filled it without one; nothing (noted) when no reply, only part of one, or one
    // damaged on the line came.
    std::optional<std::size_t> ReceiveReply(std::uint8_t* buffer, std::size_t maxLength);
    void DropLateReplies();
    bool OpenChannel(std::uint8_t channel);
    bool CloseChannel(std::uint8_t channel);

    // --- The traffic ------------------------------------------------------------------------
    TrafficRecorder& Traffic() { return traffic_; }

    // --- Failures ---------------------------------------------------------------------------
    // Why the last command or reading that failed did: noted where the driver finds out, so
    // that "refused" and "no answer" stay apart. A port that went away outweighs everything.
    StepFailure LastFailure() const;
    void ClearFailure() { lastFailure_ = StepFailure::None; }
    // Where a failure replaces what was noted rather than adds to it.
    void SetFailure(StepFailure failure) { lastFailure_ = failure; }
    // Notes why a step failed (see SaysMore) and gives false, for `return Note(...)`.
    bool Note(StepFailure failure);
    // True when got is what was wanted; otherwise notes nothing or part of it having come.
    bool Received(int got, std::size_t wanted);

private:
    // Reads that end by the deadline: the bytes of a packet already announced.
    int ReadPortBy(std::uint8_t* data, std::size_t length, Millis deadline);
    void PauseBeforeRetry(Millis deadline);
    std::string ChannelLabel(std::uint8_t channel) const;
    std::string SendMeaning(std::uint8_t channel, const std::uint8_t* data, std::size_t length,
                            std::size_t sent, std::size_t chunk) const;
    void TraceFrame(const ChannelHeader& header, const std::uint8_t* data, std::size_t length,
                    std::size_t sent, std::size_t chunk);
    template <class Meaning>
    void TraceHeaderReply(std::uint8_t channel, const ChannelHeader& reply, int got, Millis askedAt,
                          Meaning meaning);
    void TraceReplyData(std::uint8_t channel, const std::uint8_t* bytes, std::size_t count,
                        std::size_t wanted, Millis askedAt);
    bool WriteFrame(const ChannelHeader& header, const std::uint8_t* data, std::size_t length);
    bool ExchangeHeader(const ChannelHeader& header, ChannelHeader& reply);
    bool ChannelRequest(std::uint8_t channel, LinkRequest request);
    bool PollChannel(std::uint8_t channel, ChannelHeader& reply);
    // The caller's deadline, or later where an announced packet needs longer on the wire.
    Millis PacketDeadline(std::size_t packetLength, Millis deadline) const;
    // The deadline of a receive once a packet of its reply is announced, rest bytes still wanted.
    Millis ReplyGoesOn(Millis deadline, std::size_t rest, bool begun) const;
    std::optional<ChannelHeader> NextPacket(std::uint8_t channel, Millis deadline);
    struct PacketRead {
        std::size_t kept = 0;
        bool whole = false;
        bool terminatorSeen = false;
        bool damaged = false; // the packet's bytes hold the header that announced it
    };
    PacketRead ReadPacket(const ChannelHeader& announced, std::uint8_t* destination, std::size_t room,
                          Millis deadline, std::uint8_t terminator);
    bool QuietBehind(const ChannelHeader& announced, const std::uint8_t* data, std::size_t count);
    int RefuseDamagedPacket(std::uint8_t channel, const std::uint8_t* bytes, std::size_t count);
    std::size_t TakeLeftover(std::uint8_t* buffer, std::size_t length);
    bool DiscardBytes(std::size_t count, Millis deadline, bool* terminatorSeen, std::uint8_t terminator);

    Tserial port_;
    bool linkProtocolOn_ = false;
    // Bytes of the last received packet that the reader did not ask for; shared by all channels.
    std::array<std::uint8_t, LeftoverCapacity> receiveLeftover_{};
    std::uint16_t leftoverCount_ = 0;
    // With the link protocol, the printer may hold a reply that no one will read: the rest of a
    // reply that ended short of its NUL, the answer to a command whose acknowledgement was lost,
    // or one an earlier session left unread. The next query polls it out first.
    bool lateReplyPossible_ = false;
    TrafficRecorder traffic_;
    // What the send in progress is called, and where its secret sits.
    SendName sendName_;
    SecretSpan sendSecret_;
    StepFailure lastFailure_ = StepFailure::None;
};

} // namespace quillset
