// The signals that ask the program to stop are caught and counted, never its end; from the second
// on (a broken pipe never counts for it) every wait of the ports ends at once. However a run ends,
// signal, crash or SIGKILL, the port is given back as it was found and the next run opens it.
#include "link/StopSignals.h"

#include "link/Tserial.h"
#include "support/NamedCase.h"
#include "support/PtyPeer.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quillset;
using quillset::test::PtyPeer;

namespace {

struct SignalRun {
    std::string name;
    std::vector<int> signals;
    bool stopNow;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class SignalsInARow : public testing::TestWithParam<SignalRun> {};

TEST_P(SignalsInARow, AreCountedAndOnlyASecondOtherThanSigpipeStopsThePortsAtOnce) {
    const SignalRun& run = GetParam();
    const StopSignals stops(2);
    for (const int signal : run.signals)
        ASSERT_EQ(raise(signal), 0);
    EXPECT_EQ(StopSignalCount(), static_cast<int>(run.signals.size())) << "the program goes on";
    EXPECT_EQ(FirstStopSignal(), run.signals.front());
    EXPECT_EQ(StopNowRequested(), run.stopNow);
}

INSTANTIATE_TEST_SUITE_P(Runs, SignalsInARow,
                         testing::Values(SignalRun{"OneCtrlC", {SIGINT}, false},
                                         SignalRun{"CtrlCTwice", {SIGINT, SIGINT}, true},
                                         SignalRun{"HangUpThenTerminate", {SIGHUP, SIGTERM}, true},
                                         SignalRun{"BrokenPipesOnly", {SIGPIPE, SIGPIPE, SIGPIPE}, false},
                                         SignalRun{"CtrlCAfterABrokenPipe", {SIGPIPE, SIGINT}, true},
                                         SignalRun{"ABrokenPipeAfterCtrlC", {SIGINT, SIGPIPE}, false}),
                         [](const testing::TestParamInfo<SignalRun>& row) { return row.param.name; });

TEST(StopSignals, EveryOneIsNoticedOnTheirDescriptorAndEndingThemForgetsThemAndPutsTheSignalsBack) {
    {
        const StopSignals stops(0);
        ASSERT_GE(StopSignalNotices(), 0);
        ASSERT_EQ(raise(SIGHUP), 0);
        ASSERT_EQ(raise(SIGHUP), 0);
        EXPECT_FALSE(StopNowRequested()) << "0: only the program asks for the stop now";
        pollfd notices{StopSignalNotices(), POLLIN, 0};
        EXPECT_EQ(poll(&notices, 1, 0), 1);
        TakeStopSignalNotices();
        EXPECT_EQ(poll(&notices, 1, 0), 0);
        RequestStopNow();
        EXPECT_TRUE(StopNowRequested());
    }
    EXPECT_EQ(StopSignalCount(), 0);
    EXPECT_FALSE(StopNowRequested());
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(StopSignals, AWindowThatWritesForNoOneIgnoresABrokenPipe) {
    const StopSignals stops(0, StopSignals::BrokenPipe::Ignored);
    ASSERT_EQ(raise(SIGPIPE), 0);
    EXPECT_EQ(StopSignalCount(), 0);
}

// However long the wait, the second signal ends it at once, and the port does no more: a wait for
// a reply, and a write that waits for a line that takes nothing more (no port read timeout bounds
// that one). The first signal came before the wait; the second comes 200 ms into it.
class SecondSignalDuringAWait : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.Ok());
        ASSERT_TRUE(port.Open(peer.PortName(), 115200));
        ASSERT_EQ(raise(SIGINT), 0);
        later = std::thread([] {
            PlainSleepMs(200);
            kill(getpid(), SIGTERM);
        });
    }
    void TearDown() override {
        if (later.joinable())
            later.join();
    }
    // How long the wait took.
    template <class Wait> Millis Waited(Wait&& wait) {
        const Millis start = NowMs();
        wait();
        const Millis waited = NowMs() - start;
        later.join();
        return waited;
    }

    PtyPeer peer;
    Tserial port;
    const StopSignals stops{2};
    std::thread later;
};

TEST_F(SecondSignalDuringAWait, EndsAReadAtOnce) {
    std::uint8_t buffer[16] = {};
    const Millis waited = Waited([&] { EXPECT_EQ(port.Read(buffer, sizeof buffer, 5000), 0); });
    EXPECT_GE(waited, 150u) << "the first signal alone stops no wait";
    EXPECT_LT(waited, 500u);
    EXPECT_TRUE(port.Stopped());
    EXPECT_EQ(port.Write(buffer, 1, 100), 0);
    EXPECT_TRUE(peer.Collect(20).empty());
}

TEST_F(SecondSignalDuringAWait, EndsAWriteThatWaitsForTheLineAtOnce) {
    // More than the pseudo-terminal holds while nobody reads its other end.
    const std::vector<std::uint8_t> data(1 << 20, 0x55);
    int written = 0;
    const Millis waited = Waited([&] { written = port.Write(data.data(), data.size(), 5000); });
    EXPECT_GT(written, 0);
    EXPECT_LT(static_cast<std::size_t>(written), data.size());
    EXPECT_GE(waited, 150u);
    EXPECT_LT(waited, 400u) << "ended at the next slice, not at once";
}

termios SettingsOf(int fd) {
    termios t{};
    tcgetattr(fd, &t);
    return t;
}

// A serial port keeps its settings between programs: another one that finds it as it was before
// this one ran (cooked, with echo) must find it so after. A pseudo-terminal's speed stays as the
// run set it: the program at its other end reads it to tell what the bytes were sent at.
TEST(PortGivenBack, ClosingPutsTheLineBackAsItWasFound) {
    PtyPeer peer;
    ASSERT_TRUE(peer.Ok());
    termios cooked = SettingsOf(peer.Slave());
    cooked.c_iflag |= ICRNL | IXON;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ISIG | ICANON | ECHO;
    cfsetspeed(&cooked, B9600);
    ASSERT_EQ(tcsetattr(peer.Slave(), TCSANOW, &cooked), 0);
    Tserial port;
    ASSERT_TRUE(port.Open(peer.PortName(), 115200));
    EXPECT_EQ(SettingsOf(peer.Slave()).c_lflag & ECHO, 0u);
    port.Close();
    const termios back = SettingsOf(peer.Slave());
    EXPECT_EQ(back.c_iflag & (ICRNL | IXON), ICRNL | IXON);
    EXPECT_EQ(back.c_oflag & (OPOST | ONLCR), OPOST | ONLCR);
    EXPECT_EQ(back.c_lflag & (ISIG | ICANON | ECHO), ISIG | ICANON | ECHO);
    EXPECT_EQ(cfgetospeed(&back), static_cast<speed_t>(B115200));
}

enum class End { Killed, Aborted, Faulted };

struct UncleanEnd {
    std::string name;
    End end;
};

class AfterAnUncleanEnd : public testing::TestWithParam<UncleanEnd> {};

// A run that ends holding the port: SIGKILL gives it no chance, the system closes the descriptor
// and its lock go with the process; a crash gives the port back from its handler before the
// program goes. Either way the next run opens the port at once.
TEST_P(AfterAnUncleanEnd, TheNextRunOpensThePortAtOnce) {
    PtyPeer peer;
    ASSERT_TRUE(peer.Ok());
    termios cooked = SettingsOf(peer.Slave());
    cooked.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(tcsetattr(peer.Slave(), TCSANOW, &cooked), 0);
    int opened[2];
    ASSERT_EQ(pipe(opened), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Tserial port;
        const char held = port.Open(peer.PortName(), 115200) ? 1 : 0;
        [[maybe_unused]] const ssize_t told = write(opened[1], &held, 1);
        if (GetParam().end == End::Aborted)
            abort();
        if (GetParam().end == End::Faulted)
            raise(SIGSEGV);
        pause();
        _exit(0);
    }
    close(opened[1]);
    char held = 0;
    ASSERT_EQ(read(opened[0], &held, 1), 1);
    close(opened[0]);
    ASSERT_EQ(held, 1) << "the run could not open the port";
    if (GetParam().end == End::Killed)
        kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A sanitizer that takes a fault over ends the program with its own status instead.
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0));

    if (GetParam().end != End::Killed) {
        EXPECT_EQ(SettingsOf(peer.Slave()).c_lflag & (ICANON | ECHO), ICANON | ECHO) << "given back as found";
    }
    int exclusive = 0;
    ASSERT_EQ(ioctl(peer.Slave(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    Tserial next;
    const Millis start = NowMs();
    EXPECT_TRUE(next.Open(peer.PortName(), 115200)) << PortErrorText(next.LastError());
    EXPECT_LT(NowMs() - start, 100u);
}

INSTANTIATE_TEST_SUITE_P(Ends, AfterAnUncleanEnd,
                         testing::Values(UncleanEnd{"Sigkill", End::Killed},
                                         UncleanEnd{"Abort", End::Aborted},
                                         UncleanEnd{"Fault", End::Faulted}),
                         [](const testing::TestParamInfo<UncleanEnd>& row) { return row.param.name; });

} // namespace
