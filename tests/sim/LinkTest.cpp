/*
 * Drives a simulated printer through a host port and checks the framed link protocol byte by byte:
 * polling, header replies, injected faults, the transcript and recovery from noise. Each test
 * builds a Bench from a model or a config, requires an open port, writes requests and compares
 * what comes back. A data frame is acknowledged first, and the reply to the command inside it
 * comes out only when the host polls that channel. Faults live in the PrinterConfig and are set
 * before the Bench is built or through Update while it runs, so their place among the writes
 * decides which reply they hit.
 */
#include "HostPort.h"
#include "link/Clock.h"
#include "support/NamedCase.h"

#include <functional>
#include <gtest/gtest.h>

namespace quillset::sim::test {
namespace {

// The reply to this request is 32 bytes long, the size that the packet checks below count on.
const Bytes EscZ{0x1B, 0x5A};
// Its effect can be counted in State().resets, which tells a processed frame from one that was
// merely received.
const Bytes EscAt{0x1B, 0x40};

// --- polls and packets ---------------------------------------------------------------------

struct SplitCase {
    // Packet limit in bytes; 0 leaves the reply whole.
    std::size_t split;
    // Expected packet sizes in poll order, adding up to the 32 bytes of the reply.
    std::vector<std::size_t> packets;
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe a
// failing case, as these rows have no name.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << "split " << c.split;
}

class SplitPacketTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPacketTest, ReplyComesOutInPacketsOfAtMostTheLimitThenNothingWaits) {
    Bench bench(Model::KVD730);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    bench.sim->Update([&](PrinterConfig& c) { c.faults.splitReplyPackets = GetParam().split; });
    ASSERT_EQ(bench.SendFramed(1, EscZ), Ack(1));

    Bytes joined;
    for (const std::size_t size : GetParam().packets) {
        const std::optional<Bytes> packet = bench.PollPacket(1);
        // Must stop the test on failure, because the lines after it dereference the packet.
        ASSERT_TRUE(packet);
        EXPECT_EQ(packet->size(), size);
        joined.insert(joined.end(), packet->begin(), packet->end());
    }
    // Comparing with Bytes{} demands a poll that was answered without data; an empty optional
    // would fail here.
    EXPECT_EQ(bench.PollPacket(1), Bytes{}) << "nothing left";
    EXPECT_EQ(joined.size(), 32u);
    EXPECT_EQ(std::string(joined.begin(), joined.begin() + 7), "KVD-730");
}

// A limit of 10 cuts 32 bytes into 10 + 10 + 10 + 2, and 31 leaves a last packet of one byte. At
// 32 or above the reply fits into one packet.
INSTANTIATE_TEST_SUITE_P(Limits, SplitPacketTest,
                         ::testing::Values(SplitCase{0, {32}}, SplitCase{10, {10, 10, 10, 2}},
                                           SplitCase{32, {32}}, SplitCase{31, {31, 1}},
                                           SplitCase{1000, {32}}));

TEST(PollTest, EachReplyIsItsOwnPacket) {
    Bench bench(Model::KVD730);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    // Both requests travel in one data frame and get one acknowledgement, yet their replies are
    // not merged: two polls give 32 bytes each, not one of 64.
    ASSERT_EQ(bench.SendFramed(1, Concat(EscZ, EscZ)), Ack(1));

    EXPECT_EQ(bench.PollPacket(1)->size(), 32u);
    EXPECT_EQ(bench.PollPacket(1)->size(), 32u);
    EXPECT_EQ(bench.PollPacket(1), Bytes{});
}

TEST(PollTest, OversizePacketSendsTheReplyThenFillerAndOnlyOnce) {
    Bench bench(Model::KVD730);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    bench.sim->Update([](PrinterConfig& c) { c.faults.oversizePacket = 3000; });
    // This poll also shows that an empty channel does not use up the fault, since the reply polled
    // next is still padded.
    EXPECT_EQ(bench.PollPacket(1), Bytes{}) << "an empty channel is not padded";
    ASSERT_EQ(bench.SendFramed(1, EscZ), Ack(1));

    const std::optional<Bytes> packet = bench.PollPacket(1);
    ASSERT_TRUE(packet);
    ASSERT_EQ(packet->size(), 3000u);
    EXPECT_EQ(std::string(packet->begin(), packet->begin() + 7), "KVD-730");
    // Bytes 0 to 31 are the reply itself, so the zero filler runs from 32 to 2999. The size check
    // above keeps these iterators in range.
    EXPECT_TRUE(std::all_of(packet->begin() + 32, packet->end(), [](std::uint8_t b) { return b == 0; }));
    // The simulator resets the setting once it has padded a packet, which is why the second
    // request gets a plain 32 bytes.
    EXPECT_EQ(bench.sim->Config().faults.oversizePacket, 0u);

    ASSERT_EQ(bench.SendFramed(1, EscZ), Ack(1));
    EXPECT_EQ(bench.PollPacket(1)->size(), 32u);
}

TEST(PollTest, ReplyOfOneChannelWaitsOnThatChannelOnly) {
    Bench bench(Model::KVD730);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    ASSERT_EQ(bench.SendFramed(1, EscZ), Ack(1));

    // The other channels are polled first, so the last poll also proves that they did not use up
    // the reply.
    EXPECT_EQ(bench.PollPacket(16), Bytes{});
    EXPECT_EQ(bench.PollPacket(2), Bytes{});
    EXPECT_EQ(bench.PollPacket(1)->size(), 32u);
}

struct QueuedCase {
    std::string name;
    Model model;
    std::uint8_t channel;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class QueueReplyTest : public ::testing::TestWithParam<QueuedCase> {};

TEST_P(QueueReplyTest, QueuedReplyReachesTheHostByTheCurrentProtocol) {
    Bench bench(GetParam().model);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    // The NUL and the 0xFF are there so that a path treating the reply as text and cutting it at a
    // terminator would fail.
    const Bytes reply{'4', '2', 0x00, 0xFF};
    bench.sim->QueueReply(GetParam().channel, reply);

    if (bench.sim->State().linkMode) {
        // For channel 1 the first poll takes the reply and the second, on the same channel, finds
        // nothing. For channel 16 it is the other way round.
        EXPECT_EQ(bench.PollPacket(1), GetParam().channel == 1 ? reply : Bytes{});
        EXPECT_EQ(bench.PollPacket(GetParam().channel), GetParam().channel == 1 ? Bytes{} : reply);
    } else {
        // Asking for one byte more than expected lets a surplus byte show up in the comparison.
        EXPECT_EQ(bench.host->Read(reply.size() + 1, ShortWindowMs), reply);
    }
}

INSTANTIATE_TEST_SUITE_P(Protocols, QueueReplyTest,
                         ::testing::Values(QueuedCase{"LinkedPrinter", Model::KVD730, 1},
                                           QueuedCase{"LinkedContactless", Model::KVD730, 16},
                                           QueuedCase{"Raw", Model::MVT26, 1}),
                         CaseName());

// --- replies to every kind of header -------------------------------------------------------

struct HeaderCase {
    std::string name;
    Bytes request;
    Bytes reply;
};

class HeaderReplyTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderReplyTest, PrinterAnswersWithTheExpectedHeader) {
    Bench bench(Model::KVD730);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    // The request is written as it stands, without waiting for an acknowledgement, because many
    // rows expect a refusal.
    ASSERT_TRUE(bench.host->Write(GetParam().request));
    EXPECT_EQ(bench.host->Read(GetParam().reply.size() + 1, 300), GetParam().reply);
}

// An accepted header comes back with the top bit of the channel set, so a poll of channel 16 is
// answered with 0x90. A refused one keeps the plain channel and has 0x01 in the second byte, as in
// 0x05, 0x01 for channel 5.
INSTANTIATE_TEST_SUITE_P(
    Kinds, HeaderReplyTest,
    ::testing::Values(HeaderCase{"OpenPrinter", Frame(1, 0), Ack(1)},
                      HeaderCase{"CloseSmartCard", Frame(2, 1), Ack(2)},
                      HeaderCase{"OpenContactless", Frame(16, 0), Ack(16)},
                      HeaderCase{"DataOnContactless", DataFrame(16, {0x01, 0x02}), Ack(16)},
                      HeaderCase{"EmptyPollOnContactless", PollFrame(16), {0x90, 0, 0, 0}},
                      HeaderCase{"UnknownChannelRefused", Frame(5, 0), {0x05, 0x01, 0, 0}},
                      HeaderCase{"UnknownChannelDataRefused", DataFrame(9, {1, 2, 3}), {0x09, 0x01, 0, 0}},
                      HeaderCase{"ChannelZeroPollRefused", Frame(0, 3), {0x00, 0x01, 0, 0}},
                      HeaderCase{"StatusOffThePrinterChannelRefused", Frame(2, 4), {0x02, 0x01, 0, 0}},
                      HeaderCase{"UnknownKindRefused", Frame(1, 7), {0x01, 0x01, 0, 0}},
                      HeaderCase{"EmptyDataFrameRefused", DataFrame(1, {}), {0x01, 0x01, 0, 0}},
                      HeaderCase{"DefaultLinkStatus", Frame(1, 4), {0x81, 0, 0, 5, 0, 0, 0, 0, 0}}),
    CaseName());

TEST(LinkStatusTest, ReplyCarriesTheConfiguredFields) {
    PrinterConfig config = PrinterConfig::ForModel(Model::RT37);
    // The test sends a link header at once, with no step to switch the protocol on, so the printer
    // has to start in it.
    config.startInLinkMode = true;
    config.linkStatus = LinkStatus{0x1234, 0x04, {0xAB, 0xCD}};
    Bench bench(config);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());

    ASSERT_TRUE(bench.host->Write({0x01, 0x04, 0x00, 0x00}));
    // The header announces 5 bytes. 0x1234 follows high byte first, as 0x12 and 0x34, then 0x04
    // and the last two bytes in their given order.
    EXPECT_EQ(bench.host->Read(10, 300), (Bytes{0x81, 0, 0, 5, 0x12, 0x34, 0x04, 0xAB, 0xCD}));
}

// --- faults on data frames -----------------------------------------------------------------

struct FaultCase {
    std::string name;
    // Chooses the counter to set, so one test body serves all three faults.
    std::function<void(Faults&, int)> set;
    // Number of replies the fault spoils before it runs out; -1 never runs out.
    int count;
    Bytes refusal; // empty: no reply at all
    // How many of the three frames sent are refused. It differs from count when that is -1.
    int refusedFrames;
};

class DataFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DataFaultTest, RefusedFramesAreNotProcessedAndTheFaultRunsOut) {
    const FaultCase& c = GetParam();
    Bench bench(Model::KVD730);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    bench.sim->Update([&](PrinterConfig& config) { c.set(config.faults, c.count); });

    constexpr int Frames = 3;
    for (int i = 0; i < Frames; ++i) {
        ASSERT_TRUE(bench.host->Write(DataFrame(1, EscAt)));
        const bool refused = i < c.refusedFrames;
        // A dropped reply is proved by listening for a whole window and hearing nothing; otherwise
        // one 4-byte header is due.
        const Bytes reply =
            refused && c.refusal.empty() ? bench.host->ReadFor(ShortWindowMs) : bench.host->Read(4);
        EXPECT_EQ(reply, refused ? c.refusal : Ack(1)) << "frame " << i;
    }
    // Refused frames are recorded too, so all three must be in the transcript before the counts
    // below are compared.
    ASSERT_TRUE(
        bench.sim->WaitFor([](const std::vector<Received>& t) { return t.size() == Frames; }, WaitMs));
    // With BusyTwice, frames 0 and 1 are refused and only frame 2 takes effect: 3 - 2 = 1 reset.
    EXPECT_EQ(bench.sim->State().resets, Frames - c.refusedFrames);
    // The command is two bytes long, so three frames give 6 bytes whether or not they were
    // processed.
    EXPECT_EQ(PayloadOf(bench.sim->Transcript(), FrameKind::Data, 1).size(), 2u * Frames)
        << "every frame received";
}

// This setter and the two after it change one counter each, so a table row brings only one fault
// into play.
void SetBusy(Faults& f, int n) {
    f.busyReplies = n;
}
void SetError(Faults& f, int n) {
    f.errorReplies = n;
}
void SetDropped(Faults& f, int n) {
    f.droppedReplies = n;
}

// Busy puts 0x02 in the second header byte and error 0x01. The empty refusal of the dropped rows
// selects the silent branch of the test.
INSTANTIATE_TEST_SUITE_P(Faults, DataFaultTest,
                         ::testing::Values(FaultCase{"BusyOnce", SetBusy, 1, {0x01, 0x02, 0, 0}, 1},
                                           FaultCase{"BusyTwice", SetBusy, 2, {0x01, 0x02, 0, 0}, 2},
                                           FaultCase{"BusyAlways", SetBusy, -1, {0x01, 0x02, 0, 0}, 3},
                                           FaultCase{"ErrorOnce", SetError, 1, {0x01, 0x01, 0, 0}, 1},
                                           FaultCase{"ErrorAlways", SetError, -1, {0x01, 0x01, 0, 0}, 3},
                                           FaultCase{"DroppedOnce", SetDropped, 1, {}, 1},
                                           FaultCase{"DroppedTwice", SetDropped, 2, {}, 2}),
                         CaseName());

TEST(AcknowledgementTest, AcceptedDataFramesCarryTheConfiguredFlags) {
    PrinterConfig config = PrinterConfig::ForModel(Model::KVD730);
    config.faults.acknowledgementFlags = 0x7F;
    Bench bench(config);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());

    // Flags do not mean refusal: the top bit of the first byte still marks acceptance, and the
    // reset counted next shows that the command ran.
    EXPECT_EQ(bench.SendFramed(1, EscAt), (Bytes{0x81, 0x7F, 0, 0}));
    EXPECT_EQ(bench.sim->State().resets, 1);
    ASSERT_TRUE(bench.host->Write(Frame(1, 0)));
    EXPECT_EQ(bench.host->Read(4), Ack(1)) << "other headers keep a clean flags byte";
}

TEST(DroppedReplyTest, DroppedPollKeepsTheReplyForTheNextPoll) {
    Bench bench(Model::KVD730);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    ASSERT_EQ(bench.SendFramed(1, EscZ), Ack(1));
    // Set only after the data frame is acknowledged; any earlier, the fault would swallow that
    // acknowledgement instead of the answer to the poll.
    bench.sim->Update([](PrinterConfig& c) { c.faults.droppedReplies = 1; });

    ASSERT_TRUE(bench.host->Write(PollFrame(1)));
    EXPECT_TRUE(bench.host->ReadFor(ShortWindowMs).empty());
    EXPECT_EQ(bench.PollPacket(1)->size(), 32u);
}

TEST(DroppedReplyTest, DroppedProbeIsAnsweredOnTheNextTry) {
    PrinterConfig config = PrinterConfig::ForModel(Model::KVD630);
    config.faults.droppedReplies = 1;
    Bench bench(config);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());

    // Four zero bytes make a complete probe, so the second try starts on a frame boundary although
    // the first went unanswered.
    ASSERT_TRUE(bench.host->Write({0, 0, 0, 0}));
    EXPECT_TRUE(bench.host->ReadFor(ShortWindowMs).empty());
    ASSERT_TRUE(bench.host->Write({0, 0, 0, 0}));
    EXPECT_EQ(bench.host->Read(4), (Bytes{0x80, 0, 0, 0}));
}

struct SilentCase {
    std::string name;
    Model model;
};

class SilentCommandTest : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentCommandTest, SilencedCommandGivesNoDataButTheNextOneDoes) {
    PrinterConfig config = PrinterConfig::ForModel(GetParam().model);
    // One command uses this up, so Identify at the end of the test gets its answer.
    config.faults.silentCommands = 1;
    Bench bench(config);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());

    if (bench.sim->State().linkMode) {
        ASSERT_EQ(bench.SendFramed(1, EscZ), Ack(1)) << "the frame itself is accepted";
        EXPECT_EQ(bench.PollPacket(1), Bytes{});
    } else {
        ASSERT_TRUE(bench.SendRawAndWait(EscZ));
        // Without the link protocol there is no poll to answer, so silence on the line is the
        // sign.
        EXPECT_TRUE(bench.host->ReadFor(ShortWindowMs).empty());
    }
    EXPECT_EQ(bench.Identify().size(), 32u);
}

INSTANTIATE_TEST_SUITE_P(Modes, SilentCommandTest,
                         ::testing::Values(SilentCase{"Linked", Model::KVD730},
                                           SilentCase{"Raw", Model::MVT26}),
                         CaseName());

// --- transcript and noise ------------------------------------------------------------------

TEST(TranscriptTest, EveryFrameIsRecordedWithItsKindChannelPayloadAndTime) {
    Bench bench(Model::KVD730);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    const Millis before = NowMs();

    // Each answer is read before the next frame is written, which fixes the order of the four
    // records.
    ASSERT_TRUE(bench.host->Write({0, 0, 0, 0}));
    ASSERT_EQ(bench.host->Read(4).size(), 4u);
    ASSERT_EQ(bench.SendFramed(1, EscZ), Ack(1));
    ASSERT_TRUE(bench.PollPacket(1));
    ASSERT_TRUE(bench.host->Write(Frame(16, 1)));
    ASSERT_EQ(bench.host->Read(4).size(), 4u);
    const Millis after = NowMs();

    const std::vector<Received> transcript = bench.sim->Transcript();
    ASSERT_EQ(transcript.size(), 4u);
    const std::vector<std::pair<FrameKind, std::uint8_t>> expected{
        {FrameKind::Probe, 0}, {FrameKind::Data, 1}, {FrameKind::Poll, 1}, {FrameKind::Close, 16}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(transcript[i].kind, expected[i].first) << i;
        EXPECT_EQ(transcript[i].channel, expected[i].second) << i;
        EXPECT_EQ(transcript[i].bytes, i == 1 ? EscZ : Bytes{}) << i;
        // Times may be equal but must not run backwards; the first is held against the clock
        // reading taken before any frame.
        EXPECT_GE(transcript[i].timeMs, i == 0 ? before : transcript[i - 1].timeMs) << i;
        EXPECT_LE(transcript[i].timeMs, after) << i;
    }
    // Only the data frame holds a command; the probe, the poll and the close add none.
    ASSERT_EQ(bench.sim->Commands().size(), 1u);
    EXPECT_EQ(bench.sim->Commands()[0].bytes, EscZ);

    bench.sim->ClearTranscript();
    EXPECT_TRUE(bench.sim->Transcript().empty());
    EXPECT_TRUE(bench.sim->Commands().empty());
}

struct NoiseCase {
    std::string name;
    Bytes noise;
    Bytes reply;        // what the printer answers to the noise
    bool leavesPartial; // an unfinished frame that only the idle time clears
};

class NoiseTest : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(NoiseTest, LinkUnderstandsTheNextFrameAfterNoise) {
    const NoiseCase& c = GetParam();
    Bench bench(Model::KVD730);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());

    ASSERT_TRUE(bench.host->Write(c.noise));
    // Rows that leave a partial frame expect no reply, so this asks for 0 bytes and the wait below
    // does the checking.
    EXPECT_EQ(bench.host->Read(c.reply.size(), 300), c.reply);
    if (c.leavesPartial) {
        // The abandoned bytes are recorded as Other once the printer gives up on them. Without
        // this wait, the 0x01 that starts the next header would complete the HalfHeader bytes to a
        // data header announcing one byte.
        ASSERT_TRUE(bench.sim->WaitFor(
            [](const std::vector<Received>& t) { return !t.empty() && t.back().kind == FrameKind::Other; },
            WaitMs));
    }
    ASSERT_TRUE(bench.host->Write(Frame(1, 0)));
    EXPECT_EQ(bench.host->Read(5, 300), Ack(1));
}

// A length of 0xFFFF is refused on the header alone, while 0x0010 is accepted and leaves the
// printer waiting for 15 more of its 16 bytes.
INSTANTIATE_TEST_SUITE_P(
    Noise, NoiseTest,
    ::testing::Values(NoiseCase{"AllOnes", {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0x01, 0, 0}, false},
                      NoiseCase{
                          "DataLongerThanAnyFrame", {0x01, 0x02, 0xFF, 0xFF}, {0x01, 0x01, 0, 0}, false},
                      NoiseCase{"HalfHeader", {0x01, 0x02, 0x00}, {}, true},
                      NoiseCase{"HeaderWithoutItsData", {0x01, 0x02, 0x00, 0x10, 0x1B}, {}, true},
                      NoiseCase{"LoneNul", {0x00}, {}, true}),
    CaseName());

} // namespace
} // namespace quillset::sim::test
