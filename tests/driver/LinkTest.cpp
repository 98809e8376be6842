#include "SimulatedPrinter.h"
#include "support/CpuTime.h"
#include "support/NamedCase.h"

#include <algorithm>
#include <numeric>

using namespace quillset;
using sim::FrameKind;
using sim::Model;

namespace {

// ESC Z, which the simulated KVD730 answers with a block of 32 bytes beginning with its name. The
// request fits in one frame, so a second data frame in the transcript means that it was sent
// again.
const std::array<std::uint8_t, 2> IdentifyRequest{0x1B, 0x5A};

// Repeats A to Z, so a terminator of 0x00 never occurs in it. As 1024 is no multiple of 26, the
// second full frame starts with K and not with A, and a lost or repeated frame would change the
// stream.
Bytes Pattern(std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>('A' + i % 26);
    return bytes;
}

std::vector<std::size_t> Sizes(const std::vector<sim::Received>& frames) {
    std::vector<std::size_t> sizes;
    for (const auto& frame : frames)
        sizes.push_back(frame.bytes.size());
    return sizes;
}

// Keeps the order of arrival, so a whole exchange with its retries can be compared as one list.
std::vector<FrameKind> Kinds(const std::vector<sim::Received>& transcript) {
    std::vector<FrameKind> kinds;
    for (const auto& entry : transcript)
        kinds.push_back(entry.kind);
    return kinds;
}

} // namespace

// --- Sending -------------------------------------------------------------------------------

TEST_F(SimulatedPrinter, ALargeBlockGoesOutInAcknowledgedFramesOf1024Bytes) {
    StartConnected(Model::KVD730);
    // 2200 bytes are two full frames of 1024 and a last one of 152. The sizes show the split, and
    // the joined stream shows that nothing was lost, doubled or moved.
    const Bytes block = Pattern(2200);
    EXPECT_TRUE(printer.Send(block.data(), block.size(), 3000));
    const auto frames = Frames(FrameKind::Data);
    EXPECT_EQ(Sizes(frames), (std::vector<std::size_t>{1024, 1024, 152}));
    EXPECT_EQ(PrinterStream(), block);
}

// At 9600 baud, with ten bits to a byte, 1024 bytes take more than a second on the wire. A sender
// that did not allow for this would give up on the acknowledgement too early and repeat the frame,
// which would appear as a further size in the list.
TEST_F(SimulatedPrinter, AFullFrameAt9600IsAcknowledgedOnceItHasCrossedTheWire) {
    Start(Model::KVD730, [](sim::PrinterConfig& c) { c.speed = 9600; });
    ASSERT_TRUE(Connect(9600));
    // Removes the traffic of the connection, so that what remains belongs to the block.
    simulator->ClearTranscript();
    const Bytes block = Pattern(2200);
    EXPECT_TRUE(printer.Send(block.data(), block.size(), 6000));
    EXPECT_EQ(Sizes(Frames(FrameKind::Data)), (std::vector<std::size_t>{1024, 1024, 152}))
        << "no frame may be sent twice";
    EXPECT_EQ(PrinterStream(), block);
}

TEST_F(SimulatedPrinter, TheProtocolOffPacketGoesFramedWithoutWaitingForAReply) {
    StartConnected(Model::RT37);
    const Millis start = NowMs();
    EXPECT_TRUE(printer.Send(ProtocolOffPacket));
    EXPECT_LT(NowMs() - start, 200u) << "no reply is awaited";
    // Send has returned without an acknowledgement, so the frame may still be on its way; the
    // simulator gets up to a second to record it.
    ASSERT_TRUE(simulator->WaitFor([](const auto& t) { return !t.empty(); }, 1000));
    const auto frames = Frames(FrameKind::Data);
    // Stops the test if the count is wrong, because frames[0] is read next.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes, Bytes(ProtocolOffPacket.begin(), ProtocolOffPacket.end()));
}

// The flags in the reply are set to 0x7F, and it still counts as an acknowledgement. If they were
// taken for an error, the request would go out a second time.
TEST_F(SimulatedPrinter, ByteZeroAloneDecidesAnAcknowledgement) {
    StartConnected(Model::KVD730, [](sim::PrinterConfig& c) { c.faults.acknowledgementFlags = 0x7F; });
    EXPECT_TRUE(printer.Send(IdentifyRequest));
    EXPECT_EQ(Frames(FrameKind::Data).size(), 1u);
}

TEST_F(SimulatedPrinter, ABusyPrinterGetsTheChunkAgainWithMoreTime) {
    StartConnected(Model::KVD730);
    simulator->Update([](sim::PrinterConfig& c) { c.faults.busyReplies = 1; });
    // The first deadline passes while the printer is busy; the renewed one still holds.
    const Millis start = NowMs();
    EXPECT_TRUE(printer.Send(IdentifyRequest.data(), IdentifyRequest.size(), 1));
    EXPECT_LT(NowMs() - start, 400u);
    // Two data frames with no open frame between them: a first busy reply leads to a plain repeat
    // and leaves the channel as it is.
    EXPECT_EQ(Kinds(simulator->Transcript()), (std::vector<FrameKind>{FrameKind::Data, FrameKind::Data}));
}

// The first busy reply brings a plain repeat, the second the way errors are handled: the channel
// is opened again and the chunk sent a third time, which the printer then accepts.
TEST_F(SimulatedPrinter, ASecondBusyReplyIsHandledAsAnError) {
    StartConnected(Model::KVD730);
    simulator->Update([](sim::PrinterConfig& c) { c.faults.busyReplies = 2; });
    EXPECT_TRUE(printer.Send(IdentifyRequest));
    EXPECT_EQ(Kinds(simulator->Transcript()),
              (std::vector<FrameKind>{FrameKind::Data, FrameKind::Data, FrameKind::Open, FrameKind::Data}));
}

TEST_F(SimulatedPrinter, AnErrorReplyReopensTheChannelAndSendsTheChunkAgain) {
    StartConnected(Model::KVD730);
    simulator->Update([](sim::PrinterConfig& c) { c.faults.errorReplies = 1; });
    EXPECT_TRUE(printer.Send(IdentifyRequest));
    const auto transcript = simulator->Transcript();
    EXPECT_EQ(Kinds(transcript), (std::vector<FrameKind>{FrameKind::Data, FrameKind::Open, FrameKind::Data}));
    // The comparison above does not stop the test when it fails, so the size is asserted before
    // elements 1 and 2 are used.
    ASSERT_EQ(transcript.size(), 3u);
    EXPECT_GE(transcript[2].timeMs - transcript[1].timeMs, 100u) << "a pause follows the reopen";
    EXPECT_EQ(simulator->Commands().back().name, "ESC Z");
}

TEST_F(SimulatedPrinter, APrinterThatNeverAcknowledgesFailsTheSendAtItsDeadline) {
    StartConnected(Model::KVD730);
    // A count of -1 does not run out, so the printer goes on answering busy.
    simulator->Update([](sim::PrinterConfig& c) { c.faults.busyReplies = -1; });
    const Millis start = NowMs();
    EXPECT_FALSE(printer.Send(IdentifyRequest.data(), IdentifyRequest.size(), 300));
    // The lower bound is the 300 ms asked for plus the 300 ms granted once. Further busy replies
    // must not grant more, or the call would go on for as long as the printer is busy.
    const Millis elapsed = NowMs() - start;
    EXPECT_GE(elapsed, 600u) << "busy once extends the deadline by 300 ms";
    EXPECT_LT(elapsed, 2500u);
}

// A plain port has no acknowledgement that could fail to come, so the failure has to show in the
// writing itself.
TEST_F(SimulatedPrinter, WithoutTheLinkProtocolASendOnAVanishedPortFails) {
    StartConnected(Model::MVT26);
    simulator->HangUp();
    EXPECT_FALSE(printer.Send(IdentifyRequest));
    EXPECT_FALSE(printer.WritePort(IdentifyRequest.data(), IdentifyRequest.size(), 100));
}

// The three calls could wait 5 seconds each, yet together they have to finish within 1.5, so the
// lost port must be noticed and not waited out. The receives report it as 0 bytes.
TEST_F(SimulatedPrinter, WithTheLinkProtocolAVanishedPortEndsEveryCallAtOnce) {
    StartConnected(Model::KVD730);
    simulator->HangUp();
    std::uint8_t reply[32] = {};
    const Millis start = NowMs();
    const double cpuBefore = ThreadCpuSeconds();
    EXPECT_FALSE(printer.Send(IdentifyRequest.data(), IdentifyRequest.size(), 5000));
    EXPECT_EQ(printer.Receive(reply, sizeof reply, 5000), 0);
    EXPECT_EQ(printer.ReceiveUntilByte(ChannelPrinter, reply, sizeof reply, 5000, 0), 0);
    EXPECT_LT(NowMs() - start, 1500u);
    // Processor time is limited as well, to catch a loop that keeps trying the dead port without a
    // pause.
    EXPECT_LT(ThreadCpuSeconds() - cpuBefore, 0.3);
}

// --- Receiving -----------------------------------------------------------------------------

TEST_F(SimulatedPrinter, BytesOfAPacketNotAskedForWaitForTheNextReceive) {
    StartConnected(Model::KVD730);
    ASSERT_TRUE(printer.Send(IdentifyRequest));
    std::array<std::uint8_t, 32> block{};
    // The packet holds 32 bytes and 10 are asked for, so the driver keeps the other 22.
    ASSERT_EQ(printer.Receive(block.data(), 10), 10);
    EXPECT_EQ(printer.LeftoverCount(), 22u);

    simulator->ClearTranscript();
    ASSERT_EQ(printer.Receive(block.data() + 10, 22), 22);
    EXPECT_TRUE(simulator->Transcript().empty()) << "the leftover alone answers without link traffic";
    EXPECT_EQ(std::string(block.begin(), block.begin() + 7), "KVD-730");
}

TEST_F(SimulatedPrinter, ALeftoverComesFirstAndTheNextPacketFillsTheRest) {
    StartConnected(Model::KVD730);
    ASSERT_TRUE(printer.Send(IdentifyRequest));
    std::array<std::uint8_t, 32> first{};
    ASSERT_EQ(printer.Receive(first.data(), 10), 10);
    ASSERT_TRUE(printer.Send(IdentifyRequest));
    std::array<std::uint8_t, 30> second{};
    // Of the 30 bytes wanted, 22 come from the first answer and 8 from the second, whose remaining
    // 24 become the new leftover.
    ASSERT_EQ(printer.Receive(second.data(), 30), 30);
    EXPECT_EQ(second[22], 'K') << "22 leftover bytes, then the next block from its start";
    EXPECT_EQ(printer.LeftoverCount(), 24u);
}

TEST_F(SimulatedPrinter, AReplySplitOverPacketsIsCollectedWithoutPauses) {
    StartConnected(Model::KVD730, [](sim::PrinterConfig& c) { c.faults.splitReplyPackets = 5; });
    ASSERT_TRUE(printer.Send(IdentifyRequest));
    std::array<std::uint8_t, 32> block{};
    EXPECT_EQ(printer.Receive(block.data(), block.size(), 1000), 32);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 7), "KVD-730");
    // 32 bytes in packets of 5 make six full packets and one of 2, hence seven polls. An eighth
    // would mean that a poll had come back without data.
    EXPECT_EQ(Frames(FrameKind::Poll).size(), 7u);
}

TEST_F(SimulatedPrinter, EmptyPollsRepeatEvery100msUntilTheDeadline) {
    StartConnected(Model::KVD730);
    std::uint8_t reply[4] = {};
    const Millis start = NowMs();
    EXPECT_EQ(printer.Receive(reply, sizeof reply, 450), 0);
    EXPECT_GE(NowMs() - start, 450u);
    const auto polls = Frames(FrameKind::Poll);
    // Polls at 0, 100, 200, 300 and 400 ms make five; one more or less is allowed for timing.
    EXPECT_GE(polls.size(), 4u);
    EXPECT_LE(polls.size(), 6u);
    for (std::size_t i = 1; i < polls.size(); ++i)
        EXPECT_GE(polls[i].timeMs - polls[i - 1].timeMs, 95u);
}

TEST_F(SimulatedPrinter, APacketLargerThanTheLeftoverBufferNeverOverrunsIt) {
    StartConnected(Model::KVD730);
    simulator->Update([](sim::PrinterConfig& c) { c.faults.oversizePacket = 3000; });
    ASSERT_TRUE(printer.Send(IdentifyRequest));
    std::array<std::uint8_t, 32> block{};
    EXPECT_EQ(printer.Receive(block.data(), block.size(), 2000), 32);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 7), "KVD-730");
    EXPECT_LE(printer.LeftoverCount(), LeftoverCapacity);
    // The excess was read off the line: the next exchange is in step.
    ASSERT_TRUE(printer.Send(IdentifyRequest));
    std::array<std::uint8_t, LeftoverCapacity> rest{};
    const int extra = printer.Receive(rest.data(), printer.LeftoverCount());
    // LeftoverCapacity bytes of the large packet were kept in all, and the caller already has 32
    // of them. The rest is handed out before the answer to the second request, which must then
    // begin with the name.
    EXPECT_EQ(extra, static_cast<int>(LeftoverCapacity - 32));
    EXPECT_EQ(printer.Receive(block.data(), block.size()), 32);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 7), "KVD-730");
}

// -1 marks a wrong call, as distinct from the 0 of a receive that got no bytes.
TEST_F(SimulatedPrinter, ReceiveWithoutABufferIsRefused) {
    StartConnected(Model::KVD730);
    EXPECT_EQ(printer.Receive(nullptr, 4), -1);
}

// In packets of 8 the terminator at index 11 arrives in the second packet with C and D behind it.
// Reading ends with that packet and not at that byte, so the count is 8 + 6 = 14 and does not tell
// where the terminator is.
TEST_F(SimulatedPrinter, ReceiveUntilByteStopsAtTheTerminatorAcrossPackets) {
    StartConnected(Model::KVD730, [](sim::PrinterConfig& c) { c.faults.splitReplyPackets = 8; });
    simulator->QueueReply(1, Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 0x00, 'C', 'D'});
    std::uint8_t reply[64] = {};
    EXPECT_EQ(printer.ReceiveUntilByte(ChannelPrinter, reply, sizeof reply, 1000, 0x00), 14)
        << "both packets count, the bytes behind the terminator included";
    EXPECT_EQ(reply[11], 0x00);
}

// The count of 1 is what separates an answer holding nothing but the terminator from no answer,
// which gives 0.
TEST_F(SimulatedPrinter, ReceiveUntilByteCountsAOneBytePacketHoldingTheTerminator) {
    StartConnected(Model::KVD730);
    simulator->QueueReply(1, Bytes{0x00});
    std::uint8_t reply[8] = {};
    EXPECT_EQ(printer.ReceiveUntilByte(ChannelPrinter, reply, sizeof reply, 1000, 0x00), 1);
}

TEST_F(SimulatedPrinter, ReceiveUntilByteKeepsWhatFitsAndDropsTheRest) {
    StartConnected(Model::KVD730);
    // The pattern contains no 0x00, so the full buffer ends the call with 16 bytes kept and 24
    // dropped. Had the 24 stayed behind, they would come ahead of the identify block below.
    simulator->QueueReply(1, Pattern(40));
    std::array<std::uint8_t, 16> reply{};
    EXPECT_EQ(printer.ReceiveUntilByte(ChannelPrinter, reply.data(), reply.size(), 1000, 0x00), 16);
    EXPECT_EQ(Bytes(reply.begin(), reply.end()), Pattern(16));
    ASSERT_TRUE(printer.Send(IdentifyRequest));
    std::array<std::uint8_t, 32> block{};
    EXPECT_EQ(printer.Receive(block.data(), block.size()), 32) << "the dropped bytes left the line in step";
    EXPECT_EQ(block[0], 'K');
}

TEST_F(SimulatedPrinter, ReceiveUntilByteOnAPlainPortReadsUntilTheTerminator) {
    StartConnected(Model::MVT26);
    simulator->SendUnasked(Bytes{'4', '2', '\r', 'x'});
    std::uint8_t reply[16] = {};
    const int got = printer.ReceiveUntilByte(ChannelPrinter, reply, sizeof reply, 1000, '\r');
    // A plain port has no packets, so the x may or may not arrive in the same read; only the three
    // bytes up to the carriage return are certain.
    EXPECT_GE(got, 3);
    EXPECT_EQ(reply[2], '\r');

    // Twenty letters without a zero meet a buffer of 8. Only the count is checked, since the x
    // sent before may still be ahead of them.
    simulator->SendUnasked(Pattern(20));
    std::uint8_t full[8] = {};
    const Millis start = NowMs();
    EXPECT_EQ(printer.ReceiveUntilByte(ChannelPrinter, full, sizeof full, 2000, 0x00), 8);
    EXPECT_LT(NowMs() - start, 1000u) << "a full buffer ends the wait";
}

// --- Channels and draining -----------------------------------------------------------------

TEST_F(SimulatedPrinter, ChannelsOpenAndCloseWithTheirAcknowledgement) {
    StartConnected(Model::KVD730);
    EXPECT_TRUE(printer.OpenChannel(ChannelContactless));
    EXPECT_TRUE(printer.CloseChannel(ChannelContactless));
    EXPECT_TRUE(printer.OpenChannel(ChannelSmartCard));
    EXPECT_FALSE(printer.OpenChannel(5)) << "an unknown channel is refused";
    EXPECT_EQ(Frames(FrameKind::Close, ChannelContactless).size(), 1u);
}

// A drain that took 0xFF for an end mark would stop early, and the read of one byte would then
// return 1.
TEST_F(SimulatedPrinter, DrainInputEatsEveryWaitingByteIncludingFF) {
    StartConnected(Model::MVT26);
    simulator->SendUnasked(Bytes(300, 0xFF));
    printer.DrainInput();
    std::uint8_t byte = 0;
    EXPECT_EQ(printer.ReadPort(&byte, 1, 50), 0);
}

// --- One pump behind both receives ---------------------------------------------------------------

struct PumpCase {
    std::string name;
    // Applied to the simulator's settings after the link is up, so the connection itself runs
    // without the fault.
    std::function<void(sim::Faults&)> fault;
    std::size_t delivered;    // of the 14-byte reply
    std::size_t leftover = 0; // kept by ReceiveOnChannel for the next receive; dropped by the other
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

enum class Entry { ReceiveOnChannel, ReceiveUntilByte };

class PacketPump : public SimulatedPrinter,
                   public testing::WithParamInterface<std::tuple<PumpCase, Entry>> {};

// Both receives poll, pause after a refused or empty poll, and drain a packet cut short, the same
// way; they differ only in when they stop and in where the rest of a packet larger than asked
// goes (the leftover, for ReceiveOnChannel's next call; dropped by ReceiveUntilByte). Either way
// the next exchange finds the line in step.
TEST_P(PacketPump, DeliversTheSameAndLeavesTheLineInStep) {
    // The lambda below captures c, which C++ allows for a structured binding from C++20 on.
    const auto& [c, entry] = GetParam();
    StartConnected(Model::KVD730);
    simulator->Update([&](sim::PrinterConfig& config) { c.fault(config.faults); });
    // The only zero is the last byte, and the reply is as long as the buffer, so the byte count
    // and the terminator stop their receives at the same place.
    const Bytes reply{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 0x00};
    simulator->QueueReply(1, reply);
    std::array<std::uint8_t, 14> got{};
    const int count = entry == Entry::ReceiveOnChannel
                          ? printer.ReceiveOnChannel(ChannelPrinter, got.data(), got.size(), 3000)
                          : printer.ReceiveUntilByte(ChannelPrinter, got.data(), got.size(), 3000, 0x00);
    EXPECT_EQ(count, static_cast<int>(c.delivered));
    // A count of -1 would put the iterator before the start of the array, so it is raised to 0.
    EXPECT_EQ(Bytes(got.begin(), got.begin() + std::max(count, 0)),
              Bytes(reply.begin(), reply.begin() + c.delivered));
    const std::size_t leftover = entry == Entry::ReceiveOnChannel ? c.leftover : 0;
    EXPECT_EQ(printer.LeftoverCount(), leftover);
    std::array<std::uint8_t, LeftoverCapacity> rest{};
    // Empties the leftover, which would otherwise come ahead of the identify block. Where nothing
    // was kept, this asks for 0 bytes and gets 0.
    EXPECT_EQ(printer.Receive(rest.data(), leftover), static_cast<int>(leftover));
    // Clears the fault, so that the closing exchange shows the state of the line and does not meet
    // the fault again.
    simulator->Update([](sim::PrinterConfig& config) { config.faults = {}; });
    ASSERT_TRUE(printer.Send(IdentifyRequest));
    std::array<std::uint8_t, 32> block{};
    EXPECT_EQ(printer.Receive(block.data(), block.size()), 32);
    EXPECT_EQ(block[0], 'K');
}

// Combine runs each fault through both entries, ten tests in all. LargerThanAsked makes the packet
// 40 bytes long, and 40 less the 14 asked for leaves 26. In CutShort 5 bytes arrive, and both
// receives hand those over instead of reporting a failure.
INSTANTIATE_TEST_SUITE_P(
    Link, PacketPump,
    testing::Combine(
        testing::Values(PumpCase{"Whole", [](sim::Faults&) {}, 14},
                        PumpCase{"SplitOverPackets", [](sim::Faults& f) { f.splitReplyPackets = 5; }, 14},
                        PumpCase{"PollUnanswered", [](sim::Faults& f) { f.droppedReplies = 1; }, 14},
                        PumpCase{"LargerThanAsked", [](sim::Faults& f) { f.oversizePacket = 40; }, 14, 26},
                        PumpCase{"CutShort", [](sim::Faults& f) { f.cutPacket = 5; }, 5}),
        testing::Values(Entry::ReceiveOnChannel, Entry::ReceiveUntilByte)),
    [](const testing::TestParamInfo<std::tuple<PumpCase, Entry>>& row) {
        // The entry is part of the name because names within a suite must be unique:
        // CutShortOnChannel and CutShortUntilByte.
        return std::get<0>(row.param).name +
               (std::get<1>(row.param) == Entry::ReceiveOnChannel ? "OnChannel" : "UntilByte");
    });

// --- A frame cut short -----------------------------------------------------------------------

namespace {

// Where the printer's frame stops: in the acknowledgement of the serial number's request (4
// bytes), or in the poll reply that carries the serial number (a 4-byte header and 14 bytes).
// What comes after it: the next commands on the same connection, or a new program's connection.
struct CutCase {
    std::string name;
    int framesWhole; // 0: the acknowledgement is cut; 1: the poll reply
    std::size_t bytesSent;
    bool nextConnection = false;
};

std::vector<CutCase> EveryCutPosition() {
    std::vector<CutCase> cases;
    for (std::size_t at = 1; at < 4; ++at) {
        cases.push_back({"AcknowledgementAfter" + std::to_string(at), 0, at});
        cases.push_back({"AcknowledgementAfter" + std::to_string(at) + "ThenANewConnection", 0, at, true});
    }
    for (std::size_t at = 1; at < 4 + 14; ++at)
        cases.push_back({"ReplyAfter" + std::to_string(at), 1, at});
    return cases;
}

class CutFrame : public SimulatedPrinter, public testing::WithParamInterface<CutCase> {};

constexpr std::string_view SerialText = "TRV730042KV05";

} // namespace

// A frame that stops part-way, at any byte of its header or its data, fails its read within the
// read's time and is never taken as a whole one. The rest of it is lost, but a printer whose
// acknowledgement was cut took the command and holds its answer: the next exchanges, on this
// connection or a later program's, get their own replies and not that one.
TEST_P(CutFrame, FailsItsReadAndLeavesTheLineInStep) {
    const CutCase& c = GetParam();
    StartConnected(Model::KVD730, [](sim::PrinterConfig& config) { config.info.voltage = 81; });
    simulator->Update([&](sim::PrinterConfig& config) {
        config.faults.cutFrame = {c.framesWhole, c.bytesSent};
    });
    std::string serial;
    const Millis start = NowMs();
    EXPECT_FALSE(printer.ReadSerial(serial)) << "taken: \"" << serial << "\"";
    EXPECT_LT(NowMs() - start, 3000u) << "a cut frame ends its read at the read's deadline";

    TDPrinter later;
    if (c.nextConnection) {
        printer.Disconnect();
        ASSERT_TRUE(later.Connect(family, simulator->PortName(), simulator->Config().speed));
        EXPECT_EQ(later.PrinterName(), "KVD-730");
    }
    TDPrinter& next = c.nextConnection ? later : printer;
    std::uint8_t voltage = 0;
    EXPECT_TRUE(next.ReadVoltage(voltage));
    EXPECT_EQ(voltage, 81) << "the next command's reply, not the cut one's";
    EXPECT_TRUE(next.ReadSerial(serial));
    EXPECT_EQ(serial, SerialText);
}

INSTANTIATE_TEST_SUITE_P(EveryPosition, CutFrame, testing::ValuesIn(EveryCutPosition()),
                         [](const testing::TestParamInfo<CutCase>& row) { return row.param.name; });

namespace {

struct LateCase {
    std::string name;
    std::uint32_t readyAfterMs; // after the request reaches the printer
    std::size_t packetBytes;    // 0: the reply in one packet
    bool takenInTime;
};

class LateAnswer : public SimulatedPrinter, public testing::WithParamInterface<LateCase> {};

} // namespace

// A printer that answers late. At 1200 bit/s the polls within the wait reach the printer 167 ms
// apart, the last some 130 ms before the wait ends. An answer ready just before the wait ends is
// taken out by the poll that follows the unanswered request, and the next command reads its own
// reply. One ready between the last two polls of the wait begins some 90 ms before its end, in
// packets of a byte: each costs more on the wire than the poll the wait gains for it, and the
// reply comes in whole only with the time what may still come needs from its first packet on.
TEST_P(LateAnswer, IsNeverTakenForTheNextCommands) {
    const LateCase& c = GetParam();
    StartConnected(Model::KVD730, [](sim::PrinterConfig& config) {
        config.speed = 1200;
        config.info.voltage = 81;
    });
    simulator->Update([&](sim::PrinterConfig& config) {
        config.faults.lateReplies = 1;
        config.faults.lateReplyMs = c.readyAfterMs;
        config.faults.splitReplyPackets = c.packetBytes;
    });
    std::string serial;
    EXPECT_EQ(printer.ReadSerial(serial), c.takenInTime) << "read: \"" << serial << "\"";
    if (c.takenInTime) {
        EXPECT_EQ(serial, SerialText);
    }
    std::uint8_t voltage = 0;
    EXPECT_TRUE(printer.ReadVoltage(voltage));
    EXPECT_EQ(voltage, 81) << "the next command's reply, not the late one";
    EXPECT_TRUE(printer.ReadSerial(serial));
    EXPECT_EQ(serial, SerialText);
}

INSTANTIATE_TEST_SUITE_P(At1200, LateAnswer,
                         testing::Values(LateCase{"ReadyAsTheWaitEnds", CommandTimeoutMs, 0, false},
                                         LateCase{"BegunLateInTheWaitInPackets", CommandTimeoutMs - 180, 1,
                                                  true}),
                         [](const testing::TestParamInfo<LateCase>& row) { return row.param.name; });
