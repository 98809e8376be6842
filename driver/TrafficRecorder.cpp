#include "TrafficRecorder.h"

#include "InformationTables.h"
#include "link/LinkProtocol.h"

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

void TrafficRecorder::ReplyData(std::string channel, TrafficKind kind, std::span<const std::uint8_t> bytes) {
    if (!On())
        return;
    const SecretSpan secret = SecretFieldIn(bytes);
    TrafficEvent event = Made(TrafficDirection::In, std::move(channel), kind, bytes, "", secret);
    event.meaning = std::to_string(event.byteCount) + " bytes";
    Flush();
    held_ = std::move(event);
}

void TrafficRecorder::Flush() {
    if (held_ && sink_)
        sink_->OnTraffic(*held_);
    held_.reset();
}

// A field opens with its identifier byte, below the printable characters, and its value runs to
// the next such byte. The value may go on in the next packet of the same reply.
SecretSpan TrafficRecorder::SecretFieldIn(std::span<const std::uint8_t> bytes) {
    if (!secretField_)
        return {};
    std::size_t start = insideSecret_ ? 0 : SecretSpan::Nowhere;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] >= FieldIdentifierEnd)
            continue;
        if (start != SecretSpan::Nowhere) {
            insideSecret_ = false;
            return {start, i - start};
        }
        if (bytes[i] == *secretField_)
            start = i + 1;
    }
    insideSecret_ = start != SecretSpan::Nowhere;
    return insideSecret_ ? SecretSpan{start, bytes.size() - start} : SecretSpan{};
}

} // namespace quillset
