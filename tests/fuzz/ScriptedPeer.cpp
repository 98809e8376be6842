// The scripted printer of the fuzz targets that talk to the real driver over a quiet line.
#include "ScriptedPeer.h"

#include "link/LinkProtocol.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace quillset::fuzz {

namespace {

// Plays a printer from the far side of a fuzz line: the line calls Answer() before each wait of
// the driver, which takes the driver's bytes into pending_ and answers them as plain commands or
// as link frames. Until a reply is armed and, on the link models, the link is up, it completes the
// handshake and identifies itself truthfully. After that Arm()'s bytes are dealt out piece by
// piece, whatever the driver asked. Once they run out it stops listening, which lets the line time
// out or hang up.
constexpr std::array<std::uint8_t, 2> IdentifyCommand{0x1B, 'Z'};

bool IsRT37(PeerModel model) {
    return model == PeerModel::RT37Probed || model == PeerModel::RT37Switched;
}

template <std::size_t N> bool Equal(const Bytes& bytes, const std::array<std::uint8_t, N>& expected) {
    return std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end());
}

// Drops the bytes up to the end of the first occurrence of the pattern. Without one it keeps only
// what may be the pattern's start, which the next bytes may complete.
template <std::size_t N> bool TakeThrough(Bytes& pending, const std::array<std::uint8_t, N>& pattern) {
    const auto found = std::search(pending.begin(), pending.end(), pattern.begin(), pattern.end());
    if (found != pending.end()) {
        pending.erase(pending.begin(), found + N);
        return true;
    }
    // With a two-byte pattern one byte stays: 41 42 1B shrinks to 1B, and a 5A in the next turn
    // completes the command.
    if (pending.size() >= N)
        pending.erase(pending.begin(), pending.end() - (N - 1));
    return false;
}

} // namespace

// A longer name is cut and a shorter one padded with spaces, so "999" always starts at
// PrinterNameChars; the bytes behind it stay 0xFF.
Bytes IdentificationBlock(std::string_view name) {
    Bytes block(IdentificationSize, 0xFF);
    std::fill_n(block.begin(), PrinterNameChars, static_cast<std::uint8_t>(' '));
    std::copy_n(name.begin(), std::min(name.size(), PrinterNameChars), block.begin());
    std::copy_n("999", 3, block.begin() + PrinterNameChars);
    return block;
}

ScriptedPeer::ScriptedPeer(FuzzLine& line, PeerModel model, Bytes identification)
    : line_(line), model_(model), identification_(std::move(identification)),
      framed_(model == PeerModel::KvdLink || model == PeerModel::RT37Probed) {
    // The line holds this pointer until the destructor empties the callback, so the line must
    // outlive the peer.
    line_.SetFarEnd([this] { return Answer(); });
}

ScriptedPeer::~ScriptedPeer() {
    line_.SetFarEnd({});
}

void ScriptedPeer::Arm(Bytes reply, bool hangsUp) {
    // Bytes already written are answered under the old state first; otherwise they would draw out
    // the start of the new reply.
    Answer();
    reply_ = std::move(reply);
    replySent_ = 0;
    armed_ = true;
    if (hangsUp)
        line_.HangUpWhenDone();
}

// A reply armed before the link is up waits, so the handshake can still finish.
bool ScriptedPeer::Replying() const {
    return armed_ && (model_ == PeerModel::Plain || linkUp_);
}

bool ScriptedPeer::UsedUp() const {
    return Replying() && replySent_ == reply_.size();
}

bool ScriptedPeer::Answer() {
    if (UsedUp())
        return false;
    line_.Take(pending_);
    // Bytes behind the switching packet stay in pending_ and are read as frames in this same turn.
    if (model_ == PeerModel::RT37Switched && !framed_ && TakeThrough(pending_, ProtocolOnPacket))
        framed_ = linkUp_ = true;
    if (model_ == PeerModel::Plain)
        TakePlain();
    else if (framed_)
        TakeFrames();
    return !UsedUp();
}

void ScriptedPeer::TakePlain() {
    if (!Replying()) {
        while (TakeThrough(pending_, IdentifyCommand))
            line_.Put(identification_);
        return;
    }
    if (pending_.empty())
        return;
    // The content no longer matters: whatever came in this turn releases one piece, through the
    // next NUL. The reply 41 00 42 43 goes out as 41 00, then 42 43.
    pending_.clear();
    const auto rest = reply_.begin() + static_cast<std::ptrdiff_t>(replySent_);
    const auto nul = std::find(rest, reply_.end(), 0x00);
    SendFromReply(static_cast<std::size_t>((nul == reply_.end() ? nul : nul + 1) - rest));
}

// Frames as the printer's link takes them: a data frame of an impossible length is a bare
// header, so that it cannot swallow the frames behind it.
void ScriptedPeer::TakeFrames() {
    // The RT-37 takes a NUL that comes alone for the one-byte probe.
    if (IsRT37(model_) && !linkUp_ && pending_.size() == 1 && pending_[0] == 0x00) {
        pending_.clear();
        linkUp_ = true;
        return SendHeader(ReplyBit, 0);
    }
    while (pending_.size() >= HeaderSize) {
        const ChannelHeader header{pending_[0], pending_[1], pending_[2], pending_[3]};
        const std::size_t length = HeaderLength(header);
        const bool carriesData = header[1] == static_cast<std::uint8_t>(LinkRequest::Data) && length >= 1 &&
                                 length <= MaxFrameData;
        const std::size_t total = HeaderSize + (carriesData ? length : 0);
        // An incomplete frame stays in pending_ until a later turn brings the rest.
        if (pending_.size() < total)
            return;
        const Bytes payload(pending_.begin() + HeaderSize,
                            pending_.begin() + static_cast<std::ptrdiff_t>(total));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(total));
        // The printer leaves the link protocol on this packet and has no frame to answer with.
        if (IsRT37(model_) && Equal(payload, ProtocolOffPacket))
            framed_ = linkUp_ = false;
        else if (Replying())
            ReplyToFrame(header);
        else
            AnswerFrame(header, payload);
    }
}

void ScriptedPeer::AnswerFrame(const ChannelHeader& header, const Bytes& payload) {
    const std::uint8_t channel = header[0];
    const auto request = static_cast<LinkRequest>(header[1]);
    if (channel == 0 && request == LinkRequest::Open) {
        linkUp_ = true;
        return SendHeader(ReplyBit, 0);
    }
    if (request == LinkRequest::Poll) {
        // The exchange hands the packet out once; a further poll gets a length of zero.
        const Bytes packet = channel == ChannelPrinter ? std::exchange(nextPacket_, {}) : Bytes{};
        SendHeader(Acknowledgement(channel), packet.size());
        return line_.Put(packet);
    }
    // The block isn't sent with this acknowledgement but kept for the driver's next poll of the
    // channel.
    if (channel == ChannelPrinter && Equal(payload, IdentifyCommand))
        nextPacket_ = identification_;
    SendHeader(Acknowledgement(channel), 0);
}

void ScriptedPeer::ReplyToFrame(const ChannelHeader& request) {
    const std::size_t start = replySent_;
    SendFromReply(HeaderSize);
    const auto kind = static_cast<LinkRequest>(request[1]);
    // The size check keeps the four header reads inside reply_ when the script ends mid-header.
    if ((kind == LinkRequest::Poll || kind == LinkRequest::Status) && replySent_ - start == HeaderSize)
        SendFromReply(HeaderLength({reply_[start], reply_[start + 1], reply_[start + 2], reply_[start + 3]}));
}

void ScriptedPeer::SendFromReply(std::size_t count) {
    // A header may announce more than is left: with 5 announced and 3 remaining, 3 go out and the
    // reply is used up.
    count = std::min(count, reply_.size() - replySent_);
    line_.Put({reply_.data() + replySent_, count});
    replySent_ += count;
}

void ScriptedPeer::SendHeader(std::uint8_t first, std::size_t length) {
    // The length goes high byte first: 300 becomes 01 2C.
    const ChannelHeader header{first, 0, static_cast<std::uint8_t>(length >> 8),
                               static_cast<std::uint8_t>(length)};
    line_.Put(header);
}

bool ConnectToPeer(TDPrinter& printer, const FuzzLine& line, std::uint8_t family) {
    return printer.Connect(family, line.Path(), 115200);
}

// For targets that need a working connection before fuzzing starts; with link set, connecting
// without the link protocol also aborts.
void MustConnect(TDPrinter& printer, const FuzzLine& line, std::uint8_t family, bool link) {
    if (!ConnectToPeer(printer, line, family) || (link && !printer.LinkProtocolOn()))
        std::abort();
}

} // namespace quillset::fuzz
