#include "link/Tserial.h"

#include "support/CpuTime.h"
#include "support/NamedCase.h"
#include "support/PtyPeer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace quillset;
using quillset::test::PtyPeer;
using Bytes = std::vector<std::uint8_t>;

namespace {

class TserialOnPty : public testing::Test {
protected:
    // A fatal failure here skips the test body. Without a terminal the peer's path would be empty,
    // and Name(), which drops the first five characters, would throw.
    void SetUp() override { ASSERT_TRUE(peer.Ok()); }

    // Settings belong to the terminal, not to a descriptor, so the peer's slave descriptor shows
    // what Open set and what was left after a failed open.
    termios PortSettings() const {
        termios t{};
        tcgetattr(peer.Slave(), &t);
        return t;
    }

    PtyPeer peer;
    Tserial port;
};

} // namespace

TEST_F(TserialOnPty, OpensBareAndAbsoluteNamesRaw8N1AtTheSpeed) {
    ASSERT_TRUE(port.Open(peer.PortName(), 9600)) << PortErrorText(port.LastError());
    const termios t = PortSettings();
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_NE(t.c_cflag & CREAD, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(port.PortSpeed(), 9600u);

    ASSERT_TRUE(port.Open(peer.Path(), 115200));
    const termios faster = PortSettings();
    EXPECT_EQ(cfgetospeed(&faster), static_cast<speed_t>(B115200));
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Handle(), -1);
}

TEST_F(TserialOnPty, RefusedOpensSayWhyAndLeaveThePortClosed) {
    EXPECT_FALSE(port.Open("ttyQuillsetMissing99", 9600));
    EXPECT_EQ(port.LastError(), PortError::NotFound);
    EXPECT_FALSE(port.IsOpen());

    EXPECT_FALSE(port.Open("/dev/null", 9600));
    EXPECT_EQ(port.LastError(), PortError::NotASerialPort);

    ASSERT_TRUE(port.Open(peer.PortName(), 9600));
    Tserial second;
    EXPECT_FALSE(second.Open(peer.PortName(), 9600));
    EXPECT_EQ(second.LastError(), PortError::InUse);
    port.Close();
    EXPECT_TRUE(second.Open(peer.PortName(), 9600)) << "closing must release the port for the next opener";
}

// Another program that holds the tty exclusively (without a lock) keeps it: the open fails as in
// use even for root, whom TIOCEXCL does not stop, and the other holder's flag is left set.
TEST_F(TserialOnPty, AnotherProgramsExclusiveHoldIsRespectedAndKept) {
    ASSERT_EQ(ioctl(peer.Slave(), TIOCEXCL), 0);
    EXPECT_FALSE(port.Open(peer.PortName(), 9600));
    EXPECT_EQ(port.LastError(), PortError::InUse);
    EXPECT_FALSE(port.IsOpen());
    int stillExclusive = 0;
    ASSERT_EQ(ioctl(peer.Slave(), TIOCGEXCL, &stillExclusive), 0);
    EXPECT_NE(stillExclusive, 0) << "the other holder's exclusive flag was cleared";
    ASSERT_EQ(ioctl(peer.Slave(), TIOCNXCL), 0);
    EXPECT_TRUE(port.Open(peer.PortName(), 9600));
}

TEST_F(TserialOnPty, AFailedConfigurationPutsTheSavedSettingsBack) {
    termios before = PortSettings();
    before.c_lflag |= ICANON;
    tcsetattr(peer.Slave(), TCSANOW, &before);

    EXPECT_FALSE(port.Open(peer.PortName(), 12345));
    EXPECT_EQ(port.LastError(), PortError::UnsupportedSpeed);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_NE(PortSettings().c_lflag & ICANON, 0u);
}

TEST_F(TserialOnPty, ClosedPortWritesMinusOneAndReadsNothing) {
    const Bytes data{1, 2, 3};
    std::uint8_t buffer[4] = {};
    EXPECT_EQ(port.Write(data.data(), data.size(), 100), -1);
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 100), 0);
    EXPECT_EQ(port.ReadByte(10), -1);
    // The port is still closed, yet the answer is 0 and not -1: missing data is judged before the
    // state of the port.
    EXPECT_EQ(port.Write(nullptr, 3, 100), 0);
}

TEST_F(TserialOnPty, WritesEveryByteAndReadsThemBack) {
    ASSERT_TRUE(port.Open(peer.PortName(), 115200));
    const Bytes data{0x1B, 0x5A, 0x00, 0xFF, 0x0D, 0x0A, 0x11, 0x13};
    EXPECT_EQ(port.Write(data.data(), data.size(), 1000), static_cast<int>(data.size()));
    EXPECT_EQ(peer.Collect(), data) << "no byte may be translated or swallowed";

    peer.Send(data);
    Bytes back(data.size());
    EXPECT_EQ(port.Read(back.data(), back.size(), 1000), static_cast<int>(data.size()));
    EXPECT_EQ(back, data);
}

// A serial port keeps its settings between programs, and the kernel gives a fresh one a terminal's:
// CR read as LF, XON/XOFF taken out, LF sent as CR LF, echo and line editing. Opening it must undo
// every one of them, or some of the printer's binary bytes are changed on the way.
TEST_F(TserialOnPty, APortLeftCookedIsOpenedRawAndEveryByteValueCrossesBothWays) {
    termios cooked = PortSettings();
    cooked.c_iflag |= ICRNL | IXON;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
    ASSERT_EQ(tcsetattr(peer.Slave(), TCSANOW, &cooked), 0);
    ASSERT_TRUE(port.Open(peer.PortName(), 115200)) << PortErrorText(port.LastError());

    Bytes every(256);
    for (std::size_t value = 0; value < every.size(); ++value)
        every[value] = static_cast<std::uint8_t>(value);
    EXPECT_EQ(port.Write(every.data(), every.size(), 1000), static_cast<int>(every.size()));
    EXPECT_EQ(peer.Collect(), every) << "what the host sends";

    peer.Send(every);
    Bytes back(every.size());
    EXPECT_EQ(port.Read(back.data(), back.size(), 1000), static_cast<int>(every.size()));
    EXPECT_EQ(back, every) << "what the printer sends";
}

TEST_F(TserialOnPty, ReadReturnsWhatCameByTheDeadline) {
    ASSERT_TRUE(port.Open(peer.PortName(), 115200));
    peer.Send({1, 2, 3});
    std::uint8_t buffer[10] = {};
    const Millis start = NowMs();
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 300), 3);
    EXPECT_GE(NowMs() - start, 300u);
    EXPECT_LT(NowMs() - start, 600u);
}

// The port's own total timeout (100 ms plus 1 ms a byte) and the 50 ms pause between reads are
// cut to the caller's deadline: a read asked for 30 ms that waited out one whole system read and
// its pause would take 350 ms.
struct DeadlineCase {
    std::string name;
    // Shorter than length in both cases, so the read cannot finish early by filling its buffer.
    Bytes sent;
    std::size_t length;
    std::uint32_t timeoutMs;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class ReadAtItsDeadline : public TserialOnPty, public testing::WithParamInterface<DeadlineCase> {};

TEST_P(ReadAtItsDeadline, EndsThereNotAWholeReadLater) {
    const DeadlineCase& c = GetParam();
    ASSERT_TRUE(port.Open(peer.PortName(), 115200));
    if (!c.sent.empty())
        peer.Send(c.sent);
    Bytes buffer(c.length);
    const Millis start = NowMs();
    EXPECT_EQ(port.Read(buffer.data(), buffer.size(), c.timeoutMs), static_cast<int>(c.sent.size()));
    const Millis elapsed = NowMs() - start;
    EXPECT_GE(elapsed, c.timeoutMs);
    EXPECT_LT(elapsed, c.timeoutMs + 150u) << "one more system read would have taken 300 ms";
    buffer.resize(c.sent.size());
    EXPECT_EQ(buffer, c.sent);
}

INSTANTIATE_TEST_SUITE_P(Silence, ReadAtItsDeadline,
                         testing::Values(DeadlineCase{"NothingComes", {}, 200, 30},
                                         DeadlineCase{"PartOfTheReplyComes", {1, 2, 3}, 300, 150}),
                         [](const testing::TestParamInfo<DeadlineCase>& param) { return param.param.name; });

TEST_F(TserialOnPty, ReadCollectsBytesThatArriveInPieces) {
    ASSERT_TRUE(port.Open(peer.PortName(), 115200));
    std::thread sender([this] {
        for (std::uint8_t i = 0; i < 4; ++i) {
            peer.Send({i, i});
            PlainSleepMs(30);
        }
    });
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 2000), 8);
    sender.join();
    EXPECT_EQ(Bytes(buffer, buffer + 8), (Bytes{0, 0, 1, 1, 2, 2, 3, 3}));
}

// --- Slow lines ------------------------------------------------------------------------------

namespace {

// What the port's waits did: the partial-read pauses it took, and the system reads whose wait ran
// out (a read that ended between two bytes of a reply says so too).
class PortRecord {
public:
    PortRecord() {
        previousSleep_ = SetSleepHook([this](std::uint32_t ms) {
            pauses.push_back(ms);
            PlainSleepMs(ms);
        });
        previousTraffic_ = SetTrafficHook([this](const PortEvent& event) {
            if (event.kind == PortEventKind::TimedOut)
                ++waitsRunOut;
        });
    }
    ~PortRecord() {
        SetSleepHook(std::move(previousSleep_));
        SetTrafficHook(std::move(previousTraffic_));
    }
    PortRecord(const PortRecord&) = delete;
    PortRecord& operator=(const PortRecord&) = delete;

    std::vector<std::uint32_t> pauses;
    int waitsRunOut = 0;

private:
    SleepHook previousSleep_;
    TrafficHook previousTraffic_;
};

// The peer sends count bytes, the first after firstMs and each next one gapMs after it.
std::thread SendPaced(const PtyPeer& peer, std::size_t count, std::uint32_t firstMs, std::uint32_t gapMs) {
    return std::thread([&peer, count, firstMs, gapMs] {
        PlainSleepMs(firstMs);
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0)
                PlainSleepMs(gapMs);
            peer.Send({static_cast<std::uint8_t>(i)});
        }
    });
}

struct GapCase {
    std::string name;
    std::uint32_t speed;
    bool readsEndBetweenBytes;
};

class ReadGap : public TserialOnPty, public testing::WithParamInterface<GapCase> {};

} // namespace

// The port's read timeouts are the floor at every speed, and scaled where a byte takes longer on
// the wire than they allow for.
TEST(PrinterReadTimeouts, KeepTheFloorAndScaleWhereTheByteTimeNeedsIt) {
    struct Row {
        std::uint32_t speed, gapMs, perByteMs;
    };
    for (const Row row : {Row{1200, 25, 9}, Row{2400, 13, 5}, Row{4800, 10, 3}, Row{9600, 10, 2},
                          Row{19200, 10, 1}, Row{115200, 10, 1}}) {
        const ReadTimeouts timeouts = PrinterReadTimeoutsAt(row.speed);
        EXPECT_EQ(timeouts.intervalMs, row.gapMs) << row.speed;
        EXPECT_EQ(timeouts.perByteMs, row.perByteMs) << row.speed;
        EXPECT_EQ(timeouts.constantMs, PrinterReadTimeouts.constantMs) << row.speed;
        EXPECT_GE(timeouts.intervalMs, 2 * WireMs(1, row.speed)) << "two bytes fit in the gap";
    }
}

// Bytes 13 ms apart are a reply still coming at 1200 bit/s, whose bytes are 8.3 ms apart at best;
// at 115200 bit/s they are pauses, and the reads end at them as the port's 10 ms gap says. Either
// way the read goes on at once, without the pause that follows a silent read.
TEST_P(ReadGap, EndsAReadOnlyAtAGapLongerThanTheLineNeeds) {
    ASSERT_TRUE(port.Open(peer.PortName(), GetParam().speed));
    const PortRecord record;
    std::thread sender = SendPaced(peer, 8, 0, 13);
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 2000), 8);
    sender.join();
    EXPECT_EQ(record.waitsRunOut > 0, GetParam().readsEndBetweenBytes) << record.waitsRunOut;
    EXPECT_TRUE(record.pauses.empty()) << record.pauses.size() << " pauses";
}

INSTANTIATE_TEST_SUITE_P(Speeds, ReadGap,
                         testing::Values(GapCase{"At1200", 1200, false}, GapCase{"At115200", 115200, true}),
                         [](const testing::TestParamInfo<GapCase>& row) { return row.param.name; });

// A printer that pauses between the bytes of its reply, longer than any gap: each read ends at
// the pause, and the next follows at once, as the rest is on its way. Only a read that brought
// nothing is followed by the pause.
TEST_F(TserialOnPty, NoPauseIsTakenWhileBytesAreStillArriving) {
    ASSERT_TRUE(port.Open(peer.PortName(), 1200));
    const PortRecord record;
    std::thread sender = SendPaced(peer, 6, 0, 40);
    std::uint8_t buffer[6] = {};
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 2000), 6);
    sender.join();
    EXPECT_GT(record.waitsRunOut, 0) << "the reads ended at the printer's pauses";
    EXPECT_TRUE(record.pauses.empty()) << record.pauses.size() << " pauses";

    std::thread late = SendPaced(peer, 1, 200, 0);
    EXPECT_EQ(port.Read(buffer, 1, 1000), 1);
    late.join();
    EXPECT_FALSE(record.pauses.empty()) << "a silent read is followed by the pause";
    EXPECT_EQ(record.pauses.front(), Tserial::PartialReadPauseMs);
}

// A reply has its wait to begin and, once it has, the wire time of the rest: 20 bytes at 1200 bit/s
// take 167 ms, begun 80 ms into a 100 ms wait. One that never comes costs the wait alone.
TEST_F(TserialOnPty, AReplyHasItsWaitToBeginAndThenItsWireTime) {
    ASSERT_TRUE(port.Open(peer.PortName(), 1200));
    std::thread sender = SendPaced(peer, 20, 80, 8);
    Bytes reply(20);
    EXPECT_EQ(port.ReadReply(reply.data(), reply.size(), 100), 20);
    sender.join();

    const Millis start = NowMs();
    EXPECT_EQ(port.ReadReply(reply.data(), reply.size(), 100), 0);
    const Millis elapsed = NowMs() - start;
    EXPECT_GE(elapsed, 100u);
    EXPECT_LT(elapsed, 100u + WireMs(reply.size(), 1200)) << "waited for bytes that never came";
}

// The printer answers once it has what was sent, and a pseudo-terminal takes the bytes at once:
// 60 bytes are 500 ms on the wire at 1200 bit/s, and the answer to them comes after that.
TEST_F(TserialOnPty, AReplyWaitCountsFromWhenTheBytesWrittenHaveCrossed) {
    ASSERT_TRUE(port.Open(peer.PortName(), 1200));
    const Bytes command(60, 0x55);
    ASSERT_EQ(port.Write(command.data(), command.size(), 1000), static_cast<int>(command.size()));
    std::thread answer = SendPaced(peer, 4, WireMs(command.size(), 1200), 8);
    Bytes reply(4);
    EXPECT_EQ(port.ReadReply(reply.data(), reply.size(), 100), 4);
    answer.join();
}

TEST_F(TserialOnPty, ReadByteGivesEveryValueAndMinusOneOnSilence) {
    ASSERT_TRUE(port.Open(peer.PortName(), 115200));
    peer.Send({0xFF, 0x00});
    EXPECT_EQ(port.ReadByte(100), 255);
    EXPECT_EQ(port.ReadByte(100), 0);
    EXPECT_EQ(port.ReadByte(50), -1);
}

TEST_F(TserialOnPty, ReadWithoutABufferDiscardsWaitingInput) {
    ASSERT_TRUE(port.Open(peer.PortName(), 115200));
    peer.Send({7, 7, 7});
    EXPECT_EQ(port.Read(nullptr, 0, 100), 0);
    EXPECT_EQ(port.ReadByte(50), -1);
}

TEST_F(TserialOnPty, AHungUpLineEndsTheReadAtOnceWithoutSpinning) {
    ASSERT_TRUE(port.Open(peer.PortName(), 115200));
    peer.HangUp();
    std::uint8_t buffer[32] = {};
    const Millis start = NowMs();
    const double cpuBefore = ThreadCpuSeconds();
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 3000), 0);
    EXPECT_LT(NowMs() - start, 1000u);
    EXPECT_TRUE(port.IsGone());
    EXPECT_EQ(port.LastError(), PortError::Gone);
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 3000), 0);
    EXPECT_EQ(port.ReadByte(3000), -1);
    EXPECT_LT(NowMs() - start, 1000u);
    EXPECT_LT(ThreadCpuSeconds() - cpuBefore, 0.2);
    const Bytes data{1};
    EXPECT_LT(port.Write(data.data(), data.size(), 3000), 1);
}

TEST_F(TserialOnPty, AStalledPeerCannotHoldAWritePastItsDeadline) {
    ASSERT_TRUE(port.Open(peer.PortName(), 115200));
    const Bytes block(1 << 20, 0x55); // far more than the line's buffers hold
    const Millis start = NowMs();
    const int written = port.Write(block.data(), block.size(), 300);
    EXPECT_LT(NowMs() - start, 800u);
    EXPECT_GE(written, 0);
    EXPECT_LT(written, static_cast<int>(block.size()));
}

TEST_F(TserialOnPty, AWaitingReadRunsTheIdleHookSoAWindowCanRepaint) {
    ASSERT_TRUE(port.Open(peer.PortName(), 115200));
    int idleCalls = 0;
    SetIdleHook([&] { ++idleCalls; });
    std::uint8_t buffer[4] = {};
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 400), 0);
    SetIdleHook({});
    // A loaded machine may wake late; what matters is that the wait keeps coming back to the hook.
    EXPECT_GE(idleCalls, 3);
}

TEST_F(TserialOnPty, TheTrafficHookSeesBytesBothWaysAndEveryWaitThatRanOut) {
    ASSERT_TRUE(port.Open(peer.PortName(), 115200));
    std::size_t written = 0;
    std::size_t read = 0;
    Millis silent = 0;
    const TrafficHook previous = SetTrafficHook([&](const PortEvent& event) {
        if (event.kind == PortEventKind::Written)
            written += event.bytes;
        else if (event.kind == PortEventKind::Read)
            read += event.bytes;
        else
            silent += event.waitedMs;
    });
    const Bytes data{1, 2, 3, 4, 5};
    port.Write(data.data(), data.size(), 1000);
    peer.Send({7, 8});
    std::uint8_t buffer[2] = {};
    port.Read(buffer, sizeof buffer, 1000);
    EXPECT_EQ(port.ReadByte(120), -1);
    SetTrafficHook(previous);

    EXPECT_EQ(written, data.size());
    EXPECT_EQ(read, 2u);
    EXPECT_GE(silent, Tserial::ReadTotalConstantMs) << "the silent read waited out its total timeout";
}
