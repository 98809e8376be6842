#pragma once

#include "link/Clock.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillset::sim {

enum class Model { RT21, RT37, MVT26, KVD630, KVD730, RT48, ZR4400, SQT90 };

// "rt21", "RT-21", "kvd730", "KVD-730", ... (case and dashes ignored).
std::optional<Model> ModelFromName(std::string_view name);
std::string_view ModelKey(Model model); // "rt21", "kvd730", ...
std::vector<Model> AllModels();
// The printer family the utility selects for this model: 0 RT-21, 1 RT-37, 2 MVT-26, 3 KVD family.
int FamilyOf(Model model);
// How many dots the model's head prints across: 576 on the KVD-730 and SQT-90, 384 on the others.
int HeadWidthDots(Model model);

// Data frames on one channel that the line loses: after `after` of them have passed, the next
// `count` (-1: every one) are neither taken nor acknowledged, as if they had never been sent.
struct FrameLoss {
    int after = 0;
    int count = 0;
};

// The printer's frames on channel 1 cut short: after `skip` of them have gone out whole (an
// acknowledgement, a poll reply), the next goes out with only its first `after` bytes, its
// four-byte header counted, and the rest of it is lost. 0 bytes: no cut.
struct FrameCut {
    int skip = 0;
    std::size_t after = 0;
};

// Fault switches. Counts are "the next N"; -1 means always.
struct Faults {
    int busyReplies = 0;    // data frames answered [ch, 0x02, 0, 0]
    int errorReplies = 0;   // data frames answered [ch, 0x01, 0, 0]
    int droppedReplies = 0; // link frames (any kind) answered with nothing at all
    int silentCommands = 0; // printer commands that get no reply data (ESC Z and the like)
    int lateReplies = 0;    // printer commands whose reply data is ready only lateReplyMs after them
    std::uint32_t lateReplyMs = 0;
    std::size_t splitReplyPackets = 0; // a queued reply goes out in poll packets of at most this many bytes
    std::size_t oversizePacket = 0;    // the next poll reply on channel 1 is padded to this many bytes
    std::size_t cutPacket =
        0; // the next poll reply on channel 1 with data announces all of it, sends this many
    FrameCut cutFrame;
    std::string hangUpOnCommand; // close the line when this command (by its decoded name) arrives
    int hangUpPasses = 0;        // the first this many of those commands pass unharmed
    // One reply lost on the line: of the commands of this decoded name, the first
    // withheldReplyPasses are answered, the next one is taken and gets no reply data, and those
    // after it are answered again.
    std::string withheldReplyCommand;
    int withheldReplyPasses = 0;
    std::uint8_t acknowledgementFlags = 0; // flags byte of data-frame acknowledgements [ch+128, flags, 0, 0]
    // Not 0: every byte the printer sends (replies, link headers, unasked bytes) goes out alone,
    // this many ms after the one before, in place of the line speed for what it sends.
    std::uint32_t replyByteGapMs = 0;
    // A printer that takes its time over one data frame of the link protocol, the slowFrame-th it
    // receives on any channel (counting from 1 since it started; 0: none): once it has it, nothing
    // it sends leaves for slowFrameMs, the frame's acknowledgement included. The host waits for it
    // meanwhile, at a point a test can name.
    std::size_t slowFrame = 0;
    std::uint32_t slowFrameMs = 0;
    // The line as the host opens it, at every connection while set: the host's bytes that reach
    // the printer within settleMs of the open are lost in the noise of a line coming up, and
    // staleBytes (a late reply of an earlier session, noise at power-on) reach the host
    // staleAfterMs after the open.
    std::uint32_t settleMs = 0;
    std::vector<std::uint8_t> staleBytes;
    std::uint32_t staleAfterMs = 60;
    std::map<std::uint8_t, FrameLoss> lostDataFrames; // by channel
    // Settings writes the printer takes and acknowledges but does not keep: the RT-37 registers
    // of these numbers (their reads are still answered), and the KVD option switches.
    std::set<int> ignoredRegisterWrites;
    bool ignoresSwitchWrites = false;
    // The same for the WiFi, LAN and Bluetooth writes of the KVD family.
    bool ignoresNetworkWrites = false;
};

// The payload of the link status reply on channel 1.
struct LinkStatus {
    std::uint16_t word = 0;              // payload bytes 0 (high) and 1 (low)
    std::uint8_t status = 0;             // payload byte 2
    std::array<std::uint8_t, 2> extra{}; // payload bytes 3 and 4
};

// What the operator will present to a reader, in order: each read takes the front one; with
// repeatLast the last one stays for every later read, as if presented again.
template <typename Item> struct Presented {
    std::deque<Item> items;
    bool repeatLast = false;

    std::optional<Item> Take() {
        if (items.empty())
            return std::nullopt;
        Item item = items.front();
        if (items.size() > 1 || !repeatLast)
            items.pop_front();
        return item;
    }
};

// A magnetic card as the reader sees it; an empty track has no marker in the reply.
struct CardSwipe {
    std::string track1;
    std::string track2;
    std::string track3;
};

struct BarcodeScan {
    std::uint16_t type = 0; // the scanner's type code, as in the symbology table
    std::string data;
};

// The card readers, the barcode scanner and the logo memory. Reads use up what is presented, and
// the logo memory keeps what the printer stored, across resets.
struct PeripheralConfig {
    struct Magnetic {
        Presented<CardSwipe> swipes;
        std::uint32_t swipeDelayMs = 0;      // from the first read that waits for the next card
        std::uint32_t noCardAnswerMs = 1000; // a read without a card is answered by a lone 00 after this
    } magnetic;
    struct SmartCard {
        bool installed = false;
        std::array<std::vector<std::uint8_t>, 2> atr; // main and SAM slot; empty: no card, the reset fails
        std::array<std::uint8_t, 2> protocol{};
    } smartCard;
    struct UniversalReader {
        bool installed = false;
        std::string info;         // the reply to the information request
        bool cardInField = false; // a Mifare card
        std::uint32_t serial = 0;
        std::array<std::uint8_t, 2> requestAnswer{}; // RQ1, RQ2
        std::uint8_t selectAnswer = 0;
        std::size_t anticollisionReplyBytes = 5; // fewer: the answer is cut short
    } universalReader;
    struct Scanner {
        bool installed = false;
        Presented<BarcodeScan> scans;                     // none: the scan answers "0"
        std::uint32_t scanDelayMs = 0;                    // the operator scans this long after the ask
        std::map<std::uint16_t, std::uint8_t> parameters; // unknown ones are not answered
        int misnumberedReplies = 0;                       // the next N parameter replies name another number
    } scanner;
    struct Logo {
        std::uint8_t widthBytes = 0; // 0: no logo stored
        std::uint8_t rows = 0;
        std::vector<std::uint8_t> bitmap;
    } logo;
};

// The printer's clock as it keeps it: two-digit fields, the year without its century.
struct SimClock {
    int year = 0;
    int month = 0;
    int day = 0;
    int weekday = 0; // 0 = Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const SimClock&) const = default;
};

// The stored general settings of the KVD family; settings block "1" reports all but the line spacing.
struct KvdGeneralSettings {
    int country = 0;
    int codePage = 0;
    int density = 3;
    int printSpeed = 0;
    int autoOffMinutes = 10;
    int lineSpacing = 34;
    bool operator==(const KvdGeneralSettings&) const = default;
};

// A network settings block by field identifier, as the printer stores and reports it.
using SettingsFields = std::map<std::uint8_t, std::string>;

// Readings, serial numbers and the printer's memory: the clock, the RT-37 registers and the KVD
// settings blocks. What the host writes and stores changes the memory here and outlives resets,
// so a test can write, read back and compare. Blocks are answered from the firmware versions
// that offer them.
struct InformationConfig {
    std::uint8_t voltage = 74;                 // tenths of a volt
    std::uint8_t temperature = 25;             // degrees Celsius
    std::string shortSerial;                   // ESC n, 8 characters; empty: not answered
    std::string serial;                        // ESC N; empty: not answered
    std::optional<SimClock> clock;             // none: no clock, GS C and GS c go unanswered
    std::map<int, int> registers;              // RT-37 numbered settings; a missing one is not answered
    std::set<int> readOnlyRegisters;           // writes to these change nothing
    std::optional<KvdGeneralSettings> general; // block "1"; none: not answered
    std::optional<SettingsFields> lan;         // block "4"; none: no LAN module
    std::optional<SettingsFields> bluetooth;   // block "5"
    std::optional<SettingsFields> wifi;        // block "6"
    std::string userText;                      // GS t
    std::string switches;                      // the last GS ) switches, "0"/"1" for SW1..SW10
    // The RT-37's print density (ESC Y index), as its store keeps it from the print state; the
    // printer does not report it.
    int rt37Density = 3;
};

// The printer's name fills the first bytes of the identification, padded with blanks.
constexpr std::size_t IdentificationNameBytes = 22;

struct PrinterConfig {
    Model model = Model::KVD730;
    // Identification bytes 0-21, padded with blanks: the model's own name, or any other a firmware
    // may give (the host must know the model by the text the name holds).
    std::string name;
    std::string firmware = "215";               // identification bytes 22-24, sent as they stand
    std::array<std::uint8_t, 4> featureBytes{}; // identification bytes 27, 28, 30, 31
    bool answersProbe = true;     // family 3: answers the four-byte probe and runs the link protocol
    bool startInLinkMode = false; // RT-37: already switched on by an earlier session
    // The serial speed the printer runs at, bit/s: it understands, and is understood by, a host
    // at this speed only, and its bytes take 10 bits' time each on the wire, both ways.
    std::uint32_t speed = 115200;
    // Demonstrations: runs at whatever speed the host chose, until the host stores a speed in it.
    bool followHostSpeed = false;
    LinkStatus linkStatus;
    Faults faults;
    PeripheralConfig peripherals;
    InformationConfig info;

    // As the model leaves the factory, at its factory speed.
    static PrinterConfig ForModel(Model model);
    // For a demonstration: as the factory's, but it follows the speed the operator chooses.
    static PrinterConfig ForDemo(Model model);
};

// The speed the model leaves the factory with, bit/s.
std::uint32_t FactorySpeed(Model model);

enum class FrameKind { Raw, Open, Close, Data, Poll, Status, Probe, Other };

// One thing the printer received: raw bytes when the link protocol is off, or one link frame.
struct Received {
    Millis timeMs = 0;
    FrameKind kind = FrameKind::Raw;
    std::uint8_t channel = 0;        // 0 for raw bytes
    std::vector<std::uint8_t> bytes; // the payload (raw bytes, or the data behind a header)
};

// One printer command decoded from the channel-1 stream (framed or raw).
struct Command {
    Millis timeMs = 0;
    std::string name; // "ESC Z", "ESC @", "ESC !", "GS L", "ESC J", "ESC +", "ProtocolOn", "ProtocolOff", ...
    std::vector<std::uint8_t> bytes; // the whole command as received
};

// The character style of printed text, from the commands that set it.
struct PrintedStyle {
    std::uint8_t printMode = 0;  // ESC !
    std::uint8_t italic = 0;     // ESC I
    std::uint8_t rotated = 0;    // ESC V
    std::uint8_t upsideDown = 0; // ESC {
    std::uint8_t intensity = 0;  // ESC Y
    bool SmallFont() const { return printMode & 0x01; }
    bool Bold() const { return printMode & 0x08; }
    bool DoubleHeight() const { return printMode & 0x10; }
    bool DoubleWidth() const { return printMode & 0x20; }
    bool Underline() const { return printMode & 0x80; }
    bool operator==(const PrintedStyle&) const = default;
};

struct TextRun {
    std::string text;
    PrintedStyle style;
};

enum class PaperKind { Text, Barcode, Pdf417, QrCode, Logo, RasterBand, Feed, BackFeed };

// The one-dimensional barcode settings as a barcode was printed (GS w, GS h, GS H).
struct BarcodeLayout {
    std::uint8_t moduleWidth = 0;
    std::uint8_t height = 0;
    std::uint8_t hriPosition = 0;
    bool operator==(const BarcodeLayout&) const = default;
};

// How far ESC i takes the paper back: the command carries no distance.
constexpr std::uint16_t BackFeedDots = 24;

// One line that left the print head: text, or a barcode, the stored logo or a raster band; or a
// feed, whose rows are the dot lines the paper moved.
struct PaperLine {
    std::string text; // a barcode's data
    PaperKind kind = PaperKind::Text;
    std::uint8_t code = 0;        // GS k type; size index of a 2D barcode; logo print mode
    std::uint16_t widthBytes = 0; // logo and raster band
    std::uint16_t rows = 0;
    std::vector<std::uint8_t> bitmap{};
    std::vector<TextRun> runs{};  // the text in runs of one style
    std::uint8_t alignment = 0;   // ESC a as the line was printed
    std::uint8_t lineSpacing = 0; // ESC 3 as the line was printed
    std::uint16_t leftMargin = 0; // GS L as the line was printed
    BarcodeLayout barcode{};
    std::optional<int> codePage{}; // ESC u as the line was printed; none: the stored one
};

// What the printer holds after the commands it decoded.
struct PrinterState {
    bool linkMode = false;
    bool poweredOff = false;
    // An RT-21 saving power: it ignores what it gets until the wake-up pair and a quiet line.
    bool asleep = false;
    // A speed the host stored, which the printer takes up as soon as it has answered the command
    // that stored it.
    std::optional<std::uint32_t> nextSpeed;
    int resets = 0;                 // ESC @ and total reset count
    int totalResets = 0;            // ESC > alone
    std::uint8_t printMode = 0;     // ESC !
    std::uint8_t lineSpacing = 0;   // ESC 3
    std::uint8_t intensity = 0;     // ESC Y
    std::uint8_t rotated = 0;       // ESC V
    std::uint8_t upsideDown = 0;    // ESC {
    std::uint16_t leftMargin = 0;   // GS L
    std::uint8_t alignment = 0;     // ESC a
    std::uint8_t italic = 0;        // ESC I
    std::uint8_t percentMode = 0;   // ESC %
    std::uint8_t barcodeWidth = 0;  // GS w
    std::uint8_t barcodeHri = 0;    // GS H
    std::uint8_t barcodeHeight = 0; // GS h
    int fedDotLines = 0;            // sum of ESC J n
    // The readers' moment-to-moment state; a reset clears it.
    struct Readers {
        bool magneticWaiting = false;     // between a card read and the releasing 00
        std::optional<Millis> swipeDueMs; // when the presented card is swiped
        std::uint8_t smartCardSlot = 0;
        bool smartCardPowered = false;
        std::uint8_t urLed = 0;
    } readers;
    // Settings sent but not stored yet, and what the printer was asked to do with its settings;
    // a reset clears them.
    struct Settings {
        std::optional<int> autoOffMinutes;     // ESC x
        std::optional<int> codePage;           // ESC u
        std::optional<int> country;            // ESC R
        std::optional<std::uint8_t> speedCode; // ESC S
        int stores = 0;                        // ESC ^ and ESC > 0
    } settings;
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

    bool Start(); // opens the pty and starts the thread; false when no pty can be had
    void Stop();  // ends the thread and closes the pty; also done by the destructor

    std::string PortName() const; // relative to /dev, such as "pts/7"
    std::string PortPath() const; // "/dev/pts/7"
    // How many times the host has opened the line so far (a second opener beside the first
    // is no new connection).
    std::size_t Connections() const;
    // Waits until the printer has seen that many connections, or the timeout passes.
    bool WaitForConnections(std::size_t count, std::uint32_t timeoutMs) const;
    // The processor time the simulated printer has used so far, so that a measurement of the
    // host's cost can leave out the printer's.
    double CpuSeconds() const;

    PrinterConfig Config() const;
    void Update(const std::function<void(PrinterConfig&)>& change);

    std::vector<Received> Transcript() const;
    std::vector<Command> Commands() const;
    PrinterState State() const;
    std::vector<PaperLine> Paper() const;
    void ClearTranscript(); // clears transcript and commands, keeps state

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
    bool WaitFor(const std::function<bool(const std::vector<Received>&)>& predicate,
                 std::uint32_t timeoutMs) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Concatenated payload bytes of every frame (or raw block) of that kind on that channel.
std::vector<std::uint8_t> PayloadOf(const std::vector<Received>& transcript, FrameKind kind,
                                    std::uint8_t channel);

} // namespace quillset::sim
