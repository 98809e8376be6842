// The link layer: plain port reads and writes, and the framed, multiplexed link protocol on top
// of them when the connection runs it.
#include "driver/PrinterLink.h"

#include "driver/TrafficNames.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace quillset {

namespace {

constexpr std::uint32_t UntilByteReadMs = 10;
// Bytes that stream in without a pause longer than a drain read's deadline would keep DrainInput
// going for ever; no reply of a printer is that long.
constexpr std::uint32_t DrainLimitMs = 3000;
// Polls that clear what a late reply left in the printer; a printer that keeps sending is not
// waited out.
constexpr int LateReplyPollsMax = 8;
// A packet announced by a poll reply is read to its end even past the caller's deadline: its
// bytes are on their way, and left unread they would be taken for the next header.
constexpr std::uint32_t PacketMarginMs = 100;

std::uint32_t MsWithin(std::uint32_t ms, Millis deadline) {
    return static_cast<std::uint32_t>(std::min<Millis>(ms, MsLeft(deadline)));
}

bool Contains(const std::uint8_t* bytes, std::size_t count, std::uint8_t value) {
    return count > 0 && std::memchr(bytes, value, count) != nullptr;
}

bool IsProtocolOffPacket(const std::uint8_t* data, std::size_t length) {
    return length == ProtocolOffPacket.size() &&
           std::equal(ProtocolOffPacket.begin(), ProtocolOffPacket.end(), data);
}

// What a header that does not accept the frame says. A refusal names the channel it refuses; a
// first byte that is neither the channel nor its acknowledgement is no link reply at all, such as
// a printer of another family answering in its own protocol, or a line at another speed.
StepFailure ReplyFailure(std::uint8_t channel, const ChannelHeader& reply) {
    if (reply[0] == Acknowledgement(channel) && (reply[1] & RefusedFlags) == 0)
        return StepFailure::None;
    if (reply[0] != channel && reply[0] != Acknowledgement(channel))
        return StepFailure::Garbled;
    return (reply[1] & BusyFlag) ? StepFailure::Busy : StepFailure::Refused;
}

} // namespace

// The port's own waits cover the bytes they move: the caller's time is for the printer, the wire
// time for the line.
bool PrinterLink::WritePort(const std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs) {
    const int written = port_.Write(data, length, timeoutMs + Wire(length));
    if (written >= 0 && static_cast<std::size_t>(written) == length)
        return true;
    // A port that takes no more bytes has a printer behind it that takes none.
    return Note(StepFailure::NoAnswer);
}

StepFailure PrinterLink::LastFailure() const {
    // A printer left in the middle of a command says more than the stop that left it there.
    if (lastFailure_ == StepFailure::LeftWaiting)
        return lastFailure_;
    if (port_.Stopped())
        return StepFailure::Cancelled;
    return port_.IsGone() ? StepFailure::LineLost : lastFailure_;
}

bool PrinterLink::Note(StepFailure failure) {
    if (SaysMore(failure, lastFailure_))
        lastFailure_ = failure;
    return false;
}

bool PrinterLink::Received(int got, std::size_t wanted) {
    if (got >= 0 && static_cast<std::size_t>(got) == wanted)
        return true;
    return Note(got <= 0 ? StepFailure::Unanswered : StepFailure::CutShort);
}

// The printer has the wait to begin its reply, and the reply its wire time once it has begun.
int PrinterLink::ReadPort(std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs) {
    return port_.ReadReply(data, length, timeoutMs);
}

// The deadline already holds the bytes' wire time.
int PrinterLink::ReadPortBy(std::uint8_t* data, std::size_t length, Millis deadline) {
    return port_.Read(data, length, static_cast<std::uint32_t>(MsLeft(deadline)));
}

// A pause that would end past the deadline proves nothing: no retry and no poll follows it.
void PrinterLink::PauseBeforeRetry(Millis deadline) {
    if (const std::uint32_t pause = MsWithin(RefusedPauseMs, deadline); pause > 0)
        SleepMs(pause);
}

int PrinterLink::ReadPortUntilByte(std::uint8_t* buffer, std::size_t maxLength, std::uint32_t timeoutMs,
                                   std::uint8_t terminator) {
    if (buffer == nullptr || maxLength == 0)
        return port_.Read(buffer, maxLength, timeoutMs);
    // As a reply read (ReadPort): the wait for its first bytes, then the time what they may be
    // followed by needs on the wire.
    Millis deadline = port_.ReplyBeginsBy(timeoutMs);
    std::size_t received = 0;
    // A full buffer ends the wait too: asking the port for 0 more bytes would only spin. No read
    // starts once the deadline has passed and none runs past it, so a terminator that never comes
    // ends the wait at the deadline, not a whole read later.
    do {
        const int got =
            port_.Read(buffer + received, maxLength - received, MsWithin(UntilByteReadMs, deadline));
        if (got <= 0)
            continue;
        if (received == 0)
            deadline = port_.ReplyBegun(deadline, maxLength - static_cast<std::size_t>(got));
        const bool found = Contains(buffer + received, static_cast<std::size_t>(got), terminator);
        received += static_cast<std::size_t>(got);
        if (found)
            break;
    } while (MsLeft(deadline) > 0 && received < maxLength && !port_.IsGone());
    return static_cast<int>(received);
}

namespace {

// Every frame of a send crosses the wire with its header and comes back as a header.
std::size_t FramedBytes(std::size_t length) {
    const std::size_t frames = std::max<std::size_t>(1, (length + MaxFrameData - 1) / MaxFrameData);
    return length + frames * 2 * HeaderSize;
}

} // namespace

// In the link protocol the printer speaks only when a header asks it to: bytes waiting before a
// header goes out are the late or doubled rest of an earlier reply and would be read as its answer.
bool PrinterLink::WriteFrame(const ChannelHeader& header, const std::uint8_t* data, std::size_t length) {
    port_.DiscardInput();
    const bool headerWritten = WritePort(header.data(), header.size(), FrameTimeoutMs);
    return WritePort(data, length, FrameTimeoutMs) && headerWritten;
}

bool PrinterLink::ExchangeHeader(const ChannelHeader& header, ChannelHeader& reply) {
    port_.DiscardInput();
    traffic_.Sent(ChannelLabel(header[0]), TrafficKind::Header, header,
                  [&] { return HeaderMeaning(header); });
    if (!WritePort(header.data(), header.size(), FrameTimeoutMs))
        return false;
    const Millis askedAt = NowMs();
    const int got = ReadPort(reply.data(), reply.size(), FrameTimeoutMs);
    TraceHeaderReply(header[0], reply, got, askedAt, [&] { return HeaderReplyMeaning(header, reply); });
    return got == static_cast<int>(reply.size());
}

// --- The traffic hook ----------------------------------------------------------------------

std::string PrinterLink::ChannelLabel(std::uint8_t channel) const {
    return linkProtocolOn_ ? std::to_string(channel) : "raw";
}

bool PrinterLink::SendNamed(const SendName& name, SecretSpan secret, const std::uint8_t* data,
                            std::size_t length, std::uint32_t timeoutMs) {
    sendName_ = name;
    sendSecret_ = secret;
    const bool taken = SendOnChannel(ChannelPrinter, data, length, timeoutMs);
    sendName_ = {};
    sendSecret_ = {};
    return taken;
}

std::string PrinterLink::SendMeaning(std::uint8_t channel, const std::uint8_t* data, std::size_t length,
                                     std::size_t sent, std::size_t chunk) const {
    if (!sendName_.name.empty() && !sendName_.data)
        return std::string(sendName_.name);
    if (!sendName_.name.empty())
        return std::string(sendName_.name) + " " + std::to_string(chunk) + " bytes" +
               (linkProtocolOn_ ? " on channel " + std::to_string(channel) : "");
    if (sent > 0)
        return "the rest, " + std::to_string(chunk) + " bytes";
    // A secret may sit anywhere in the command; its name must not show any of it.
    if (!sendSecret_.Empty())
        return CommandMeaning({data, std::min(length, sendSecret_.offset)}) + " " + std::string(SecretMask);
    return CommandMeaning({data, length});
}

// Header and chunk as one line, the secret moved to where it sits among them.
void PrinterLink::TraceFrame(const ChannelHeader& header, const std::uint8_t* data, std::size_t length,
                             std::size_t sent, std::size_t chunk) {
    if (!traffic_.On())
        return;
    std::vector<std::uint8_t> frame(header.begin(), header.end());
    frame.insert(frame.end(), data + sent, data + sent + chunk);
    SecretSpan secret;
    const SecretSpan& whole = sendSecret_;
    if (!whole.Empty() && whole.offset <= sent + chunk && whole.offset + whole.length >= sent) {
        const std::size_t first = std::max(whole.offset, sent);
        const std::size_t end = std::min(whole.offset + whole.length, sent + chunk);
        secret = {HeaderSize + first - sent, end - first};
    }
    traffic_.Sent(
        ChannelLabel(header[0]), TrafficKind::Frame, frame,
        [&] { return SendMeaning(header[0], data, length, sent, chunk); }, secret,
        secret.Empty() ? TrafficRecorder::HeaderLength::Shown : TrafficRecorder::HeaderLength::Hidden);
}

template <class Meaning>
void PrinterLink::TraceHeaderReply(std::uint8_t channel, const ChannelHeader& reply, int got, Millis askedAt,
                                   Meaning meaning) {
    if (!traffic_.On())
        return;
    const auto count = static_cast<std::size_t>(std::max(got, 0));
    const std::span<const std::uint8_t> bytes(reply.data(), count);
    if (count < reply.size())
        traffic_.Unplaced(ChannelLabel(channel), TrafficKind::Header, bytes,
                          [&] { return TimedOutMeaning(NowMs() - askedAt, count, reply.size()); });
    else if (ReplyFailure(channel, reply) == StepFailure::Garbled)
        traffic_.Unplaced(ChannelLabel(channel), TrafficKind::Header, bytes, meaning);
    else if (traffic_.HidesReplyField() && reply[0] == Acknowledgement(channel) && HeaderLength(reply) > 0)
        // The length of a block that holds a secret would tell the secret's.
        traffic_.Answered(
            ChannelLabel(channel), TrafficKind::Header, bytes, [] { return std::string("a reply waiting"); },
            TrafficRecorder::HeaderLength::Hidden);
    else
        traffic_.Answered(ChannelLabel(channel), TrafficKind::Header, bytes, meaning);
}

// Reply bytes wait for the command to name them; a wait that brought fewer than it wanted says so.
void PrinterLink::TraceReplyData(std::uint8_t channel, const std::uint8_t* bytes, std::size_t count,
                                 std::size_t wanted, Millis askedAt) {
    if (!traffic_.On())
        return;
    const TrafficKind kind = linkProtocolOn_ ? TrafficKind::Frame : TrafficKind::Raw;
    if (count > 0)
        traffic_.ReplyData(ChannelLabel(channel), kind, {bytes, count});
    // Of a block that holds a secret, the count wanted would tell the secret's length.
    const bool hideCounts = traffic_.HidesReplyField();
    if (count < wanted)
        traffic_.Noted(ChannelLabel(channel), [&] {
            return TimedOutMeaning(NowMs() - askedAt, hideCounts ? 0 : count, hideCounts ? 0 : wanted);
        });
}

bool PrinterLink::SendOnChannel(std::uint8_t channel, const std::uint8_t* data, std::size_t length,
                                std::uint32_t timeoutMs) {
    if (data == nullptr || !linkProtocolOn_) {
        if (data != nullptr)
            traffic_.Sent(
                ChannelLabel(channel), TrafficKind::Raw, {data, length},
                [&] { return SendMeaning(channel, data, length, 0, length); }, sendSecret_);
        return WritePort(data, length, timeoutMs);
    }

    // The caller's time is for the printer; the frames' own time on the wire comes on top.
    timeoutMs += Wire(FramedBytes(length));
    Millis deadline = NowMs() + timeoutMs;
    std::size_t sent = 0;
    bool busyExtended = false;
    // What the printer last made of the chunk, told when the deadline ends the retries.
    StepFailure answer = StepFailure::NoAnswer;
    for (;;) {
        // The printer may have taken a frame whose acknowledgement did not come whole, and its
        // answer then waits for the next poll.
        if (NowMs() >= deadline || port_.IsGone()) {
            lateReplyPossible_ = lateReplyPossible_ || channel == ChannelPrinter;
            return Note(answer);
        }
        const std::size_t chunk = std::min(length - sent, MaxFrameData);
        const ChannelHeader header = MakeHeader(channel, LinkRequest::Data, chunk);
        TraceFrame(header, data, length, sent, chunk);
        const bool written = WriteFrame(header, data + sent, chunk);
        // The printer leaves the link protocol on this packet and sends no acknowledgement.
        if (IsProtocolOffPacket(data, length))
            return written;

        // The acknowledgement comes once the frame has crossed the wire (ReadPort counts its
        // wait from there): a wait that ended early would send the frame, and store it, twice.
        ChannelHeader reply{};
        const Millis askedAt = NowMs();
        const int replied = ReadPort(reply.data(), reply.size(), FrameTimeoutMs);
        TraceHeaderReply(channel, reply, replied, askedAt,
                         [&] { return AcknowledgementMeaning(channel, reply); });
        if (replied < static_cast<int>(reply.size())) {
            answer = replied <= 0 ? StepFailure::NoAnswer : StepFailure::Garbled;
            PauseBeforeRetry(deadline);
            continue;
        }
        answer = ReplyFailure(channel, reply);
        if (reply[0] == Acknowledgement(channel)) {
            sent += chunk;
            if (sent < length)
                continue;
            return true;
        }
        if ((reply[1] & BusyFlag) && !busyExtended) {
            timeoutMs += BusyExtensionMs;
            deadline = NowMs() + timeoutMs;
            busyExtended = true;
            continue;
        }
        if (reply[1] & RefusedFlags) {
            // Reopening the channel clears the printer's error state; its reply says nothing more.
            ChannelHeader reopened{};
            if (ExchangeHeader(MakeHeader(channel, LinkRequest::Open), reopened))
                PauseBeforeRetry(deadline);
            continue;
        }
        PauseBeforeRetry(deadline);
    }
}

bool PrinterLink::PollChannel(std::uint8_t channel, ChannelHeader& reply) {
    if (!ExchangeHeader(MakeHeader(channel, LinkRequest::Poll), reply))
        return Note(StepFailure::NoAnswer);
    if (reply[0] != Acknowledgement(channel) || (reply[1] & RefusedFlags) != 0)
        return Note(ReplyFailure(channel, reply));
    return true;
}

std::size_t PrinterLink::TakeLeftover(std::uint8_t* buffer, std::size_t length) {
    const std::size_t taken = std::min<std::size_t>(leftoverCount_, length);
    std::copy_n(receiveLeftover_.begin(), taken, buffer);
    std::copy(receiveLeftover_.begin() + static_cast<std::ptrdiff_t>(taken),
              receiveLeftover_.begin() + leftoverCount_, receiveLeftover_.begin());
    leftoverCount_ = static_cast<std::uint16_t>(leftoverCount_ - taken);
    return taken;
}

bool PrinterLink::DiscardBytes(std::size_t count, Millis deadline, bool* terminatorSeen,
                               std::uint8_t terminator) {
    std::array<std::uint8_t, 256> scratch{};
    while (count > 0) {
        const int got = ReadPortBy(scratch.data(), std::min(count, scratch.size()), deadline);
        if (got > 0) {
            count -= static_cast<std::size_t>(got);
            if (terminatorSeen && Contains(scratch.data(), static_cast<std::size_t>(got), terminator))
                *terminatorSeen = true;
        }
        if (count > 0 && (NowMs() >= deadline || port_.IsGone()))
            return false;
    }
    return true;
}

Millis PrinterLink::PacketDeadline(std::size_t packetLength, Millis deadline) const {
    return std::max(deadline, NowMs() + Wire(packetLength) + PacketMarginMs);
}

// A receive waits its time for the first packet of the reply, and no longer when none comes. Once
// one is announced, what the reply may still bring has its wire time from there, with the poll
// that fetches a further packet; each further packet adds the poll of the next.
Millis PrinterLink::ReplyGoesOn(Millis deadline, std::size_t rest, bool begun) const {
    constexpr std::size_t PollBytes = 2 * HeaderSize;
    if (begun)
        return deadline + Wire(PollBytes);
    return std::max(deadline, NowMs() + port_.ReplyRestMs(rest + PollBytes));
}

// The one pump behind both receives: polls until the printer announces a packet, pausing after
// a refused or an empty poll, and gives the header that announced it; nothing once the deadline
// has passed.
std::optional<ChannelHeader> PrinterLink::NextPacket(std::uint8_t channel, Millis deadline) {
    while (NowMs() < deadline && !port_.IsGone()) {
        ChannelHeader announced{};
        if (PollChannel(channel, announced) && HeaderLength(announced) > 0)
            return announced;
        PauseBeforeRetry(deadline);
    }
    return std::nullopt;
}

// What fits the room goes to the destination; the rest is read and dropped, so that the next
// header is read from the right place (a terminator among the dropped bytes still counts). The
// rest of a packet cut short is drained, or it would be read as the next header.
//
// A line that delivers what the printer sends twice (an echoing Bluetooth or USB bridge) may
// repeat the header before its data comes: the packet's bytes are then counted from the copy, so
// they hold the header itself and the end of the data is still on the line, to be taken for the
// next reply. Such a packet is damaged: nothing of it is taken (RefuseDamagedPacket).
PrinterLink::PacketRead PrinterLink::ReadPacket(const ChannelHeader& announced, std::uint8_t* destination,
                                                std::size_t room, Millis deadline, std::uint8_t terminator) {
    PacketRead read;
    const std::size_t packetLength = HeaderLength(announced);
    const std::size_t keep = std::min(packetLength, room);
    while (read.kept < keep) {
        const int got = ReadPortBy(destination + read.kept, keep - read.kept, deadline);
        if (got > 0)
            read.kept += static_cast<std::size_t>(got);
        if (read.kept < keep && (NowMs() >= deadline || port_.IsGone()))
            break;
    }
    read.terminatorSeen = Contains(destination, read.kept, terminator);
    read.whole =
        read.kept == keep && DiscardBytes(packetLength - keep, deadline, &read.terminatorSeen, terminator);
    read.damaged =
        std::search(destination, destination + read.kept, announced.begin(), announced.end()) !=
            destination + read.kept ||
        (read.whole && read.kept == packetLength && !QuietBehind(announced, destination, read.kept));
    if (!read.whole)
        DrainInput();
    return read;
}

// The printer speaks only when asked, so behind a whole packet the line is quiet, or brings the
// packet again from its header on, where a line repeats what it carries: a reply read twice, of
// which the first is taken and the copy dropped. Any other bytes behind it mean the packet was
// not read from where it began: one shorter than a header, counted from a copy of the header,
// holds none of it whole.
bool PrinterLink::QuietBehind(const ChannelHeader& announced, const std::uint8_t* data, std::size_t count) {
    std::vector<std::uint8_t> packet(announced.begin(), announced.end());
    packet.insert(packet.end(), data, data + count);
    std::vector<std::uint8_t> behind(packet.size());
    const int got = port_.Read(behind.data(), behind.size(), 0);
    if (got <= 0)
        return true;
    const auto waiting = static_cast<std::size_t>(got);
    const bool copy = std::equal(behind.begin(), behind.begin() + got, packet.begin());
    if (copy)
        traffic_.Noted(ChannelLabel(static_cast<std::uint8_t>(announced[0] & ~ReplyBit)), [&] {
            return traffic_.DroppedText(waiting, "bytes behind the reply: the reply again");
        });
    return copy;
}

// A packet that is no reply is told by its bytes' count alone where a secret may be among them,
// and the receive takes none of what came for this reply.
int PrinterLink::RefuseDamagedPacket(std::uint8_t channel, const std::uint8_t* bytes, std::size_t count) {
    if (traffic_.On()) {
        traffic_.ReplyData(ChannelLabel(channel), TrafficKind::Frame, {bytes, count});
        traffic_.NameUnplacedReply(
            [] { return std::string("damaged: a repeated link header spliced into the reply's data"); });
    }
    // The rest of the data, and its copy, are still on their way.
    DrainInput();
    Note(StepFailure::Damaged);
    return 0;
}

// The leftover buffer is empty when a packet is read into it: a call returns before polling
// whenever the leftover alone satisfies it.
int PrinterLink::ReceiveOnChannel(std::uint8_t channel, std::uint8_t* buffer, std::size_t length,
                                  std::uint32_t timeoutMs) {
    if (buffer == nullptr)
        return -1;
    const Millis askedAt = NowMs();
    if (!linkProtocolOn_) {
        const int got = ReadPort(buffer, length, timeoutMs);
        TraceReplyData(channel, buffer, static_cast<std::size_t>(std::max(got, 0)), length, askedAt);
        return got;
    }

    std::size_t delivered = TakeLeftover(buffer, length);
    Millis deadline = NowMs() + timeoutMs;
    bool begun = false;
    while (delivered < length) {
        const std::optional<ChannelHeader> announced = NextPacket(channel, deadline);
        if (!announced)
            break;
        deadline = ReplyGoesOn(deadline, length - delivered, std::exchange(begun, true));
        const std::size_t packet = HeaderLength(*announced);
        const PacketRead read = ReadPacket(*announced, receiveLeftover_.data(), LeftoverCapacity,
                                           PacketDeadline(packet, deadline), 0x00);
        if (read.damaged) {
            leftoverCount_ = 0;
            return RefuseDamagedPacket(channel, receiveLeftover_.data(), read.kept);
        }
        TraceReplyData(channel, receiveLeftover_.data(), read.kept, std::min(packet, LeftoverCapacity),
                       askedAt);
        leftoverCount_ = static_cast<std::uint16_t>(read.kept);
        delivered += TakeLeftover(buffer + delivered, length - delivered);
        // What came of a packet cut short is this reply's; none of it may become the next reply.
        if (!read.whole) {
            leftoverCount_ = 0;
            break;
        }
    }
    if (delivered < length)
        traffic_.Noted(ChannelLabel(channel),
                       [&] { return TimedOutMeaning(NowMs() - askedAt, delivered, length); });
    return static_cast<int>(delivered);
}

// A reply may come in several packets: the call reads on to the terminator, a full buffer or the
// deadline, so that no packet is lost and the count is the true one.
int PrinterLink::ReceiveUntilByte(std::uint8_t channel, std::uint8_t* buffer, std::size_t maxLength,
                                  std::uint32_t timeoutMs, std::uint8_t terminator) {
    const Millis askedAt = NowMs();
    if (buffer == nullptr || !linkProtocolOn_) {
        const int got = ReadPortUntilByte(buffer, maxLength, timeoutMs, terminator);
        if (buffer != nullptr) {
            const auto count = static_cast<std::size_t>(std::max(got, 0));
            const bool ended = count == maxLength || Contains(buffer, count, terminator);
            TraceReplyData(channel, buffer, count, ended ? count : maxLength, askedAt);
        }
        return got;
    }

    std::size_t received = 0;
    Millis deadline = NowMs() + timeoutMs;
    bool begun = false;
    while (received < maxLength) {
        const std::optional<ChannelHeader> announced = NextPacket(channel, deadline);
        if (!announced) {
            traffic_.Noted(ChannelLabel(channel),
                           [&] { return TimedOutMeaning(NowMs() - askedAt, received, maxLength); });
            break;
        }
        deadline = ReplyGoesOn(deadline, maxLength - received, std::exchange(begun, true));
        const std::size_t packet = HeaderLength(*announced);
        const PacketRead read = ReadPacket(*announced, buffer + received, maxLength - received,
                                           PacketDeadline(packet, deadline), terminator);
        if (read.damaged)
            return RefuseDamagedPacket(channel, buffer + received, read.kept);
        TraceReplyData(channel, buffer + received, read.kept, std::min(packet, maxLength - received),
                       askedAt);
        received += read.kept;
        if (!read.whole || read.terminatorSeen)
            break;
    }
    return static_cast<int>(received);
}

bool PrinterLink::OpenChannel(std::uint8_t channel) {
    return ChannelRequest(channel, LinkRequest::Open);
}

bool PrinterLink::CloseChannel(std::uint8_t channel) {
    return ChannelRequest(channel, LinkRequest::Close);
}

bool PrinterLink::ChannelRequest(std::uint8_t channel, LinkRequest request) {
    ChannelHeader reply{};
    if (!ExchangeHeader(MakeHeader(channel, request), reply))
        return Note(StepFailure::NoAnswer);
    return reply[0] == Acknowledgement(channel) || Note(ReplyFailure(channel, reply));
}

// A reply that the deadline cut short may still be on its way, and the next command must not
// take what is left of it for its own answer. Without the link protocol the rest comes down the
// line and is drained here (a drain ends some 100 ms after the last byte); with it, the rest
// waits in the printer and the next query clears it first (DropLateReplies).
//
// The printer's reply ends with its NUL. With the link protocol a packet is the printer's reply:
// bytes behind the NUL are another reply spliced in (one read twice), and the reply is damaged.
// Without it, bytes behind the NUL came down the line after the reply, a copy of it or noise: the
// reply before them is whole, and they are drained, never taken for the next one.
std::optional<std::size_t> PrinterLink::ReceiveReply(std::uint8_t* buffer, std::size_t maxLength) {
    const int got = ReceiveUntilByte(ChannelPrinter, buffer, maxLength, CommandTimeoutMs, 0x00);
    const auto count = static_cast<std::size_t>(std::max(got, 0));
    const auto* terminator = static_cast<const std::uint8_t*>(std::memchr(buffer, 0x00, count));
    const bool cutShort = count < maxLength && terminator == nullptr;
    const std::size_t end = terminator ? static_cast<std::size_t>(terminator - buffer) + 1 : count;
    if (end < count && linkProtocolOn_) {
        traffic_.NameUnplacedReply([] { return std::string("damaged: bytes behind its end"); });
        DrainInput();
        return Note(StepFailure::Damaged), std::nullopt;
    }
    if (((cutShort && count > 0) || end < count) && !linkProtocolOn_)
        DrainInput();
    // A reply that did not come at all is cut short too: a printer that answers just after the
    // wait holds its answer until it is polled, and the next query's poll would take it for its
    // own. So an unanswered block (a LAN block on a printer without LAN) is followed by one poll,
    // two headers on the wire (67 ms at 1200 bit/s, under a millisecond at 115200).
    lateReplyPossible_ = cutShort && linkProtocolOn_;
    // Part of a text is not the text: the first characters of a serial number or of a register's
    // value are another serial number or another value.
    if (count == 0)
        return Note(StepFailure::Unanswered), std::nullopt;
    if (cutShort)
        return Note(StepFailure::CutShort), std::nullopt;
    return end;
}

void PrinterLink::DropLateReplies() {
    port_.DiscardInput();
    if (!std::exchange(lateReplyPossible_, false) || !linkProtocolOn_)
        return;
    for (int poll = 0; poll < LateReplyPollsMax; ++poll) {
        ChannelHeader announced{};
        if (!PollChannel(ChannelPrinter, announced) || HeaderLength(announced) == 0)
            return;
        const std::size_t packetLength = HeaderLength(announced);
        if (!DiscardBytes(packetLength, NowMs() + FrameTimeoutMs + Wire(packetLength), nullptr, 0))
            return;
    }
}

void PrinterLink::DrainInput() {
    const Millis limit = NowMs() + DrainLimitMs;
    std::size_t drained = 0;
    while (port_.ReadByte(DrainReadMs) >= 0 && NowMs() < limit)
        ++drained;
    if (drained > 0)
        traffic_.Noted("port", [&] { return traffic_.DroppedText(drained, "stale bytes"); });
}

} // namespace quillset
