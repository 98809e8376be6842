/*
 * Drives the modem through whole sessions: initialisation, registration, bearer, TCP socket and
 * back to idle. The simulator keeps the commands and frames it heard, and a test server sits at
 * the far end of the socket, so a test can compare what the caller passed, what crossed the line
 * and what arrived. Later steps build on earlier ones, and the fixture's StartMultiplexed, Attach
 * and Connect bring a test to the stage it needs. Timing checks tell an immediate refusal from a
 * timeout that ran out.
 */
#include "ModemBench.h"
#include "modem/Frames.h"
#include "sim/ModemWire.h"
#include "support/NamedCase.h"

#include <algorithm>

using namespace quillset;
using namespace quillset::modem;
using namespace quillset::modem::test;

namespace {

using Lines = std::vector<std::string>;
using sim::SimCard;

// Counts whole lines only: "AT+CREG?" does not match "AT+CREG=1".
std::size_t CountOf(const Lines& commands, std::string_view command) {
    return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), command));
}

// Start byte and kind are both tested because status frames share the start byte of data frames.
// The payloads stay as they crossed the line, escapes included.
std::vector<Bytes> DataPayloads(const std::vector<sim::ModemFrame>& frames) {
    std::vector<Bytes> payloads;
    for (const sim::ModemFrame& frame : frames)
        if (frame.start == sim::modemwire::DataStart && frame.kind == sim::modemwire::DataKind)
            payloads.push_back(frame.payload);
    return payloads;
}

// What the receive timer gathers, tick by tick, until it has count bytes or the socket is closed
// with nothing left.
struct TimerReading {
    Bytes bytes;
    // Stays false when the bytes asked for arrive first or the ticks run out.
    bool closed = false;
};

// Stops at count bytes, at a closed socket or after maxTicks reads, so a lost byte fails the test
// instead of hanging it. The last read may bring more than count asks for, and a count of 0 reads
// nothing.
TimerReading RunReceiveTimer(std::size_t count, int maxTicks = 50) {
    TimerReading reading;
    for (int tick = 0; tick < maxTicks && reading.bytes.size() < count; ++tick) {
        std::array<std::uint8_t, ReceiveTimerReadBytes> buffer{};
        const int got = ReadTcp(buffer, ReceiveTimerReadMs);
        if (got == ModemError::NotOpen) {
            reading.closed = true;
            break;
        }
        // Other negative results count as no bytes; without the clamp the range would end before
        // it begins.
        reading.bytes.insert(reading.bytes.end(), buffer.begin(), buffer.begin() + std::max(got, 0));
    }
    return reading;
}

struct InitCase {
    std::string name;
    bool multiplexedAtStart;
    SimCard card;
    // What InitModem returns: 0 for a ready SIM, 1 when it wants the PIN, 2 for the PUK.
    int result;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class InitModemOn : public ModemBench, public testing::WithParamInterface<InitCase> {};

} // namespace

TEST_P(InitModemOn, SwitchesToFramesAndReportsTheSim) {
    // GetParam is static, which is why a lambda without a capture can call it.
    StartModem([](sim::ModemConfig& config) {
        config.multiplexedAtStart = GetParam().multiplexedAtStart;
        config.sim = GetParam().card;
    });
    EXPECT_EQ(InitModem(), GetParam().result);
    EXPECT_TRUE(modem->Status().multiplexed);
    EXPECT_FALSE(modem->Status().echo);
    // Each command must go out exactly once, whether or not the modem was already multiplexed. A
    // retry would fail here too.
    const Lines commands = Commands();
    for (const std::string_view command : {"AT+WMUX=0", "AT+WMUX=1", "AT", "AT+CMEE=1", "AT+CPIN?"})
        EXPECT_EQ(CountOf(commands, command), 1u) << command;
    // Looks for a pause of this length in the fixture's list instead of measuring elapsed time.
    EXPECT_NE(std::find(pauses.begin(), pauses.end(), 1000u), pauses.end());
}

INSTANTIATE_TEST_SUITE_P(Modems, InitModemOn,
                         testing::Values(InitCase{"PoweredUp", false, SimCard::Ready, 0},
                                         InitCase{"LeftMultiplexed", true, SimCard::Ready, 0},
                                         InitCase{"SimWantsPin", false, SimCard::PinRequired, 1},
                                         InitCase{"SimWantsPuk", false, SimCard::PukRequired, 2}),
                         CaseName());

using GprsTest = ModemBench;

TEST_F(GprsTest, InitModemGivesUpOnASilentModem) {
    StartModem([](sim::ModemConfig& config) { config.silent = true; });
    const Millis start = NowMs();
    EXPECT_EQ(InitModem(), -1);
    // The bound covers all of the attempts together, not a single command.
    EXPECT_LT(NowMs() - start, 5000u);
}

TEST_F(GprsTest, InitModemWithoutAPortGivesUpAtOnce) {
    const Millis start = NowMs();
    EXPECT_EQ(InitModem(), -1);
    EXPECT_LT(NowMs() - start, 100u);
}

TEST_F(GprsTest, RegistersOnTheHomeNetwork) {
    StartMultiplexed();
    EXPECT_TRUE(RegisterNetwork(AnswerMs));
    EXPECT_TRUE(ModemRegistered());
    // The whole list is compared, so a single status query has to be enough when the modem reports
    // the home network.
    EXPECT_EQ(Commands(), (Lines{"AT+CREG=1", "AT+COPS=0", "AT+CREG?"}));
}

TEST_F(GprsTest, RoamingIsNotRegistrationAndTimesOut) {
    // Status 5 means registered while roaming, which RegisterNetwork does not accept; it keeps
    // asking until its time is up.
    StartMultiplexed([](sim::ModemConfig& config) { config.registration = 5; });
    // Every command first listens 200 ms for unsolicited frames, so this leaves time for a few polls.
    constexpr std::uint32_t RegistrationMs = 1000;
    const Millis start = NowMs();
    EXPECT_FALSE(RegisterNetwork(RegistrationMs));
    EXPECT_GE(NowMs() - start, RegistrationMs);
    EXPECT_EQ(LastError(), ModemError::Timeout);
    EXPECT_FALSE(ModemRegistered());
    // More than one query shows that the status was polled again and the time was not spent on one
    // answer.
    EXPECT_GT(CountOf(Commands(), "AT+CREG?"), 1u);
    EXPECT_NE(std::find(pauses.begin(), pauses.end(), 1000u), pauses.end());
}

TEST_F(GprsTest, OpenBearerSendsTheCredentialsInOrder) {
    StartMultiplexed([](sim::ModemConfig& config) {
        config.accessPointName = AccessPointName;
        config.userName = GprsUser;
        config.password = GprsPassword;
    });
    EXPECT_TRUE(OpenBearer(AccessPointName, GprsUser, GprsPassword));
    EXPECT_TRUE(modem->Status().bearerUp);
    // The first three lines are the ones CloseBearer sends, so an open starts by taking down
    // whatever was up. Access point, user and password follow as options 11, 0 and 1, and the
    // start comes last because it needs them.
    EXPECT_EQ(Commands(), (Lines{"AT+WIPBR=0,5", "AT+WIPBR=0,6", "AT+WIPCFG=0", "AT+WIPCFG=3", "AT+WIPCFG=1",
                                 "AT+WIPBR=1,6", "AT+WIPBR=2,6,11,\"internet.test\"",
                                 "AT+WIPBR=2,6,0,\"gprs\"", "AT+WIPBR=2,6,1,\"wxyz\"", "AT+WIPBR=4,6,0"}));
}

TEST_F(GprsTest, OpenBearerWithWrongCredentialsFailsWithTheModemsError) {
    StartMultiplexed([](sim::ModemConfig& config) { config.password = "right"; });
    EXPECT_FALSE(OpenBearer(AccessPointName, GprsUser, "wrong"));
    // The modem's own code has to reach the caller, not a general failure of the driver.
    EXPECT_EQ(LastError(), sim::ModemCme::BearerAuthenticationFailed);
}

namespace {

struct UnsafeCase {
    std::string name;
    // Makes the one call under test and returns whether it succeeded.
    std::function<bool()> run;
    int lastError;
};

class UnsafeTexts : public ModemBench, public testing::WithParamInterface<UnsafeCase> {};

} // namespace

// Every quoted text of the bearer, the socket and FTP with a control byte in it, and every kind
// of control byte in the first: the check is one, each text must go through it.
std::vector<UnsafeCase> ControlBytesInEveryQuotedText() {
    using Send = std::function<bool(const std::string&)>;
    // Each entry puts the text under test in one place and valid values in the others, so a
    // refusal can only come from that text.
    const std::vector<std::pair<std::string, Send>> texts{
        {"AccessPoint", [](const std::string& t) { return OpenBearer(t, GprsUser, GprsPassword); }},
        {"GprsUser", [](const std::string& t) { return OpenBearer(AccessPointName, t, GprsPassword); }},
        {"GprsPassword", [](const std::string& t) { return OpenBearer(AccessPointName, GprsUser, t); }},
        {"TcpHost", [](const std::string& t) { return OpenTcp(t, TestServerPort, AnswerMs); }},
        {"FtpHost", [](const std::string& t) { return OpenFtp(t, TestServerPort, FtpUserName, "abc"); }},
        {"FtpUser", [](const std::string& t) { return OpenFtp(ServerHost, TestServerPort, t, "abc"); }},
        {"FtpPassword",
         [](const std::string& t) { return OpenFtp(ServerHost, TestServerPort, FtpUserName, t); }},
        {"FtpPath", [](const std::string& t) { return FtpGetFile(t, AnswerMs).has_value(); }},
    };
    const std::vector<std::pair<std::string, char>> controls{{"Nul", '\0'},   {"Backspace", '\b'},
                                                             {"Etx", '\x03'}, {"CtrlZ", '\x1A'},
                                                             {"Esc", '\x1B'}, {"Del", '\x7F'}};
    std::vector<UnsafeCase> cases;
    const auto add = [&cases](const std::pair<std::string, Send>& text,
                              const std::pair<std::string, char>& control) {
        const std::string value = std::string("ab") + control.second + "cd";
        // The case keeps its own copies of the call and the text, because it runs after this
        // function has returned. Adding the control as a char keeps a NUL inside the string, where
        // a C string would end at it.
        cases.push_back({text.first + "With" + control.first,
                         [send = text.second, value] { return send(value); }, ModemError::UnsafeText});
    };
    // The first text meets all six controls and the other seven meet one each, 13 cases in all.
    // The index wraps, so FtpPassword at 6 gets Nul and FtpPath at 7 gets Backspace.
    for (const auto& control : controls)
        add(texts.front(), control);
    for (std::size_t i = 1; i < texts.size(); ++i)
        add(texts[i], controls[i % controls.size()]);
    return cases;
}

TEST_P(UnsafeTexts, AreRefusedBeforeAnythingIsSent) {
    StartMultiplexed();
    ASSERT_NO_FATAL_FAILURE(Attach());
    // FTP has to be open, or the path cases would fail with NotOpen before their text mattered.
    ASSERT_TRUE(OpenFtp(ServerHost, TestServerPort, FtpUserName, "abc"));
    // Forgets the commands of the setup, so that the check for silence below sees only the call
    // under test.
    modem->ClearRecord();
    EXPECT_FALSE(GetParam().run());
    EXPECT_EQ(LastError(), GetParam().lastError);
    // OpenBearer sends the access point in its seventh command and the password in its ninth, so
    // all texts must be checked before the first one goes out.
    EXPECT_TRUE(ModemHearsNothing());
}

// A quote would end the quoted text early and turn the rest into further arguments; CR or LF would
// end the command and start another. The last two texts hold only plain letters and fail on length
// alone: with 80 letters the socket command has 100 characters before its port number.
INSTANTIATE_TEST_SUITE_P(
    Texts, UnsafeTexts,
    testing::Values(
        UnsafeCase{"AccessPointWithQuote", [] { return OpenBearer("inter\"net", GprsUser, GprsPassword); },
                   ModemError::UnsafeText},
        UnsafeCase{"UserWithCr", [] { return OpenBearer(AccessPointName, "gp\rrs", GprsPassword); },
                   ModemError::UnsafeText},
        UnsafeCase{"PasswordWithLf", [] { return OpenBearer(AccessPointName, GprsUser, "x\nAT+CFUN=0"); },
                   ModemError::UnsafeText},
        UnsafeCase{"HostWithQuote", [] { return OpenTcp("a\",1,\"b", TestServerPort, AnswerMs); },
                   ModemError::UnsafeText},
        UnsafeCase{"FtpHostWithLf", [] { return OpenFtp("ftp\n", TestServerPort, FtpUserName, "abc"); },
                   ModemError::UnsafeText},
        UnsafeCase{"FtpPasswordWithQuote",
                   [] { return OpenFtp(ServerHost, TestServerPort, FtpUserName, "a\"b"); },
                   ModemError::UnsafeText},
        UnsafeCase{"FtpPathWithQuote", [] { return FtpGetFile("/a\"b", AnswerMs).has_value(); },
                   ModemError::UnsafeText},
        UnsafeCase{"HostTooLongForTheLine",
                   [] { return OpenTcp(std::string(80, 'h'), TestServerPort, AnswerMs); },
                   ModemError::TooLong},
        UnsafeCase{"AccessPointTooLongForTheLine",
                   [] { return OpenBearer(std::string(90, 'a'), GprsUser, GprsPassword); },
                   ModemError::TooLong}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(ControlBytes, UnsafeTexts, testing::ValuesIn(ControlBytesInEveryQuotedText()),
                         CaseName());

TEST_F(GprsTest, ConnectSendReceiveAndServerCloseReturnToIdle) {
    // "Connect": port, initialisation, registration, bearer, socket.
    StartModem();
    ASSERT_EQ(InitModem(), 0);
    ASSERT_TRUE(RegisterNetwork(AnswerMs));
    ASSERT_TRUE(OpenBearer(AccessPointName, GprsUser, GprsPassword));
    ASSERT_TRUE(OpenTcp(ServerHost, server.Port(), AnswerMs)) << LastError();
    EXPECT_TRUE(SocketOpen());
    EXPECT_EQ(
        CountOf(Commands(), "AT+WIPCREATE=2,1,\"modemtest.example.com\"," + std::to_string(server.Port())),
        1u);

    // "Send", then the timer's reads.
    const Bytes text = BytesOf("GPRSSend");
    // The count is in the caller's bytes, not in bytes on the line.
    EXPECT_EQ(SendTcp(text), static_cast<int>(text.size()));
    // The server echoes by default, so the same text comes back.
    EXPECT_EQ(RunReceiveTimer(text.size()).bytes, text);
    EXPECT_EQ(server.Received(), text);

    // The server closes: the modem ends the data with a bare ETX and the timer finds the socket
    // closed, which runs "Close".
    server.CloseClient();
    // Asks for one byte because a count of 0 would not read at all and could never notice the
    // close.
    EXPECT_TRUE(RunReceiveTimer(1).closed);
    EXPECT_FALSE(SocketOpen());
    // Marks where the closing commands begin in the record.
    const std::size_t before = Commands().size();
    if (FtpOpen())
        CloseFtp();
    if (SocketOpen())
        CloseTcp();
    CloseBearer();
    const Lines commands = Commands();
    // Only the bearer is taken down. The server's close already ended the socket, so no close
    // command for it may appear.
    EXPECT_EQ(Lines(commands.begin() + static_cast<std::ptrdiff_t>(before), commands.end()),
              (Lines{"AT+WIPBR=0,5", "AT+WIPBR=0,6", "AT+WIPCFG=0"}));
    EXPECT_FALSE(modem->Status().bearerUp);
    EXPECT_EQ(modem->Status().tcp, sim::TcpState::Closed);
}

TEST_F(GprsTest, EtxInTheDataIsEscapedBothWays) {
    StartMultiplexed();
    ASSERT_NO_FATAL_FAILURE(Connect());
    const Bytes text{'A', 0x03, 'B'};
    // Three bytes, although four cross the line: the added 0x10 is not counted.
    EXPECT_EQ(SendTcp(text), 3);
    EXPECT_EQ(RunReceiveTimer(text.size()).bytes, text);
    EXPECT_EQ(DataPayloads(Frames()), std::vector<Bytes>{Bytes({0x41, 0x10, 0x03, 0x42})});
    EXPECT_EQ(server.Received(), text);
    EXPECT_TRUE(SocketOpen());
}

struct DleCase {
    std::string name;
    Bytes data;
    Bytes payload; // as the DATA frame carries it
};

class DleInTheData : public ModemBench, public testing::WithParamInterface<DleCase> {};

// DLE escapes only an ETX: alone, doubled or last, it is data and goes as it stands.
TEST_P(DleInTheData, CrossesAsDataBothWays) {
    const DleCase& row = GetParam();
    StartMultiplexed();
    ASSERT_NO_FATAL_FAILURE(Connect());
    // BeforeAnEtx sends 0x10 0x03 as 0x10 0x10 0x03. The receiver keeps the first 0x10, since no
    // 0x03 follows it directly, and drops the second as the escape, which restores the two
    // original bytes.
    EXPECT_EQ(SendTcp(row.data), static_cast<int>(row.data.size()));
    // In the Last case the final 0x10 has to be handed out although no byte comes after it to
    // settle whether it was an escape.
    EXPECT_EQ(RunReceiveTimer(row.data.size()).bytes, row.data) << "the server's echo";
    EXPECT_EQ(DataPayloads(Frames()), std::vector<Bytes>{row.payload});
    // The simulator's own view after it removed the escapes, checked apart from what it passed on
    // to the server.
    EXPECT_EQ(modem->Record().socketData, row.data);
    EXPECT_EQ(server.Received(), row.data);
    EXPECT_TRUE(SocketOpen());
}

INSTANTIATE_TEST_SUITE_P(Escapes, DleInTheData,
                         testing::Values(DleCase{"Alone", {'A', 0x10, 'B'}, {'A', 0x10, 'B'}},
                                         DleCase{"Last", {'A', 0x10}, {'A', 0x10}},
                                         DleCase{"Doubled", {0x10, 0x10, 'C'}, {0x10, 0x10, 'C'}},
                                         DleCase{"BeforeAnEtx", {0x10, 0x03}, {0x10, 0x10, 0x03}},
                                         DleCase{"AfterAnEtx", {0x03, 0x10}, {0x10, 0x03, 0x10}}),
                         CaseName());

// The earlier session's socket is still open in the modem, which refuses to create it again:
// the open closes it first.
TEST_F(GprsTest, OpenTcpClosesTheSocketAnEarlierSessionLeftOpen) {
    StartMultiplexed([](sim::ModemConfig& config) { config.socketOpenAtStart = true; });
    // Without the leading AT, which RunCommand adds; the search in the record below puts it back.
    const std::string create =
        "+WIPCREATE=2,1,\"" + std::string(ServerHost) + "\"," + std::to_string(server.Port());
    // Sent directly to prove that the modem really refuses while the old socket is open.
    EXPECT_FALSE(RunCommand(create, nullptr, AnswerMs));
    EXPECT_EQ(LastError(), sim::ModemCme::SocketInUse);

    ASSERT_TRUE(OpenTcp(ServerHost, server.Port(), AnswerMs)) << LastError();
    ASSERT_TRUE(server.WaitForClient(AnswerMs));
    const Lines commands = Commands();
    const auto close = std::find(commands.begin(), commands.end(), "AT+WIPCLOSE=2,1");
    ASSERT_NE(close, commands.end());
    // Counting starts at the close because the refused attempt above left the same line earlier in
    // the record.
    EXPECT_EQ(std::count(close, commands.end(), "AT" + create), 1) << "created once, after the close";
    const Bytes text = BytesOf("again");
    EXPECT_EQ(SendTcp(text), static_cast<int>(text.size()));
    EXPECT_EQ(RunReceiveTimer(text.size()).bytes, text);
}

TEST_F(GprsTest, LongSendsGoAsSeveralFramesWithoutSplittingAnEscape) {
    StartMultiplexed();
    ASSERT_NO_FATAL_FAILURE(Connect());
    // Without the echo, the data frames go in one direction only.
    server.SetEcho(false);
    Bytes data(5000);
    // Every seventh byte is an ETX, 715 in all, so 5715 bytes cross the line and need at least
    // three frames of 2047. The others are lower-case letters, never a DLE.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = i % 7 == 0 ? sim::modemwire::Etx : static_cast<std::uint8_t>('a' + i % 26);
    EXPECT_EQ(SendTcp(data), static_cast<int>(data.size()));
    ASSERT_TRUE(server.WaitForReceived(data.size(), AnswerMs));
    EXPECT_EQ(server.Received(), data);
    const std::vector<Bytes> payloads = DataPayloads(Frames());
    EXPECT_GE(payloads.size(), 3u);
    for (const Bytes& payload : payloads) {
        EXPECT_LE(payload.size(), MaxFramePayload);
        // The data holds no DLE of its own, so one at the end of a payload could only be an escape
        // cut off from its ETX.
        EXPECT_NE(payload.back(), sim::modemwire::Dle);
    }
}

struct FrameEndCase {
    std::string name;
    std::size_t bytesBefore; // data ahead of the ETX
    std::vector<std::size_t> payloadSizes;
};

class EtxAtTheEndOfAFrame : public ModemBench, public testing::WithParamInterface<FrameEndCase> {};

// An escaped ETX takes two bytes of a frame: it goes in the frame only while both fit, or whole
// into the next one, and no frame grows past what the modem takes.
TEST_P(EtxAtTheEndOfAFrame, GoesWholeIntoOneFrame) {
    const FrameEndCase& row = GetParam();
    StartMultiplexed();
    ASSERT_NO_FATAL_FAILURE(Connect());
    server.SetEcho(false);
    // The ETX falls right at the frame limit, and the byte after it shows where the next frame
    // picks up.
    Bytes data(row.bytesBefore, 'a');
    data.push_back(sim::modemwire::Etx);
    data.push_back('b');
    EXPECT_EQ(SendTcp(data), static_cast<int>(data.size()));
    ASSERT_TRUE(server.WaitForReceived(data.size(), AnswerMs));
    EXPECT_EQ(server.Received(), data);
    std::vector<std::size_t> sizes;
    for (const Bytes& payload : DataPayloads(Frames()))
        sizes.push_back(payload.size());
    EXPECT_EQ(sizes, row.payloadSizes);
}

// With a limit of 2047, BothBytesFit has 2045 bytes and the two-byte escape fills the frame,
// leaving the b alone. OneByteLeft has 2046, so the escape moves on as a whole: the first frame
// stays one byte short and the second carries 0x10, 0x03 and the b.
INSTANTIATE_TEST_SUITE_P(
    Frames, EtxAtTheEndOfAFrame,
    testing::Values(FrameEndCase{"BothBytesFit", MaxFramePayload - 2, {MaxFramePayload, 1}},
                    FrameEndCase{"OneByteLeft", MaxFramePayload - 1, {MaxFramePayload - 1, 3}}),
    CaseName());

TEST_F(GprsTest, SocketCallsOnAClosedSocketGiveMinusThree) {
    StartMultiplexed();
    std::array<std::uint8_t, 8> buffer{};
    EXPECT_EQ(SendTcp(BytesOf("x")), ModemError::NotOpen);
    EXPECT_EQ(ReadTcp(buffer, AnswerMs), ModemError::NotOpen);
    // Both calls are answered from the driver's own state, without asking the modem.
    EXPECT_TRUE(ModemHearsNothing());
}

TEST_F(GprsTest, OpenTcpWithoutServerFailsWithTheModemsError) {
    StartMultiplexed();
    ASSERT_NO_FATAL_FAILURE(Attach());
    // Nothing listens on this port, so the refusal comes from the network side and reaches the
    // caller as the modem's code.
    EXPECT_FALSE(OpenTcp(ServerHost, UnusedPort(), AnswerMs));
    EXPECT_EQ(LastError(), sim::ModemCme::ConnectionRefused);
}

TEST_F(GprsTest, TheModemsSocketClosedErrorClosesTheSocket) {
    StartMultiplexed();
    ASSERT_NO_FATAL_FAILURE(Connect());
    modem->SendUnsolicited("+CME ERROR: 843");
    // The line arrives as an ordinary AT frame while no command is waiting; polling alone must act
    // on it.
    EXPECT_EQ(PollModem(), FrameResult::At);
    EXPECT_FALSE(SocketOpen());
}

TEST_F(GprsTest, ReceivedBytesBeyondTheBufferAreDropped) {
    StartMultiplexed();
    ASSERT_NO_FATAL_FAILURE(Connect());
    server.Push(Bytes(ReceiveBuffer::MaxBytes + 50000, 'r'));
    // Polling moves data into the receive buffer without taking any out, so it fills up and
    // overflows. The limit on the rounds keeps a stream that never ends from hanging the test.
    for (int poll = 0; poll < 5000 && PollModem() != FrameResult::Nothing; ++poll) {
    }
    std::size_t total = 0;
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (int read = 0; read < 100; ++read) {
        const int got = ReadTcp(buffer, 0);
        // Zero means the buffer is empty; an error code ends the loop too and must not be added to
        // the total.
        if (got <= 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    // An overflow costs only the excess: a full buffer stays readable. The bytes are all alike, so
    // this checks how many were kept, not which.
    EXPECT_EQ(total, ReceiveBuffer::MaxBytes);
}
