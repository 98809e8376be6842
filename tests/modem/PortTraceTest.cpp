/*
 * Drives the modem port through open, close, read and write on the simulator's pseudo-terminal,
 * then checks how the transferred bytes are traced. A write gives 1 when the bytes went out, 0
 * when there were none and -1 without an open port; a read gives the number of bytes it got. The
 * port, the trace switch and the sinks belong to the whole process, not to an object. The tests on
 * ModemBench have the driver's state reset around them, while the ModemTrace tests run without it
 * and set up the trace themselves.
 */
#include "ModemBench.h"
#include "link/SerialDevice.h"
#include "support/NamedCase.h"

#include <numeric>

using namespace quillset;
using namespace quillset::modem;
using namespace quillset::modem::test;

namespace {

struct DeviceCase {
    std::string name;
    int portNumber;
    std::string device;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class DefaultModemDevices : public testing::TestWithParam<DeviceCase> {};

} // namespace

TEST_P(DefaultModemDevices, FollowTheSerialPortNumbering) {
    EXPECT_EQ(DefaultModemDevice(GetParam().portNumber), GetParam().device);
}

INSTANTIATE_TEST_SUITE_P(Ports, DefaultModemDevices,
                         testing::Values(DeviceCase{"ConnectPort", ConnectPortNumber, "ttyS0"},
                                         DeviceCase{"FtpPort", FtpPortNumber, "ttyS20"},
                                         DeviceCase{"Zero", 0, ""}, DeviceCase{"Negative", -3, ""}),
                         CaseName());

using ModemPortTest = ModemBench;

TEST_F(ModemPortTest, IsHeldExclusivelyUntilClosedAndReopensInPlace) {
    StartModem();
    SerialDevice other;
    EXPECT_FALSE(other.Open(modem->PortPath(), ModemSpeed));
    EXPECT_EQ(other.LastError(), PortError::InUse);

    // StartModem already holds this path, so the driver has to let go of its own hold here, or the
    // open would meet the same refusal as the second device.
    ASSERT_TRUE(OpenModemPort(ConnectPortNumber, ModemSpeed, modem->PortPath()));
    EXPECT_TRUE(ModemPortOpen());

    CloseModemPort();
    EXPECT_FALSE(ModemPortOpen());
    // Only a close that really gave up the hold lets the second device in.
    EXPECT_TRUE(other.Open(modem->PortPath(), ModemSpeed)) << PortErrorText(other.LastError());
}

// A port is open when the bad name is tried, and it must not stay open behind the failure.
TEST_F(ModemPortTest, AFailedOpenLeavesNoPortOpen) {
    StartModem();
    EXPECT_FALSE(OpenModemPort(ConnectPortNumber, ModemSpeed, "ttyQuillsetMissing99"));
    EXPECT_FALSE(ModemPortOpen());
    EXPECT_EQ(ModemPortError(), PortError::NotFound);
}

TEST_F(ModemPortTest, WritesAndReadsWithoutPortOrBytesDoNothing) {
    const Bytes probe = BytesOf("AT\r");
    Bytes buffer(4);
    EXPECT_EQ(WriteModemPort(probe, AnswerMs), -1);
    EXPECT_EQ(ReadModemPort(buffer, AnswerMs), 0);

    StartModem();
    EXPECT_EQ(WriteModemPort({}, AnswerMs), 0);
    EXPECT_TRUE(ModemHearsNothing());
}

TEST_F(ModemPortTest, AZeroTimeoutWriteStillMakesOneAttempt) {
    StartModem();
    // The deadline has passed from the start, so a write that looked at the clock before its first
    // attempt would send nothing.
    EXPECT_EQ(WriteModemPort(BytesOf("AT\r"), 0), 1);
    // The simulator takes in bytes at its own pace, so the command may not be recorded yet when
    // the write returns.
    EXPECT_TRUE(
        modem->WaitFor([](const sim::ModemRecord& record) { return !record.commands.empty(); }, AnswerMs));
    EXPECT_EQ(Commands(), std::vector<std::string>{"AT"});
}

TEST_F(ModemPortTest, ReadReturnsAsSoonAsTheBytesAreIn) {
    StartModem();
    ASSERT_EQ(WriteModemPort(BytesOf("AT\r"), AnswerMs), 1);
    const std::string expected = "AT\r\r\nOK\r\n"; // the echo, then the result
    // The echo is 3 bytes and the result 6, so the buffer holds exactly 9 and the read can end
    // once it is full. A larger one would keep it waiting for more.
    Bytes reply(expected.size());
    const Millis start = NowMs();
    EXPECT_EQ(ReadModemPort(reply, 5000), static_cast<int>(expected.size()));
    // The bound lies well under the read's 5000 ms timeout, so a read that waits it out fails
    // here.
    EXPECT_LT(NowMs() - start, 2000u);
    EXPECT_EQ(TextOf(reply), expected);
}

TEST_F(ModemPortTest, ReadingNothingCostsTheTimeoutAndTracesTheFailure) {
    StartMultiplexed();
    // The capture begins after the start-up, which keeps that exchange out of the exact comparison
    // below.
    const TraceCapture trace;
    std::uint8_t byte = 0;
    const Millis start = NowMs();
    EXPECT_EQ(TracedRead({&byte, 1}, ShortMs), 0);
    EXPECT_GE(NowMs() - start, ShortMs);
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"--failed reading--"});
}

// The wire time of a buffer is for bytes that come: at 1200 bit/s the 100 bytes that a read of
// stale input may take are 834 ms on the wire, and a modem that sends nothing costs the wait alone.
// One that does gets the time its bytes need.
TEST_F(ModemPortTest, ReadingNothingAtASlowSpeedCostsTheTimeoutAlone) {
    StartModem();
    // StartModem opens the port at ModemSpeed; it is reopened because the speed under test is
    // given at the open.
    CloseModemPort();
    constexpr std::uint32_t SlowSpeed = 1200;
    ASSERT_TRUE(OpenModemPort(ConnectPortNumber, SlowSpeed, modem->PortPath()));
    Bytes buffer(100);
    const Millis start = NowMs();
    EXPECT_EQ(ReadModemPort(buffer, ShortMs), 0);
    const Millis elapsed = NowMs() - start;
    EXPECT_GE(elapsed, ShortMs);
    // Half of the 834 ms is 417, so the read must end between 300 and 717 ms. One that added the
    // whole wire time would take about 1134.
    EXPECT_LT(elapsed, ShortMs + WireMs(buffer.size(), SlowSpeed) / 2) << "waited for bytes that never came";

    ASSERT_EQ(WriteModemPort(BytesOf("AT\r"), AnswerMs), 1);
    const std::string expected = "AT\r\r\nOK\r\n";
    Bytes reply(expected.size());
    EXPECT_EQ(ReadModemPort(reply, AnswerMs), static_cast<int>(expected.size()));
    EXPECT_EQ(TextOf(reply), expected);
}

TEST_F(ModemPortTest, TraceShowsTheFirstFiftyBytesOfATransferOnOneLine) {
    StartModem();
    Bytes bytes(60);
    // The bytes count up from 0, so one that is skipped, repeated or out of place changes the
    // line. Bytes 50 to 59 must not show, and nothing marks the cut.
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    std::string expected = ">";
    for (std::size_t i = 0; i < TraceMaxBytes; ++i)
        expected += HexOf(std::string(1, static_cast<char>(bytes[i])));
    {
        const TraceCapture trace;
        EXPECT_EQ(TracedWrite(bytes, AnswerMs), 1);
        EXPECT_EQ(trace.Lines(), std::vector<std::string>{expected});
    }
    const TraceCapture silent;
    // The switch goes off while a sink is in place, so the silence comes from the switch and not
    // from a lack of listeners.
    SetModemTrace(false);
    EXPECT_EQ(TracedWrite(bytes, AnswerMs), 1);
    EXPECT_TRUE(silent.Lines().empty());
}

// Secrets of any length look alike: their length would narrow the guess.
TEST(ModemTrace, ShowsSecretBytesAsFixedStars) {
    const TraceCapture trace;
    // "AT+CPIN=" takes 8 bytes, so the secret starts at offset 8; the second number is its length,
    // 4 here and 8 in the next call.
    TraceBytes(TraceDirection::Out, BytesOf("AT+CPIN=1234\r\n"), SecretSpan{8, 4});
    TraceBytes(TraceDirection::Out, BytesOf("AT+CPIN=12345678\r\n"), SecretSpan{8, 8});
    TraceBytes(TraceDirection::In, BytesOf("OK"));
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{">41 54 2B 43 50 49 4E 3D **** 0D 0A ",
                                                       ">41 54 2B 43 50 49 4E 3D **** 0D 0A ", "<4F 4B "}));
}

TEST(ModemTrace, GoesToStandardErrorWithoutASink) {
    SetModemTrace(true);
    testing::internal::CaptureStderr();
    TraceLine("--failed reading--");
    const std::string written = testing::internal::GetCapturedStderr();
    // The switch outlives the test, so it is put back before the check.
    SetModemTrace(false);
    EXPECT_EQ(written, "--failed reading--\n");
}

namespace {

// Registers itself as the one traffic sink for its lifetime. The destructor sets the sink to null
// instead of an earlier one, so two records must not overlap; copying is barred because the driver
// holds this object's address.
class TrafficRecord : public TrafficSink {
public:
    TrafficRecord() { SetModemTrafficSink(this); }
    ~TrafficRecord() override { SetModemTrafficSink(nullptr); }
    TrafficRecord(const TrafficRecord&) = delete;
    TrafficRecord& operator=(const TrafficRecord&) = delete;
    void OnTraffic(const TrafficEvent& event) override { events.push_back(event); }
    std::vector<TrafficEvent> events;
};

} // namespace

// The traffic view hears the modem with its trace switched off, a PIN of any length as one mask.
TEST(ModemTrace, ReachesTheTrafficViewWithTheSecretAsOneMask) {
    SetModemTrace(false);
    std::vector<std::string> lines;
    for (const std::string_view pin : {"1234", "86420975"}) {
        const TrafficRecord record;
        const std::string command = "AT+CPIN=" + std::string(pin) + "\r\n";
        TraceBytes(TraceDirection::Out, BytesOf(command), SecretSpan{8, pin.size()});
        TraceLine("--failed reading--");
        // Each pass has a fresh record, so the two events are the command and the failure line of
        // this PIN alone.
        ASSERT_EQ(record.events.size(), 2u);
        const TrafficEvent& sent = record.events[0];
        EXPECT_EQ(sent.channel, "modem");
        EXPECT_EQ(sent.direction, TrafficDirection::Out);
        EXPECT_EQ(sent.meaning, "\"AT+CPIN=****\"");
        EXPECT_EQ(record.events[1].meaning, "--failed reading--");
        lines.push_back(sent.hex + " " + std::to_string(sent.byteCount));
    }
    // The count takes the mask as one byte: 8 for "AT+CPIN=", 1 for the mask and 2 for the line
    // end make 11 for either PIN, so the count does not give the length away. The double space is
    // the hex text's own trailing space and the one added above.
    EXPECT_EQ(lines[0], "41 54 2B 43 50 49 4E 3D **** 0D 0A  11");
    EXPECT_EQ(lines[0], lines[1]);
}
