/*
 * Prints text, barcodes, QR Codes, PDF-417 symbols and logos through the driver into a simulated
 * printer, draws what the simulator recorded as a picture, and checks that picture. In the
 * printing tests data runs from TDPrinter over the simulator's port to its record of PaperLine
 * entries, and from there through RenderPaper to a QImage. Barcode pictures are read back by the
 * zxing and zbar readers, while logos and text are checked dot by dot, by the extent of their ink
 * or against a stored reference. Connect has to come first in a printing test, because the
 * simulator and the model used for drawing are set there. The Glyphs tests need no printer and
 * look at single characters of the font.
 */
#include "Readers.h"
#include "driver/BarcodeRules.h"
#include "driver/BarcodeTables.h"
#include "driver/TDPrinter.h"
#include "paper/Glyphs.h"
#include "paper/PaperRenderer.h"
#include "paper/Symbols.h"
#include "sim/PrinterSimulator.h"
#include "support/CommandRecord.h"
#include "support/SimulatorStart.h"

#include <QDir>
#include <QImage>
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
    // A template, so that one functor names the cases of both the logo and the unprintable barcode
    // tables. Whatever struct it serves needs a field called name, and googletest wants those
    // names unique within a table and made of letters and digits.
    template <typename Param> std::string operator()(const testing::TestParamInfo<Param>& info) const {
        return info.param.name;
    }
};

// A printer connected through the real port code; what it printed, drawn.
class PrintedPaper : public testing::Test {
protected:
    // Has to return void, because the ASSERT macros leave a function with a plain return.
    void Connect(Model printerModel) {
        // Without its fonts the paper would come out blank, and every test below fail for it.
        const std::optional<std::string> problem = paper::PaperProblem();
        ASSERT_FALSE(problem) << "cannot draw the paper: " << *problem;
        // Kept for Render, which draws with the print head of this same model. A simulator of one
        // model drawn with the head of another would give wrong widths and a wrong bit order for
        // logos.
        model = printerModel;
        simulator = quillset::test::StartSimulator(model);
        ASSERT_TRUE(simulator) << "no pseudo-terminal for the printer simulator";
        // The family number and the line speed come from the simulator's side, so a test names a
        // model and nothing else.
        ASSERT_TRUE(printer.Connect(static_cast<std::uint8_t>(quillset::sim::FamilyOf(model)),
                                    simulator->PortName(), simulator->Config().speed));
    }

    // The driver's bytes reach the simulator through a port and are handled apart from the test's
    // own thread of control, so the record is read after it has stopped changing. Reading it at
    // once could miss the last lines.
    std::vector<PaperLine> Printed() {
        quillset::test::WaitUntilTheRecordStandsStill(*simulator);
        return simulator->Paper();
    }

    // Drops feeds and other entries, so a test can index the lines of one kind in the order they
    // were printed. The vector returned by Printed lives until the loop ends, because the
    // range-for binds it to a reference.
    std::vector<PaperLine> PrintedOfKind(PaperKind kind) {
        std::vector<PaperLine> found;
        for (const PaperLine& line : Printed())
            if (line.kind == kind)
                found.push_back(line);
        return found;
    }

    // Without the tear line the picture ends where the last line ends, which the height checks
    // below count on. The tests that want the feed and the grey line after it pass true.
    QImage Render(const std::vector<PaperLine>& lines, bool tearLine = false) const {
        return paper::RenderPaper(lines, paper::PrintHeadOf(model), tearLine);
    }

    Model model = Model::KVD730;
    // Declared before the printer, so it is destroyed after it: members go in reverse order, and
    // the printer still has its port's other end while it is torn down.
    std::unique_ptr<quillset::sim::PrinterSimulator> simulator;
    quillset::TDPrinter printer;
};

// --- Barcodes --------------------------------------------------------------------------------

using quillset::test::ReadWithZbar;
using quillset::test::ReadWithZxing;

enum class Command { GsK, Pdf417, Qr };

// A barcode as the window and the command line print it, and what two readers make of the paper.
struct BarcodeCase {
    const char* name;
    std::uint8_t type; // the print type list's index
    // The data as a user types it. BarcodeCommandData turns it into the bytes that are sent, so
    // the two may differ.
    std::string data;
    const char* reads;     // what a reader makes of the bars: check digits added, code sets gone
    const char* format;    // zxing-cpp's name of the symbology
    const char* zbarReads; // null where zbar reads no such barcode
    const char* zbarName = nullptr;
    const char* identifier = nullptr; // zxing-cpp's symbology identifier, where it tells an FNC1
    // An example is "Quill 93 abc" in Code 93. Its seven lower case letters take two symbols each,
    // which makes 19 symbols, and start, stop and two check symbols make 23. At 9 modules each
    // plus the closing bar that is 208 modules, or 416 dots. "Quill 93" comes to 145 modules, or
    // 290 dots, and fits.
    bool wideHeadOnly = false;        // wider than 384 dots with modules of 2 dots
};

using quillset::sim::Model;
class PrintedBarcode : public PrintedPaper,
                       public testing::WithParamInterface<std::tuple<BarcodeCase, Model>> {
protected:
    // PDF-417 and QR have driver calls of their own that take a size, here 0 and 3. The other
    // types use settings that the printer holds, so text position, module width and height are
    // sent ahead of the barcode they apply to. The result is the driver's own answer, which is
    // false when it refuses the data.
    bool Print(const BarcodeCase& c) {
        if (c.type == quillset::Pdf417Index)
            return printer.BarcodePrintPdf417(0, c.data);
        if (c.type == quillset::QrCodeIndex)
            return printer.BarcodePrintQr(3, c.data);
        printer.BarcodeSetHriPosition(quillset::PrintedHriPosition);
        printer.BarcodeSetWidth(quillset::PrintedModuleWidth);
        printer.BarcodeSetHeight(quillset::PrintedBarcodeHeight);
        return printer.BarcodePrint(c.type, c.data);
    }
};

// Each case runs on both models, so the case name alone would occur twice and googletest would
// reject the table. The model's key after "On" keeps the names apart.
std::string BarcodeCaseName(const testing::TestParamInfo<std::tuple<BarcodeCase, Model>>& info) {
    return std::string(std::get<0>(info.param).name) + "On" +
           std::string(quillset::sim::ModelKey(std::get<1>(info.param)));
}

TEST_P(PrintedBarcode, ReadsBackAsSentWhereItFitsTheHead) {
    const auto& [c, headModel] = GetParam();
    Connect(headModel);
    // A case marked wideHeadOnly is expected to be refused on a head of 384 dots or fewer and
    // printed on a wider one. The other cases have to fit both models.
    const bool fits = !c.wideHeadOnly || paper::PrintHeadOf(headModel).widthDots > 384;
    // Compared with fits rather than asserted true, so a driver that sends bars too wide for the
    // head fails here just as one that refuses bars that fit.
    ASSERT_EQ(Print(c), fits);
    const std::vector<PaperLine> printed = Printed();
    if (!fits) {
        EXPECT_TRUE(printed.empty()) << "the driver sends bars wider than the head to nobody";
        return;
    }
    ASSERT_EQ(printed.size(), 1u);
    const QImage image = Render(printed);
    const quillset::test::Reading zxing = ReadWithZxing(image);
    ASSERT_TRUE(zxing.found) << c.name;
    EXPECT_EQ(zxing.text, c.reads);
    EXPECT_EQ(zxing.symbology, c.format);
    // The guard is needed for more than skipping zbar: comparing a std::string with a null pointer
    // is undefined. The identifier below is guarded for the same reason.
    if (c.zbarReads) {
        const quillset::test::Reading zbar = ReadWithZbar(image);
        EXPECT_TRUE(zbar.found) << c.name;
        EXPECT_EQ(zbar.text, c.zbarReads);
        EXPECT_EQ(zbar.symbology, c.zbarName);
    }
    if (c.identifier) {
        EXPECT_EQ(zxing.identifier, c.identifier);
    }
    if (!quillset::IsTwoDimensional(c.type)) {
        // The driver's rules and the paper agree on the width, so that what the one refuses as too
        // wide is what the other would not print.
        const std::string sent = quillset::BarcodeCommandData(c.type, c.data);
        // Command codes start at 65 for type 0, so Code 39, type 4, is sent as 69 and Code 128,
        // type 8, as 73. The paper's encoder and the driver's check get the same code and the same
        // bytes.
        const std::optional<paper::Symbol> symbol =
            paper::EncodeBarcode(static_cast<std::uint8_t>(65 + c.type), sent);
        const quillset::BarcodeCheck check =
            quillset::CheckBarcodeCommand(static_cast<std::uint8_t>(65 + c.type), sent);
        ASSERT_TRUE(symbol && check.symbol);
        // Widths are compared in modules and not in dots, so the result does not depend on the
        // module width that was set.
        EXPECT_EQ(symbol->modules.Width(), check.symbol->modules);
    }
}

// Expected readings include the check digit: for 01234567890 the sum is 3 x 20 + 25 = 85, so 5
// follows. The bytes 0x0C, 0x22 and 0x38 in code set C are the pairs 12, 34 and 56. FNC4 lifts A
// from 0x41 to 0xC1, which is C3 81 in UTF-8. Some literals are split after a hex escape because a
// hex digit that followed directly, such as the b after \x81, would be taken into the escape.
INSTANTIATE_TEST_SUITE_P(
    EveryPrintType, PrintedBarcode,
    testing::Combine(
        testing::Values(
            BarcodeCase{"UpcA", 0, "01234567890", "012345678905", "UPC-A", "012345678905", "UPC-A"},
            BarcodeCase{"UpcAWithItsCheckDigit", 0, "012345678905", "012345678905", "UPC-A", "012345678905",
                        "UPC-A"},
            BarcodeCase{"UpcE", 1, "0123456", "01234565", "UPC-E", "01234565", "UPC-E"},
            BarcodeCase{"UpcENumberSystem1", 1, "1234567", "12345670", "UPC-E", nullptr},
            BarcodeCase{"UpcECheckDigitOfItsUpcA", 1, "0654321", "06543217", "UPC-E", "06543217", "UPC-E"},
            BarcodeCase{"Ean13", 2, "590123412345", "5901234123457", "EAN-13", "5901234123457", "EAN-13"},
            BarcodeCase{"Ean13WithItsCheckDigit", 2, "4006381333931", "4006381333931", "EAN-13",
                        "4006381333931", "EAN-13"},
            BarcodeCase{"Ean8", 3, "9638507", "96385074", "EAN-8", "96385074", "EAN-8"},
            BarcodeCase{"Ean8WithItsCheckDigit", 3, "96385074", "96385074", "EAN-8", "96385074", "EAN-8"},
            BarcodeCase{"Code39", 4, "QUILL-39", "QUILL-39", "Code39", "QUILL-39", "CODE-39"},
            BarcodeCase{"Code39AsWideAsA384DotHead", 4, "ABCDEFGHIJKL", "ABCDEFGHIJKL", "Code39",
                        "ABCDEFGHIJKL", "CODE-39"},
            BarcodeCase{"Code39WithItsStars", 4, "*AB12*", "AB12", "Code39", "AB12", "CODE-39"},
            BarcodeCase{"Code39Of14", 4, "ABCDEFGHIJKLMN", "ABCDEFGHIJKLMN", "Code39", "ABCDEFGHIJKLMN",
                        "CODE-39", nullptr, true},
            BarcodeCase{"Itf", 5, "12345678", "12345678", "ITF", "12345678", "I2/5"},
            BarcodeCase{"Codabar", 6, "A40156B", "A40156B", "Codabar", "A40156B", "Codabar"},
            BarcodeCase{"Code93", 7, "QUILLSET93", "QUILLSET93", "Code93", "QUILLSET93", "CODE-93"},
            BarcodeCase{"Code93LowerCase", 7, "Quill 93", "Quill 93", "Code93", "Quill 93", "CODE-93"},
            BarcodeCase{"Code93Of12Mixed", 7, "Quill 93 abc", "Quill 93 abc", "Code93", "Quill 93 abc",
                        "CODE-93", nullptr, true},
            BarcodeCase{"Code128", 8, "Receipt 12345", "Receipt 12345", "Code128", "Receipt 12345",
                        "CODE-128", "]C0"},
            BarcodeCase{"Code128Of21", 8, "Receipt number 123456", "Receipt number 123456", "Code128",
                        "Receipt number 123456", "CODE-128", nullptr, true},
            BarcodeCase{"Code128CodeSetC", 8, "{C\x0c\x22\x38", "123456", "Code128", "123456", "CODE-128"},
            BarcodeCase{"Code128KeepsItsFnc1", 8, "{A{1ABC", "ABC", "Code128", "ABC", "CODE-128", "]C1"},
            BarcodeCase{"Code128Shift", 8, "{AAB{Sc", "ABc", "Code128", "ABc", "CODE-128"},
            BarcodeCase{"Code128Brace", 8, "{{", "{", "Code128", "{", "CODE-128"},
            // FNC4 lifts the next character by 128; zbar drops it.
            BarcodeCase{"Code128Fnc4", 8, "{B{4Ab",
                        "\xC3\x81"
                        "b",
                        "Code128", nullptr},
            BarcodeCase{"Pdf417", 9, "Quillset PDF-417", "Quillset PDF-417", "PDF417", nullptr},
            BarcodeCase{"Code128Auto", 10, "auto 128", "auto 128", "Code128", "auto 128", "CODE-128"},
            BarcodeCase{"Code128AutoDigits", 10, "abc123456789", "abc123456789", "Code128", "abc123456789",
                        "CODE-128"},
            BarcodeCase{"Code128AutoOf40Digits", 10, std::string(40, '7'),
                        "7777777777777777777777777777777777777777", "Code128",
                        "7777777777777777777777777777777777777777", "CODE-128", nullptr, true},
            BarcodeCase{"Ean128Auto", 11, "(01)09501101530008", "0109501101530008", "Code128",
                        "0109501101530008", "CODE-128", "]C1"},
            BarcodeCase{"Ean128AutoTwoIdentifiers", 11, "(10)AB12(01)09501101530008",
                        "10AB12\x1D"
                        "0109501101530008",
                        "Code128", nullptr, nullptr, "]C1", true},
            BarcodeCase{"QrCode", 12, "https://example.invalid/receipt?id=000123",
                        "https://example.invalid/receipt?id=000123", "QRCode",
                        "https://example.invalid/receipt?id=000123", "QR-Code"}),
        testing::Values(Model::RT37, Model::KVD730)),
    BarcodeCaseName);

// What no printer prints: refused by the driver, and, sent to the printer all the same, no
// barcode on the paper.
struct UnprintableCase {
    const char* name;
    std::uint8_t type;
    std::string data;
};

// Adds no steps of its own; it joins the connected printer to the table of unprintable data.
class UnprintableBarcode : public PrintedPaper, public testing::WithParamInterface<UnprintableCase> {};

TEST_P(UnprintableBarcode, IsNotSentAndPrintsNothing) {
    const UnprintableCase& c = GetParam();
    // The narrow head matters here. The table's last cases are well-formed barcodes that are
    // merely too wide, and several of them print on the KVD730 in the table above.
    Connect(Model::RT37);
    printer.BarcodeSetWidth(quillset::PrintedModuleWidth);
    ASSERT_FALSE(printer.BarcodePrint(c.type, c.data));
    // The module width was already sent at this point, so this also shows that a setting by itself
    // leaves nothing on the paper.
    EXPECT_TRUE(Printed().empty());
    const std::string sent = quillset::BarcodeCommandData(c.type, c.data);
    // Built by hand to get past the driver's refusal: 1D 77 sets the module width, 1D 6B starts
    // the barcode with its type code and a byte count, and the data follows. The count is a single
    // byte, so the bytes to send may number 255 at most; a longer case would announce a wrong
    // length.
    std::vector<std::uint8_t> command{0x1D,
                                      0x77,
                                      quillset::PrintedModuleWidth,
                                      0x1D,
                                      0x6B,
                                      static_cast<std::uint8_t>(65 + c.type),
                                      static_cast<std::uint8_t>(sent.size())};
    command.insert(command.end(), sent.begin(), sent.end());
    ASSERT_TRUE(printer.Send(command.data(), command.size()));
    const std::vector<PaperLine> printed = PrintedOfKind(PaperKind::Barcode);
    // The simulator keeps an entry for the command even though no bars come of it. The proof that
    // nothing was drawn is the height below, which is the top margin and nothing more.
    ASSERT_EQ(printed.size(), 1u) << "the printer took the command";
    const QImage image = Render(printed);
    EXPECT_EQ(image.height(), paper::TopMarginDots) << "and printed nothing";
    EXPECT_FALSE(ReadWithZxing(image).found);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnprintableBarcode,
    testing::Values(
        UnprintableCase{"Ean8WrongCheckDigit", 3, "96385075"},
        UnprintableCase{"Ean13WrongCheckDigit", 2, "4006381333932"},
        UnprintableCase{"UpcAWrongCheckDigit", 0, "012345678900"},
        UnprintableCase{"UpcEWrongCheckDigit", 1, "01234566"},
        UnprintableCase{"Ean13Letters", 2, "ABCDEFGHIJKLM"},
        UnprintableCase{"Ean13OfSevenDigits", 2, "9638507"}, UnprintableCase{"Ean13OfTwoDigits", 2, "12"},
        UnprintableCase{"Ean13OfFiveDigits", 2, "12345"}, UnprintableCase{"UpcAOfThreeDigits", 0, "123"},
        UnprintableCase{"UpcAOfSixteenDigits", 0, "1234567890123456"},
        UnprintableCase{"Code39LowerCase", 4, "quill39"}, UnprintableCase{"Code39Hash", 4, "LOWER#"},
        UnprintableCase{"CodabarWithoutStartAndStop", 6, "40156"}, UnprintableCase{"ItfLetters", 5, "12AB34"},
        UnprintableCase{"ItfOddLength", 5, "12345"}, UnprintableCase{"Code128WithoutItsSet", 8, "{X12"},
        UnprintableCase{"Ean128WithoutIdentifiers", 11, "0109501101530008"},
        UnprintableCase{"Code39Of14", 4, "ABCDEFGHIJKLMN"},
        UnprintableCase{"Code128Of21", 8, "Receipt number 123456"},
        UnprintableCase{"Code93Mixed", 7, "Quill 93 abc"},
        UnprintableCase{"Ean128TwoIdentifiers", 11, "(10)AB12(01)09501101530008"},
        UnprintableCase{"Code128AutoOf40Digits", 10, std::string(40, '7')},
        UnprintableCase{"Code39Of255", 4, std::string(255, 'A')},
        UnprintableCase{"Code128Of253", 8, std::string(253, 'A')}),
    CaseName());

// Every size the Barcode page offers, on the narrow head, where the widest must shrink to fit.
TEST_F(PrintedPaper, EveryPdf417AndQrSizeReadsBack) {
    // The sizes are printed in one go and told apart by position: entries 0 to 15 are PDF-417 and
    // 16 to 22 are QR, 23 in total. A new size on either side has to change the loops, the count
    // and the two comparisons with 16.
    Connect(Model::RT37);
    const std::string data = "https://example.invalid/receipt?id=000123&total=42.50";
    for (std::uint8_t size = 0; size < 16; ++size)
        ASSERT_TRUE(printer.BarcodePrintPdf417(size, data));
    for (std::uint8_t size = 0; size < 7; ++size)
        ASSERT_TRUE(printer.BarcodePrintQr(size, data));
    const std::vector<PaperLine> printed = Printed();
    ASSERT_EQ(printed.size(), 23u);
    for (std::size_t i = 0; i < printed.size(); ++i) {
        // Each symbol is drawn on a picture of its own, so the reader cannot find a neighbour in
        // its place.
        const QImage image = Render({printed[i]});
        EXPECT_LE(image.width(), 384 + 2 * paper::SideMarginDots);
        const quillset::test::Reading decoded = ReadWithZxing(image);
        EXPECT_TRUE(decoded.found) << "size " << int(printed[i].code) << " of "
                                   << (i < 16 ? "PDF-417" : "QR");
        EXPECT_EQ(decoded.text, data);
        EXPECT_EQ(decoded.symbology, i < 16 ? "PDF417" : "QRCode");
    }
}

// --- Logos -----------------------------------------------------------------------------------

struct LogoCase {
    const char* name;
    Model model;
    std::uint8_t mode;
    // How many dots wide and high one dot of the bitmap is expected to come out in this mode. The
    // table has mode 1 doubling the width, mode 2 the height, and mode 3 both.
    int horizontal;
    int vertical;
};

class PrintedLogo : public PrintedPaper, public testing::WithParamInterface<LogoCase> {};

// Neither symmetric nor periodic, so that a wrong bit order or a wrong doubling shows.
const std::vector<std::uint8_t> LogoBitmap{0x01, 0x80, 0x0F, 0x03, 0xC0, 0x55};
// Bytes per row; times LogoRows this must equal the size of LogoBitmap, here 2 x 3 = 6.
constexpr int LogoWidthBytes = 2;
constexpr int LogoRows = 3;

// Expects x from 0 to 15 and y from 0 to 2, as it does not check them. The first row is 01 80:
// with the most significant bit left its black dots are at x 7 and 8, and with the least
// significant bit left at x 0 and 15, so a mixed-up order shows at once.
bool LogoDot(int x, int y, bool mostSignificantLeft) {
    const std::uint8_t byte = LogoBitmap[std::size_t(y) * LogoWidthBytes + x / 8];
    return byte >> (mostSignificantLeft ? 7 - x % 8 : x % 8) & 1;
}

TEST_P(PrintedLogo, HasExactlyTheBitmapsDotsDoubledAsTheModeSays) {
    const LogoCase& c = GetParam();
    Connect(c.model);
    // Named after the case, so that logo cases run side by side do not overwrite each other's
    // file.
    const std::string file = QDir::tempPath().toStdString() + "/paper-logo-" + c.name + ".bin";
    {
        // The block ends the stream's life before the driver opens the file. Otherwise the bytes
        // could still sit in the stream's buffer.
        std::ofstream out(file, std::ios::binary);
        // The file starts with the width in bytes and the number of rows, one byte each, and the
        // bitmap follows row by row.
        out.put(char(LogoWidthBytes)).put(char(LogoRows));
        out.write(reinterpret_cast<const char*>(LogoBitmap.data()), std::streamsize(LogoBitmap.size()));
    }
    ASSERT_TRUE(printer.LoadLogoFile(file));
    // The file can go before the logo is printed, since loading and printing are separate steps
    // and PrintLogo is given just the mode.
    std::remove(file.c_str());
    ASSERT_TRUE(printer.PrintLogo(c.mode));
    const std::vector<PaperLine> logos = PrintedOfKind(PaperKind::Logo);
    ASSERT_EQ(logos.size(), 1u);
    const QImage image = Render(logos);
    const bool mostSignificantLeft = paper::PrintHeadOf(c.model).logoMostSignificantBitLeft;
    // Has to be an ASSERT: the loop below has no lower edge check for the logo and relies on this
    // height to keep dotY / c.vertical within the bitmap's rows.
    ASSERT_EQ(image.height(), paper::TopMarginDots + LogoRows * c.vertical);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int dotX = x - paper::SideMarginDots;
            const int dotY = y - paper::TopMarginDots;
            const bool inLogo = dotX >= 0 && dotY >= 0 && dotX < 8 * LogoWidthBytes * c.horizontal;
            // Dividing by the factors maps a printed dot back to its source. With double width,
            // printed dots 14 and 15 both come from bitmap dot 7. The test for inLogo comes first,
            // so LogoDot is not called with negative positions in the margins.
            const bool expected =
                inLogo && LogoDot(dotX / c.horizontal, dotY / c.vertical, mostSignificantLeft);
            ASSERT_EQ(qGray(image.pixel(x, y)) == 0, expected) << "dot " << x << ", " << y;
        }
}

// The modes run on two models so that both bit orders come up, as the case names say. The test
// asks PrintHeadOf for the order, so exchanging a model may quietly drop one of them.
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
    // The bounds are inclusive, so right - left is one less than the width in dots. All four stay
    // at -1 when the picture holds no ink.
    int left = -1;
    int right = -1;
    int top = -1;
    int bottom = -1;
};

Ink InkOf(const QImage& image) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Grey of 0x80 and lighter is not ink. That leaves out the tear line, which is drawn
            // at 0x90.
            if (qGray(image.pixel(x, y)) >= 0x80)
                continue;
            // The minimum needs the check for -1, which would otherwise win for good, while the
            // maximum can start from it. Rows are visited from the top, so the first one with ink
            // is the top and the latest one is the bottom.
            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = ink.top < 0 ? y : ink.top;
            ink.bottom = y;
        }
    }
    return ink;
}

TEST_F(PrintedPaper, TaggedTextReceiptMatchesItsReferencePicture) {
    Connect(Model::RT37);
    ASSERT_TRUE(printer.PrintTaggedText("[+B][=C][+DW]CARD DATA\r\n"
                                        "[-DW][-B]Track1: 4000123412341234\r\n"
                                        "[=L][+B]Total:[-B] 42.50 EUR\r\n"
                                        "[=R][+DH]Thank you[-DH]\r\n"
                                        "[=C][+U]underlined[==] plain"));
    const QImage image = Render(Printed(), true);
    const QString reference = QStringLiteral(QUILLSET_PAPER_REFERENCE "/tagged-receipt.png");
    // With the variable set the new picture is saved first and then compared with itself, so such
    // a run passes whatever was drawn, and looking at the picture is the real check.
    if (std::getenv("QUILLSET_UPDATE_REFERENCE")) {
        ASSERT_TRUE(image.save(reference));
    }
    const QImage expected(reference);
    ASSERT_FALSE(expected.isNull()) << "no reference picture " << reference.toStdString();
    // Both are brought to one pixel format, because a loaded PNG may have another format than the
    // drawn picture and QImage does not treat pictures of different formats as equal.
    EXPECT_EQ(image.convertToFormat(QImage::Format_Grayscale8),
              expected.convertToFormat(QImage::Format_Grayscale8))
        << "save the picture with QUILLSET_UPDATE_REFERENCE=1 and look at it before keeping it";
}

TEST_F(PrintedPaper, StylesChangeTheCellsAsThePrinterPrintsThem) {
    Connect(Model::RT37);
    // Nine lines, indexed 0 to 8 below: plain, double width, double height, small font, centred,
    // right, intensity 0, rotated, upside down. Most lines switch their style off again, so that
    // it does not carry into the next one.
    ASSERT_TRUE(printer.PrintTaggedText("WWWW\r\n[+DW]WWWW[-DW]\r\n[+DH]WWWW[-DH]\r\n[=S]WWWW[=B]\r\n"
                                        "[=C]WWWW\r\n[=R]WWWW\r\n[=L][=I0]WWWW[=I3]\r\n[+R]WWWW[-R]\r\n"
                                        "[+V]W.[-M]"));
    const std::vector<PaperLine> lines = PrintedOfKind(PaperKind::Text);
    ASSERT_EQ(lines.size(), 9u);
    std::vector<Ink> ink;
    for (const PaperLine& line : lines)
        ink.push_back(InkOf(Render({line})));
    const int left = paper::SideMarginDots;
    const int normalWidth = ink[0].right - ink[0].left;
    EXPECT_LT(ink[0].left, left + 12);
    // The tolerance covers the inclusive bounds: if the ink spans 44 from first to last column,
    // doubled dots span 89 and not 88.
    EXPECT_NEAR(ink[1].right - ink[1].left, 2 * normalWidth, 2) << "double width";
    EXPECT_NEAR(ink[2].bottom - ink[2].top, 2 * (ink[0].bottom - ink[0].top), 2) << "double height";
    // The small font's cells are 9 dots wide against 12. Multiplying before dividing keeps the
    // integer division from dropping the ratio to 0.
    EXPECT_NEAR(ink[3].right - ink[3].left, normalWidth * 9 / 12, 3) << "small font";
    EXPECT_NEAR((ink[4].left + ink[4].right) / 2, left + 384 / 2, 2) << "centred";
    EXPECT_GT(ink[5].right, left + 384 - 12) << "right";
    EXPECT_GT(qGray(Render({lines[6]}).pixel(ink[6].left, (ink[6].top + ink[6].bottom) / 2)), 0)
        << "intensity 0 is lighter than black";
    EXPECT_LT(ink[7].bottom - ink[7].top, 12) << "rotated: the cells lie 24 dots wide, 12 high";
    EXPECT_GT(ink[7].right - ink[7].left, 3 * normalWidth / 2);
    // Upside down, the whole line turns: "W." reads ".W" from the right edge.
    EXPECT_GT(ink[8].right, left + 384 - 24);
}

// The paper with only one of its text lines inked: the others keep their place as empty lines.
std::vector<PaperLine> OnlyText(std::vector<PaperLine> lines, std::size_t kept) {
    // Works on its own copy, so the caller can use the same paper again with another line kept.
    // Feeds are left as they are, and a blanked entry stays in the list because it still moves the
    // paper on by its pitch.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (i != kept && lines[i].kind == PaperKind::Text)
            lines[i].runs.clear(), lines[i].text.clear();
    return lines;
}

TEST_F(PrintedPaper, FeedsMoveThePaperAndTheTearLineFollowsTheLastLine) {
    Connect(Model::RT37);
    const std::array<std::uint8_t, 3> forward{0x1B, 0x6F, 100};
    const std::array<std::uint8_t, 2> backward{0x1B, 0x69};
    // Sent without a line end, yet it comes out as a finished line, so the record is A, feed, B,
    // back feed, C, with the texts at 0, 2 and 4.
    ASSERT_TRUE(printer.PrintTaggedText("A"));
    ASSERT_TRUE(printer.Send(forward));
    ASSERT_TRUE(printer.PrintTaggedText("B"));
    ASSERT_TRUE(printer.Send(backward));
    ASSERT_TRUE(printer.PrintTaggedText("C"));
    const std::vector<PaperLine> printed = Printed();
    ASSERT_EQ(printed.size(), 5u);
    ASSERT_EQ(printed[1].kind, PaperKind::Feed);
    ASSERT_EQ(printed[3].kind, PaperKind::BackFeed);
    // One line drawn alone gives the advance per line, so the test holds for whatever default
    // spacing the printer has.
    const int pitch = Render({printed[0]}).height() - paper::TopMarginDots;
    // InkOf gives one top for a whole picture, so each letter is inked alone to find its own. The
    // differences below are exact because the three capitals begin in the same row of their cell.
    const int topA = InkOf(Render(OnlyText(printed, 0))).top;
    const int topB = InkOf(Render(OnlyText(printed, 2))).top;
    const int topC = InkOf(Render(OnlyText(printed, 4))).top;
    EXPECT_EQ(topB - topA, pitch + 100);
    EXPECT_EQ(topC - topB, pitch - quillset::sim::BackFeedDots);
    const QImage image = Render(printed, true);
    // Three lines and the forward feed, less the backward one. The picture then adds the tear feed
    // and one more row, which is the tear line itself.
    const int lastLineEnd = paper::TopMarginDots + 3 * pitch + 100 - quillset::sim::BackFeedDots;
    ASSERT_EQ(image.height(), lastLineEnd + paper::TearFeedDots + 1);
    EXPECT_EQ(qGray(image.pixel(0, image.height() - 1)), 0x90);
    EXPECT_EQ(InkOf(image.copy(0, lastLineEnd, image.width(), paper::TearFeedDots)).top, -1);
}

// The printer takes the alignment, the margin and the code page at the start of a line: a
// command amid its characters changes the next line.
TEST_F(PrintedPaper, ALineKeepsTheLayoutItWasBegunWith) {
    Connect(Model::RT37);
    ASSERT_TRUE(printer.PrintTaggedText("[=C][+B]SHOP NAME[==]\r\nTOTAL[=R]12.50\r\n"));
    // An A, then 1B 75 9 to choose code page 9 in the middle of that line, then 0x80 and the line
    // end. The last 0x80 begins a new line, the first one that should carry page 9.
    const std::array<std::uint8_t, 9> codePage{'A', 0x1B, 0x75, 9, 0x80, 0x0D, 0x0A, 0x80, 0x0D};
    ASSERT_TRUE(printer.Send(codePage));
    const std::vector<PaperLine> lines = PrintedOfKind(PaperKind::Text);
    // SHOP NAME, TOTAL12.50, the empty line after the last line end, and the two lines of the raw
    // bytes. That is why the code page checks look at entries 3 and 4.
    ASSERT_EQ(lines.size(), 5u) << "the tagged text ends with an empty line";
    const Ink shop = InkOf(Render({lines[0]}));
    EXPECT_NEAR((shop.left + shop.right) / 2, paper::SideMarginDots + 384 / 2, 12) << "centred";
    EXPECT_LT(InkOf(Render({lines[1]})).left, paper::SideMarginDots + 12) << "TOTAL12.50 stays left";
    EXPECT_EQ(lines[1].text, "TOTAL12.50");
    EXPECT_EQ(lines[3].codePage, std::nullopt) << "begun in the factory's code page";
    EXPECT_EQ(lines[4].codePage, 9);
}

// Every character of a code page sits in the same cell, so that a Greek or Cyrillic word is as
// tall as a Latin one, and box drawing joins its neighbours on every side.
TEST(Glyphs, GreekCyrillicAndLatinCapitalsShareTheirCellAndBaseline) {
    // Glyphs that came out blank would all give -1 and -1 below and so compare equal, which is why
    // the fonts are checked first.
    const std::optional<std::string> problem = paper::PaperProblem();
    ASSERT_FALSE(problem) << *problem;
    for (const bool small : {false, true}) {
        // Finds the first and last row with a dot. E serves as the measure because its flat
        // strokes mark both the capital height and the baseline.
        const auto rows = [small](char32_t c) {
            const paper::Dots glyph = paper::Glyph(c, small);
            int top = -1;
            int bottom = -1;
            for (int y = 0; y < glyph.Height(); ++y)
                for (int x = 0; x < glyph.Width(); ++x)
                    if (glyph.At(x, y)) {
                        top = top < 0 ? y : top;
                        bottom = y;
                    }
            return std::pair(top, bottom);
        };
        for (const char32_t c : {U'Ω', U'Σ', U'Ж', U'Б'})
            EXPECT_EQ(rows(c), rows(U'E')) << "U+" << std::hex << std::uint32_t(c) << (small ? " small" : "");
    }
}

// Whether a row of the dots is black from edge to edge.
bool SomeRowIsWhole(const paper::Dots& dots) {
    // A row of no width counts as whole, so this says something only about glyphs that have
    // columns.
    for (int y = 0; y < dots.Height(); ++y) {
        bool whole = true;
        for (int x = 0; x < dots.Width(); ++x)
            whole = whole && dots.At(x, y);
        if (whole)
            return true;
    }
    return false;
}

TEST(Glyphs, BoxDrawingReachesEveryEdgeOfItsCell) {
    for (const bool small : {false, true}) {
        const char* font = small ? "small" : "normal";
        const paper::Dots cross = paper::Glyph(U'┼', small);
        const paper::Dots block = paper::Glyph(U'█', small);
        EXPECT_TRUE(SomeRowIsWhole(paper::Glyph(U'─', small))) << font;
        // A quarter turn makes columns into rows, so the row check also finds an unbroken column.
        // The cross and the block have to pass both ways.
        EXPECT_TRUE(SomeRowIsWhole(paper::Glyph(U'│', small).TurnedRight())) << font;
        EXPECT_TRUE(SomeRowIsWhole(cross) && SomeRowIsWhole(cross.TurnedRight())) << font;
        EXPECT_TRUE(SomeRowIsWhole(block) && SomeRowIsWhole(block.TurnedRight())) << font;
    }
}

// With the line spacing at the cell's height, a frame printed line by line has no gaps.
TEST_F(PrintedPaper, ABoxPrintedAtTheCellsLineSpacingIsClosed) {
    Connect(Model::RT37);
    // ESC 3 24, then in code page 437 a box of three lines: corners, sides and dashes.
    const std::vector<std::uint8_t> box{0x1B, 0x33, 24,   0xDA, 0xC4, 0xC4, 0xBF, 0x0D, 0x0A, 0xB3, 0x20,
                                        0x20, 0xB3, 0x0D, 0x0A, 0xC0, 0xC4, 0xC4, 0xD9, 0x0D, 0x0A};
    ASSERT_TRUE(printer.Send(box.data(), box.size()));
    const QImage image = Render(PrintedOfKind(PaperKind::Text));
    const Ink ink = InkOf(image);
    ASSERT_GT(ink.right - ink.left, 2 * 12) << "four cells across";
    // The top and bottom strokes lie two line spacings apart, 48 dots. The equality also needs
    // strokes one dot thick, as a stroke of two dots would give 49.
    ASSERT_EQ(ink.bottom - ink.top, 2 * 24) << "from the top line to the bottom one, 24 dots apart";
    // The leftmost ink is the upright stroke of the corners and sides. A spacing larger than the
    // cell would leave white rows between the lines, and this column would show them.
    for (int y = ink.top; y <= ink.bottom; ++y)
        EXPECT_EQ(qGray(image.pixel(ink.left, y)), 0) << "the left side at row " << y;
    for (int x = ink.left; x <= ink.right; ++x) {
        EXPECT_EQ(qGray(image.pixel(x, ink.top)), 0) << "the top at column " << x;
        EXPECT_EQ(qGray(image.pixel(x, ink.bottom)), 0) << "the bottom at column " << x;
    }
}

TEST_F(PrintedPaper, TextIsDrawnInTheCodePageThePrinterIsSetTo) {
    Connect(Model::KVD730);
    const std::array<std::uint8_t, 3> cyrillic{0x1B, 0x75, 9}; // ESC u, "Russian (866)"
    ASSERT_TRUE(printer.PrintTaggedText("\x80"));
    ASSERT_TRUE(printer.Send(cyrillic));
    ASSERT_TRUE(printer.PrintTaggedText("\x80"));
    const std::vector<PaperLine> lines = PrintedOfKind(PaperKind::Text);
    ASSERT_EQ(lines.size(), 2u);
    // Before a page is chosen, the line may carry no code page or page 0; both are accepted.
    EXPECT_FALSE(lines[0].codePage.has_value() && *lines[0].codePage != 0);
    EXPECT_EQ(lines[1].codePage, 9);
    // 0x80 is C-cedilla in 437 and the capital A of 866: a glyph with a tail below, and one without.
    const Ink cedilla = InkOf(Render({lines[0]}));
    const Ink capitalA = InkOf(Render({lines[1]}));
    EXPECT_GT(cedilla.bottom, capitalA.bottom);
}

} // namespace
