// The driver on slow lines, against a simulated printer that runs at that speed and paces every
// byte at it: every wait for bytes takes their time on the wire, so the slowest speeds the Speed
// list offers work as the fast ones do, and a full logo that needs minutes on the wire is stored
// whole. A store that is cancelled, or that the printer stops taking, leaves the printer ready
// for the next connection.
#include "SimulatedPrinter.h"
#include "driver/InformationTables.h"
#include "driver/LogoPaperTables.h"
#include "driver/Outcome.h"
#include "driver/PrinterInformation.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace quillset;
using sim::Model;
using sim::PrinterConfig;

namespace {

struct SlowCase {
    std::string name;
    Model model;
    std::uint32_t speed;
};

void PrintTo(const SlowCase& c, std::ostream* os) {
    *os << c.name;
}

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

void PrintTo(const CancelledStore& c, std::ostream* os) {
    *os << c.name;
}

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
