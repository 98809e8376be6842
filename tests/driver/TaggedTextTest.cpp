#include "InformationFixture.h"
#include "support/NamedCase.h"

#include <string>

using namespace quillset;
using sim::Model;

namespace {

// StreamOf cuts exactly this many bytes off the front, so the number must change together with the
// state the driver sends before a text, or the byte comparisons below all shift.
constexpr std::size_t StateBlockSize = 28;

std::string Repeat(std::string_view text, std::size_t times) {
    std::string repeated;
    for (std::size_t i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

} // namespace

// A KVD printer on the link protocol: every send is acknowledged once the printer has taken it,
// so the paper is complete when a call returns.
class TaggedText : public InformationPrinter {
protected:
    void SetUp() override { StartConnected(Model::KVD730); }

    // What the printer received for one call, behind the stored state that opens it.
    Bytes StreamOf(std::string_view text, std::uint32_t options = 0) {
        // Drops what connecting or an earlier call sent, so that offset 0 of the stream is the
        // first byte of this call's stored state.
        simulator->ClearTranscript();
        EXPECT_TRUE(printer.PrintTaggedText(text, options));
        const Bytes stream = PrinterStream();
        EXPECT_GE(stream.size(), StateBlockSize);
        // EXPECT_GE does not stop the function, so a stream that is too short must yield an empty
        // result here; begin() + 28 would otherwise lie past its end.
        return stream.size() < StateBlockSize ? Bytes{}
                                              : Bytes(stream.begin() + StateBlockSize, stream.end());
    }

    std::vector<std::string> PrintedLines(std::string_view text, std::uint32_t options = 0) {
        // Paper accumulates over a test, so the count before the call marks where its new lines
        // begin. Text that continues a line left open earlier adds no entry and would not be
        // returned.
        const std::size_t before = simulator->Paper().size();
        EXPECT_TRUE(printer.PrintTaggedText(text, options));
        std::vector<std::string> lines;
        const auto paper = simulator->Paper();
        for (std::size_t i = before; i < paper.size(); ++i)
            lines.push_back(paper[i].text);
        return lines;
    }
};

using Lines = std::vector<std::string>;

// --- Line filling ------------------------------------------------------------------------------

struct FillCase {
    std::string name;
    std::string style;
    // Characters that fit into 384 dots in this style: 32 at 12 dots each, 16 at 24 dots, 8 at 48
    // dots.
    std::size_t perLine;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class LineFilling : public TaggedText, public testing::WithParamInterface<FillCase> {};

TEST_P(LineFilling, TheFirstCharacterBeyond384DotsStartsANewLine) {
    // One character more than fits is the smallest text that wraps: with 32 per line, 33
    // characters give a full line and a single "A".
    const std::size_t perLine = GetParam().perLine;
    EXPECT_EQ(PrintedLines(GetParam().style + std::string(perLine + 1, 'A')),
              (Lines{std::string(perLine, 'A'), "A"}));
}

// Rotated characters take their height along the line, so double height halves the rotated count
// from 16 to 8. Small type gives 42 because 384 / 9 is 42 with 6 dots left over. The last case
// shows that a reset before the text brings the full 32 back.
INSTANTIATE_TEST_SUITE_P(Styles, LineFilling,
                         testing::Values(FillCase{"Normal", "", 32}, FillCase{"Small", "[=S]", 42},
                                         FillCase{"DoubleWidth", "[+DW]", 16},
                                         FillCase{"Rotated", "[+R]", 16},
                                         FillCase{"RotatedSmall", "[=S][+R]", 24},
                                         FillCase{"RotatedDoubleHeight", "[+R][+DH]", 8},
                                         FillCase{"ResetAfterDoubleWidth", "[+DW][==]", 32}));

// The 33rd "A" has already wrapped when the CR LF arrives. The break must end that one-character
// line, neither being swallowed by the wrap nor adding an empty line before "B".
TEST_F(TaggedText, ACharacterThatOverflowsRightBeforeALineBreakGetsALineOfItsOwn) {
    EXPECT_EQ(PrintedLines(std::string(33, 'A') + "\r\nB"), (Lines{std::string(32, 'A'), "A", "B"}));
}

// --- Line breaks -------------------------------------------------------------------------------

struct BreakCase {
    std::string name;
    std::string text;
    Lines lines;
};

class LineBreaks : public TaggedText, public testing::WithParamInterface<BreakCase> {};

// Breaks are consumed two characters at a time from the left, whichever two they are. "\n\n" is
// therefore one line end, while "\n\r\n" is the pair "\n\r" and then a lone "\n", which leaves an
// empty line between "A" and "B".
TEST_P(LineBreaks, AnyAdjacentPairOfCrAndLfIsOneLineEnd) {
    EXPECT_EQ(PrintedLines(GetParam().text), GetParam().lines);
}

// The final line break that a call adds by itself counts too: "A\r\n" yields "A" and an empty
// line, and the empty text still yields one empty line.
INSTANTIATE_TEST_SUITE_P(
    Texts, LineBreaks,
    testing::Values(BreakCase{"CrLfTwice", "A\r\n\r\nB", {"A", "", "B"}},
                    BreakCase{"LfLf", "A\n\nB", {"A", "B"}}, BreakCase{"CrLf", "A\r\nB", {"A", "B"}},
                    BreakCase{"CrCr", "A\r\rB", {"A", "B"}}, BreakCase{"LfCrLf", "A\n\r\nB", {"A", "", "B"}},
                    BreakCase{"EndingWithABreak", "A\r\n", {"A", ""}}, BreakCase{"Empty", "", {""}}));

TEST_F(TaggedText, AnEmptyTextSendsOnlyTheAlignmentAndALineEnd) {
    // 1B 61 n is the alignment command and goes out even when there is nothing to print; n is 0 by
    // default and 2 for TagRight. 0D 0A is the final line break, which TagNoFinalLineBreak leaves
    // out.
    EXPECT_EQ(StreamOf(""), (Bytes{0x1B, 0x61, 0x00, 0x0D, 0x0A}));
    EXPECT_EQ(StreamOf("", TDPrinter::TagNoFinalLineBreak), (Bytes{0x1B, 0x61, 0x00}));
    EXPECT_EQ(StreamOf("", TDPrinter::TagRight), (Bytes{0x1B, 0x61, 0x02, 0x0D, 0x0A}));
}

// --- Tags --------------------------------------------------------------------------------------

struct TagCase {
    std::string tag;
    // Exactly the bytes the tags add between the opening alignment command and the "x" that
    // follows them.
    Bytes bytes;
};

void PrintTo(const TagCase& c, std::ostream* out) {
    *out << c.tag;
}

class Tags : public TaggedText, public testing::WithParamInterface<TagCase> {};

// The "x" after the tag proves that the tag is consumed whole, since a leftover bracket or letter
// would stand before it.
TEST_P(Tags, BecomeTheirCommandsInAnyLetterCase) {
    Bytes expected{0x1B, 0x61, 0x00};
    expected.insert(expected.end(), GetParam().bytes.begin(), GetParam().bytes.end());
    expected.insert(expected.end(), {'x', 0x0D, 0x0A});
    EXPECT_EQ(StreamOf(GetParam().tag + "x"), expected);
}

// 1B 21 carries the whole print mode in one byte, so each style tag sends all current bits: small
// 01, bold 08, double height 10, double width 20, underline 80. "[=S][+B]" thus sends 01 and then
// 09. A tag that changes nothing still sends its command, as "[-DW]" after "[+Dh]" repeats 10. The
// word wrap tags act in the driver alone and send nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, Tags,
    testing::Values(
        TagCase{"[+B]", {0x1B, 0x21, 0x08}}, TagCase{"[+b][-b]", {0x1B, 0x21, 0x08, 0x1B, 0x21, 0x00}},
        TagCase{"[+I]", {0x1B, 0x49, 0x01}}, TagCase{"[-i]", {0x1B, 0x49, 0x00}},
        TagCase{"[+U]", {0x1B, 0x21, 0x80}}, TagCase{"[+dW]", {0x1B, 0x21, 0x20}},
        TagCase{"[+Dh][-DW]", {0x1B, 0x21, 0x10, 0x1B, 0x21, 0x10}}, TagCase{"[+R]", {0x1B, 0x56, 0x01}},
        TagCase{"[-r]", {0x1B, 0x56, 0x00}}, TagCase{"[+V]", {0x1B, 0x7B, 0x01}},
        TagCase{"[-m]", {0x1B, 0x7B, 0x00}}, TagCase{"[=S][+B]", {0x1B, 0x21, 0x01, 0x1B, 0x21, 0x09}},
        TagCase{"[=b]", {0x1B, 0x21, 0x00}}, TagCase{"[=L]", {0x1B, 0x61, 0x00}},
        TagCase{"[=c]", {0x1B, 0x61, 0x01}}, TagCase{"[=R]", {0x1B, 0x61, 0x02}},
        TagCase{"[=I0]", {0x1B, 0x59, 0x00}}, TagCase{"[=i5]", {0x1B, 0x59, 0x05}}, TagCase{"[+W][-W]", {}}));

struct LiteralCase {
    std::string text;
    std::string printed;
};

void PrintTo(const LiteralCase& c, std::ostream* out) {
    *out << c.text;
}

class UnrecognisedTags : public TaggedText, public testing::WithParamInterface<LiteralCase> {};

// Off and on forms are not symmetrical: "[-m]" and "[+U]" are tags, yet "[+M]" and "[-U]" are
// printed. The last case is the counterpart, a valid tag that vanishes from between its
// neighbours.
TEST_P(UnrecognisedTags, ArePrintedAsText) {
    EXPECT_EQ(PrintedLines(GetParam().text), (Lines{GetParam().printed}));
}

// "[=BX]" is "[=B]" with its fourth character eaten, so its closing bracket is printed.
INSTANTIATE_TEST_SUITE_P(Texts, UnrecognisedTags,
                         testing::Values(LiteralCase{"[+X]", "[+X]"}, LiteralCase{"[+B", "[+B"},
                                         LiteralCase{"[=I7]", "[=I7]"}, LiteralCase{"[=I]", "[=I]"},
                                         LiteralCase{"[-U]", "[-U]"}, LiteralCase{"[+M]", "[+M]"},
                                         LiteralCase{"[*B]", "[*B]"}, LiteralCase{"[+DWX]", "[+DWX]"},
                                         LiteralCase{"[=BX]", "]"}, LiteralCase{"a[+B]b", "ab"}));

TEST_F(TaggedText, ResetEmitsItsThirtyBytesInOrder) {
    // Ten commands of three bytes each. The first print mode still carries the bold bit 08,
    // because the styles are cleared one after another and not in a single step; the next one is
    // already 00.
    const Bytes reset{0x1B, 0x21, 0x08, 0x1B, 0x61, 0x00, 0x1B, 0x21, 0x00, 0x1B,
                      0x49, 0x00, 0x1B, 0x21, 0x00, 0x1B, 0x7B, 0x00, 0x1B, 0x56,
                      0x00, 0x1B, 0x21, 0x00, 0x1B, 0x21, 0x00, 0x1B, 0x59, 0x03};
    // What precedes the reset: the opening alignment, then "[+B]" and "[=C]", so that the reset
    // has a bold style and a centred alignment to undo.
    Bytes expected{0x1B, 0x61, 0x00, 0x1B, 0x21, 0x08, 0x1B, 0x61, 0x01};
    expected.insert(expected.end(), reset.begin(), reset.end());
    expected.insert(expected.end(), {0x0D, 0x0A});
    EXPECT_EQ(StreamOf("[+B][=C][==]"), expected);
}

TEST_F(TaggedText, TheOptionStyleReachesThePrinterWithTheFirstTagThatSendsIt) {
    // An option only sets the driver's starting style. With no tag in the text no print mode is
    // sent, so the "x" goes out without the bold command; "[+U]" then sends 80 and 08 together as
    // 88.
    EXPECT_EQ(StreamOf("x", TDPrinter::TagBold), (Bytes{0x1B, 0x61, 0x00, 'x', 0x0D, 0x0A}));
    EXPECT_EQ(StreamOf("[+U]x", TDPrinter::TagBold),
              (Bytes{0x1B, 0x61, 0x00, 0x1B, 0x21, 0x88, 'x', 0x0D, 0x0A}));
}

// --- Styles on paper ---------------------------------------------------------------------------

TEST_F(TaggedText, TheCardReportPrintsItsHeadingAndLabelsInTheirStyles) {
    EXPECT_TRUE(printer.PrintTaggedText("[+B][=C][+DW]CARD DATA\r\n"));
    EXPECT_TRUE(printer.PrintTaggedText("\r\n[+B]Track1: "));
    EXPECT_TRUE(printer.PrintTaggedText("%B4000[+I]1234^"));
    const auto paper = simulator->Paper();
    // The first call leaves the heading and an empty line. The second opens with a break, giving
    // another empty line before "Track1: ", and the third adds the track data: 2 + 2 + 1 lines.
    // The assertion guards the indexing below.
    ASSERT_EQ(paper.size(), 5u);
    EXPECT_EQ(paper[0].text, "CARD DATA");
    EXPECT_EQ(paper[0].alignment, 1);
    ASSERT_EQ(paper[0].runs.size(), 1u);
    EXPECT_TRUE(paper[0].runs[0].style.Bold());
    EXPECT_TRUE(paper[0].runs[0].style.DoubleWidth());
    EXPECT_EQ(paper[1].text, "") << "a text that ends with a line break is followed by an empty line";
    EXPECT_EQ(paper[2].text, "");
    EXPECT_EQ(paper[3].text, "Track1: ");
    EXPECT_EQ(paper[3].alignment, 0) << "every call starts from the stored state";
    EXPECT_TRUE(paper[3].runs[0].style.Bold());
    // Tags inside data passed through are tags too.
    EXPECT_EQ(paper[4].text, "%B40001234^");
    // A run is a stretch of one style. "[+I]" splits the data into "%B4000" and "1234^", and
    // nothing of the tag itself is printed.
    ASSERT_EQ(paper[4].runs.size(), 2u);
    EXPECT_FALSE(paper[4].runs[0].style.Bold());
    EXPECT_EQ(paper[4].runs[1].text, "1234^");
    EXPECT_EQ(paper[4].runs[1].style.italic, 1);
}

TEST_F(TaggedText, WithoutSaveTheNextCallStartsFromTheStoredStyle) {
    EXPECT_TRUE(printer.PrintTaggedText("[+B]Protocol: ", TDPrinter::TagNoFinalLineBreak));
    EXPECT_TRUE(printer.PrintTaggedText("1"));
    const auto paper = simulator->Paper();
    ASSERT_EQ(paper.size(), 1u);
    EXPECT_EQ(paper[0].text, "Protocol: 1");
    ASSERT_EQ(paper[0].runs.size(), 2u);
    EXPECT_TRUE(paper[0].runs[0].style.Bold());
    EXPECT_FALSE(paper[0].runs[1].style.Bold());
    EXPECT_EQ(printer.State.Bold, 0);
}

TEST_F(TaggedText, SaveAndContinueCarryTheStyleIntoTheNextCall) {
    EXPECT_TRUE(printer.PrintTaggedText("[+B][+U]Protocol: [=R]",
                                        TDPrinter::TagNoFinalLineBreak | TDPrinter::TagSave));
    EXPECT_EQ(printer.State.Bold, 1);
    EXPECT_EQ(printer.State.Underline, 1);
    EXPECT_EQ(printer.State.Alignment, 0) << "alignment is not saved";
    printer.State.Alignment = 1;
    EXPECT_TRUE(printer.PrintTaggedText("1[+I]", TDPrinter::TagContinue | TDPrinter::TagRight));
    const auto paper = simulator->Paper();
    ASSERT_EQ(paper.size(), 1u);
    EXPECT_EQ(paper[0].text, "Protocol: 1");
    ASSERT_EQ(paper[0].runs.size(), 1u);
    EXPECT_TRUE(paper[0].runs[0].style.Bold());
    EXPECT_TRUE(paper[0].runs[0].style.Underline());
    const std::vector<sim::Command> alignments = quillset::test::CommandsNamed(*simulator, "ESC a");
    ASSERT_FALSE(alignments.empty());
    EXPECT_EQ(alignments.back().bytes, (std::vector<std::uint8_t>{0x1B, 0x61, 1}))
        << "continuing takes the stored alignment, not the option's";
    EXPECT_EQ(paper[0].alignment, 0) << "the printer takes it at the start of a line, which was begun before";
    EXPECT_EQ(printer.State.Italic, 0) << "saved only when asked";
}

// --- Word wrap ---------------------------------------------------------------------------------

struct WrapCase {
    std::string name;
    std::string text;
    Lines lines;
};

class WordWrap : public TaggedText, public testing::WithParamInterface<WrapCase> {};

// At 32 columns, 23 "A" and a space leave room for eight "B", and the ninth takes the word down
// with it. With 22 "A" nine "B" fit, and the tenth is cut off and starts the next line alone. The
// break character, space or hyphen, stays on the upper line.
TEST_P(WordWrap, MovesAWordDownOnlyWhenFewerThanTenBytesOfItStandOnTheLine) {
    EXPECT_EQ(PrintedLines(GetParam().text), GetParam().lines);
}

// With the separator these fill 29 of 32 columns, so the fourth "B" of a following word is the
// first to overflow. Static objects in one file are initialised in order, which is why this stands
// above the table using it.
const std::string A28(28, 'A');

INSTANTIATE_TEST_SUITE_P(
    Texts, WordWrap,
    testing::Values(
        WrapCase{"WordMovesDown", "[+W]" + A28 + " BBBB", {A28 + " ", "BBBB"}},
        WrapCase{"EightCharactersOnTheLine",
                 "[+W]" + std::string(23, 'A') + " " + std::string(9, 'B'),
                 {std::string(23, 'A') + " ", std::string(9, 'B')}},
        WrapCase{"NineCharactersOnTheLineAreCut",
                 "[+W]" + std::string(22, 'A') + " " + std::string(10, 'B'),
                 {std::string(22, 'A') + " " + std::string(9, 'B'), "B"}},
        WrapCase{"OffByDefault", A28 + " BBBB", {A28 + " BBB", "B"}},
        WrapCase{"SwitchedOffByTag", "[+W][-W]" + A28 + " BBBB", {A28 + " BBB", "B"}},
        WrapCase{"BreakAtPunctuation", "[+W]" + A28 + "-BBBB", {A28 + "-", "BBBB"}},
        WrapCase{"NoBreakCharacterMeansACut", "[+W]" + std::string(33, 'A'), {std::string(32, 'A'), "A"}}));

TEST_F(TaggedText, AWordThatMovesDownKeepsTheStyleItHadAfterTheBreak) {
    // The tag sits inside the word that moves. Its command must travel with the text and keep its
    // place, or the first two letters would turn bold or the last two lose it.
    EXPECT_TRUE(printer.PrintTaggedText("[+W]" + A28 + " BB[+B]BB", TDPrinter::TagWordWrap));
    const auto paper = simulator->Paper();
    ASSERT_EQ(paper.size(), 2u);
    EXPECT_EQ(paper[1].text, "BBBB");
    ASSERT_EQ(paper[1].runs.size(), 2u);
    EXPECT_FALSE(paper[1].runs[0].style.Bold());
    EXPECT_TRUE(paper[1].runs[1].style.Bold());
}

// --- Line spacing ------------------------------------------------------------------------------

TEST_F(TaggedText, AutoLineSpacingFollowsTheTallestCharacterOfEachLine) {
    EXPECT_TRUE(printer.PrintTaggedText("a\r\nb[+DH]B\r\n[-DH]c\r\n[=S]d"));
    const auto paper = simulator->Paper();
    ASSERT_EQ(paper.size(), 4u);
    EXPECT_EQ(paper[0].lineSpacing, 26);
    EXPECT_EQ(paper[1].lineSpacing, 50);
    EXPECT_EQ(paper[2].lineSpacing, 50) << "the line began in double height";
    EXPECT_EQ(paper[3].lineSpacing, 50) << "the last line gets no spacing command";
    EXPECT_EQ(printer.State.LineSpacing, 50);
}

TEST_F(TaggedText, WithoutAutoLineSpacingNoSpacingCommandIsSent) {
    printer.State.AutoLineSpacing = 0;
    simulator->ClearTranscript();
    EXPECT_TRUE(printer.PrintTaggedText("a\r\n[+DH]b\r\nc"));
    std::size_t spacings = 0;
    for (const auto& command : simulator->Commands())
        spacings += command.name == "ESC 3";
    EXPECT_EQ(spacings, 1u) << "only the stored state's";
    EXPECT_EQ(printer.State.LineSpacing, 28);
}

// --- Work buffer -------------------------------------------------------------------------------

TEST_F(TaggedText, ALineWithMoreTagCommandsThanTheWorkBufferHoldsGoesOutInPieces) {
    const std::size_t toggles = 700; // 4200 bytes of commands on one line
    // PrintedLines does not clear the transcript itself, so commands sent while connecting would
    // otherwise be counted below.
    simulator->ClearTranscript();
    // Tags take up no columns, so despite thousands of command bytes X and Y still belong on one
    // line. Sending the buffer early must not break that line.
    EXPECT_EQ(PrintedLines(Repeat("[+B][-B]", toggles) + "X" + Repeat("[+I]", toggles) + "Y"), (Lines{"XY"}));
    std::size_t printModes = 0;
    for (const auto& command : simulator->Commands())
        printModes += command.name == "ESC !";
    // One from the stored state plus two for each "[+B][-B]", 1401 in all; a smaller count would
    // mean commands lost where the buffer was emptied.
    EXPECT_EQ(printModes, 1 + 2 * toggles) << "the stored state's and every tag's";
    EXPECT_GT(Frames(sim::FrameKind::Data).size(), 3u);
}
