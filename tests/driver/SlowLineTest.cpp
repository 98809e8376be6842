// The driver on slow lines, against a simulated printer that runs at that speed and paces every
// byte at it: every wait for bytes takes their time on the wire, so the slowest speeds the Speed
// list offers work as the fast ones do, and a full logo that needs minutes on the wire is stored
// whole. A store that is cancelled, or that the printer stops taking, leaves the printer ready
// for the next connection.
#include "SimulatedPrinter.h"
#include "driver/ConnectionTables.h"
#include "driver/InformationTables.h"
#include "driver/LogoPaperTables.h"
#include "driver/Outcome.h"
#include "driver/PrinterInformation.h"
#include "link/Traffic.h"
#include "support/NamedCase.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>

using namespace quillset;
using sim::Model;
using sim::PrinterConfig;

namespace {

struct SlowCase {
    std::string name;
    Model model;
    std::uint32_t speed;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

std::string CaseName(const testing::TestParamInfo<SlowCase>& info) {
    return info.param.name;
}

// Without the link protocol nothing tells the host that the printer has its bytes: the pseudo-
// terminal takes them at once where a serial port would hold the write until they have left, so
// the test waits for the printer the way the port would have.
bool WaitForLogo(const sim::PrinterSimulator& simulator, std::uint8_t widthBytes) {
    for (int look = 0; look < 400; ++look) {
        if (simulator.Config().peripherals.logo.widthBytes == widthBytes)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

class SlowLine : public SimulatedPrinter, public testing::WithParamInterface<SlowCase> {
protected:
    void StartAt(const SlowCase& c) {
        Start(c.model, [&](PrinterConfig& config) { config.speed = c.speed; });
    }
};

// The identification comes in whole: 32 bytes are 267 ms at 1200 bit/s, more than the
// handshake's own 100 or 200 ms.
TEST_P(SlowLine, IdentifiesThePrinterAndReadsEverything) {
    StartAt(GetParam());
    ASSERT_TRUE(Connect(GetParam().speed)) << ConnectErrorText(printer.LastConnectError());
    EXPECT_EQ(printer.PrinterName(), simulator->Config().name);
    Outcome outcome(printer, "Get Information");
    const PrinterInformation info = ReadPrinterInformation(printer, outcome);
    EXPECT_EQ(outcome.Result(), Verdict::Complete) << outcome.Message();
    EXPECT_TRUE(info.serial.value.has_value());
}

INSTANTIATE_TEST_SUITE_P(Speeds, SlowLine,
                         testing::Values(SlowCase{"Rt21At1200", Model::RT21, 1200},
                                         SlowCase{"Rt21At2400", Model::RT21, 2400},
                                         SlowCase{"Rt37At1200", Model::RT37, 1200},
                                         SlowCase{"Mvt26At1200", Model::MVT26, 1200},
                                         SlowCase{"Kvd730At2400", Model::KVD730, 2400}),
                         CaseName);

// --- What a wait costs ------------------------------------------------------------------------

// What the driver did while it waited, each on the clock of the waits: the lines of its traffic,
// the port's writes and reads, the waits of the port that ran out, and its pauses.
class WaitRecord : public TrafficSink {
public:
    struct PortAt {
        Millis at;
        PortEvent event;
    };

    explicit WaitRecord(TDPrinter& printer) : printer_(printer) {
        printer_.SetTrafficSink(this);
        previousTraffic_ = SetTrafficHook([this](const PortEvent& event) {
            port.push_back({NowMs(), event});
        });
        previousSleep_ = SetSleepHook([this](std::uint32_t ms) {
            pauses.push_back(ms);
            PlainSleepMs(ms);
        });
    }
    ~WaitRecord() override {
        printer_.SetTrafficSink(nullptr);
        SetTrafficHook(std::move(previousTraffic_));
        SetSleepHook(std::move(previousSleep_));
    }
    WaitRecord(const WaitRecord&) = delete;
    WaitRecord& operator=(const WaitRecord&) = delete;

    void OnTraffic(const TrafficEvent& event) override { lines.push_back({NowMs(), event.meaning}); }

    // When a wait that brought nothing was told, and how long it said it waited.
    std::optional<std::pair<Millis, Millis>> TimedOut() const {
        const std::regex said("^timed out after ([0-9]+) ms$");
        for (const auto& [at, meaning] : lines)
            if (std::smatch match; std::regex_match(meaning, match, said))
                return std::pair{at, static_cast<Millis>(std::stoull(match[1]))};
        return std::nullopt;
    }
    // The waits of the port that ran out after some silence (a look at what is already in waits
    // for nothing).
    std::size_t WaitsRunOut() const {
        return static_cast<std::size_t>(std::count_if(port.begin(), port.end(), [](const PortAt& p) {
            return p.event.kind == PortEventKind::TimedOut && p.event.waitedMs > 0;
        }));
    }

    std::vector<std::pair<Millis, std::string>> lines;
    std::vector<PortAt> port;
    std::vector<std::uint32_t> pauses;

private:
    TDPrinter& printer_;
    TrafficHook previousTraffic_;
    SleepHook previousSleep_;
};

// A block the printer never sends (none of these has a LAN module) costs the wait prescribed for
// its reply and at most one poll's bytes more: no wait for it begins once that time is over, and
// only the answer to the last poll, begun within it, crosses the line after it. Nothing of a
// reply's time on the wire is waited for when no reply comes.
class UnansweredWait : public SlowLine {};

TEST_P(UnansweredWait, CostsItsWaitAndAtMostOnePollsBytes) {
    const SlowCase& c = GetParam();
    StartAt(c);
    ASSERT_TRUE(Connect(c.speed));
    // Once the printer has answered, nothing that was sent before is still on the line.
    ASSERT_TRUE(printer.ReadIdentification());
    constexpr std::size_t CommandBytes = 3; // ESC s 4
    std::string block;
    std::optional<std::pair<Millis, Millis>> timedOut;
    std::vector<WaitRecord::PortAt> port;
    {
        const WaitRecord record(printer);
        EXPECT_FALSE(printer.ReadSettingsBlock('4', block));
        timedOut = record.TimedOut();
        port = record.port;
    }
    ASSERT_TRUE(timedOut) << "the wait was not told";
    const auto [toldAt, waited] = *timedOut;
    EXPECT_GE(waited, CommandTimeoutMs);
    // The wait counts from when the printer has the command: on a plain line the command's own
    // bytes may still be crossing when the wait begins. A millisecond for the clock's rounding.
    const std::uint32_t crossing = printer.LinkProtocolOn() ? 0 : WireMs(CommandBytes, c.speed);
    const Millis prescribedEnd = toldAt - waited + CommandTimeoutMs + crossing + 1;
    std::size_t bytesAfter = 0;
    for (const WaitRecord::PortAt& p : port) {
        if (p.event.kind == PortEventKind::TimedOut) {
            EXPECT_LE(p.at - p.event.waitedMs, prescribedEnd) << "a wait for the reply began after its time";
        } else if (p.event.kind == PortEventKind::Written) {
            // A poll checks the time a little before its write, on a machine that may be busy.
            EXPECT_LE(p.at, prescribedEnd + 20) << "a poll went out after the wait's time";
        }
        if (p.event.kind != PortEventKind::TimedOut && p.at > prescribedEnd)
            bytesAfter += p.event.bytes;
    }
    EXPECT_LE(bytesAfter, 2 * HeaderSize) << "more than one poll crossed after the wait's time";
}

INSTANTIATE_TEST_SUITE_P(Speeds, UnansweredWait,
                         testing::Values(SlowCase{"Kvd730At1200", Model::KVD730, 1200},
                                         SlowCase{"Kvd730At9600", Model::KVD730, 9600},
                                         SlowCase{"Rt37At1200", Model::RT37, 1200},
                                         SlowCase{"Rt21At1200", Model::RT21, 1200},
                                         SlowCase{"Mvt26At1200", Model::MVT26, 1200},
                                         SlowCase{"Mvt26At9600", Model::MVT26, 9600}),
                         CaseName);

// An RT-37 that starts without the link protocol leaves its probes unanswered: each costs its
// wait and the probe byte's time on the wire (108 ms at 1200 bit/s), not the wire time of the
// answer it never sends (134 ms). The margin is for a machine that is busy.
TEST_F(SimulatedPrinter, AnUnansweredProbeCostsItsWaitAndTheProbeByte) {
    constexpr std::uint32_t Speed = 1200;
    constexpr Millis BusyMarginMs = 15;
    Start(Model::RT37, [](PrinterConfig& config) { config.speed = Speed; });
    std::vector<std::pair<Millis, std::string>> lines;
    {
        const WaitRecord record(printer);
        ASSERT_TRUE(Connect(Speed)) << ConnectErrorText(printer.LastConnectError());
        lines = record.lines;
    }
    int probes = 0;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].second != "link probe" || lines[i + 1].second.rfind("timed out after", 0) != 0)
            continue;
        ++probes;
        EXPECT_LE(lines[i + 1].first - lines[i].first, ProbeReplyMs + WireMs(1, Speed) + BusyMarginMs)
            << lines[i + 1].second;
    }
    EXPECT_GT(probes, 0) << "no probe went unanswered";
}

// The identification is 267 ms on the wire at 1200 bit/s, more than one read of the port used to
// wait: it is read whole, with no read that ends while its bytes come and no pause.
class ReplyAt1200 : public SlowLine {};

TEST_P(ReplyAt1200, IsReadWholeWithoutAPause) {
    StartAt(GetParam());
    ASSERT_TRUE(Connect(GetParam().speed));
    const WaitRecord record(printer);
    EXPECT_TRUE(printer.ReadIdentification()) << StepFailureText(printer.LastFailure());
    EXPECT_EQ(record.WaitsRunOut(), 0u);
    EXPECT_TRUE(record.pauses.empty()) << record.pauses.size() << " pauses, the first of "
                                       << (record.pauses.empty() ? 0 : record.pauses.front()) << " ms";
}

INSTANTIATE_TEST_SUITE_P(Speeds, ReplyAt1200,
                         testing::Values(SlowCase{"Kvd730", Model::KVD730, 1200},
                                         SlowCase{"Rt37", Model::RT37, 1200},
                                         SlowCase{"Mvt26", Model::MVT26, 1200}),
                         CaseName);

// A full logo memory: 16 384 bytes, 17 s on the wire at 9600 bit/s and 137 s at 1200.
Bytes FullLogo() {
    Bytes bitmap(LogoBitmapMax);
    for (std::size_t i = 0; i < bitmap.size(); ++i)
        bitmap[i] = static_cast<std::uint8_t>(i * 7 + i / 128);
    return bitmap;
}

class SlowLogo : public SlowLine {};

TEST_P(SlowLogo, IsStoredWholeAndTheNextConnectionWorks) {
    StartAt(GetParam());
    ASSERT_TRUE(Connect(GetParam().speed));
    const Bytes bitmap = FullLogo();
    std::size_t reported = 0;
    TDPrinter::TransferWatch watch;
    watch.progress = [&](std::size_t done, std::size_t total) {
        EXPECT_EQ(total, bitmap.size());
        EXPECT_GT(done, reported);
        reported = done;
    };
    EXPECT_TRUE(printer.StoreLogo(128, 128, bitmap, watch)) << StepFailureText(printer.LastFailure());
    EXPECT_EQ(reported, bitmap.size());
    ASSERT_TRUE(WaitForLogo(*simulator, 128));
    printer.Disconnect();
    const auto logo = simulator->Config().peripherals.logo;
    EXPECT_EQ(logo.widthBytes, 128);
    EXPECT_EQ(logo.rows, 128);
    EXPECT_TRUE(logo.bitmap == bitmap) << "the printer holds exactly the bitmap sent";
    EXPECT_TRUE(Connect(GetParam().speed)) << ConnectErrorText(printer.LastConnectError());
}

INSTANTIATE_TEST_SUITE_P(Speeds, SlowLogo,
                         testing::Values(SlowCase{"Kvd730At9600", Model::KVD730, 9600},
                                         SlowCase{"Kvd730At1200", Model::KVD730, 1200},
                                         SlowCase{"Mvt26At9600", Model::MVT26, 9600}),
                         CaseName);

// A store cancelled half-way leaves a printer that counts bitmap bytes still to come: it gets
// them, blank, and then an erase where its firmware can erase, so the next connection's handshake
// is not taken for the rest of a picture.
struct CancelledStore {
    std::string name;
    Model model;
    std::uint8_t width; // what the printer holds after it: 0 once erased
};

class CancelledLogoStore : public SimulatedPrinter, public testing::WithParamInterface<CancelledStore> {};

TEST_P(CancelledLogoStore, LeavesThePrinterReadyForTheNextConnection) {
    const CancelledStore& c = GetParam();
    Start(c.model, [](PrinterConfig& config) { config.speed = 9600; });
    ASSERT_TRUE(Connect(9600));
    std::size_t done = 0;
    TDPrinter::TransferWatch watch;
    watch.progress = [&](std::size_t bytes, std::size_t) { done = bytes; };
    watch.cancelled = [&] { return done == 2 * MaxFrameData; };
    const Bytes bitmap = FullLogo();
    EXPECT_FALSE(printer.StoreLogo(128, 128, bitmap, watch));
    EXPECT_EQ(printer.LastFailure(), StepFailure::Cancelled);
    EXPECT_EQ(done, bitmap.size()) << "the blank rest is told as the rest of the transfer";
    ASSERT_TRUE(WaitForLogo(*simulator, c.width));
    printer.Disconnect();
    ASSERT_TRUE(Connect(9600)) << ConnectErrorText(printer.LastConnectError());
    EXPECT_EQ(printer.PrinterName(), simulator->Config().name);
    const auto logo = simulator->Config().peripherals.logo;
    EXPECT_EQ(logo.widthBytes, c.width);
    if (c.width != 0) {
        // What it took, then blank rows.
        Bytes held(bitmap.begin(), bitmap.begin() + 2 * MaxFrameData);
        held.resize(bitmap.size(), 0x00);
        EXPECT_TRUE(logo.bitmap == held);
    }
}

// At 9600 bit/s a frame of the bitmap is more than a second on the wire. A cancel that comes
// while one crosses is told at once, with the time the blank rest takes, not once the frame is
// through; a stop of the port then ends the store at once, and says the printer is left waiting.
TEST_F(SimulatedPrinter, ACancelledStoreSaysAtOnceWhatFinishingTakesAndAStopEndsItAtOnce) {
    Start(Model::KVD730, [](PrinterConfig& config) { config.speed = 9600; });
    ASSERT_TRUE(Connect(9600));
    // The operator cancels half-way through the second frame, whenever the store asks.
    std::atomic<Millis> cancelAt = 0;
    std::atomic<bool> stopped = false;
    std::atomic<Millis> stoppedAt = 0;
    std::atomic<Millis> toldAt = 0;
    std::atomic<bool> ended = false;
    Millis told = 0;
    std::size_t done = 0;
    TDPrinter::TransferWatch watch;
    watch.progress = [&](std::size_t bytes, std::size_t) {
        done = bytes;
        if (bytes == MaxFrameData && cancelAt == 0)
            cancelAt = NowMs() + WireMs(MaxFrameData / 2, 9600);
    };
    watch.cancelled = [&] { return cancelAt != 0 && NowMs() >= cancelAt; };
    watch.finishing = [&](Millis msLeft) {
        told = msLeft;
        toldAt = NowMs();
    };
    // A second later, the operator stops it at once.
    printer.SetStopCheck([&] { return stopped.load(); });
    std::thread stop([&] {
        while (toldAt == 0 && !ended)
            PlainSleepMs(10);
        PlainSleepMs(1000);
        stoppedAt = NowMs();
        stopped = true;
    });
    const Bytes bitmap = FullLogo();
    EXPECT_FALSE(printer.StoreLogo(128, 128, bitmap, watch));
    const Millis endedAt = NowMs();
    ended = true;
    stop.join();
    ASSERT_NE(toldAt, 0u) << "the cancel was never told";
    EXPECT_LT(toldAt - cancelAt, 150u) << "told as the frame crossed, not after it";
    // The rest from the frame in flight on, framed both ways.
    const std::size_t rest = bitmap.size() - MaxFrameData;
    const std::size_t frames = (rest + MaxFrameData - 1) / MaxFrameData;
    EXPECT_EQ(told, WireMs(rest + frames * 2 * HeaderSize, 9600));
    EXPECT_LT(endedAt - stoppedAt, 500u) << "the stop ends the blank rows at once";
    EXPECT_LT(done, bitmap.size());
    EXPECT_EQ(printer.LastFailure(), StepFailure::LeftWaiting);
}

INSTANTIATE_TEST_SUITE_P(Stores, CancelledLogoStore,
                         testing::Values(CancelledStore{"OnAKvd730", Model::KVD730, 0},
                                         CancelledStore{"OnAnRt37BelowTheEraseFirmware", Model::RT37, 128},
                                         CancelledStore{"WithoutTheLinkProtocol", Model::MVT26, 128}),
                         [](const testing::TestParamInfo<CancelledStore>& row) { return row.param.name; });

} // namespace
