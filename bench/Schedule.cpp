// The schedule of an exchange as the protocol prescribes it. Its constants are the protocol's own,
// written here rather than taken from the driver: a driver that waits longer must not move its
// own floor. What the printer answers comes from the simulated printer's model, fed offline with
// the commands the exchange sends.
#include "bench/Schedule.h"

#include "sim/CommandTable.h"
#include "sim/Printer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <string_view>

namespace quillset::bench {

namespace {

using sim::Bytes;

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t GS = 0x1D;

constexpr std::size_t HeaderBytes = 4;
constexpr std::size_t FrameDataMax = 1024;
constexpr int ProbeAttempts = 4;

// The port's read timeouts: each system read ends 100 ms plus 1 ms a byte after it began, and a
// read that has not got every byte pauses 50 ms before the next.
constexpr double ReadConstantMs = 100;
constexpr double ReadPerByteMs = 1;
constexpr double PartialReadPauseMs = 50;
constexpr double UntilByteReadMs = 10;
constexpr double ReadIntervalMs = 10;

constexpr double SettlePauseMs = 100;
// A drain ends when a one-byte read of the port has found nothing.
constexpr double DrainMs = ReadConstantMs + ReadPerByteMs;
// The first byte on a line that has just come up waits out the drain's last pause too.
constexpr double LineSettleMs = PartialReadPauseMs;
constexpr double WakeUpPauseMs = 100;
constexpr double ProbeReplyMs = 100;
constexpr double VoltagePauseMs = 100;
constexpr double PollPauseMs = 100;
constexpr double CommandMs = 1000;

constexpr std::size_t ClockReply = 21;
constexpr std::size_t BatteryReply = 2;
constexpr std::size_t ShortSerialReply = 8;
constexpr std::size_t IdentificationReply = 32;
constexpr std::size_t SerialMax = 30;
constexpr std::size_t RegisterMax = 10;
constexpr std::size_t BlockMax = 100;
constexpr std::size_t ReaderHeader = 4;

constexpr std::uint8_t PrinterChannel = 1;
constexpr std::uint8_t ReaderChannel = 16;

const Bytes WakeUpPair{0x00, 0x00};
const Bytes RT37Probe{0x00};
const Bytes KvdProbe{0x00, 0x00, 0x00, 0x00};
const Bytes ProtocolOn{0x16, 0x4E, 0xAA, 0x81, 0xBC, 0x40};
const Bytes ProtocolOff{0x16, 0x4E, 0xAA, 0x81, 0xBC, 0x44};
const Bytes Identify{ESC, 'Z'};
const Bytes Initialize{ESC, '@'};
// The print state every connection ends with: text, then barcode.
const Bytes TextState{ESC, '!', 0,   ESC, '3', 28,  ESC, 'Y', 3,   ESC, 'V', 0,   ESC, '{',
                      0,   GS,  'L', 0,   0,   ESC, 'a', 0,   ESC, 'I', 0,   ESC, '%', 0};
const Bytes BarcodeState{ESC, 'a', 0, GS, 'w', 3, GS, 'H', 2, GS, 'h', 162};
const Bytes Battery{ESC, '`'};
const Bytes Serial{ESC, 'N'};
const Bytes ShortSerial{ESC, 'n'};
const Bytes Clock{GS, 'C'};
const Bytes ReaderInformation{0x01, 0x00, 0x00, 0x00};

constexpr std::array<std::string_view, 4> ClockModels{"RT37", "KVD-630", "KVD-730", "SQT-90"};
// The RT-37 registers Get Information reads, with the firmware each needs.
struct RegisterRow {
    int number;
    int firmware;
};
constexpr std::array<RegisterRow, 14> Registers{{{6, 128},
                                                 {0, 0},
                                                 {1, 0},
                                                 {2, 0},
                                                 {3, 0},
                                                 {4, 0},
                                                 {5, 128},
                                                 {16, 0},
                                                 {17, 0},
                                                 {99, 0},
                                                 {30, 126},
                                                 {31, 126},
                                                 {32, 126},
                                                 {33, 126}}};
// The KVD settings blocks before the LAN block, with the firmware each needs.
constexpr std::array<std::pair<char, int>, 3> KvdBlocks{{{'1', 141}, {'5', 154}, {'6', 167}}};

bool NameHolds(const std::string& name, std::string_view text) {
    return name.find(text) != std::string::npos;
}

// A silent read of the port as first built: whole system reads, each followed by its pause, until
// one ends past the deadline.
double LetterRead(double deadlineMs, std::size_t asked) {
    double at = 0;
    do
        at += ReadConstantMs + ReadPerByteMs * static_cast<double>(asked) + PartialReadPauseMs;
    while (at <= deadlineMs);
    return at;
}

// The printer's replies, as its model gives them for the commands it is sent.
class ReplyLine final : public sim::PrinterLine {
public:
    void Reply(std::uint8_t channel, Bytes bytes) override {
        Bytes& queued = replies_[channel];
        queued.insert(queued.end(), bytes.begin(), bytes.end());
    }
    void ReplyAt(std::uint8_t channel, Bytes bytes, Millis) override { Reply(channel, std::move(bytes)); }
    void CancelTimedReplies() override {}
    void SetLinkMode(bool) override {}
    void HangUp() override {}
    Bytes Take(std::uint8_t channel) { return std::exchange(replies_[channel], {}); }

private:
    std::map<std::uint8_t, Bytes> replies_;
};

class Exchanges {
public:
    Exchanges(const sim::PrinterConfig& config, std::uint32_t bps)
        : record_{config, {}, {}, {}, {}}, printer_(record_, line_) {
        schedule_.bps = bps;
    }

    const sim::PrinterConfig& Config() const { return record_.config; }
    int Family() const { return sim::FamilyOf(record_.config.model); }
    int Firmware() const { return std::stoi(record_.config.firmware); }
    bool Linked() const { return linked_; }
    void SetLinked(bool on) { linked_ = on; }
    Schedule Take() const { return schedule_; }

    void Pause(const std::string& what, double ms) { Wait(what, ms, ms); }
    void Wait(const std::string& what, double ms, double letterMs) {
        schedule_.waits.push_back({what, ms, letterMs});
    }
    void Wire(std::size_t bytes) { schedule_.bytes += bytes; }
    // A deadline holds the wire time of the bytes it waits for.
    double Deadline(double timeoutMs, std::size_t bytes) const {
        return timeoutMs + std::ceil(static_cast<double>(bytes) * 10000.0 / schedule_.bps);
    }

    void Drain(double letterMs = DrainMs + PartialReadPauseMs) { Wait("drain", DrainMs, letterMs); }

    // Bytes that go out raw whatever the link: probes and the switching packet.
    void Raw(const Bytes& bytes) {
        Wire(bytes.size());
        printer_.Feed(bytes, 0);
    }

    // A command on channel 1: raw, or in data frames that each come back as an acknowledgement.
    void Command(const Bytes& command) {
        Wire(command.size());
        if (linked_) {
            const std::size_t frames = (command.size() + FrameDataMax - 1) / FrameDataMax;
            Wire(frames * 2 * HeaderBytes);
        }
        printer_.Feed(command, 0);
    }

    // The command and its reply, read as exactly `exact` bytes or up to its NUL (`exact` 0)
    // within maxLength; a reply that does not come runs out its deadline. True when it came.
    bool Ask(const std::string& what, const Bytes& command, std::size_t maxLength, bool untilNul) {
        Command(command);
        return Receive(what, line_.Take(PrinterChannel), maxLength, untilNul);
    }

    bool Receive(const std::string& what, const Bytes& reply, std::size_t maxLength, bool untilNul) {
        if (reply.empty()) {
            Unanswered(what, maxLength, untilNul);
            return false;
        }
        // A poll and the header that announces the packet come before it.
        Wire(std::min(reply.size(), maxLength) + (linked_ ? 2 * HeaderBytes : 0));
        // A plain read up to a terminator once noticed it only when a 10 ms read had ended and
        // the pause behind it had passed.
        if (untilNul && !linked_)
            Wait(what + ": its NUL", 0, ReadIntervalMs + PartialReadPauseMs);
        return true;
    }

    // The reader behind channel 16: its channel opened, the request in a frame, the reply polled
    // for, the channel closed.
    void AskReader() {
        Wire(2 * HeaderBytes);
        Bytes request = ReaderInformation;
        Wire(request.size() + 2 * HeaderBytes);
        const std::optional<Bytes> answer = sim::ReaderAnswer(record_, ReaderChannel, request);
        if (answer && answer->size() >= ReaderHeader)
            Wire(answer->size() + 2 * HeaderBytes);
        else
            Unanswered("the contactless reader", ReaderHeader, false);
        Wire(2 * HeaderBytes);
    }

private:
    // Plain: reads until the deadline. Linked: polls, each answered "nothing waiting" and
    // followed by its pause, until the deadline.
    void Unanswered(const std::string& what, std::size_t maxLength, bool untilNul) {
        const std::size_t framing = linked_ ? 2 * HeaderBytes : 0;
        const double deadline = Deadline(CommandMs, maxLength + framing);
        double letter = 0;
        if (linked_) {
            const double pollMs = static_cast<double>(2 * HeaderBytes) * 10000.0 / schedule_.bps;
            while (letter < deadline)
                letter += pollMs + PollPauseMs;
        } else if (untilNul) {
            while (letter <= deadline)
                letter += LetterRead(UntilByteReadMs, maxLength);
        } else {
            letter = LetterRead(deadline, maxLength);
        }
        Wait(what + ": no answer", deadline, letter);
    }

    sim::SimRecord record_;
    ReplyLine line_;
    sim::Printer printer_;
    Schedule schedule_;
    bool linked_ = false;
};

// Up to four probes; a printer that does not answer lets each one's deadline run out.
bool Probe(Exchanges& x, const Bytes& probe) {
    if (sim::StartsInLinkMode(x.Config())) {
        x.Wire(probe.size() + HeaderBytes);
        return true;
    }
    for (int attempt = 0; attempt < ProbeAttempts; ++attempt) {
        x.Wire(probe.size());
        const double deadline = x.Deadline(ProbeReplyMs, HeaderBytes);
        x.Wait("unanswered probe", deadline, LetterRead(deadline, HeaderBytes));
    }
    return false;
}

void Handshake(Exchanges& x) {
    x.Pause("settle pause", SettlePauseMs);
    x.Drain(DrainMs);
    x.Pause("line settle pause", LineSettleMs);
    switch (x.Family()) {
    case 0:
        x.Raw(WakeUpPair);
        x.Pause("wake-up pause", WakeUpPauseMs);
        x.Drain();
        break;
    case 1:
        if (!Probe(x, RT37Probe))
            x.Raw(ProtocolOn);
        x.SetLinked(true);
        x.Drain();
        break;
    case 2:
        x.Drain();
        break;
    default:
        x.SetLinked(Probe(x, KvdProbe));
        x.Drain();
        break;
    }
    x.Ask("identification", Identify, IdentificationReply, false);
    x.Command(Initialize);
    x.Command(TextState);
    x.Command(BarcodeState);
}

Bytes RegisterRequest(int number) {
    Bytes request{GS, ')'};
    for (const char digit : std::to_string(number))
        request.push_back(static_cast<std::uint8_t>(digit));
    request.push_back(0x00);
    return request;
}

Bytes BlockRequest(char digit) {
    return {ESC, 's', static_cast<std::uint8_t>(digit)};
}

void Readings(Exchanges& x) {
    const std::string& name = x.Config().name;
    if (std::any_of(ClockModels.begin(), ClockModels.end(),
                    [&](std::string_view m) { return NameHolds(name, m); }))
        x.Ask("clock", Clock, ClockReply, false);
    if (NameHolds(name, "RT37"))
        for (const RegisterRow& row : Registers)
            if (x.Firmware() >= row.firmware)
                x.Ask("register " + std::to_string(row.number), RegisterRequest(row.number), RegisterMax,
                      true);
    for (const char* what : {"battery", "battery charge"}) {
        x.Ask(what, Battery, BatteryReply, false);
        x.Pause("voltage pause", VoltagePauseMs);
    }
    const bool serialOffered = x.Family() == 1 || x.Family() == 3 || x.Firmware() >= 140;
    const bool shortOffered = x.Family() == 1 || (x.Family() == 0 && x.Firmware() >= 208);
    if (!(serialOffered && x.Ask("serial", Serial, SerialMax, true)) && shortOffered)
        x.Ask("short serial", ShortSerial, ShortSerialReply, false);
    if (x.Linked())
        x.AskReader();
    if (x.Family() == 3)
        for (const auto& [digit, firmware] : KvdBlocks)
            if (x.Firmware() >= firmware)
                x.Ask(std::string("block ") + digit, BlockRequest(digit), BlockMax, true);
    x.Ask("LAN block", BlockRequest('4'), BlockMax, true);
}

} // namespace

double Schedule::WaitMs() const {
    return std::accumulate(waits.begin(), waits.end(), 0.0,
                           [](double sum, const ScheduledWait& wait) { return sum + wait.ms; });
}

double Schedule::LetterWaitMs() const {
    return std::accumulate(waits.begin(), waits.end(), 0.0,
                           [](double sum, const ScheduledWait& wait) { return sum + wait.letterMs; });
}

void Schedule::Append(const Schedule& more) {
    waits.insert(waits.end(), more.waits.begin(), more.waits.end());
    bytes += more.bytes;
}

Schedule InformationSchedule(const sim::PrinterConfig& printer, InformationRun run, std::uint32_t bps) {
    Exchanges x(printer, bps);
    Handshake(x);
    Readings(x);
    if (run == InformationRun::CommandLine)
        x.Ask("temperature", Battery, BatteryReply, false);
    // The RT-37 leaves the link protocol on a packet that is not acknowledged.
    if (x.Family() == 1)
        x.Wire(ProtocolOff.size() + HeaderBytes);
    return x.Take();
}

Schedule LogoSchedule(std::size_t widthBytes, std::size_t rows, std::uint32_t bps) {
    Schedule schedule;
    schedule.bps = bps;
    const std::size_t bitmap = widthBytes * rows;
    const std::size_t frames = 1 + (bitmap + FrameDataMax - 1) / FrameDataMax;
    schedule.bytes = HeaderBytes + bitmap + frames * 2 * HeaderBytes;
    return schedule;
}

} // namespace quillset::bench
