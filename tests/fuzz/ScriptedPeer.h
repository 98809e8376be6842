#pragma once

#include "FuzzLine.h"
#include "driver/TDPrinter.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillset::fuzz {

// How the printer at the far end takes the host's bytes as the connection starts.
enum class PeerModel {
    // No link protocol: ESC Z is answered with the identification (the MVT-26, a KVD that answers
    // no probe).
    Plain,
    // A KVD in the link protocol from its first byte: the probe is a frame, answered as one.
    KvdLink,
    // An RT-37 already in the link protocol: it answers the one-byte probe.
    RT37Probed,
    // An RT-37 that starts plain: the protocol-on packet switches it to the link protocol.
    RT37Switched,
};

// A printer that offers everything: every feature bit set and a firmware above every threshold.
Bytes IdentificationBlock(std::string_view name = "KVD730 MSR BAR SC");

// The printer at the far end of a quiet line, given its turn whenever the driver waits. Until it
// is armed it answers the handshake as its model does: the probe or the protocol switch, every
// frame with its acknowledgement, ESC Z with the identification (raw, or as the packet of the
// next poll of channel 1). Everything else it takes in and drops.
class ScriptedPeer {
public:
    ScriptedPeer(FuzzLine& line, PeerModel model, Bytes identification = IdentificationBlock());
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // From the next bytes the host sends (once the link is up, for a link printer) the printer's
    // answers come from the reply, in order, each after what it answers: the driver drops input
    // that waits before a query, so an answer sent ahead of its question would be lost. A plain
    // printer answers each turn of the host with the next piece of the reply, up to and including
    // its next NUL, or the rest. A link printer answers each frame with the next four bytes as its
    // header and, for a poll or a status request, with as many bytes behind it as that header
    // announces. Once the reply is used up the printer is silent and no longer listens. The
    // script first answers what the host sent before arming. With hangsUp the printer hangs up
    // instead once the driver has read every byte of the reply.
    void Arm(Bytes reply, bool hangsUp);

private:
    bool Answer();
    // Armed, and the link is up for a link printer: the reply answers what the host sends.
    bool Replying() const;
    bool UsedUp() const;
    void TakePlain();
    void TakeFrames();
    void AnswerFrame(const ChannelHeader& header, const Bytes& payload);
    void ReplyToFrame(const ChannelHeader& header);
    void SendFromReply(std::size_t count);
    void SendHeader(std::uint8_t first, std::size_t length);

    FuzzLine& line_;
    PeerModel model_;
    Bytes identification_;
    Bytes pending_;
    // The printer parses frames; the host has probed it or switched it, so the link is up.
    bool framed_ = false;
    bool linkUp_ = false;
    Bytes nextPacket_; // for the next poll of channel 1
    bool armed_ = false;
    Bytes reply_;
    std::size_t replySent_ = 0; // bytes of the reply sent
};

// Connects the printer in the family to the far end of the line.
bool ConnectToPeer(TDPrinter& printer, const FuzzLine& line, std::uint8_t family);
// The same where the script always connects (in the link protocol, with link): anything else
// means a broken harness, and the run stops.
void MustConnect(TDPrinter& printer, const FuzzLine& line, std::uint8_t family, bool link);

// A target's first input byte picks the command by its remainder, and by the lowest bit of the
// quotient how the printer ends once its bytes have been read: it stays silent or it hangs up.
struct Selection {
    std::uint8_t command = 0;
    bool hangsUp = false;
};
inline Selection Select(std::uint8_t byte, std::uint8_t commandCount) {
    return {static_cast<std::uint8_t>(byte % commandCount), (byte / commandCount) % 2 == 1};
}

} // namespace quillset::fuzz
