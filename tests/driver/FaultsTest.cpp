// The driver against a printer that misbehaves: every case must end within its deadline, fail
// as it should and leave no wait behind. Each case prints the time it took against its deadline.
#include "DevicePrinter.h"
#include "driver/TDPrinter.h"
#include "link/Clock.h"
#include "support/NamedCase.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace quillset;

namespace {

// The deadlines the cases must meet. A command waits at most its send's deadline, extended once
// by a busy reply, and then its reply's deadline; a silent printer costs the reply's deadline;
// a line that went away ends the exchange at once, far inside the 10 s of a logo bitmap.
constexpr Millis UnansweredCommandMs = 3 * CommandTimeoutMs;
constexpr Millis SilentCommandMs = CommandTimeoutMs + 500;
constexpr Millis HungUpMs = 500;
// A read's own deadline: a send's acknowledgement and then the reply.
constexpr Millis ExchangeMs = 2 * CommandTimeoutMs;

struct FaultCase {
    std::string name;
    sim::Model model;
    std::function<void(sim::Faults&)> fault;
    std::function<bool(TDPrinter&)> operation;
    Millis deadlineMs;
};

// The case by its name in ctest's list, not as a dump of its bytes.
// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

bool ReadSerial(TDPrinter& printer) {
    std::string serial;
    return printer.ReadSerial(serial);
}

bool ReadLanBlock(TDPrinter& printer) {
    std::string block;
    return printer.ReadSettingsBlock('4', block);
}

// A logo of 48 x 240 dots, the bitmap going out after the store header.
bool UploadLogo(TDPrinter& printer) {
    // ctest runs the cases in processes of their own at the same time, so each has its own file.
    const std::string path = testing::TempDir() + "fault-logo-" + std::to_string(::getpid()) + ".bin";
    std::ofstream(path, std::ios::binary) << std::string{char(6), char(240)} << std::string(6 * 240, '\x55');
    const bool stored = printer.LoadLogoFile(path);
    std::remove(path.c_str());
    // True only when the logo was stored and the line is still up after it.
    const std::array<std::uint8_t, 2> initialize{0x1B, 0x40};
    return stored && printer.Send(initialize);
}

// Runs the operation, prints the time it took against its deadline, checks the deadline and
// returns what the operation returned.
bool EndsWithin(const std::string& name, const std::function<bool()>& operation, Millis deadlineMs) {
    const Millis start = NowMs();
    const bool result = operation();
    const Millis elapsed = NowMs() - start;
    std::printf("[ fault    ] %s: %llu ms (deadline %llu ms)\n", name.c_str(),
                static_cast<unsigned long long>(elapsed), static_cast<unsigned long long>(deadlineMs));
    EXPECT_LE(elapsed, deadlineMs);
    return result;
}

void ExpectFailsWithin(const std::string& name, const std::function<bool()>& operation, Millis deadlineMs) {
    EXPECT_FALSE(EndsWithin(name, operation, deadlineMs));
}

class Faults : public DevicePrinter, public testing::WithParamInterface<FaultCase> {};

TEST_P(Faults, EndWithinTheirDeadline) {
    const FaultCase& fault = GetParam();
    StartConnected(fault.model);
    simulator->Update([&](sim::PrinterConfig& config) { fault.fault(config.faults); });
    ExpectFailsWithin(
        fault.name, [&] { return fault.operation(printer); }, fault.deadlineMs);
}

INSTANTIATE_TEST_SUITE_P(
    Printer, Faults,
    testing::Values(FaultCase{"BusyRepliesForEver", sim::Model::KVD730,
                              [](sim::Faults& f) { f.busyReplies = -1; }, ReadSerial, UnansweredCommandMs},
                    FaultCase{"ErrorRepliesForEver", sim::Model::KVD730,
                              [](sim::Faults& f) { f.errorReplies = -1; }, ReadSerial, UnansweredCommandMs},
                    FaultCase{"LostRepliesForEver", sim::Model::KVD730,
                              [](sim::Faults& f) { f.droppedReplies = -1; }, ReadSerial, UnansweredCommandMs},
                    FaultCase{"SilentPrinter", sim::Model::KVD730,
                              [](sim::Faults& f) { f.silentCommands = -1; }, ReadLanBlock, SilentCommandMs},
                    FaultCase{"HangUpInGetInformation", sim::Model::KVD730,
                              [](sim::Faults& f) { f.hangUpOnCommand = "ESC s"; }, ReadLanBlock, HungUpMs},
                    FaultCase{"HangUpInSettingsWrite", sim::Model::KVD730,
                              [](sim::Faults& f) { f.hangUpOnCommand = "ESC Y"; },
                              [](TDPrinter& p) { return p.SetDensity(5) && UploadLogo(p); }, HungUpMs},
                    FaultCase{"HangUpInLogoUpload", sim::Model::KVD730,
                              [](sim::Faults& f) { f.hangUpOnCommand = "GS *"; }, UploadLogo, HungUpMs}),
    CaseName{});

// A printer that sends its reply one byte at a time. At 9 ms a byte one read of the port runs
// through the reply; at 12 ms the read ends at the first gap, over the port's 10 ms between bytes,
// and the exchange reads on after its 50 ms pause, until its own deadline. Either way the reply
// comes whole, and nothing of it is left for the next exchange, as its last byte lands long
// before that deadline; so a 9 ms gap stretched by a loaded machine changes only the time taken.
struct PacedReplyCase {
    std::string name;
    sim::Model model; // an MVT-26 or RT-21 runs without the link protocol, a KVD-730 with it
    std::uint32_t gapMs;
    bool (TDPrinter::*read)(std::string&);
    std::string sim::InformationConfig::*value;
};

// ESC N, read up to its NUL.
PacedReplyCase Serial(const std::string& name, sim::Model model, std::uint32_t gapMs) {
    return {name, model, gapMs, &TDPrinter::ReadSerial, &sim::InformationConfig::serial};
}

// ESC n, read as exactly 8 bytes.
PacedReplyCase ShortSerial(const std::string& name, sim::Model model, std::uint32_t gapMs) {
    return {name, model, gapMs, &TDPrinter::ReadShortSerial, &sim::InformationConfig::shortSerial};
}

class PacedReply : public DevicePrinter, public testing::WithParamInterface<PacedReplyCase> {};

TEST_P(PacedReply, ComesWholeWithinTheExchangesDeadline) {
    const PacedReplyCase& paced = GetParam();
    StartConnected(paced.model);
    const std::string expected = simulator->Config().info.*paced.value;
    simulator->Update([&](sim::PrinterConfig& config) { config.faults.replyByteGapMs = paced.gapMs; });

    std::string value;
    const Millis start = NowMs();
    EXPECT_TRUE(EndsWithin(
        paced.name, [&] { return (printer.*paced.read)(value); }, ExchangeMs));
    EXPECT_EQ(value, expected);
    // No sooner than the gaps allow: the reply was paced, not sent at once.
    EXPECT_GE(NowMs() - start, (expected.size() - 1) * paced.gapMs);

    simulator->Update([](sim::PrinterConfig& config) { config.faults.replyByteGapMs = 0; });
    std::string next;
    EXPECT_TRUE((printer.*paced.read)(next));
    EXPECT_EQ(next, expected) << "the next exchange has its own reply, nothing of the paced one";
}

INSTANTIATE_TEST_SUITE_P(Printer, PacedReply,
                         testing::Values(Serial("SerialEvery9msRaw", sim::Model::MVT26, 9),
                                         Serial("SerialEvery12msRaw", sim::Model::MVT26, 12),
                                         Serial("SerialEvery9msLinked", sim::Model::KVD730, 9),
                                         Serial("SerialEvery12msLinked", sim::Model::KVD730, 12),
                                         ShortSerial("ShortSerialEvery9msRaw", sim::Model::RT21, 9),
                                         ShortSerial("ShortSerialEvery12msRaw", sim::Model::RT21, 12)),
                         CaseName{});

// A reply so slow that its deadline cuts it short, the rest still to come: without the link
// protocol the rest is on its way down the line, with it the rest waits in the printer for the
// next poll. Either way it must not become the answer to the next command.
struct CutReplyCase {
    std::string name;
    sim::Model model;
    std::uint32_t gapMs;
    std::size_t packetBytes; // 0: the printer's own packets
};

class CutReply : public DevicePrinter, public testing::WithParamInterface<CutReplyCase> {};

TEST_P(CutReply, LeavesNothingForTheNextExchange) {
    const CutReplyCase& slow = GetParam();
    StartConnected(slow.model);
    const std::string expected = simulator->Config().info.serial;
    simulator->Update([&](sim::PrinterConfig& config) {
        config.faults.replyByteGapMs = slow.gapMs;
        config.faults.splitReplyPackets = slow.packetBytes;
    });
    std::string cut;
    const Millis start = NowMs();
    EndsWithin(
        slow.name, [&] { return printer.ReadSerial(cut); }, ExchangeMs);
    EXPECT_GE(NowMs() - start, CommandTimeoutMs) << "the deadline, not the NUL, ended the reply";
    EXPECT_TRUE(expected.starts_with(cut));

    simulator->Update([](sim::PrinterConfig& config) { config.faults = {}; });
    std::string next;
    EXPECT_TRUE(printer.ReadSerial(next));
    EXPECT_EQ(next, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Printer, CutReply,
    // Raw: the serial's NUL lands some 40 ms after the deadline, inside the drain that follows.
    testing::Values(CutReplyCase{"SerialCutRaw", sim::Model::MVT26, 80, 0},
                    // Linked: one byte a packet, each header and byte 25 ms apart.
                    CutReplyCase{"SerialCutLinked", sim::Model::KVD730, 25, 1}),
    CaseName{});

// A poll packet that stops short of the length its header announced: what came of it belongs to
// the read that asked, and the next read gets its own reply, not the first one's bytes.
TEST_F(DevicePrinter, APollPacketCutShortLeavesNothingForTheNextReply) {
    StartConnected(sim::Model::KVD730);
    const auto voltage = printer.ReadVoltage();
    const auto temperature = printer.ReadTemperature();
    ASSERT_NE(voltage, temperature) << "the case needs the two bytes of the reply to differ";
    simulator->Update([](sim::PrinterConfig& config) { config.faults.cutPacket = 1; });
    const Millis start = NowMs();
    EXPECT_TRUE(EndsWithin(
        "PollPacketCutShort", [&] { return printer.ReadVoltage() == voltage; }, ExchangeMs));
    EXPECT_GE(NowMs() - start, CommandTimeoutMs) << "the read waited for the bytes that never came";

    EXPECT_EQ(printer.ReadTemperature(), temperature);
    EXPECT_EQ(printer.ReadVoltage(), voltage);
}

// A signal every millisecond interrupts the waits of the port (EINTR); no wait may restart
// its full timeout, nor end early with an answer it did not get.
class SignalStorm {
public:
    SignalStorm() : target_(pthread_self()) {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigaction(SIGUSR1, &action, &previous_);
        thread_ = std::thread([this] {
            while (!stop_) {
                pthread_kill(target_, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~SignalStorm() {
        stop_ = true;
        thread_.join();
        sigaction(SIGUSR1, &previous_, nullptr);
    }
    SignalStorm(const SignalStorm&) = delete;
    SignalStorm& operator=(const SignalStorm&) = delete;

private:
    pthread_t target_;
    struct sigaction previous_ {};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(DevicePrinter, SignalsEveryMillisecondDoNotStretchAWaitForASilentPrinter) {
    StartConnected(sim::Model::KVD730);
    simulator->Update([](sim::PrinterConfig& config) { config.faults.silentCommands = -1; });
    const SignalStorm storm;
    ExpectFailsWithin(
        "SignalsDuringAWait", [&] { return ReadLanBlock(printer); }, SilentCommandMs);
}

TEST_F(DevicePrinter, SignalsEveryMillisecondDoNotBreakAnAnsweredCommand) {
    StartConnected(sim::Model::KVD730);
    const SignalStorm storm;
    std::string serial;
    EXPECT_TRUE(printer.ReadSerial(serial));
    EXPECT_FALSE(serial.empty());
}

TEST_F(DevicePrinter, APortHeldByASecondProgramIsRefusedAtOnce) {
    StartConnected(sim::Model::KVD730);
    TDPrinter second;
    ExpectFailsWithin(
        "PortHeldByAnother", [&] { return second.Connect(family, simulator->PortName(), 115200); }, HungUpMs);
    EXPECT_EQ(second.LastConnectError(), ConnectError::PortFailed);
    std::string serial;
    EXPECT_TRUE(printer.ReadSerial(serial)) << "the first program keeps its printer";
}

// Noise on the line between two frames: the command in its way ends within its deadline, and
// the next one is answered again.
TEST_F(DevicePrinter, GarbageBetweenFramesCostsAtMostOneCommand) {
    StartConnected(sim::Model::KVD730);
    simulator->SendUnasked({0x55, 0x00, 0xFF, 0x01, 0x81, 0x02, 0x10, 0x7F, 0x00, 0x33});
    EndsWithin(
        "GarbageBetweenFrames", [&] { return ReadLanBlock(printer); }, UnansweredCommandMs);
    std::string serial;
    EXPECT_TRUE(printer.ReadSerial(serial));
}

} // namespace
