// What a real printer enforces on its line: the speed it runs at, the RT-21's power saving, the
// noise of a line the host has just opened, and data frames that the line loses.
#include "HostPort.h"
#include "link/Clock.h"
#include "sim/LineSpeed.h"
#include "sim/SimRecord.h"
#include "support/NamedCase.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <poll.h>

namespace quillset::sim::test {
namespace {

const Bytes EscZ{0x1B, 0x5A};

// Finds part anywhere in bytes, so garbage around it does not hide it. An empty part counts as
// found unless bytes is empty too.
bool Contains(const Bytes& bytes, const Bytes& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// Counts in a local copy of the list, so both iterators belong to the same vector even if the
// simulator goes on recording.
std::size_t CommandsNamed(const PrinterSimulator& sim, const std::string& name) {
    const std::vector<Command> commands = sim.Commands();
    return static_cast<std::size_t>(
        std::count_if(commands.begin(), commands.end(), [&](const Command& c) { return c.name == name; }));
}

// poll with no descriptors has nothing to watch and just waits for its timeout.
void Pause(int ms) {
    poll(nullptr, 0, ms);
}

// --- The wire between two speeds -------------------------------------------------------------

TEST(WireSpeedTest, AtOneSpeedEveryByteCrossesAsItIs) {
    // Holds each value from 0 to 255 once, so no bit pattern is left out.
    Bytes every(256);
    std::iota(every.begin(), every.end(), 0);
    for (const std::uint32_t speed : LineSpeeds)
        EXPECT_EQ(AtReceiverSpeed(every, speed, speed), every) << speed;
}

// Neither the host's identification request nor the printer's answer survives a line whose ends
// run at different speeds, so no handshake can get through one.
TEST(WireSpeedTest, BetweenTwoSpeedsNoRequestOrIdentificationCrosses) {
    // The request as a raw model gets it, and as the payload of a link frame.
    const std::vector<Bytes> requests{EscZ, DataFrame(1, EscZ)};
    std::vector<Bytes> answers;
    // Takes the block of every model, so the result does not hang on the bytes of one.
    for (const Model model : AllModels())
        answers.push_back(IdentificationBlock(PrinterConfig::ForModel(model)));
    for (const std::uint32_t sender : LineSpeeds) {
        for (const std::uint32_t receiver : LineSpeeds) {
            // Equal speeds pass the bytes unchanged, as the test above shows, so such a pair would
            // fail here.
            if (sender == receiver)
                continue;
            // The two bytes must not turn up anywhere in the result, since they alone make up the
            // request. For an answer, below, one changed byte is enough.
            for (const Bytes& request : requests)
                EXPECT_FALSE(Contains(AtReceiverSpeed(request, sender, receiver), EscZ))
                    << sender << " to " << receiver;
            for (const Bytes& answer : answers)
                EXPECT_NE(AtReceiverSpeed(answer, sender, receiver), answer) << sender << " to " << receiver;
        }
    }
}

// --- Connections -------------------------------------------------------------------------------

TEST(ConnectionTest, ASecondOpenerBesideTheFirstIsNoNewConnection) {
    PrinterSimulator sim(Model::MVT26);
    ASSERT_TRUE(sim.Start());
    auto first = std::make_unique<HostPort>(sim.PortPath());
    ASSERT_TRUE(sim.WaitForConnections(1, WaitMs));
    // Opened and closed while the first port is still open, so the line is not let go in between.
    auto second = std::make_unique<HostPort>(sim.PortPath());
    second.reset();
    first.reset();
    // The first port to open after the line was wholly released, hence connection 2 and not 3.
    const HostPort third(sim.PortPath());
    ASSERT_TRUE(sim.WaitForConnections(2, WaitMs));
    // Gives a wrongly counted connection time to appear before the exact count is checked.
    Pause(ShortWindowMs);
    EXPECT_EQ(sim.Connections(), 2u);
}

// The command goes to the printer of the connection it was sent in, however soon the next one
// follows: the RT-21 takes it awake, before the new connection puts it to sleep.
TEST(ConnectionTest, BytesSentJustBeforeTheHostLetsGoBelongToItsConnection) {
    Bench bench(Model::RT21);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    // No answer is awaited here: the port is released and opened again right behind the write,
    // which leaves the simulator to sort out which connection the bytes came from.
    ASSERT_TRUE(bench.host->Write(EscZ));
    bench.host.reset();
    bench.host = std::make_unique<HostPort>(bench.sim->PortPath());
    ASSERT_TRUE(bench.sim->WaitForConnections(2, WaitMs));
    // The block arrives at the new port, although it was asked for through the old one.
    EXPECT_EQ(bench.host->Read(32), IdentificationBlock(bench.sim->Config())) << "late, but answered";
    EXPECT_EQ(CommandsNamed(*bench.sim, "ESC Z"), 1u);
    EXPECT_TRUE(bench.sim->State().asleep);
}

// --- The printer's speed ---------------------------------------------------------------------

struct SpeedCase {
    std::string name;
    Model model;
    // Must differ from the model's own speed, or the request would get through.
    std::uint32_t hostSpeed;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class HostAtAnotherSpeed : public ::testing::TestWithParam<SpeedCase> {};

// Checks each direction by itself. First the host's request must not be recorded as a command;
// then the printer is made to talk unasked, because a request it has not understood gives it
// nothing to answer.
TEST_P(HostAtAnotherSpeed, GetsNoAnswerAndHearsOnlyGarbage) {
    const SpeedCase& c = GetParam();
    Bench bench(c.model);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    const Bytes block = IdentificationBlock(bench.sim->Config());
    ASSERT_TRUE(bench.host->SetSpeed(c.hostSpeed));

    // Uses the form that the model understands at the right speed, so that the speed alone
    // accounts for the silence.
    ASSERT_TRUE(bench.host->Write(bench.sim->State().linkMode ? DataFrame(1, EscZ) : EscZ));
    EXPECT_FALSE(Contains(bench.host->ReadFor(ShortWindowMs), block));
    EXPECT_EQ(CommandsNamed(*bench.sim, "ESC Z"), 0u);

    bench.sim->SendUnasked(block);
    const Bytes heard = bench.host->ReadFor(ShortWindowMs);
    EXPECT_NE(heard, block);
    // Not even the first four bytes may come through in one piece, wherever they would stand in
    // the garbage.
    EXPECT_FALSE(Contains(heard, Bytes(block.begin(), block.begin() + 4)));
}

INSTANTIATE_TEST_SUITE_P(Speeds, HostAtAnotherSpeed,
                         ::testing::Values(SpeedCase{"Rt21At115200", Model::RT21, 115200},
                                           SpeedCase{"Rt21At38400", Model::RT21, 38400},
                                           SpeedCase{"Mvt26At57600", Model::MVT26, 57600},
                                           SpeedCase{"Mvt26At9600", Model::MVT26, 9600},
                                           SpeedCase{"Rt37At1200", Model::RT37, 1200},
                                           SpeedCase{"Kvd730At57600", Model::KVD730, 57600}),
                         CaseName());

// A ForDemo config follows whatever speed the host sets, so one connection is answered at three
// speeds in a row.
TEST(HostAtAnotherSpeed, ADemonstrationPrinterRunsAtTheHostsSpeed) {
    Bench bench(PrinterConfig::ForDemo(Model::MVT26));
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    const Bytes block = IdentificationBlock(bench.sim->Config());
    for (const std::uint32_t speed : {9600u, 2400u, 115200u}) {
        ASSERT_TRUE(bench.host->SetSpeed(speed));
        const Millis start = NowMs();
        ASSERT_TRUE(bench.host->Write(EscZ));
        EXPECT_EQ(bench.host->Read(32), block) << speed;
        // The 2 bytes of the request and the 32 of the block make 34, at 10 bits each on the wire,
        // times 1000 for milliseconds. After integer division that is 141 ms at 2400, 35 ms at
        // 9600 and 2 ms at 115200. The 1 added makes up for a clock that counts whole
        // milliseconds.
        EXPECT_GE(NowMs() - start + 1, 34u * 10'000 / speed) << "paced at the host's speed, " << speed;
    }
}

// --- Speed changes ---------------------------------------------------------------------------

struct SpeedChangeCase {
    std::string name;
    Model model;
    Bytes command;
    // Empty when the command leaves the speed as it is.
    std::optional<std::uint32_t> next;
};

class SpeedChange : public ::testing::TestWithParam<SpeedChangeCase> {};

// The printer answers the command that stores a speed at the old one (its acknowledgement in the
// link protocol) and runs at the new one from then on, on the same line: a host still at the old
// speed gets no identification, one that follows it does, and so does the next connection.
TEST_P(SpeedChange, TakesEffectOnceThePrinterHasAnsweredTheCommand) {
    const SpeedChangeCase& c = GetParam();
    Bench bench(c.model);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    const Bytes block = IdentificationBlock(bench.sim->Config());
    const std::uint32_t old = bench.sim->Config().speed;
    if (bench.sim->State().linkMode)
        ASSERT_EQ(bench.SendFramed(1, c.command), Ack(1)) << "acknowledged at the old speed";
    else
        ASSERT_TRUE(bench.SendRawAndWait(c.command));
    const std::uint32_t now = c.next.value_or(old);
    EXPECT_EQ(bench.sim->Config().speed, now);
    EXPECT_FALSE(bench.sim->State().nextSpeed.has_value());
    if (c.next) {
        EXPECT_NE(bench.Identify(), block) << "at the old speed";
    }
    ASSERT_TRUE(bench.host->SetSpeed(now));
    EXPECT_EQ(bench.Identify(), block);

    bench.host->Close();
    bench.host = std::make_unique<HostPort>(bench.sim->PortPath(), now);
    ASSERT_TRUE(bench.sim->WaitForConnections(2, WaitMs));
    EXPECT_EQ(bench.Identify(), block);
}

// A demonstration printer follows the host's speed until it is told one of its own: then it
// keeps that one, as a printer on a cable does, and a host at another speed no longer reaches it.
TEST(SpeedChange, ADemonstrationPrinterKeepsTheSpeedItIsGiven) {
    Bench bench(PrinterConfig::ForDemo(Model::KVD730));
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    const Bytes block = IdentificationBlock(bench.sim->Config());
    ASSERT_TRUE(bench.host->SetSpeed(57600));
    EXPECT_EQ(bench.Identify(), block) << "following the host";
    ASSERT_EQ(bench.SendFramed(1, {0x1B, 'S', 0x03}), Ack(1));
    EXPECT_FALSE(bench.sim->Config().followHostSpeed);
    EXPECT_EQ(bench.sim->Config().speed, 9600u);
    EXPECT_NE(bench.Identify(), block) << "the host at 57600";
    ASSERT_TRUE(bench.host->SetSpeed(9600));
    EXPECT_EQ(bench.Identify(), block);
}

// On the RT37, ESC S only picks a speed and ESC > 0 stores it; the ESC T behind it in the first
// case does not undo that. The KVD730 and KVD630 need ESC S alone. The codes do not rise with the
// speed: 5 is 57600 and 7 is 38400.
INSTANTIATE_TEST_SUITE_P(
    Codes, SpeedChange,
    ::testing::Values(
        SpeedChangeCase{"Rt37StoresItWithEscGreaterZero",
                        Model::RT37,
                        {0x1B, 'S', 0x03, 0x1B, '>', 0x00, 0x1B, 'T'},
                        9600},
        SpeedChangeCase{"Rt37CodeFourIs19200", Model::RT37, {0x1B, 'S', 0x04, 0x1B, '>', 0x00}, 19200},
        SpeedChangeCase{"Rt37WithoutTheStoreKeepsItsSpeed", Model::RT37, {0x1B, 'S', 0x03}, std::nullopt},
        SpeedChangeCase{"KvdStoresItAtOnce", Model::KVD730, {0x1B, 'S', 0x07}, 38400},
        SpeedChangeCase{"KvdCodeFiveIs57600", Model::KVD630, {0x1B, 'S', 0x05}, 57600},
        SpeedChangeCase{"KvdUnknownCodeChangesNothing", Model::SQT90, {0x1B, 'S', 0x09}, std::nullopt},
        SpeedChangeCase{
            "Mvt26HasNoSpeedCommand", Model::MVT26, {0x1B, 'S', 0x03, 0x1B, '>', 0x00}, std::nullopt}),
    CaseName());

// --- RT-21 power saving ----------------------------------------------------------------------

struct WakeCase {
    std::string name;
    Bytes first;
    // Quiet time between the first bytes and the ESC Z that follows them.
    int pauseMs;
    bool answers;
};

class Rt21Wake : public ::testing::TestWithParam<WakeCase> {};

TEST_P(Rt21Wake, AnswersOnlyAfterTheWakeUpPairAndAQuietLine) {
    const WakeCase& c = GetParam();
    // LeftAsleep keeps the bench from waking the printer, since the wake-up is what this test
    // sends itself.
    Bench bench(Model::RT21, Sleeper::LeftAsleep);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    // It is the connection that puts the RT-21 to sleep, so its state is checked after the
    // simulator has seen the port open.
    ASSERT_TRUE(bench.sim->WaitForConnections(1, WaitMs));
    ASSERT_TRUE(bench.sim->State().asleep);
    ASSERT_TRUE(bench.host->Write(c.first));
    Pause(c.pauseMs);
    ASSERT_TRUE(bench.host->Write(EscZ));

    const Bytes answer = bench.host->Read(32, ShortWindowMs);
    EXPECT_EQ(answer, c.answers ? IdentificationBlock(bench.sim->Config()) : Bytes{});
    EXPECT_EQ(CommandsNamed(*bench.sim, "ESC Z"), c.answers ? 1u : 0u);
    // A wrong handshake must not half wake the printer: it stays asleep and records no ESC Z.
    EXPECT_EQ(bench.sim->State().asleep, !c.answers);
}

// Two zero bytes in a row and a quiet line after them are both needed. PairWithTheRequestBehindIt
// has the pair but no quiet; PairBrokenByAnotherByte has two zeros with 0x01 between them, and its
// 80 ms of quiet do not help.
INSTANTIATE_TEST_SUITE_P(
    Handshakes, Rt21Wake,
    ::testing::Values(WakeCase{"NoWakeUp", {}, 0, false},
                      WakeCase{"PairWithTheRequestBehindIt", {0x00, 0x00, 0x1B, 0x5A}, 0, false},
                      WakeCase{"OneZeroAndAPause", {0x00}, 80, false},
                      WakeCase{"PairBrokenByAnotherByte", {0x00, 0x01, 0x00}, 80, false},
                      WakeCase{"PairAndAPause", {0x00, 0x00}, 80, true}),
    CaseName());

// So a host that skips the wake-up fails even after an earlier one woke the printer.
TEST(Rt21Sleep, FallsAsleepAgainWhenTheHostOpensTheLineAgain) {
    Bench bench(Model::RT21);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    const Bytes block = IdentificationBlock(bench.sim->Config());
    // Proves that the printer was awake on the first connection, so the sleep found below comes
    // from opening the line again.
    ASSERT_EQ(bench.Identify(), block);

    bench.host.reset();
    bench.host = std::make_unique<HostPort>(bench.sim->PortPath());
    ASSERT_TRUE(bench.sim->WaitForConnections(2, WaitMs));
    EXPECT_TRUE(bench.sim->State().asleep);
    ASSERT_TRUE(bench.host->Write(EscZ));
    EXPECT_TRUE(bench.host->Read(32, ShortWindowMs).empty());
    // Shows that the silence came from sleep and not from the new connection, which answers once
    // the printer is awake.
    ASSERT_TRUE(bench.WakeUp());
    EXPECT_EQ(bench.Identify(), block);
}

// --- The line as the host opens it ------------------------------------------------------------

// A late reply of an earlier session: a link header and the text behind it.
const Bytes StaleReply{0x81, 0x00, 0x00, 0x05, 'l', 'a', 't', 'e', '!'};

PrinterConfig Noisy(Model model) {
    PrinterConfig config = PrinterConfig::ForModel(model);
    // The stale bytes come at 60 ms, inside the 70 ms in which the host's own bytes are lost.
    config.faults.settleMs = 70;
    config.faults.staleAfterMs = 60;
    config.faults.staleBytes = StaleReply;
    return config;
}

TEST(NoisyConnect, WhatTheHostSendsAsItOpensIsLostAndTheStaleBytesComeLater) {
    PrinterSimulator sim(Noisy(Model::MVT26));
    ASSERT_TRUE(sim.Start());
    // The second round shows that the noise comes with each opening and not just the first. The
    // port is local to the loop body, so it is closed before the next one opens.
    for (std::size_t connection = 1; connection <= 2; ++connection) {
        const Millis opened = NowMs();
        HostPort host(sim.PortPath());
        ASSERT_TRUE(host.Write(EscZ));
        // Waits for one byte alone, to time its arrival; the rest is gathered after the time has
        // been checked.
        const Bytes first = host.Read(1, 1000);
        // Leaves 5 ms of slack below the 60 ms set in Noisy.
        EXPECT_GE(NowMs() - opened, 55u) << "connection " << connection;
        const Bytes heard = Concat(first, host.ReadFor(ShortWindowMs));
        EXPECT_EQ(heard, StaleReply) << "connection " << connection;
        // The request sent at the opening must leave no command behind. Round 1 therefore finds
        // none, and round 2 finds one, the request that round 1 sent after the line had settled.
        EXPECT_EQ(CommandsNamed(sim, "ESC Z"), connection - 1);

        ASSERT_TRUE(host.Write(EscZ));
        EXPECT_EQ(host.Read(32), IdentificationBlock(sim.Config())) << "the line has settled";
    }
}

// --- Data frames lost on the line -------------------------------------------------------------

TEST(LostDataFrames, AreNeitherTakenNorAcknowledgedWhileOtherFramesAre) {
    PrinterConfig config = PrinterConfig::ForModel(Model::KVD730);
    // The map is keyed by channel. The first number is how many data frames pass before the loss,
    // the second how many are then lost: channel 1 loses its second frame, and channel 16 loses
    // its first.
    config.faults.lostDataFrames[1] = FrameLoss{1, 1};
    config.faults.lostDataFrames[16] = FrameLoss{0, -1};
    Bench bench(config);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());

    EXPECT_EQ(bench.SendFramed(1, {0x1B, 'a', 0x01}), Ack(1)) << "one passes before the loss";
    ASSERT_TRUE(bench.host->Write(DataFrame(1, {0x1B, 'a', 0x02})));
    EXPECT_TRUE(bench.host->ReadFor(ShortWindowMs).empty());
    ASSERT_TRUE(bench.host->Write(DataFrame(16, {0x01})));
    EXPECT_TRUE(bench.host->ReadFor(ShortWindowMs).empty());
    EXPECT_TRUE(bench.PollPacket(1).has_value()) << "polls are not data frames";
    EXPECT_EQ(bench.SendFramed(1, {0x1B, 'a', 0x02}), Ack(1)) << "sent again, it is taken";

    // The lost frame left no trace, so ESC a 2 stands here once although it was sent twice.
    EXPECT_EQ(PayloadOf(bench.sim->Transcript(), FrameKind::Data, 1),
              (Bytes{0x1B, 'a', 0x01, 0x1B, 'a', 0x02}));
    EXPECT_TRUE(PayloadOf(bench.sim->Transcript(), FrameKind::Data, 16).empty());
    // The 2 comes from the repeated frame, the last one the printer took.
    EXPECT_EQ(bench.sim->State().alignment, 2);
}

} // namespace
} // namespace quillset::sim::test
