#include "modem/AtEngine.h"

#include "ModemBench.h"
#include "sim/ModemWire.h"
#include "support/NamedCase.h"

#include <thread>

using namespace quillset;
using namespace quillset::modem;
using namespace quillset::modem::test;

namespace {

using Lines = std::vector<std::string>;

// Copies each view into a string, so that the result can be compared with a plain list and doesn't
// depend on the text it was split from.
Lines LinesOf(std::string_view text) {
    Lines lines;
    for (const std::string_view line : SplitLines(text))
        lines.emplace_back(line);
    return lines;
}

// Searches from the end and passes over frames of other kinds, which may have gone out after the
// command. Gives an empty string when no AT frame was sent.
std::string LastAtPayload(const std::vector<sim::ModemFrame>& frames) {
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame)
        if (frame->start == sim::modemwire::AtStart)
            return TextOf(frame->payload);
    return {};
}

// Counts whole matches only, so the command must be given with its AT and any question mark.
std::size_t CountOf(const Lines& commands, std::string_view command) {
    return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), command));
}

} // namespace

TEST(ReplyLines, SplitOnLineBreaksSkippingEmptyLinesUpToTen) {
    EXPECT_EQ(LinesOf("\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n"), (Lines{"+CPIN: SIM PIN", "OK"}));
    EXPECT_EQ(LinesOf("\r\n\r\n"), Lines{});
    // Twelve lines go in and the last two are dropped, without an error.
    EXPECT_EQ(LinesOf("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12"),
              (Lines{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
}

TEST(ReplyLines, StripTheirPrefixAndSpaces) {
    // The number is the length of the name alone: 5 for +CPIN. The colon and the spaces after it
    // go as well.
    EXPECT_EQ(StripPrefix("+CPIN: READY", 5), "READY");
    EXPECT_EQ(StripPrefix("+CME ERROR: 10", 10), "10");
    EXPECT_EQ(StripPrefix("+CREG: 1,5 ", 5), "1,5");
    // A line shorter than the prefix gives an empty text instead of reading past its end.
    EXPECT_EQ(StripPrefix("+C", 5), "");
    EXPECT_EQ(TrimSpaces("  a b  "), "a b");
    EXPECT_EQ(TrimSpaces("   "), "");
}

using CommandTest = ModemBench;

TEST_F(CommandTest, GoesOutAsOneAtFrameAndWaitsForOk) {
    StartMultiplexed();
    EXPECT_TRUE(RunCommand("+CMEE=1", nullptr, AnswerMs));
    EXPECT_EQ(LastError(), ModemError::None);
    // Callers pass only what follows AT; the engine adds the AT and the line break.
    EXPECT_EQ(LastAtPayload(Frames()), "AT+CMEE=1\r\n");
}

TEST_F(CommandTest, TheEmptyCommandEndsAtItsFirstLineWhateverItSays) {
    // The ERROR in the same reply shows that the first line really ended the command: read as a
    // result, it would make the command fail.
    StartMultiplexed(
        [](sim::ModemConfig& config) { config.cannedReplies[""] = {"\r\nHELLO\r\n\r\nERROR\r\n"}; });
    EXPECT_TRUE(RunCommand("", nullptr, AnswerMs));
    EXPECT_EQ(LastAtPayload(Frames()), "AT\r\n");
}

TEST_F(CommandTest, ThePinQueryEndsAtItsFirstInformationLine) {
    // The canned reply is keyed by the command's name without its question mark. Its ERROR must
    // not count, since the information line before it has already ended the query.
    StartMultiplexed([](sim::ModemConfig& config) {
        config.cannedReplies["+CPIN"] = {"\r\n+CPIN: SIM PIN\r\n\r\nERROR\r\n"};
    });
    CommandOutput output(PinStateBufferBytes);
    EXPECT_TRUE(RunCommand("+CPIN?", &output, AnswerMs));
    EXPECT_EQ(output.Text(), "SIM PIN");
}

namespace {

struct FinalCase {
    std::string name;
    // Each string is sent as a frame of its own.
    std::vector<std::string> replyFrames;
    bool result;
    // An int, as it holds either one of the ModemError values or the number the modem gave: +CME
    // ERROR: 10 leaves 10, while a bare ERROR leaves Answered.
    int lastError;
    std::string output;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class FinalResults : public ModemBench, public testing::WithParamInterface<FinalCase> {};

} // namespace

TEST_P(FinalResults, EndTheCommand) {
    StartMultiplexed(
        [](sim::ModemConfig& config) { config.cannedReplies["+QTEST"] = GetParam().replyFrames; });
    CommandOutput output(200);
    EXPECT_EQ(RunCommand("+QTEST=1", &output, AnswerMs), GetParam().result);
    EXPECT_EQ(LastError(), GetParam().lastError);
    EXPECT_EQ(output.Text(), GetParam().output);
}

// Information lines lose the command's name where they have it, and are joined by single line
// breaks with none at the end. The limit of ten lines counts within one frame, so that case sends
// its OK in a second one. Of the long frame the first Capacity bytes are kept; two are the leading
// line break, which leaves Capacity - 2 letters.
INSTANTIATE_TEST_SUITE_P(
    Replies, FinalResults,
    testing::Values(FinalCase{"Ok", {"\r\nOK\r\n"}, true, ModemError::None, ""},
                    FinalCase{"Error", {"\r\nERROR\r\n"}, false, ModemError::Answered, ""},
                    FinalCase{"CmeError", {"\r\n+CME ERROR: 10\r\n"}, false, 10, ""},
                    FinalCase{"CmsError", {"\r\n+CMS ERROR: 321\r\n"}, false, 321, ""},
                    FinalCase{"Connect", {"\r\nCONNECT 9600\r\n"}, true, ModemError::None, ""},
                    FinalCase{"InformationLinesGathered",
                              {"\r\n+QTEST: 1\r\nsecond\r\n\r\nOK\r\n"},
                              true,
                              ModemError::None,
                              "1\nsecond"},
                    FinalCase{"ResultInALaterFrame",
                              {"\r\n+QTEST: a\r\n", "\r\n+QTEST: b\r\n", "\r\nOK\r\n"},
                              true,
                              ModemError::None,
                              "a\nb"},
                    FinalCase{
                        "LinesBeyondTenAreDropped",
                        {"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n", "\r\nOK\r\n"},
                        true,
                        ModemError::None,
                        "1\n2\n3\n4\n5\n6\n7\n8\n9\n10"},
                    FinalCase{"LongFrameIsCutAndTheNextStillRead",
                              {"\r\n" + std::string(140, 'A') + "\r\n", "\r\nOK\r\n"},
                              true,
                              ModemError::None,
                              std::string(ReplyText::Capacity - 2, 'A')}),
    CaseName());

namespace {

struct BoundCase {
    std::string name;
    std::size_t bufferBytes;
};

class OutputBounds : public ModemBench, public testing::WithParamInterface<BoundCase> {};

} // namespace

// A full buffer cuts the text but doesn't fail the command, and the OK in the second frame is
// still found. The text is one byte shorter than the buffer. The expectation suits sizes up to 81
// bytes; a larger buffer would have room for more than the long line.
TEST_P(OutputBounds, HoldWhatTheCallersBufferHolds) {
    const std::string longLine(80, 'x');
    StartMultiplexed([&](sim::ModemConfig& config) {
        config.cannedReplies["+QTEST"] = {"\r\n+QTEST: " + longLine + "\r\n", "\r\nmore\r\n\r\nOK\r\n"};
    });
    CommandOutput output(GetParam().bufferBytes);
    EXPECT_TRUE(RunCommand("+QTEST?", &output, AnswerMs));
    EXPECT_EQ(output.Text(), longLine.substr(0, GetParam().bufferBytes - 1));
}

INSTANTIATE_TEST_SUITE_P(Buffers, OutputBounds,
                         testing::Values(BoundCase{"Registration", RegistrationBufferBytes},
                                         BoundCase{"PinState", PinStateBufferBytes}),
                         CaseName());

TEST_F(CommandTest, UnansweredTimesOut) {
    StartMultiplexed([](sim::ModemConfig& config) { config.silentCommands = {"+CREG"}; });
    const Millis start = NowMs();
    EXPECT_FALSE(RunCommand("+CREG?", nullptr, ShortMs));
    EXPECT_EQ(LastError(), ModemError::Timeout);
    // The lower bound proves that the whole timeout was waited out; the upper one is loose so that
    // a slow machine doesn't fail the test.
    EXPECT_GE(NowMs() - start, ShortMs);
    EXPECT_LT(NowMs() - start, 3 * ShortMs + 1000);
    // The operator learns which command the modem left unanswered.
    EXPECT_EQ(ModemFailureText(), "the modem did not answer in time: AT+CREG got no answer");
    // A command that succeeds clears the failure text of the one before.
    EXPECT_TRUE(RunCommand("", nullptr, ShortMs));
    EXPECT_EQ(ModemFailureText(), "no error");
}

// The modem's numbers in words, the server named where the error is about it; a number without
// words is told as it came.
TEST(ModemErrorTextTest, TellsTheErrorsAnOperatorMeetsInWords) {
    EXPECT_EQ(ModemErrorText(842, "test.local:46720"),
              "the server refused the connection to test.local:46720 (error 842)");
    EXPECT_EQ(ModemErrorText(842), "the server refused the connection (error 842)");
    EXPECT_EQ(ModemErrorText(847, "test.local:46720"),
              "the access point refused the user name or password (error 847)");
    EXPECT_EQ(ModemErrorText(881, "test.local:46720"), "the FTP server has no such file (error 881)");
    EXPECT_EQ(ModemErrorText(999, "test.local:46720"), "the modem reported error 999");
}

// The drain before a command is the engine's own housekeeping: the modem has the command's whole
// timeout to answer once the command has gone out. The initialisation's probe waits only 500 ms,
// so lines the modem sent before it must not use up the probe's time.
TEST_F(CommandTest, TheModemHasTheWholeTimeoutToAnswerHoweverLongTheDrainTook) {
    StartMultiplexed();
    std::thread unsolicited([this] {
        for (int line = 0; line < 4; ++line) {
            modem->SendUnsolicited("+CREG: 1");
            PlainSleepMs(ShortMs / 2);
        }
    });
    const Millis start = NowMs();
    const bool answered = RunCommand("+CMEE=1", nullptr, ShortMs);
    const Millis took = NowMs() - start;
    unsolicited.join();
    EXPECT_TRUE(answered) << ModemFailureText();
    EXPECT_GT(took, ShortMs) << "the lines before the command kept the drain going past the timeout";
    EXPECT_EQ(CountOf(Commands(), "AT+CMEE=1"), 1u);
}

// A stop asked while a command waits ends the wait and every command after it at once, so that
// the clean-up after a stopped test does not wait out its timeouts either.
TEST_F(CommandTest, AStopEndsTheWaitAndTheCommandsAfterIt) {
    StartMultiplexed([](sim::ModemConfig& config) { config.silentCommands = {"+CREG"}; });
    const Millis start = NowMs();
    // The hook runs while the engine waits, which lets the test ask for a stop in the middle of a
    // command without a second thread.
    const IdleHook previous = SetIdleHook([start] {
        if (NowMs() - start > 300)
            AskModemToStop();
    });
    EXPECT_FALSE(RunCommand("+CREG?", nullptr, 20000));
    // Must come before the later commands: 300 ms have passed, so the hook would ask for another
    // stop at each call and undo ClearModemStop.
    SetIdleHook(previous);
    EXPECT_EQ(LastError(), ModemError::Stopped);
    EXPECT_LT(NowMs() - start, 1500u);
    // The hook is gone by now, so this command ends because the stop is still in force.
    EXPECT_FALSE(RunCommand("", nullptr, 20000));
    EXPECT_EQ(LastError(), ModemError::Stopped);
    EXPECT_LT(NowMs() - start, 1500u);
    ClearModemStop();
    EXPECT_TRUE(RunCommand("", nullptr, ShortMs));
}

TEST_F(CommandTest, TooLongForTheModemsLineIsRefusedUnsent) {
    StartMultiplexed();
    // The limit covers the whole line, and AT with its line break takes 4 bytes of it.
    const std::size_t longest = MaxCommandLineBytes - std::string_view("AT\r\n").size();
    EXPECT_FALSE(RunCommand(std::string(longest + 1, 'X'), nullptr, AnswerMs));
    EXPECT_EQ(LastError(), ModemError::TooLong);
    EXPECT_TRUE(ModemHearsNothing());

    // The longest allowed command does go out. The simulated modem answers it with an error, so
    // Answered instead of TooLong shows that it arrived.
    EXPECT_FALSE(RunCommand(std::string(longest, 'X'), nullptr, AnswerMs));
    EXPECT_EQ(LastError(), ModemError::Answered);
    EXPECT_EQ(Commands(), std::vector<std::string>{"AT" + std::string(longest, 'X')});
}

namespace {

struct RestartCase {
    std::string name;
    int indication;
    bool commandRuns;
};

class RestartIndications : public ModemBench, public testing::WithParamInterface<RestartCase> {};

} // namespace

TEST_P(RestartIndications, OddOnesStopTheNextCommandUnsent) {
    StartMultiplexed();
    // Sent before the command, so RunCommand has to take in what is waiting from the modem before
    // it writes anything.
    modem->SendUnsolicited("+WIND: " + std::to_string(GetParam().indication));
    EXPECT_EQ(RunCommand("+CREG?", nullptr, AnswerMs), GetParam().commandRuns);
    EXPECT_EQ(ModemNotReady(), !GetParam().commandRuns);
    EXPECT_EQ(LastError(), GetParam().commandRuns ? ModemError::None : ModemError::NotReady);
    EXPECT_EQ(CountOf(Commands(), "AT+CREG?"), GetParam().commandRuns ? 1u : 0u);
}

// Of the four numbers only 4 lets the command run; 1, 3 and 7 mark the modem as not ready.
INSTANTIATE_TEST_SUITE_P(Wind, RestartIndications,
                         testing::Values(RestartCase{"Three", 3, false}, RestartCase{"Four", 4, true},
                                         RestartCase{"One", 1, false}, RestartCase{"Seven", 7, false}),
                         CaseName());

TEST_F(CommandTest, RegistrationIndicationsSetAndClearTheFlag) {
    StartMultiplexed();
    modem->SendUnsolicited("+CREG: 1");
    // The flag changes only when the frame is read, so each indication needs a poll before the
    // check.
    EXPECT_EQ(PollModem(), FrameResult::At);
    EXPECT_TRUE(ModemRegistered());
    modem->SendUnsolicited("+CREG: 2");
    EXPECT_EQ(PollModem(), FrameResult::At);
    EXPECT_FALSE(ModemRegistered());
}

TEST_F(CommandTest, ABrokenFrameMarksTheModemLost) {
    StartMultiplexed();
    // Registers first, so that the broken frame has a flag to clear.
    ASSERT_TRUE(RegisterNetwork(AnswerMs));
    // The header announces five payload bytes and only one follows.
    modem->SendRaw({0xAA, 0x05, 0xE8, 0x41});
    EXPECT_EQ(PollModem(), FrameResult::Broken);
    EXPECT_TRUE(ModemNotReady());
    EXPECT_FALSE(ModemRegistered());

    // Forgets the registration traffic, so that the last check sees only what the refused command
    // sent.
    modem->ClearRecord();
    EXPECT_FALSE(RunCommand("+CREG?", nullptr, AnswerMs));
    EXPECT_EQ(LastError(), ModemError::NotReady);
    EXPECT_TRUE(ModemHearsNothing());
}

// The error must be NotReady, not Timeout: without a port there is nothing to wait for, and the
// long timeout passed here must not be used up.
TEST_F(CommandTest, AClosedPortEndsTheWaitAtOnce) {
    StartMultiplexed();
    CloseModemPort();
    const Millis start = NowMs();
    EXPECT_FALSE(RunCommand("+CREG?", nullptr, CommandTimeoutMs));
    EXPECT_EQ(LastError(), ModemError::NotReady);
    EXPECT_LT(NowMs() - start, 1000u);
}
