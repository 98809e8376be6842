#pragma once

#include "link/Clock.h"
#include "link/Traffic.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillset {

// A command that carries a secret (a WiFi password, a pairing key), built with the place of the
// secret so that no view of the traffic shows it.
struct SecretCommand {
    std::vector<std::uint8_t> bytes;
    SecretSpan secret;

    const std::uint8_t* data() const { return bytes.data(); }
    std::size_t size() const { return bytes.size(); }
    friend bool operator==(const SecretCommand& command, const std::vector<std::uint8_t>& other) {
        return command.bytes == other;
    }
};

// The name of a send whose bytes cannot tell what they are (TrafficNames.h); data is told with its
// size and channel.
struct SendName {
    std::string_view name;
    bool data = false;
};

// The driver's side of the traffic hook: stamps each transfer with the time since the operation
// began, hides secrets and hands it to the sink. A reply is held back until the command that asked
// for it has said what it made of it, or until the next transfer. Without a sink every call
// returns at once, and the texts are made only when one is set.
class TrafficRecorder {
public:
    void SetSink(TrafficSink* sink);
    bool On() const { return sink_ != nullptr; }
    // The operation's clock starts again.
    void Begin() { start_ = NowMs(); }

    // Meanings are given as callables, so nothing is formatted while no sink listens.
    // A frame whose link header comes with a secret, or announces one, hides the header's length
    // field too (HeaderLength::Hidden): it would tell the secret's length.
    enum class HeaderLength : std::uint8_t { Shown, Hidden };
    template <class Meaning>
    void Sent(std::string channel, TrafficKind kind, std::span<const std::uint8_t> bytes, Meaning meaning,
              SecretSpan secret = {}, HeaderLength length = HeaderLength::Shown) {
        if (On() && !WithinHiddenReply(kind))
            Emit(Made(TrafficDirection::Out, std::move(channel), kind, bytes, meaning(), secret, length));
    }
    template <class Meaning>
    void Answered(std::string channel, TrafficKind kind, std::span<const std::uint8_t> bytes, Meaning meaning,
                  HeaderLength length = HeaderLength::Shown) {
        if (On() && !WithinHiddenReply(kind))
            Emit(Made(TrafficDirection::In, std::move(channel), kind, bytes, meaning(), {}, length));
    }
    // Bytes no decoder can place: a header that is no link reply, a reply found damaged. While a
    // secret may be on the line (HideReplyField) they are told by what they were alone, neither
    // their bytes nor their count: they may be the secret's, moved out of the field that would
    // hide it, and their count that of the reply that holds it.
    template <class Meaning>
    void Unplaced(std::string channel, TrafficKind kind, std::span<const std::uint8_t> bytes, Meaning meaning,
                  HeaderLength length = HeaderLength::Shown) {
        if (!On())
            return;
        TrafficEvent event =
            Made(TrafficDirection::In, std::move(channel), kind, bytes, meaning(), {}, length);
        HideUnplaced(event);
        Emit(std::move(event));
    }
    // "dropped 12 stale bytes", or without the count while a secret may be on the line.
    std::string DroppedText(std::size_t count, std::string_view what) const;
    // Reply data, held until NameReply or the next transfer. While a secret may be on the line, the
    // packets of one reply are told as one transfer, and the link's polls and answers between them
    // not at all: how many packets a block took would tell how long the secret in it is.
    void ReplyData(std::string channel, TrafficKind kind, std::span<const std::uint8_t> bytes);
    template <class Meaning> void NameReply(Meaning meaning) {
        if (On() && held_) {
            held_->meaning = meaning();
            Flush();
        }
    }
    // The held reply data turned out damaged: named, and told as Unplaced tells.
    template <class Meaning> void NameUnplacedReply(Meaning meaning) {
        if (On() && held_) {
            held_->meaning = meaning();
            HideUnplaced(*held_);
            Flush();
        }
    }
    // A wait that ended without what it waited for.
    template <class Meaning> void Noted(std::string channel, Meaning meaning) {
        if (On())
            Emit(Made(TrafficDirection::In, std::move(channel), TrafficKind::Note, {}, meaning(), {}));
    }
    void Flush();

    // While set, reply data hides the value of the settings field with this identifier (the
    // Bluetooth and WiFi blocks carry the pairing key and the password), and bytes no decoder can
    // place are told by their count alone. It is set from the request that can bring a secret
    // until the line has gone quiet behind its reply.
    void HideReplyField(std::optional<std::uint8_t> identifier) {
        secretField_ = identifier;
        insideSecret_ = false;
    }
    bool HidesReplyField() const { return secretField_.has_value(); }

private:
    TrafficEvent Made(TrafficDirection direction, std::string channel, TrafficKind kind,
                      std::span<const std::uint8_t> bytes, std::string meaning, SecretSpan secret,
                      HeaderLength length = HeaderLength::Shown) const;
    void Emit(TrafficEvent event);
    void HideUnplaced(TrafficEvent& event) const;
    SecretSpan SecretFieldIn(std::span<const std::uint8_t> bytes);
    // The held reply made anew from all its bytes so far.
    void MakeHeldReply(std::string channel, TrafficKind kind);
    bool WithinHiddenReply(TrafficKind kind) const {
        return kind == TrafficKind::Header && held_ && HidesReplyField();
    }

    TrafficSink* sink_ = nullptr;
    Millis start_ = 0;
    std::optional<TrafficEvent> held_;
    std::vector<std::uint8_t> heldBytes_;
    bool insideSecretBeforeHeld_ = false;
    std::optional<std::uint8_t> secretField_;
    bool insideSecret_ = false;
};

} // namespace quillset
