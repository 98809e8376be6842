/*
 * Feeds command bytes to a simulated printer and checks how they are decoded, what they do to its
 * state and what ends up on paper. Each test builds a Bench, makes sure the host port opened,
 * sends bytes raw or in data frames as the model's mode requires, and reads the result back
 * through Commands(), State() or Paper(). The helpers used for sending wait for an acknowledgement
 * or a new transcript entry, so the results are read after the printer has taken the bytes. The
 * hang-up test writes straight to the port instead, because the line drops before any reply.
 */
#include "HostPort.h"
#include "support/NamedCase.h"

#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace quillset::sim::test {
namespace {

// Order and duplicates are kept, so comparing the result also checks the sequence and the number
// of commands.
std::vector<std::string> NamesOf(const std::vector<Command>& commands) {
    std::vector<std::string> names;
    for (const Command& command : commands)
        names.push_back(command.name);
    return names;
}

// The two blocks with which the driver sets the print state after every connect, here with
// values that differ from the power-on state.
const Bytes TextState{0x1B, 0x21, 0x89, 0x1B, 0x33, 0x1C, 0x1B, 0x59, 0x03, 0x1B, 0x56, 0x01, 0x1B, 0x7B,
                      0x01, 0x1D, 0x4C, 0x05, 0x01, 0x1B, 0x61, 0x02, 0x1B, 0x49, 0x01, 0x1B, 0x25, 0x01};
// Repeats ESC a with 1 where TextState sent 2, so the final alignment shows which block was
// applied last.
const Bytes BarcodeState{0x1B, 0x61, 0x01, 0x1D, 0x77, 0x03, 0x1D, 0x48, 0x02, 0x1D, 0x68, 0xA2};

TEST(CommandStreamTest, StateBlocksDecodeIntoCommandsAndState) {
    Bench bench(Model::KVD730);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    // State is read right after the second acknowledgement with no further wait, so the test
    // relies on a frame's commands having run by the time its acknowledgement arrives.
    ASSERT_EQ(bench.SendFramed(1, TextState), Ack(1));
    ASSERT_EQ(bench.SendFramed(1, BarcodeState), Ack(1));

    // The first nine names come from TextState and the last four from BarcodeState.
    EXPECT_EQ(NamesOf(bench.sim->Commands()),
              (std::vector<std::string>{"ESC !", "ESC 3", "ESC Y", "ESC V", "ESC {", "GS L", "ESC a", "ESC I",
                                        "ESC %", "ESC a", "GS w", "GS H", "GS h"}));
    const PrinterState state = bench.sim->State();
    EXPECT_EQ(state.printMode, 0x89);
    EXPECT_EQ(state.lineSpacing, 0x1C);
    EXPECT_EQ(state.intensity, 3);
    EXPECT_EQ(state.rotated, 1);
    EXPECT_EQ(state.upsideDown, 1);
    // GS L carries its low byte first: 0x05 + 0x01 * 256 = 261, which is 0x0105.
    EXPECT_EQ(state.leftMargin, 0x0105);
    EXPECT_EQ(state.italic, 1);
    EXPECT_EQ(state.percentMode, 1);
    EXPECT_EQ(state.alignment, 1) << "the barcode block's ESC a comes last";
    EXPECT_EQ(state.barcodeWidth, 3);
    EXPECT_EQ(state.barcodeHri, 2);
    EXPECT_EQ(state.barcodeHeight, 0xA2);
    // Index 5 is the GS L command; its recorded bytes hold the prefix as well as both parameters.
    EXPECT_EQ(bench.sim->Commands()[5].bytes, (Bytes{0x1D, 0x4C, 0x05, 0x01}));
}

// One row: the raw bytes to send and the expectations to run on the state they leave behind.
struct EffectCase {
    std::string name;
    Bytes commands;
    std::function<void(const PrinterState&)> check;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class CommandEffectTest : public ::testing::TestWithParam<EffectCase> {};

TEST_P(CommandEffectTest, RawCommandsChangeThePrinter) {
    Bench bench(Model::MVT26);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    ASSERT_TRUE(bench.SendRawAndWait(GetParam().commands));
    GetParam().check(bench.sim->State());
}

// In FeedsAddUp the two ESC J feeds are 0x5A = 90 and 0x6E = 110 dot lines, together 200. The
// reset row first sets print mode and alignment to non-zero values, so that the zeros found
// afterwards are the work of ESC @.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandEffectTest,
    ::testing::Values(
        EffectCase{"FeedsAddUp",
                   {0x1B, 0x4A, 0x5A, 0x1B, 0x4A, 0x6E},
                   [](const PrinterState& s) { EXPECT_EQ(s.fedDotLines, 200); }},
        EffectCase{"ResetCountsAndClearsPrintStateButNotFeeds",
                   {0x1B, 0x21, 0x08, 0x1B, 0x61, 0x01, 0x1B, 0x4A, 0x10, 0x1B, 0x40, 0x1B, 0x40},
                   [](const PrinterState& s) {
                       EXPECT_EQ(s.resets, 2);
                       EXPECT_EQ(s.printMode, 0);
                       EXPECT_EQ(s.alignment, 0);
                       // The 0x10 = 16 dot lines were fed before the first ESC @ and outlast both
                       // resets.
                       EXPECT_EQ(s.fedDotLines, 16);
                   }},
        EffectCase{"PowerOff", {0x1B, 0x2B}, [](const PrinterState& s) { EXPECT_TRUE(s.poweredOff); }},
        EffectCase{"ParameterZeroIsAParameterNotANul",
                   {0x1B, 0x33, 0x00, 0x1B, 0x59, 0x05},
                   [](const PrinterState& s) {
                       // If the 0x00 were skipped as a NUL, ESC 3 would take the following 0x1B as
                       // its parameter, and the ESC Y behind it would be lost; the intensity of 5
                       // proves that decoding stayed in step.
                       EXPECT_EQ(s.lineSpacing, 0);
                       EXPECT_EQ(s.intensity, 5);
                   }}),
    CaseName());

// splitAt is the number of bytes in the first transfer. It must lie between 1 and the command's
// size minus 1, or one of the two transfers would be empty.
struct SplitCase {
    std::string name;
    Model model;
    Bytes command;
    std::size_t splitAt;
    std::string decoded;
};

class SplitCommandTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandTest, CommandSplitAcrossTwoTransfersIsDecodedOnce) {
    const SplitCase& c = GetParam();
    Bench bench(c.model);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    // With LeftMargin and splitAt 3, the first transfer is 1D 4C 05 and the second is 01.
    const Bytes first(c.command.begin(), c.command.begin() + static_cast<long>(c.splitAt));
    const Bytes second(c.command.begin() + static_cast<long>(c.splitAt), c.command.end());

    // The mode is asked of the printer once, before the first half goes out. The ProtocolOn row
    // depends on this: its printer starts raw, so both halves go out raw.
    if (bench.sim->State().linkMode) {
        ASSERT_EQ(bench.SendFramed(1, first), Ack(1));
        // The first frame is acknowledged although its command is incomplete; the decoder has to
        // hold the partial command across the frame border and report nothing yet.
        EXPECT_TRUE(bench.sim->Commands().empty());
        ASSERT_EQ(bench.SendFramed(1, second), Ack(1));
    } else {
        ASSERT_TRUE(bench.SendRawAndWait(first));
        EXPECT_TRUE(bench.sim->Commands().empty());
        ASSERT_TRUE(bench.SendRawAndWait(second));
    }
    const std::vector<Command> commands = bench.sim->Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].name, c.decoded);
    // The recorded bytes must be both halves joined, not just those of the second transfer.
    EXPECT_EQ(commands[0].bytes, c.command);
}

// Two prefix bytes and two parameter bytes, so splits at 1, 2 and 3 fall inside the prefix, right
// behind it and between the parameters.
const Bytes LeftMargin{0x1D, 0x4C, 0x05, 0x01};

INSTANTIATE_TEST_SUITE_P(
    Splits, SplitCommandTest,
    ::testing::Values(
        SplitCase{"RawAfterPrefixByte", Model::MVT26, LeftMargin, 1, "GS L"},
        SplitCase{"RawInsideParameters", Model::RT21, LeftMargin, 3, "GS L"},
        SplitCase{"FramedAfterPrefix", Model::KVD730, LeftMargin, 2, "GS L"},
        SplitCase{"FramedInsideParameters", Model::KVD730, LeftMargin, 3, "GS L"},
        SplitCase{"FramedEscZ", Model::SQT90, {0x1B, 0x5A}, 1, "ESC Z"},
        SplitCase{"RawProtocolOn", Model::RT37, {0x16, 0x4E, 0xAA, 0x81, 0xBC, 0x40}, 3, "ProtocolOn"}),
    CaseName());

TEST(PaperTest, TextLinesEndAtCrLfOrEitherAloneAndCommandsDoNotPrint) {
    Bench bench(Model::MVT26);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    // Octal escapes end after three digits, whereas a hexadecimal escape would swallow the letter
    // a that follows ESC.
    const std::string text = "Hello\r\n\033a\001World\n\nA\rB\n\033qC\n";
    ASSERT_TRUE(bench.SendRawAndWait(Bytes(text.begin(), text.end())));

    std::vector<std::string> lines;
    for (const PaperLine& line : bench.sim->Paper())
        lines.push_back(line.text);
    // CR LF ends one line, not two, while the second of two LFs yields an empty line. The unknown
    // ESC q takes just its two bytes, so the C behind it still prints.
    EXPECT_EQ(lines, (std::vector<std::string>{"Hello", "World", "", "A", "B", "C"}));
    EXPECT_EQ(NamesOf(bench.sim->Commands()), (std::vector<std::string>{"ESC a", "Unknown"}));
}

TEST(PaperTest, ResetDropsTheUnfinishedLine) {
    Bench bench(Model::MVT26);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    // ESC @ arrives while "lost" has no line end yet, so that text never becomes a paper line.
    const std::string text = "lost\033@kept\n";
    ASSERT_TRUE(bench.SendRawAndWait(Bytes(text.begin(), text.end())));

    ASSERT_EQ(bench.sim->Paper().size(), 1u);
    EXPECT_EQ(bench.sim->Paper()[0].text, "kept");
}

// Each run as its text, with a "*" in front when it is bold.
std::vector<std::string> BoldRuns(const PaperLine& line) {
    std::vector<std::string> runs;
    for (const TextRun& run : line.runs)
        runs.push_back((run.style.Bold() ? "*" : "") + run.text);
    return runs;
}

// The third byte of feed must be the number of rows, because the test compares it with the rows on
// paper.
struct FeedCase {
    std::string name;
    Bytes feed;
};

class FeedPaperTest : public ::testing::TestWithParam<FeedCase> {};

TEST_P(FeedPaperTest, FeedPrintsTheOpenLineInItsStyleAndNothingWhenNoneIsOpen) {
    Bench bench(Model::MVT26);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    // Centred, "AB" in bold and "C" plain, with no line end yet.
    const Bytes open{0x1B, 0x61, 0x01, 0x1B, 0x21, 0x08, 'A', 'B', 0x1B, 0x21, 0x00, 'C'};
    const Bytes behind{'D', '\r', '\n'};
    const Bytes& feed = GetParam().feed;
    // The printer gets the open line, a feed, "D" with CR LF, and the same feed again.
    const Bytes bytes = Concat(Concat(open, feed), Concat(behind, feed));
    ASSERT_TRUE(bench.SendRawAndWait(bytes));

    const std::vector<PaperLine> paper = bench.sim->Paper();
    ASSERT_EQ(paper.size(), 4u)
        << "the open line, the feed, D's line and the second feed, which finds no open line";
    EXPECT_EQ(paper[0].text, "ABC");
    // Changing the style in the middle of a line starts a new run, not a new line, and each run
    // keeps the style it was printed in.
    EXPECT_EQ(BoldRuns(paper[0]), (std::vector<std::string>{"*AB", "C"}));
    EXPECT_EQ(paper[0].alignment, 1);
    EXPECT_EQ(paper[2].text, "D") << "text behind the feed starts a line of its own";
    // Entries 1 and 3 are the feeds, of 0x5A = 90 rows in one case and 0xC8 = 200 in the other.
    for (const std::size_t fed : {1u, 3u}) {
        EXPECT_EQ(paper[fed].kind, PaperKind::Feed);
        EXPECT_EQ(paper[fed].rows, feed[2]);
    }
}

INSTANTIATE_TEST_SUITE_P(Feeds, FeedPaperTest,
                         ::testing::Values(FeedCase{"DotLines", {0x1B, 0x4A, 0x5A}},
                                           FeedCase{"Forward", {0x1B, 0x6F, 0xC8}}),
                         CaseName());

struct HangUpCase {
    std::string name;
    Model model;
};

class HangUpOnCommandTest : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(HangUpOnCommandTest, LineDropsAsTheCommandArrivesBeforeItOrAnythingBehindItRuns) {
    PrinterConfig config = PrinterConfig::ForModel(GetParam().model);
    // The fault is matched by the decoded command name, the same text that Commands() reports.
    config.faults.hangUpOnCommand = "ESC @";
    Bench bench(config);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    const Bytes resetThenIdentify{0x1B, 0x40, 0x1B, 0x5A};

    ASSERT_TRUE(
        bench.host->Write(bench.sim->State().linkMode ? DataFrame(1, resetThenIdentify) : resetThenIdentify));
    // poll reports POLLHUP without being asked for it, so waiting for POLLIN is enough.
    EXPECT_NE(bench.host->WaitFor(POLLIN, 1000) & POLLHUP, 0);
    std::uint8_t byte = 0;
    // A reply byte still in the line would make read return 1; after a plain hang-up it returns 0
    // or -1.
    EXPECT_LE(::read(bench.host->Fd(), &byte, 1), 0) << "no acknowledgement or reply before the hang-up";
    // The reset is listed as received but not carried out, hence zero resets, and the ESC Z behind
    // it is not even listed.
    EXPECT_EQ(NamesOf(bench.sim->Commands()), std::vector<std::string>{"ESC @"});
    EXPECT_EQ(bench.sim->State().resets, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, HangUpOnCommandTest,
                         ::testing::Values(HangUpCase{"Linked", Model::KVD730},
                                           HangUpCase{"Raw", Model::RT21}),
                         CaseName());

} // namespace
} // namespace quillset::sim::test
