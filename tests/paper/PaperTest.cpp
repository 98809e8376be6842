/*
 * Prints through the driver to a simulated printer, draws the paper lines the simulator recorded
 * and checks the picture. Barcodes are decoded back to text, logos are compared dot by dot, text
 * is measured by the extent of its ink or matched with a stored reference, and feeds are judged by
 * where the next line lands. The usual path is Connect, the print calls, Printed or PrintedOfKind,
 * then Render. Connect comes first because it creates the simulator and sets the model whose print
 * head Render draws for.
 */
#include "driver/TDPrinter.h"
#include "paper/PaperRenderer.h"
#include "sim/PrinterSimulator.h"
#include "support/CommandRecord.h"
#include "support/SimulatorStart.h"

#define ZX_USE_UTF8 1 // the read text as UTF-8
#include <QDir>
#include <QImage>
#include <ZXing/ReadBarcode.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using quillset::sim::Model;
using quillset::sim::PaperKind;
using quillset::sim::PaperLine;
namespace paper = quillset::paper;

// Table cases name their test.
struct CaseName {
    template <typename Param> std::string operator()(const testing::TestParamInfo<Param>& info) const {
        return info.param.name;
    }
};

// A printer connected through the real port code; what it printed, drawn.
class PrintedPaper : public testing::Test {
protected:
    void Connect(Model printerModel) {
        model = printerModel;
        simulator = quillset::test::StartSimulator(model);
        ASSERT_TRUE(simulator) << "no pseudo-terminal for the printer simulator";
        // Family and speed are both taken from the simulator's side, so the driver cannot be set
        // up for a different printer than the one that answers.
        ASSERT_TRUE(printer.Connect(static_cast<std::uint8_t>(quillset::sim::FamilyOf(model)),
                                    simulator->PortName(), simulator->Config().speed));
    }

    // A print call can return before the simulator has worked through the bytes. Waiting until its
    // record stops growing keeps a test from looking at half a job, so call this after the last
    // print call.
    std::vector<PaperLine> Printed() {
        quillset::test::WaitUntilTheRecordStandsStill(*simulator);
        return simulator->Paper();
    }

    // Keeps the printed order, so the results can be indexed like the lines of the job with feeds
    // and other kinds left out.
    std::vector<PaperLine> PrintedOfKind(PaperKind kind) {
        std::vector<PaperLine> found;
        for (const PaperLine& line : Printed())
            if (line.kind == kind)
                found.push_back(line);
        return found;
    }

    QImage Render(const std::vector<PaperLine>& lines, bool tearLine = false) const {
        return paper::RenderPaper(lines, paper::PrintHeadOf(model), tearLine);
    }

    Model model = Model::KVD730;
    // Declared before the printer and therefore destroyed after it: the driver lets go of the port
    // while the simulator behind it still exists.
    std::unique_ptr<quillset::sim::PrinterSimulator> simulator;
    quillset::TDPrinter printer;
};

// When no code is read, found is false and the text is empty.
struct Decoded {
    bool found = false;
    std::string text;
    ZXing::BarcodeFormat format = ZXing::BarcodeFormat::None;
};

Decoded Decode(const QImage& image) {
    // Kept in a variable because the view below only refers to its pixels.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    // Codabar's start and stop letters are dropped by default; with this, "A40156B" comes back
    // whole.
    hints.setReturnCodabarStartEnd(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    return Decoded{result.isValid(), result.text(), result.format()};
}

// --- Barcodes --------------------------------------------------------------------------------

struct BarcodeCase {
    const char* name;
    std::uint8_t type; // the print type list's index
    const char* data;
    const char* reads; // what a reader makes of the bars: check digits added, code sets gone
    ZXing::BarcodeFormat format;
};

class PrintedBarcode : public PrintedPaper, public testing::WithParamInterface<BarcodeCase> {};

TEST_P(PrintedBarcode, ReadsBackAsTheDataSent) {
    const BarcodeCase& c = GetParam();
    Connect(Model::KVD730);
    ASSERT_TRUE(printer.BarcodePrint(c.type, c.data));
    const std::vector<PaperLine> printed = Printed();
    ASSERT_EQ(printed.size(), 1u);
    const Decoded decoded = Decode(Render(printed));
    ASSERT_TRUE(decoded.found) << c.name;
    EXPECT_EQ(decoded.text, c.reads);
    // The text alone would not show that the right kind of bars was printed: several of these
    // formats can carry the same characters.
    EXPECT_EQ(decoded.format, c.format);
}

using ZXing::BarcodeFormat;
// Retail codes come back with their check digit: for UPC-A 01234567890, the odd places sum to 20
// and the even ones to 25, 3 * 20 + 25 = 85, and 5 more make a multiple of ten. In the code set C
// row, {C selects the set and the bytes 0x0c, 0x22 and 0x38 are the pairs 12, 34 and 56. The last
// row loses its parentheses, which are not part of the encoded data.
INSTANTIATE_TEST_SUITE_P(
    EveryPrintType, PrintedBarcode,
    testing::Values(BarcodeCase{"UpcA", 0, "01234567890", "012345678905", BarcodeFormat::UPCA},
                    BarcodeCase{"UpcE", 1, "0123456", "01234565", BarcodeFormat::UPCE},
                    BarcodeCase{"Ean13", 2, "590123412345", "5901234123457", BarcodeFormat::EAN13},
                    BarcodeCase{"Ean8", 3, "9638507", "96385074", BarcodeFormat::EAN8},
                    BarcodeCase{"Code39", 4, "QUILL-39", "QUILL-39", BarcodeFormat::Code39},
                    BarcodeCase{"Itf", 5, "12345678", "12345678", BarcodeFormat::ITF},
                    BarcodeCase{"Codabar", 6, "A40156B", "A40156B", BarcodeFormat::Codabar},
                    BarcodeCase{"Code93", 7, "QUILLSET93", "QUILLSET93", BarcodeFormat::Code93},
                    BarcodeCase{"Code128", 8, "Receipt 12345", "Receipt 12345", BarcodeFormat::Code128},
                    BarcodeCase{"Code128CodeSetC", 8, "{C\x0c\x22\x38", "123456", BarcodeFormat::Code128},
                    BarcodeCase{"Pdf417", 9, "Quillset PDF-417 by GS k", "Quillset PDF-417 by GS k",
                                BarcodeFormat::PDF417},
                    BarcodeCase{"Code128Auto", 10, "auto 128", "auto 128", BarcodeFormat::Code128},
                    BarcodeCase{"Ean128Auto", 11, "(01)09501101530008", "0109501101530008",
                                BarcodeFormat::Code128}),
    CaseName());

// Every size the Barcode page offers, on the narrow head, where the widest must shrink to fit.
TEST_F(PrintedPaper, EveryPdf417AndQrSizeReadsBack) {
    Connect(Model::RT37);
    const std::string data = "https://example.invalid/receipt?id=000123&total=42.50";
    for (std::uint8_t size = 0; size < 16; ++size)
        ASSERT_TRUE(printer.BarcodePrintPdf417(size, data));
    for (std::uint8_t size = 0; size < 7; ++size)
        ASSERT_TRUE(printer.BarcodePrintQr(size, data));
    const std::vector<PaperLine> printed = Printed();
    // 16 PDF-417 sizes and 7 QR sizes, one line each. They stay in the order sent, so an index
    // below 16 is a PDF-417 code.
    ASSERT_EQ(printed.size(), 23u);
    for (std::size_t i = 0; i < printed.size(); ++i) {
        // Drawn one at a time, so the reader has a single code to find and a failure points to its
        // size.
        const QImage image = Render({printed[i]});
        EXPECT_LE(image.width(), 384 + 2 * paper::SideMarginDots);
        const Decoded decoded = Decode(image);
        EXPECT_TRUE(decoded.found) << "size " << int(printed[i].code) << " of "
                                   << (i < 16 ? "PDF-417" : "QR");
        EXPECT_EQ(decoded.text, data);
        EXPECT_EQ(decoded.format, i < 16 ? BarcodeFormat::PDF417 : BarcodeFormat::QRCode);
    }
}

// --- Logos -----------------------------------------------------------------------------------

struct LogoCase {
    const char* name;
    Model model;
    // Bit 0 doubles the width and bit 1 the height, so 3 doubles both.
    std::uint8_t mode;
    // Printed dots for each bitmap dot across; vertical is the same downwards.
    int horizontal;
    int vertical;
};

class PrintedLogo : public PrintedPaper, public testing::WithParamInterface<LogoCase> {};

// Neither symmetric nor periodic, so that a wrong bit order or a wrong doubling shows.
const std::vector<std::uint8_t> LogoBitmap{0x01, 0x80, 0x0F, 0x03, 0xC0, 0x55};
constexpr int LogoWidthBytes = 2;
constexpr int LogoRows = 3;

// Tells whether the bitmap has a dot at x, y under the given bit order. In the first byte, 0x01,
// the dot is at x = 7 when the most significant bit is on the left (shift 7 - 7 = 0) and at x = 0
// when the least significant one is.
bool LogoDot(int x, int y, bool mostSignificantLeft) {
    const std::uint8_t byte = LogoBitmap[std::size_t(y) * LogoWidthBytes + x / 8];
    return byte >> (mostSignificantLeft ? 7 - x % 8 : x % 8) & 1;
}

TEST_P(PrintedLogo, HasExactlyTheBitmapsDotsDoubledAsTheModeSays) {
    const LogoCase& c = GetParam();
    Connect(c.model);
    // The case name is part of the file name, so cases running side by side do not overwrite each
    // other's logo.
    const std::string file = QDir::tempPath().toStdString() + "/paper-logo-" + c.name + ".bin";
    {
        std::ofstream out(file, std::ios::binary);
        // The file opens with two bytes, the width in bytes and the number of rows, before the
        // bitmap. The block around this closes the stream, so everything is on disk when the
        // driver loads it.
        out.put(char(LogoWidthBytes)).put(char(LogoRows));
        out.write(reinterpret_cast<const char*>(LogoBitmap.data()), std::streamsize(LogoBitmap.size()));
    }
    ASSERT_TRUE(printer.LoadLogoFile(file));
    // Removed before printing: PrintLogo has to work from what was loaded.
    std::remove(file.c_str());
    ASSERT_TRUE(printer.PrintLogo(c.mode));
    const std::vector<PaperLine> logos = PrintedOfKind(PaperKind::Logo);
    ASSERT_EQ(logos.size(), 1u);
    const QImage image = Render(logos);
    const bool mostSignificantLeft = paper::PrintHeadOf(c.model).logoMostSignificantBitLeft;
    ASSERT_EQ(image.height(), paper::TopMarginDots + LogoRows * c.vertical);
    // Covers the margins and the paper to the right as well, so stray ink fails just like a
    // missing dot.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int dotX = x - paper::SideMarginDots;
            const int dotY = y - paper::TopMarginDots;
            // Tested ahead of LogoDot, which would index outside the bitmap for the negative
            // values in the margins. The lower edge needs no test, because the height was asserted
            // above.
            const bool inLogo = dotX >= 0 && dotY >= 0 && dotX < 8 * LogoWidthBytes * c.horizontal;
            const bool expected =
                inLogo && LogoDot(dotX / c.horizontal, dotY / c.vertical, mostSignificantLeft);
            ASSERT_EQ(qGray(image.pixel(x, y)) == 0, expected) << "dot " << x << ", " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(EveryMode, PrintedLogo,
                         testing::Values(LogoCase{"Normal", Model::KVD730, 0, 1, 1},
                                         LogoCase{"DoubleWidth", Model::KVD730, 1, 2, 1},
                                         LogoCase{"DoubleHeight", Model::KVD730, 2, 1, 2},
                                         LogoCase{"Doubled", Model::KVD730, 3, 2, 2},
                                         LogoCase{"LeastSignificantBitLeft", Model::RT21, 0, 1, 1},
                                         LogoCase{"LeastSignificantBitLeftDoubled", Model::RT21, 3, 2, 2}),
                         CaseName());

// --- Text ------------------------------------------------------------------------------------

// The columns that hold a black dot in the rows of one printed strip.
struct Ink {
    // -1 in all four means that no ink was found.
    int left = -1;
    int right = -1;
    int top = -1;
    int bottom = -1;
};

Ink InkOf(const QImage& image) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Only the darker half of the grey range counts as ink, which leaves out the tear line
            // with its grey of 0x90.
            if (qGray(image.pixel(x, y)) >= 0x80)
                continue;
            // The first hit needs its own case, since -1 would win every min. For the right edge,
            // max replaces -1 by itself.
            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            // Rows are visited from the top down, so the first inked row is the top and the latest
            // one the bottom.
            ink.top = ink.top < 0 ? y : ink.top;
            ink.bottom = y;
        }
    }
    return ink;
}

// Mixes bold, alignment, double width and height and underline in one receipt, so a change in how
// any of them is drawn shows up as a different picture.
TEST_F(PrintedPaper, TaggedTextReceiptMatchesItsReferencePicture) {
    Connect(Model::RT37);
    ASSERT_TRUE(printer.PrintTaggedText("[+B][=C][+DW]CARD DATA\r\n"
                                        "[-DW][-B]Track1: 4000123412341234\r\n"
                                        "[=L][+B]Total:[-B] 42.50 EUR\r\n"
                                        "[=R][+DH]Thank you[-DH]\r\n"
                                        "[=C][+U]underlined[==] plain"));
    const QImage image = Render(Printed(), true);
    const QString reference = QStringLiteral(QUILLSET_PAPER_REFERENCE "/tagged-receipt.png");
    // With the variable set, the new picture replaces the reference before it is loaded, and the
    // comparison below then checks only that it survives saving.
    if (std::getenv("QUILLSET_UPDATE_REFERENCE")) {
        ASSERT_TRUE(image.save(reference));
    }
    const QImage expected(reference);
    ASSERT_FALSE(expected.isNull()) << "no reference picture " << reference.toStdString();
    EXPECT_EQ(image.convertToFormat(QImage::Format_Grayscale8),
              expected.convertToFormat(QImage::Format_Grayscale8))
        << "save the picture with QUILLSET_UPDATE_REFERENCE=1 and look at it before keeping it";
}

TEST_F(PrintedPaper, StylesChangeTheCellsAsThePrinterPrintsThem) {
    Connect(Model::RT37);
    ASSERT_TRUE(printer.PrintTaggedText("WWWW\r\n[+DW]WWWW[-DW]\r\n[+DH]WWWW[-DH]\r\n[=S]WWWW[=B]\r\n"
                                        "[=C]WWWW\r\n[=R]WWWW\r\n[=L][=I0]WWWW[=I3]\r\n[+R]WWWW[-R]\r\n"
                                        "[+V]W.[-M]"));
    const std::vector<PaperLine> lines = PrintedOfKind(PaperKind::Text);
    // One line for each style, in the order of the tags above; the indexes below rely on it.
    ASSERT_EQ(lines.size(), 9u);
    std::vector<Ink> ink;
    for (const PaperLine& line : lines)
        ink.push_back(InkOf(Render({line})));
    const int left = paper::SideMarginDots;
    // Right minus left is one less than the number of inked columns. Ink 40 columns wide gives 39,
    // and doubled to 80 columns it gives 79 rather than 78, which is one reason for the
    // tolerances.
    const int normalWidth = ink[0].right - ink[0].left;
    EXPECT_LT(ink[0].left, left + 12);
    EXPECT_NEAR(ink[1].right - ink[1].left, 2 * normalWidth, 2) << "double width";
    EXPECT_NEAR(ink[2].bottom - ink[2].top, 2 * (ink[0].bottom - ink[0].top), 2) << "double height";
    // The small font's cells are 9 dots wide against 12 for the normal one.
    EXPECT_NEAR(ink[3].right - ink[3].left, normalWidth * 9 / 12, 3) << "small font";
    EXPECT_NEAR((ink[4].left + ink[4].right) / 2, left + 384 / 2, 2) << "centred";
    // The last letter has to reach into the last 12-dot cell of the 384-dot line.
    EXPECT_GT(ink[5].right, left + 384 - 12) << "right";
    EXPECT_GT(qGray(Render({lines[6]}).pixel(ink[6].left, (ink[6].top + ink[6].bottom) / 2)), 0)
        << "intensity 0 is lighter than black";
    EXPECT_LT(ink[7].bottom - ink[7].top, 12) << "rotated: the cells lie 24 dots wide, 12 high";
    // Four cells lying 24 dots wide take about twice the normal 4 * 12, so one and a half times is
    // a bound with room to spare.
    EXPECT_GT(ink[7].right - ink[7].left, 3 * normalWidth / 2);
    // Upside down, the whole line turns: "W." reads ".W" from the right edge.
    EXPECT_GT(ink[8].right, left + 384 - 24);
}

// The paper with only one of its text lines inked: the others keep their place as empty lines.
std::vector<PaperLine> OnlyText(std::vector<PaperLine> lines, std::size_t kept) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (i != kept && lines[i].kind == PaperKind::Text)
            lines[i].runs.clear(), lines[i].text.clear();
    return lines;
}

TEST_F(PrintedPaper, FeedsMoveThePaperAndTheTearLineFollowsTheLastLine) {
    Connect(Model::RT37);
    // ESC o with a count feeds that many dots forward, here 100. ESC i below takes no count and
    // moves back by BackFeedDots.
    const std::array<std::uint8_t, 3> forward{0x1B, 0x6F, 100};
    const std::array<std::uint8_t, 2> backward{0x1B, 0x69};
    ASSERT_TRUE(printer.PrintTaggedText("A"));
    ASSERT_TRUE(printer.Send(forward));
    ASSERT_TRUE(printer.PrintTaggedText("B"));
    ASSERT_TRUE(printer.Send(backward));
    ASSERT_TRUE(printer.PrintTaggedText("C"));
    const std::vector<PaperLine> printed = Printed();
    // A, feed, B, back feed, C: the letters are at indexes 0, 2 and 4.
    ASSERT_EQ(printed.size(), 5u);
    ASSERT_EQ(printed[1].kind, PaperKind::Feed);
    ASSERT_EQ(printed[3].kind, PaperKind::BackFeed);
    // The height one text line takes up, found by drawing A alone and taking off the top margin.
    const int pitch = Render({printed[0]}).height() - paper::TopMarginDots;
    // InkOf reports the topmost ink of the whole picture, so the other letters have to be blanked
    // for B and C to be measured.
    const int topA = InkOf(Render(OnlyText(printed, 0))).top;
    const int topB = InkOf(Render(OnlyText(printed, 2))).top;
    const int topC = InkOf(Render(OnlyText(printed, 4))).top;
    EXPECT_EQ(topB - topA, pitch + 100);
    EXPECT_EQ(topC - topB, pitch - quillset::sim::BackFeedDots);
    const QImage image = Render(printed, true);
    // Three text lines and the forward feed, less the way back. The tear line is counted from
    // here, after the last line.
    const int lastLineEnd = paper::TopMarginDots + 3 * pitch + 100 - quillset::sim::BackFeedDots;
    // The blank feed before the tear line, plus one row for the line itself.
    ASSERT_EQ(image.height(), lastLineEnd + paper::TearFeedDots + 1);
    EXPECT_EQ(qGray(image.pixel(0, image.height() - 1)), 0x90);
    // A top of -1 means that nothing dark lies between the last line and the tear line.
    EXPECT_EQ(InkOf(image.copy(0, lastLineEnd, image.width(), paper::TearFeedDots)).top, -1);
}

TEST_F(PrintedPaper, TextIsDrawnInTheCodePageThePrinterIsSetTo) {
    Connect(Model::KVD730);
    const std::array<std::uint8_t, 3> cyrillic{0x1B, 0x75, 9}; // ESC u, "Russian (866)"
    // The same byte is printed before and after the switch, so only the code page can make the two
    // glyphs differ.
    ASSERT_TRUE(printer.PrintTaggedText("\x80"));
    ASSERT_TRUE(printer.Send(cyrillic));
    ASSERT_TRUE(printer.PrintTaggedText("\x80"));
    const std::vector<PaperLine> lines = PrintedOfKind(PaperKind::Text);
    ASSERT_EQ(lines.size(), 2u);
    // Before any ESC u the line may carry no code page or page 0; both are accepted.
    EXPECT_FALSE(lines[0].codePage.has_value() && *lines[0].codePage != 0);
    EXPECT_EQ(lines[1].codePage, 9);
    // 0x80 is C-cedilla in 437 and the capital A of 866: a glyph with a tail below, and one without.
    const Ink cedilla = InkOf(Render({lines[0]}));
    // Each line is drawn alone and starts at the same height, so the two bottoms can be compared
    // directly.
    const Ink capitalA = InkOf(Render({lines[1]}));
    EXPECT_GT(cedilla.bottom, capitalA.bottom);
}

} // namespace
