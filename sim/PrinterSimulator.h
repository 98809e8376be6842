#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/Clock.h"

namespace quillset::sim {

enum class Model { RT21, RT37, MVT26, KVD630, KVD730, RT48, ZR4400, SQT90 };

// "rt21", "RT-21", "kvd730", "KVD-730", ... (case and dashes ignored).
std::optional<Model> ModelFromName(std::string_view name);
std::string_view ModelKey(Model model); // "rt21", "kvd730", ...
std::vector<Model> AllModels();
// The printer family the utility selects for this model: 0 RT-21, 1 RT-37, 2 MVT-26, 3 KVD family.
int FamilyOf(Model model);

// Fault switches. Counts are "the next N"; -1 means always.
struct Faults {
    int busyReplies = 0;       // data frames answered [ch, 0x02, 0, 0]
    int errorReplies = 0;      // data frames answered [ch, 0x01, 0, 0]
    int droppedReplies = 0;    // link frames (any kind) answered with nothing at all
    int silentCommands = 0;    // printer commands that get no reply data (ESC Z and the like)
    std::size_t splitReplyPackets = 0; // a queued reply goes out in poll packets of at most this many bytes
    std::size_t oversizePacket = 0;    // the next poll reply on channel 1 is padded to this many bytes
    std::string hangUpOnCommand;       // close the line when this command (by its decoded name) arrives
    std::uint8_t acknowledgementFlags = 0; // flags byte of data-frame acknowledgements [ch+128, flags, 0, 0]
};

// The payload of the link status reply on channel 1.
struct LinkStatus {
    std::uint16_t word = 0;                  // payload bytes 0 (high) and 1 (low)
    std::uint8_t status = 0;                 // payload byte 2
    std::array<std::uint8_t, 2> extra{};     // payload bytes 3 and 4
};

struct PrinterConfig {
    Model model = Model::KVD730;
    std::string name;                 // identification bytes 0-21, padded with blanks
    std::string firmware = "215";     // identification bytes 22-24, sent as they stand
    std::array<std::uint8_t, 4> featureBytes{}; // identification bytes 27, 28, 30, 31
    bool answersProbe = true;         // family 3: answers the four-byte probe and runs the link protocol
    bool startInLinkMode = false;     // RT-37: already switched on by an earlier session
    std::uint32_t paceBps = 0;        // 0: bytes as fast as the pty takes them; else 10 bits per byte at this speed
    LinkStatus linkStatus;
    Faults faults;

    static PrinterConfig ForModel(Model model);
};

enum class FrameKind { Raw, Open, Close, Data, Poll, Status, Probe, Other };

// One thing the printer received: raw bytes when the link protocol is off, or one link frame.
struct Received {
    Millis timeMs = 0;
    FrameKind kind = FrameKind::Raw;
    std::uint8_t channel = 0;          // 0 for raw bytes
    std::vector<std::uint8_t> bytes;   // the payload (raw bytes, or the data behind a header)
};

// One printer command decoded from the channel-1 stream (framed or raw).
struct Command {
    Millis timeMs = 0;
    std::string name;                  // "ESC Z", "ESC @", "ESC !", "GS L", "ESC J", "ESC +", "ProtocolOn", "ProtocolOff", ...
    std::vector<std::uint8_t> bytes;   // the whole command as received
};

// One line that left the print head.
struct PaperLine {
    std::string text;
};

// What the printer holds after the commands it decoded.
struct PrinterState {
    bool linkMode = false;
    bool poweredOff = false;
    int resets = 0;                    // ESC @ count
    std::uint8_t printMode = 0;        // ESC !
    std::uint8_t lineSpacing = 0;      // ESC 3
    std::uint8_t intensity = 0;        // ESC Y
    std::uint8_t rotated = 0;          // ESC V
    std::uint8_t upsideDown = 0;       // ESC {
    std::uint16_t leftMargin = 0;      // GS L
    std::uint8_t alignment = 0;        // ESC a
    std::uint8_t italic = 0;           // ESC I
    std::uint8_t percentMode = 0;      // ESC %
    std::uint8_t barcodeWidth = 0;     // GS w
    std::uint8_t barcodeHri = 0;       // GS H
    std::uint8_t barcodeHeight = 0;    // GS h
    int fedDotLines = 0;               // sum of ESC J n
};

// A printer on the master side of a pseudo-terminal, served by a thread of its own. The driver
// opens PortName() with the real Tserial.
class PrinterSimulator {
public:
    explicit PrinterSimulator(PrinterConfig config);
    explicit PrinterSimulator(Model model) : PrinterSimulator(PrinterConfig::ForModel(model)) {}
    ~PrinterSimulator();
    PrinterSimulator(const PrinterSimulator&) = delete;
    PrinterSimulator& operator=(const PrinterSimulator&) = delete;

    bool Start();   // opens the pty and starts the thread; false when no pty can be had
    void Stop();    // ends the thread and closes the pty; also done by the destructor

    std::string PortName() const;   // relative to /dev, such as "pts/7"
    std::string PortPath() const;   // "/dev/pts/7"

    PrinterConfig Config() const;
    void Update(const std::function<void(PrinterConfig&)>& change);

    std::vector<Received> Transcript() const;
    std::vector<Command> Commands() const;
    PrinterState State() const;
    std::vector<PaperLine> Paper() const;
    void ClearTranscript();         // clears transcript and commands, keeps state

    // A reply as if a command had produced it: queued on the channel for the next poll in link
    // mode, sent to the host at once in raw mode.
    void QueueReply(std::uint8_t channel, const std::vector<std::uint8_t>& bytes);
    // Bytes the printer sends now, unasked (stale bytes, garbage).
    void SendUnasked(const std::vector<std::uint8_t>& bytes);
    // Closes the line as an unplugged cable would.
    void HangUp();

    // Waits until the predicate holds over the transcript, or the timeout passes. The driver's
    // exchanges are synchronous, so this is needed only for bytes sent without awaiting a reply.
    // The predicate runs under the simulator's lock, so it must not call back into the simulator.
    bool WaitFor(const std::function<bool(const std::vector<Received>&)>& predicate, std::uint32_t timeoutMs) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Concatenated payload bytes of every frame (or raw block) of that kind on that channel.
std::vector<std::uint8_t> PayloadOf(const std::vector<Received>& transcript, FrameKind kind, std::uint8_t channel);

} // namespace quillset::sim
