#include "driver/TrafficRecorder.h"

#include "driver/InformationTables.h"
#include "link/LinkProtocol.h"

#include <algorithm>

namespace quillset {

void TrafficRecorder::SetSink(TrafficSink* sink) {
    Flush();
    sink_ = sink;
    held_.reset();
}

TrafficEvent TrafficRecorder::Made(TrafficDirection direction, std::string channel, TrafficKind kind,
                                   std::span<const std::uint8_t> bytes, std::string meaning,
                                   SecretSpan secret, HeaderLength length) const {
    TrafficEvent event;
    event.ms = static_cast<std::uint32_t>(NowMs() - start_);
    event.direction = direction;
    event.channel = std::move(channel);
    event.kind = kind;
    event.hex = TrafficHex(bytes, secret);
    // "01 02 00 0C": the length is the third and fourth byte, three characters each in the hex.
    constexpr std::size_t LengthAt = 2 * 3;
    constexpr std::string_view HiddenLength = "** **";
    if (length == HeaderLength::Hidden && bytes.size() >= HeaderSize && event.hex.size() >= LengthAt + 5)
        event.hex.replace(LengthAt, HiddenLength.size(), HiddenLength);
    event.byteCount = TrafficByteCount(bytes.size(), secret);
    event.meaning = std::move(meaning);
    return event;
}

void TrafficRecorder::Emit(TrafficEvent event) {
    Flush();
    sink_->OnTraffic(event);
}

void TrafficRecorder::HideUnplaced(TrafficEvent& event) const {
    if (!HidesReplyField())
        return;
    event.hex.clear();
    event.byteCount = 0;
    event.meaning += " (not shown: a secret may be among these bytes)";
}

std::string TrafficRecorder::DroppedText(std::size_t count, std::string_view what) const {
    return HidesReplyField() ? "dropped " + std::string(what)
                             : "dropped " + std::to_string(count) + " " + std::string(what);
}

void TrafficRecorder::ReplyData(std::string channel, TrafficKind kind, std::span<const std::uint8_t> bytes) {
    if (!On())
        return;
    if (!held_ || !HidesReplyField()) {
        Flush();
        insideSecretBeforeHeld_ = insideSecret_;
    }
    heldBytes_.insert(heldBytes_.end(), bytes.begin(), bytes.end());
    MakeHeldReply(std::move(channel), kind);
}

void TrafficRecorder::MakeHeldReply(std::string channel, TrafficKind kind) {
    insideSecret_ = insideSecretBeforeHeld_;
    const SecretSpan secret = SecretFieldIn(heldBytes_);
    TrafficEvent event = Made(TrafficDirection::In, std::move(channel), kind, heldBytes_, "", secret);
    event.meaning = std::to_string(event.byteCount) + " bytes";
    if (held_)
        event.ms = held_->ms;
    held_ = std::move(event);
}

void TrafficRecorder::Flush() {
    if (held_ && sink_)
        sink_->OnTraffic(*held_);
    held_.reset();
    heldBytes_.clear();
}

// A field opens with its identifier byte, below the printable characters, and its value runs to
// the next byte below FieldValueEnd, where the readers of the blocks end it too. The value may go
// on in the next packet of the same reply. A reply read twice holds the field twice: everything
// from the first value to the end of the last is hidden, as one span can tell no more.
SecretSpan TrafficRecorder::SecretFieldIn(std::span<const std::uint8_t> bytes) {
    if (!secretField_)
        return {};
    bool inside = insideSecret_;
    std::size_t first = inside ? 0 : SecretSpan::Nowhere;
    std::size_t end = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (inside) {
            if (bytes[i] < FieldValueEnd) {
                inside = false;
                end = i;
            }
            continue;
        }
        if (bytes[i] == *secretField_) {
            inside = true;
            first = std::min(first, i + 1);
        }
    }
    insideSecret_ = inside;
    if (first == SecretSpan::Nowhere)
        return {};
    return {first, (inside ? bytes.size() : end) - first};
}

} // namespace quillset
