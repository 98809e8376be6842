/*
 * Checks the framing layer against a simulated modem in both directions. Sending cases hand a
 * payload to SendFrame and inspect the frame the simulator recorded; receiving cases push raw
 * bytes from the simulator and look at what ReceiveFrame or PollModem makes of them. Except for
 * the test about a missing port, the line is first brought up with StartMultiplexed. A frame is a
 * start byte, two bytes that share length and kind, the payload and a checksum.
 */
#include "modem/Frames.h"

#include "ModemBench.h"
#include "sim/ModemWire.h"
#include "support/NamedCase.h"

using namespace quillset;
using namespace quillset::modem;
using namespace quillset::modem::test;

namespace {

struct SentCase {
    std::string name;
    FrameKind kind;
    Bytes payload;
    Bytes header;
    // Written out as a number, so the expected value does not depend on how FrameKind is defined.
    std::uint8_t kindOnTheWire;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class SentFrames : public ModemBench, public testing::WithParamInterface<SentCase> {};

Bytes Concat(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The sum is taken before the byte is appended, so it covers start byte, header and payload but
// not itself.
Bytes WithChecksum(Bytes frame) {
    frame.push_back(sim::modemwire::Checksum(frame));
    return frame;
}

// Follows a case's own bytes: reading it whole proves that the reader stopped exactly at the end
// of the frame before.
const Bytes SyncFrame = sim::modemwire::AtFrame("\r\nSYNC\r\n");

} // namespace

TEST_P(SentFrames, CarryTheirHeaderPayloadAndChecksum) {
    StartMultiplexed();
    const SentCase& row = GetParam();
    ASSERT_TRUE(SendFrame(row.kind, row.payload, AnswerMs));
    // SendFrame's success does not show that the simulator has recorded the frame yet, and front()
    // needs at least one entry.
    ASSERT_TRUE(
        modem->WaitFor([](const sim::ModemRecord& record) { return !record.frames.empty(); }, AnswerMs));
    const sim::ModemFrame frame = Frames().front();
    EXPECT_EQ(Bytes(frame.bytes.begin(), frame.bytes.begin() + 3), row.header);
    EXPECT_EQ(frame.kind, row.kindOnTheWire);
    EXPECT_EQ(frame.payload, row.payload);
    EXPECT_TRUE(frame.checksumOk);
}

// The second header byte is the low eight bits of the length; the third holds its upper three bits
// with the kind above them. Data300: 300 is 0x12C, so 0x2C and 0x01. AtProbe: kind 29 shifted left
// by three is 0xE8. The limit row, 0xFF and 0x07, has all eleven length bits set, which is 2047.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SentFrames,
    testing::Values(
        SentCase{"AtProbe", FrameKind::At, BytesOf("AT\r\n"), {0xAA, 0x04, 0xE8}, 29},
        SentCase{"Data300", FrameKind::Data, Bytes(300, 'x'), {0xDD, 0x2C, 0x01}, 0},
        SentCase{"Status2", FrameKind::Status, {0x01, 0x02}, {0xDD, 0x02, 0x08}, 1},
        SentCase{"DataOfTheLimit", FrameKind::Data, Bytes(MaxFramePayload, 'y'), {0xDD, 0xFF, 0x07}, 0}),
    CaseName());

using FrameTest = ModemBench;

TEST_F(FrameTest, TheProbeGoesOutAsTheWellKnownFrame) {
    StartMultiplexed();
    ASSERT_TRUE(SendFrame(FrameKind::At, BytesOf("AT\r\n"), AnswerMs));
    ASSERT_TRUE(
        modem->WaitFor([](const sim::ModemRecord& record) { return !record.frames.empty(); }, AnswerMs));
    // The last byte is the low byte of the sum of those before it: they add up to 0x242, so 0x42.
    EXPECT_EQ(Frames().front().bytes, (Bytes{0xAA, 0x04, 0xE8, 0x41, 0x54, 0x0D, 0x0A, 0x42}));
}

TEST_F(FrameTest, APayloadOverTheLimitIsRefusedUnsent) {
    StartMultiplexed();
    // One byte more is 2048, or 0x800, which no longer fits eleven bits: its top bit would land in
    // the kind and read as kind 1 with length 0.
    EXPECT_FALSE(SendFrame(FrameKind::Data, Bytes(MaxFramePayload + 1, 'z'), AnswerMs));
    EXPECT_TRUE(ModemHearsNothing());
}

namespace {

struct ReceivedCase {
    std::string name;
    Bytes fromModem;
    FrameResult result;
    std::string text; // of an AT frame
    bool staysInStep; // a frame that follows is still read whole
};

class ReceivedFrames : public ModemBench, public testing::WithParamInterface<ReceivedCase> {};

} // namespace

TEST_P(ReceivedFrames, AreTakenAsTheirKindSays) {
    StartMultiplexed();
    const ReceivedCase& row = GetParam();
    // The follower is sent only where the case ends on a frame boundary. After a frame cut short,
    // its bytes would be taken as the missing ones.
    modem->SendRaw(row.staysInStep ? Concat(row.fromModem, SyncFrame) : row.fromModem);
    ReplyText text;
    EXPECT_EQ(ReceiveFrame(text, ShortMs), row.result);
    if (row.result == FrameResult::At) {
        EXPECT_EQ(text.View(), row.text);
    }
    if (!row.staysInStep)
        return;
    ReplyText next;
    EXPECT_EQ(ReceiveFrame(next, ShortMs), FrameResult::At);
    EXPECT_EQ(next.View(), "\r\nSYNC\r\n");
}

// The checksum is read but not judged: the bytes of WrongChecksumPasses add up to 0x22E, yet 0x00
// in place of 0x2E is accepted. A long AT text is cut to the capacity of ReplyText, but the rest
// is still consumed, or the next frame would be lost. PayloadCutShort announces five bytes and
// delivers three.
INSTANTIATE_TEST_SUITE_P(
    Frames, ReceivedFrames,
    testing::Values(
        ReceivedCase{"AtReply", sim::modemwire::AtFrame("\r\nOK\r\n"), FrameResult::At, "\r\nOK\r\n", true},
        ReceivedCase{"NoiseBeforeTheStartByteIsSkipped",
                     Concat({0x00, 0x41, 0x0D, 0x7F}, sim::modemwire::AtFrame("\r\nOK\r\n")), FrameResult::At,
                     "\r\nOK\r\n", true},
        ReceivedCase{"WrongChecksumPasses", {0xAA, 0x02, 0xE8, 'O', 'K', 0x00}, FrameResult::At, "OK", true},
        ReceivedCase{"LongAtFrameKeeps99Bytes", sim::modemwire::AtFrame(std::string(150, 'L')),
                     FrameResult::At, std::string(ReplyText::Capacity, 'L'), true},
        ReceivedCase{"StatusPayloadIsSkipped", WithChecksum({0xDD, 0x02, 0x08, 0x01, 0x02}),
                     FrameResult::Data, "", true},
        ReceivedCase{"Ready", WithChecksum({0xDD, 0x00, 0x10}), FrameResult::Data, "", true},
        ReceivedCase{"Busy", WithChecksum({0xDD, 0x00, 0x18}), FrameResult::Data, "", true},
        ReceivedCase{"PayloadCutShort", {0xAA, 0x05, 0xE8, 0x41, 0x42, 0x43}, FrameResult::Broken, "", false},
        ReceivedCase{"HeaderCutShort", {0xAA, 0x05}, FrameResult::Broken, "", false},
        ReceivedCase{"Nothing", {}, FrameResult::Nothing, "", false}),
    CaseName());

TEST_F(FrameTest, NoPortIsABrokenFrameAtOnce) {
    ReplyText text;
    const Millis start = NowMs();
    // The long timeout makes the difference visible: waiting it out would take 20 s, while a port
    // that was never opened must be noticed immediately.
    EXPECT_EQ(ReceiveFrame(text, 20000), FrameResult::Broken);
    EXPECT_LT(NowMs() - start, 1000u);
}

namespace {

struct DataCase {
    std::string name;
    std::vector<Bytes> frames;
    // What ReadTcp hands out once all frames have been polled, with the escapes undone.
    Bytes buffered;
    bool socketOpen;
};

class DataFrames : public ModemBench, public testing::WithParamInterface<DataCase> {};

} // namespace

TEST_P(DataFrames, UndoTheEscapeAndCloseOnABareEtx) {
    StartMultiplexed();
    ASSERT_NO_FATAL_FAILURE(Connect());
    for (const Bytes& frame : GetParam().frames) {
        modem->SendRaw(frame);
        EXPECT_EQ(PollModem(), FrameResult::Data);
    }
    std::array<std::uint8_t, 16> buffer{};
    const int got = ReadTcp(buffer, 0);
    // A negative result is an error code and must not become an iterator offset below.
    ASSERT_GE(got, 0);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + got), GetParam().buffered);
    EXPECT_EQ(SocketOpen(), GetParam().socketOpen);
}

// 0x10 vanishes only when 0x03 follows it. A bare 0x03 closes the socket, yet the 0x61 ahead of it
// can still be read. In the last case the two bytes arrive in different frames, so the escape
// state has to survive from one frame to the next.
INSTANTIATE_TEST_SUITE_P(Escapes, DataFrames,
                         testing::Values(DataCase{"EscapedEtxIsData",
                                                  {{0xDD, 0x05, 0x00, 0x61, 0x62, 0x10, 0x03, 0x63, 0x1B}},
                                                  {0x61, 0x62, 0x03, 0x63},
                                                  true},
                                         DataCase{"BareEtxClosesAndDropsTheRest",
                                                  {sim::modemwire::DataFrame(Bytes{0x61, 0x03, 0x62, 0x63})},
                                                  {0x61},
                                                  false},
                                         DataCase{"LoneDleStays",
                                                  {sim::modemwire::DataFrame(Bytes{0x61, 0x10, 0x62})},
                                                  {0x61, 0x10, 0x62},
                                                  true},
                                         DataCase{"DleEndingOneFrameEscapesTheEtxStartingTheNext",
                                                  {sim::modemwire::DataFrame(Bytes{0x61, 0x10}),
                                                   sim::modemwire::DataFrame(Bytes{0x03, 0x62})},
                                                  {0x61, 0x03, 0x62},
                                                  true}),
                         CaseName());
