/*
 * Exercises the simulator's pseudo-terminal as a host sees it: its name, hang-ups, reopening,
 * unrequested bytes, idling and restarts, and then the pace at which bytes cross it. The pacing
 * tests take NowMs() before a write and compare the elapsed time with the wire time, counted as
 * ten bits a byte. Most use ESC Z, whose reply of 32 bytes gives a known amount of traffic. Lower
 * bounds are tight because bytes must not come early, while upper bounds are loose so that a busy
 * machine still passes.
 */
#include "HostPort.h"
#include "link/Clock.h"
#include "support/NamedCase.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace quillset::sim::test {
namespace {

const Bytes EscZ{0x1B, 0x5A};

TEST(LineTest, PortNameIsRelativeToDev) {
    PrinterSimulator sim(Model::RT21);
    // There is no name until Start() has opened the line.
    EXPECT_EQ(sim.PortName(), "");
    ASSERT_TRUE(sim.Start());
    EXPECT_TRUE(sim.PortName().starts_with("pts/")) << sim.PortName();
    EXPECT_EQ(sim.PortPath(), "/dev/" + sim.PortName());
}

TEST(LineTest, HangUpReachesTheHostAsHangUpAndEio) {
    Bench bench(Model::KVD730);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    bench.sim->HangUp();

    EXPECT_NE(bench.host->WaitFor(POLLIN, 1000) & POLLHUP, 0);
    const std::uint8_t byte = 0;
    // Cleared first, so that the EIO below must come from this write.
    errno = 0;
    EXPECT_EQ(::write(bench.host->Fd(), &byte, 1), -1);
    EXPECT_EQ(errno, EIO);
}

TEST(LineTest, HostClosingAndReopeningKeepsTheLineAndItsSettings) {
    Bench bench(Model::MVT26);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    // Both ends have to change speed: the printer through its configuration here, the host through
    // termios below.
    bench.sim->Update([](PrinterConfig& config) { config.speed = 9600; });
    termios settings{};
    // The current settings are read first so that changing the speed leaves the others as they
    // are.
    ASSERT_EQ(tcgetattr(bench.host->Fd(), &settings), 0);
    cfsetspeed(&settings, B9600);
    ASSERT_EQ(tcsetattr(bench.host->Fd(), TCSANOW, &settings), 0);
    ASSERT_EQ(bench.Identify().size(), 32u);

    bench.host->Close();
    // Opened with the default speed of 0, which keeps what the line has, so finding B9600 below
    // shows that the line itself held the setting while the host was away.
    HostPort again(bench.sim->PortPath());
    ASSERT_TRUE(again.IsOpen());
    termios kept{};
    ASSERT_EQ(tcgetattr(again.Fd(), &kept), 0);
    EXPECT_EQ(cfgetospeed(&kept), B9600);
    ASSERT_TRUE(again.Write(EscZ));
    EXPECT_EQ(again.Read(32).size(), 32u);
}

TEST(LineTest, UnaskedBytesReachTheHostEvenBeforeItOpensThePort) {
    PrinterSimulator sim(Model::KVD730);
    ASSERT_TRUE(sim.Start());
    const Bytes stale{0xFF, 0x00, 0xFF, 0x81, 0x00};
    sim.SendUnasked(stale);

    HostPort host(sim.PortPath());
    ASSERT_TRUE(host.IsOpen());
    // Asks for one byte more than was sent, so the read lasts the whole window and would also
    // catch a surplus byte.
    EXPECT_EQ(host.Read(stale.size() + 1, ShortWindowMs), stale);
    sim.SendUnasked({0xFF});
    // With a timeout of 0 there is no waiting, so the byte must already be in the line.
    EXPECT_EQ(host.Read(1, 0), Bytes{0xFF}) << "there when SendUnasked returns";
}

// quiet brings the line into the idle state that is then measured.
struct IdleCase {
    std::string name;
    std::function<void(Bench&)> quiet;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class IdleLineTest : public ::testing::TestWithParam<IdleCase> {};

// Adds user and system time of all threads in the process. For example, 1 s and 250000 µs count as
// 1250 ms; fractions of a millisecond are cut off.
Millis ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return static_cast<Millis>(t.tv_sec) * 1000 + t.tv_usec / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The test thread sleeps in poll during the window, so the time spent is the simulator's.
TEST_P(IdleLineTest, SimulatorThreadDoesNotSpin) {
    Bench bench(Model::RT37);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    GetParam().quiet(bench);

    const Millis cpuBefore = ProcessCpuMs();
    // With no descriptors to watch, poll is simply a sleep of 300 ms.
    poll(nullptr, 0, 300);
    // A thread that spins would use up to 300 ms of processor time in this window; 60 ms leaves
    // room for ordinary wake-ups.
    EXPECT_LT(ProcessCpuMs() - cpuBefore, 60u);
    EXPECT_EQ(bench.sim->Transcript().size(), 0u);
}

// The closed and hung-up rows matter most: on Linux, poll on the master end returns at once with
// POLLHUP while no slave is open, so a loop that simply polled again would spin.
INSTANTIATE_TEST_SUITE_P(Quiet, IdleLineTest,
                         ::testing::Values(IdleCase{"HostOpen", [](Bench&) {}},
                                           IdleCase{"HostClosedThePort", [](Bench& b) { b.host->Close(); }},
                                           IdleCase{"LineHungUp", [](Bench& b) { b.sim->HangUp(); }}),
                         CaseName());

TEST(LineTest, WaitForEndsAtItsTimeoutWhenNothingComes) {
    PrinterSimulator sim(Model::RT21);
    ASSERT_TRUE(sim.Start());
    const Millis start = NowMs();
    EXPECT_FALSE(sim.WaitFor([](const std::vector<Received>& t) { return !t.empty(); }, 100));
    const Millis waited = NowMs() - start;
    // One millisecond under the timeout, to allow for the clock's rounding.
    EXPECT_GE(waited, 99u);
    EXPECT_LT(waited, 1000u);
}

TEST(LineTest, StopAndRestartServeANewLine) {
    PrinterSimulator sim(Model::MVT26);
    ASSERT_TRUE(sim.Start());
    const std::string first = sim.PortPath();
    // Opened before Stop() so that this descriptor can witness the hang-up.
    HostPort oldHost(first);
    sim.Stop();
    EXPECT_NE(oldHost.WaitFor(POLLIN, 1000) & POLLHUP, 0);
    // Stopping a simulator that is already stopped must do no harm, and it must still start again
    // afterwards.
    sim.Stop();

    ASSERT_TRUE(sim.Start());
    // The path is asked for again because a restart opens a new line, whose name may differ from
    // the first.
    HostPort host(sim.PortPath());
    ASSERT_TRUE(host.Write(EscZ));
    EXPECT_EQ(host.Read(32).size(), 32u);
}

// --- pacing --------------------------------------------------------------------------------

PrinterConfig Paced(Model model, std::uint32_t bps) {
    PrinterConfig config = PrinterConfig::ForModel(model);
    config.speed = bps;
    return config;
}

TEST(PacingTest, ReplyTricklesOutAtTheWireSpeed) {
    Bench bench(Paced(Model::MVT26, 2400)); // 4.17 ms a byte
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    const Millis start = NowMs();
    ASSERT_TRUE(bench.host->Write(EscZ));

    const Bytes firstByte = bench.host->Read(1);
    const Millis firstAt = NowMs();
    const Bytes rest = bench.host->Read(31);
    const Millis lastAt = NowMs();
    ASSERT_EQ(firstByte.size() + rest.size(), 32u);
    // 34 bytes of ten bits at 2400 bit/s take 340000 / 2400 = 141 ms in whole milliseconds.
    EXPECT_GE(lastAt - start, 34u * 10 * 1000 / 2400) << "two bytes in, 32 out";
    // The 31 bytes behind the first need about 129 ms, so 100 ms leaves slack for a late first
    // read yet still rules out a burst.
    EXPECT_GE(lastAt - firstAt, 100u) << "the bytes come one by one, not in one burst";
}

// The printer takes the bytes as they cross, a few at a time, the last after its wire time.
TEST(PacingTest, ReceivedBytesAreTakenAfterTheirWireTime) {
    Bench bench(Paced(Model::MVT26, 2400));
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    const Millis start = NowMs();
    ASSERT_TRUE(bench.host->Write(Bytes(60, 'x')));
    // Sums the bytes over all entries, because how many land in each batch is not fixed.
    const auto allTaken = [](const std::vector<Received>& transcript) {
        std::size_t taken = 0;
        for (const Received& received : transcript)
            taken += received.bytes.size();
        return taken >= 60;
    };
    ASSERT_TRUE(bench.sim->WaitFor(allTaken, 2000));
    // 60 bytes at this speed take exactly 250 ms.
    EXPECT_GE(NowMs() - start, 60u * 10 * 1000 / 2400);
    const std::vector<Received> transcript = bench.sim->Transcript();
    EXPECT_GT(transcript.size(), 1u) << "taken in batches, not all at once at the end";
    // One byte time, 10000 / 2400, is 4 ms after integer division.
    EXPECT_GE(transcript.front().timeMs - start, 10u * 1000 / 2400)
        << "not before its first byte has crossed";
}

// The host writes a frame's header and its data apart, as the driver does; the data then takes
// longer on the wire at 9600 bit/s than the printer lets an unfinished frame sit idle.
TEST(PacingTest, AFrameWhoseDataFollowsItsHeaderApartIsTakenWhole) {
    Bench bench(Paced(Model::KVD730, 9600));
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    // The 1024 data bytes need about 1067 ms at 9600 bit/s, which is why the read below waits up
    // to 2000 ms.
    const Bytes frame = DataFrame(1, Bytes(1024, 'x'));
    const Bytes header(frame.begin(), frame.begin() + 4);
    ASSERT_TRUE(bench.host->Write(header));
    SleepMs(20); // the printer has the header before the data reach the line
    ASSERT_TRUE(bench.host->Write(Bytes(frame.begin() + 4, frame.end())));
    EXPECT_EQ(bench.host->Read(4, 2000), Ack(1)) << "a frame that kept the line busy is not dropped as stale";
}

TEST(PacingTest, ByteGapSendsNoByteBeforeItsSlot) {
    constexpr std::uint32_t gapMs = 5;
    PrinterConfig config = PrinterConfig::ForModel(Model::MVT26);
    config.faults.replyByteGapMs = gapMs;
    Bench bench(config);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    const Millis start = NowMs();
    ASSERT_TRUE(bench.host->Write(EscZ));

    // Byte k may not arrive before k * 5 ms, so the last one, k = 31, is due no earlier than 155
    // ms after the start.
    for (Millis k = 0; k < 32; ++k) {
        ASSERT_EQ(bench.host->Read(1).size(), 1u) << "byte " << k;
        // A millisecond of slack for the clock's rounding; a loaded machine only makes it later.
        EXPECT_GE(NowMs() - start + 1, k * gapMs) << "byte " << k;
    }
    // The reply ends after 32 bytes, with nothing trailing.
    EXPECT_TRUE(bench.host->ReadFor(ShortWindowMs).empty());
}

TEST(PacingTest, StopEndsPromptlyInTheMiddleOfAPacedReply) {
    Bench bench(Paced(Model::MVT26, 300)); // the reply would take over a second
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    ASSERT_TRUE(bench.host->Write(EscZ));
    // Waiting for the first byte makes sure the reply is under way when Stop() is called.
    ASSERT_EQ(bench.host->Read(1).size(), 1u);

    const Millis start = NowMs();
    bench.sim->Stop();
    // At 300 bit/s the other 31 bytes would need about 1033 ms, so returning within 300 ms shows
    // that Stop() does not wait for the rest to be sent.
    EXPECT_LT(NowMs() - start, 300u);
    EXPECT_NE(bench.host->WaitFor(POLLIN, 1000) & POLLHUP, 0);
}

} // namespace
} // namespace quillset::sim::test
