/*
 * Plays the printer's end of a serial line in two modes: raw bytes go straight to the printer,
 * while link-protocol bytes are gathered into frames and answered by kind. Host bytes enter
 * through Receive, wait in pending_ until Process can use them, and answers leave through output_.
 * Printer replies go into output_ in raw mode, or into a channel queue that the host empties with
 * poll frames. The code has no clock of its own, so the caller asks IdleDeadline when to call
 * CheckIdle, which settles wake-up, late replies and unfinished frames. Several faults are counted
 * down in the shared record as they strike.
 */
#include "sim/LinkFrames.h"

#include "sim/CommandTable.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <utility>

namespace quillset::sim {

namespace {

constexpr std::size_t HeaderBytes = 4;
constexpr std::size_t MaxFrameData = 1024;
// The host's leftover buffer holds 2048 bytes; an honest printer never hands out more at once.
constexpr std::size_t MaxPacketBytes = 2048;
// The largest length that the header's two length bytes can carry.
constexpr std::size_t MaxAnnouncedBytes = 0xFFFF;
// Replies the host never polls for are dropped beyond this, as a full printer buffer would.
constexpr std::size_t MaxQueuedBytes = 65536;

// Added to the channel number in an accepted answer, so channel 1 answers as 0x81 and channel 16
// as 0x90; refusals carry the bare channel number.
constexpr std::uint8_t ReplyBit = 0x80;
constexpr std::uint8_t ErrorFlag = 0x01;
constexpr std::uint8_t BusyFlag = 0x02;

enum Request : std::uint8_t { Open = 0, Close = 1, Data = 2, Poll = 3, Status = 4 };

// An RT-37 takes a lone 00 that stays alone this long for the one-byte probe.
constexpr Millis LoneProbeIdleMs = 30;
// An unfinished frame idle this long is noise: dropping it lets the next session be understood.
constexpr Millis StaleFrameIdleMs = 500;
// An RT-21 saving power listens again once it has seen the wake-up pair and then a line quiet
// for this long, the time its clock takes to start; the driver waits 100 ms.
constexpr std::size_t WakeUpZeros = 2;
constexpr Millis WakeUpQuietMs = 50;

// 00 00 00 00 is the probe; the same kind on another channel, or with a nonzero length, is an
// Open.
FrameKind KindOf(std::uint8_t channel, std::uint8_t kind, std::size_t length) {
    if (channel == 0 && kind == Open && length == 0)
        return FrameKind::Probe;
    switch (kind) {
    case Open:
        return FrameKind::Open;
    case Close:
        return FrameKind::Close;
    case Data:
        return FrameKind::Data;
    case Poll:
        return FrameKind::Poll;
    case Status:
        return FrameKind::Status;
    default:
        return FrameKind::Other;
    }
}

std::uint8_t Byte(std::size_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

} // namespace

void Link::Connected(Millis now) {
    PrinterState& state = record_.state;
    // Between connections an RT-21 falls back into power saving, so every connection has to
    // wake it.
    if (FamilyOf(record_.config.model) == 0) {
        state.asleep = true;
        zerosRun_ = 0;
        wakeAt_.reset();
    }
    const Faults& faults = record_.config.faults;
    // With settleMs at 200 and a connection at 1000, bytes at 1199 are lost and bytes at 1200
    // count.
    settledAt_ = now + faults.settleMs;
    staleDue_.reset();
    if (!faults.staleBytes.empty())
        staleDue_ = now + faults.staleAfterMs;
}

void Link::Receive(ByteView chunk, Millis now) {
    if (now < settledAt_)
        return;
    // The quiet may have run out with no CheckIdle call in between, so waking is settled first;
    // otherwise this chunk would be taken as input to a sleeping printer.
    WakeIfDue(now);
    if (Asleep()) {
        Record(FrameKind::Raw, 0, Bytes(chunk.begin(), chunk.end()), now);
        WatchForWakeUp(chunk, now);
        return;
    }
    pending_.insert(pending_.end(), chunk.begin(), chunk.end());
    lastInputMs_ = now;
    Process(now);
}

// Raw bytes are printer commands up to a switch into the link protocol; frames are frames up
// to a switch out of it. Every pass consumes bytes, so the loop ends.
void Link::Process(Millis now) {
    // The mode is read afresh on each pass, because a command can switch it. A hang-up stops the
    // loop and leaves the rest in pending_.
    while (!pending_.empty() && !hungUp_) {
        if (LinkMode()) {
            if (!TakeFrame(now))
                return;
        } else {
            // pending_ then takes what Feed hands back, so bytes behind a switch into the link
            // protocol are read as frames on the next pass.
            Bytes raw = std::exchange(pending_, {});
            Record(FrameKind::Raw, 0, raw, now);
            pending_ = printer_.Feed(raw, now);
        }
    }
}

// Returns false, with nothing taken, when the frame is not complete yet.
bool Link::TakeFrame(Millis now) {
    if (pending_.size() < HeaderBytes)
        return false;
    // The length has its high byte first: 01 02 00 05 is a data frame on channel 1 with 5 bytes of
    // payload, 9 bytes in all.
    const Header header{pending_[0], pending_[1], static_cast<std::size_t>(pending_[2] << 8 | pending_[3])};
    // A data frame of an impossible length is refused as a bare header, so that garbage cannot
    // swallow the frames behind it.
    const bool carriesData = header.kind == Data && header.length >= 1 && header.length <= MaxFrameData;
    // A data length of 0 or 1025 leaves the payload empty, which AnswerData refuses with the error
    // flag.
    const std::size_t total = HeaderBytes + (carriesData ? header.length : 0);
    if (pending_.size() < total)
        return false;
    const auto end = pending_.begin() + static_cast<std::ptrdiff_t>(total);
    const Bytes payload(pending_.begin() + HeaderBytes, end);
    pending_.erase(pending_.begin(), end);
    Answer(header, payload, now);
    return true;
}

// zerosRun_ carries over between chunks, so the pair may come in two reads. Each chunk restarts
// the quiet: 00 00 at 1000 sets the wake-up to 1050, another 00 at 1030 moves it to 1080, and a
// chunk ending in any other byte cancels it.
void Link::WatchForWakeUp(ByteView chunk, Millis now) {
    for (const std::uint8_t byte : chunk)
        zerosRun_ = byte == 0x00 ? zerosRun_ + 1 : 0;
    wakeAt_.reset();
    if (zerosRun_ >= WakeUpZeros)
        wakeAt_ = now + WakeUpQuietMs;
}

// A lost frame does not even reach the transcript. With after at 2, the channel's first two data
// frames pass, and count is drawn on from the third.
bool Link::DataFrameLost(const Header& header) {
    std::map<std::uint8_t, FrameLoss>& losses = record_.config.faults.lostDataFrames;
    const auto loss = losses.find(header.channel);
    if (header.kind != Data || loss == losses.end())
        return false;
    if (loss->second.after > 0) {
        --loss->second.after;
        return false;
    }
    return TakeFault(loss->second.count);
}

void Link::Answer(const Header& header, const Bytes& payload, Millis now) {
    if (DataFrameLost(header))
        return;
    const FrameKind kind = KindOf(header.channel, header.kind, header.length);
    Record(kind, header.channel, payload, now);
    if (TakeFault(record_.config.faults.droppedReplies))
        return;
    // This has to come before the channel check, since channel 0 has no queue and would be
    // refused.
    if (kind == FrameKind::Probe)
        return SendHeader(ReplyBit, 0, 0);
    if (!queues_.contains(header.channel))
        return SendHeader(header.channel, ErrorFlag, 0);
    switch (kind) {
    case FrameKind::Open:
    case FrameKind::Close:
        return SendHeader(Byte(header.channel + ReplyBit), 0, 0);
    case FrameKind::Data:
        return AnswerData(header, payload, now);
    case FrameKind::Poll:
        return AnswerPoll(header.channel);
    case FrameKind::Status:
        return AnswerStatus(header.channel);
    default:
        return SendHeader(header.channel, ErrorFlag, 0);
    }
}

void Link::AnswerData(const Header& header, const Bytes& payload, Millis now) {
    Faults& faults = record_.config.faults;
    if (payload.empty())
        return SendHeader(header.channel, ErrorFlag, 0);
    // A busy or error reply leaves the payload unfed, so the command has no effect unless the host
    // sends it again.
    if (TakeFault(faults.busyReplies))
        return SendHeader(header.channel, BusyFlag, 0);
    if (TakeFault(faults.errorReplies))
        return SendHeader(header.channel, ErrorFlag, 0);
    // Channel 1 is the printer; the card readers behind channels 2 and 16 queue their answers.
    if (header.channel == 1)
        printer_.Feed(payload, now);
    else if (std::optional<Bytes> answer = ReaderAnswer(record_, header.channel, payload))
        Reply(header.channel, std::move(*answer));
    // A printer that has just left the link protocol has no frame to answer with.
    if (LinkMode() && !hungUp_) {
        // Taken after the command has run, so that the cut counts from the acknowledgement and
        // spares earlier output.
        const std::size_t start = output_.size();
        SendHeader(Byte(header.channel + ReplyBit), faults.acknowledgementFlags, 0);
        CutFrame(header.channel, start);
    }
}

void Link::AnswerPoll(std::uint8_t channel) {
    const Bytes packet = NextPacket(channel);
    const std::size_t start = output_.size();
    SendHeader(Byte(channel + ReplyBit), 0, packet.size());
    std::size_t& cut = record_.config.faults.cutPacket;
    // An empty packet does not spend the fault, which waits for one with data.
    const bool cutHere = channel == 1 && cut > 0 && !packet.empty();
    // The header has already announced the whole packet: with 100 bytes and a cut of 40, the host
    // reads a length of 100 and gets 40 bytes.
    const std::size_t sent = cutHere ? std::min(std::exchange(cut, 0), packet.size()) : packet.size();
    output_.insert(output_.end(), packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(sent));
    CutFrame(channel, start);
}

// after is the number of bytes kept, and 0 turns the cut off. With skip at 1 and after at 3, the
// first frame passes whole, the second ends inside its header, and later ones are whole again.
void Link::CutFrame(std::uint8_t channel, std::size_t start) {
    FrameCut& cut = record_.config.faults.cutFrame;
    if (channel != 1 || cut.after == 0)
        return;
    if (cut.skip > 0) {
        --cut.skip;
        return;
    }
    output_.resize(start + std::min(std::exchange(cut.after, 0), output_.size() - start));
}

void Link::AnswerStatus(std::uint8_t channel) {
    if (channel != 1)
        return SendHeader(channel, ErrorFlag, 0);
    const LinkStatus& status = record_.config.linkStatus;
    const Bytes payload{Byte(status.word >> 8), Byte(status.word), status.status, status.extra[0],
                        status.extra[1]};
    SendHeader(Byte(channel + ReplyBit), 0, payload.size());
    output_.insert(output_.end(), payload.begin(), payload.end());
}

// Serves a poll from the oldest reply alone and never joins two. Without faults, a reply of 5000
// bytes goes out as 2048, 2048 and 904.
Bytes Link::NextPacket(std::uint8_t channel) {
    std::deque<Bytes>& queue = queues_[channel];
    if (queue.empty())
        return {};
    Faults& faults = record_.config.faults;
    const bool oversize = channel == 1 && faults.oversizePacket > 0;
    std::size_t limit = oversize ? std::min(faults.oversizePacket, MaxAnnouncedBytes) : MaxPacketBytes;
    if (!oversize && faults.splitReplyPackets > 0)
        limit = std::min(limit, faults.splitReplyPackets);
    Bytes& front = queue.front();
    const auto take = static_cast<std::ptrdiff_t>(std::min(limit, front.size()));
    Bytes packet(front.begin(), front.begin() + take);
    front.erase(front.begin(), front.begin() + take);
    if (front.empty())
        queue.pop_front();
    if (oversize) {
        // A reply shorter than the oversize limit is filled up with zeros.
        packet.resize(limit, 0x00);
        faults.oversizePacket = 0;
    }
    return packet;
}

void Link::Reply(std::uint8_t channel, Bytes bytes) {
    if (!LinkMode()) {
        output_.insert(output_.end(), bytes.begin(), bytes.end());
        return;
    }
    std::deque<Bytes>& queue = queues_[channel];
    const std::size_t queued =
        std::accumulate(queue.begin(), queue.end(), std::size_t{0},
                        [](std::size_t sum, const Bytes& reply) { return sum + reply.size(); });
    // A reply that would pass the limit is dropped whole, never shortened.
    if (queued + bytes.size() <= MaxQueuedBytes)
        queue.push_back(std::move(bytes));
}

void Link::ReplyAt(std::uint8_t channel, Bytes bytes, Millis due) {
    const auto dueAfter = [](Millis time, const TimedReply& reply) { return time < reply.due; };
    // upper_bound places a reply behind those with the same due time, so equal times keep the
    // order of the calls.
    const auto later = std::upper_bound(timed_.begin(), timed_.end(), due, dueAfter);
    timed_.insert(later, TimedReply{due, channel, std::move(bytes)});
}

void Link::ReleaseTimedReplies(Millis now) {
    while (!timed_.empty() && timed_.front().due <= now && !hungUp_) {
        TimedReply reply = std::move(timed_.front());
        timed_.erase(timed_.begin());
        Reply(reply.channel, std::move(reply.bytes));
    }
}

// Replies waiting in one protocol are lost when the printer changes to the other.
void Link::SetLinkMode(bool on) {
    record_.state.linkMode = on;
    // The keys stay, because Answer takes them as the list of known channels. Bytes already in
    // output_ still go out.
    for (auto& [channel, queue] : queues_)
        queue.clear();
    timed_.clear();
}

bool Link::LoneProbePending() const {
    return FamilyOf(record_.config.model) == 1 && pending_.size() == 1 && pending_[0] == 0x00;
}

std::optional<Millis> Link::FrameIdleDeadline() const {
    if (!LinkMode() || pending_.empty() || hungUp_)
        return std::nullopt;
    return lastInputMs_ + (LoneProbePending() ? LoneProbeIdleMs : StaleFrameIdleMs);
}

std::optional<Millis> Link::IdleDeadline() const {
    if (hungUp_)
        return std::nullopt;
    std::optional<Millis> earliest = FrameIdleDeadline();
    const auto consider = [&earliest](std::optional<Millis> due) {
        if (due && (!earliest || *due < *earliest))
            earliest = due;
    };
    if (!timed_.empty())
        consider(timed_.front().due);
    consider(Asleep() ? wakeAt_ : std::nullopt);
    consider(staleDue_);
    return earliest;
}

void Link::WakeIfDue(Millis now) {
    if (Asleep() && wakeAt_ && now >= *wakeAt_) {
        record_.state.asleep = false;
        wakeAt_.reset();
    }
}

// Each test here accepts now equal to the due time, so a call at the moment IdleDeadline gave
// settles that event and it is not reported again.
void Link::CheckIdle(Millis now) {
    WakeIfDue(now);
    if (staleDue_ && now >= *staleDue_ && !hungUp_) {
        staleDue_.reset();
        const Bytes& stale = record_.config.faults.staleBytes;
        output_.insert(output_.end(), stale.begin(), stale.end());
    }
    ReleaseTimedReplies(now);
    const std::optional<Millis> deadline = FrameIdleDeadline();
    if (!deadline || now < *deadline)
        return;
    if (LoneProbePending()) {
        pending_.clear();
        // An empty Header is all zeros, which KindOf reads as the probe, so one byte gets the same
        // answer as four.
        Answer(Header{}, {}, now);
    } else {
        Record(FrameKind::Other, 0, std::exchange(pending_, {}), now);
    }
}

void Link::SendHeader(std::uint8_t first, std::uint8_t flags, std::size_t length) {
    output_.insert(output_.end(), {first, flags, Byte(length >> 8), Byte(length)});
}

void Link::Record(FrameKind kind, std::uint8_t channel, Bytes bytes, Millis now) {
    record_.transcript.push_back(Received{now, kind, channel, std::move(bytes)});
}

} // namespace quillset::sim
