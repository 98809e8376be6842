/*
 * Feeds logo files to the parser and to a driver connected to a simulated printer, then compares
 * what the parser returned, the bytes that went out, the logo the simulator holds and the paper it
 * printed. The parser rows need no printer. The upload tests connect first, write the file's bytes
 * to the test's temporary folder and hand its path to LoadLogoFile. Faults are switched on after
 * the connection is up, so that they strike the upload. The last tests print a stored logo, send
 * an image in raster bands and tell a total reset from a settings store.
 */
#include "DevicePrinter.h"
#include "driver/LogoBitmap.h"
#include "driver/LogoPaperTables.h"
#include "support/NamedCase.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

using namespace quillset;
using sim::Model;

namespace {

// A real file in the test's temporary folder, removed again at the end of the test.
class TempFile {
public:
    // Writes the bytes unchanged: binary mode keeps a 0x0A in a bitmap from being turned into a
    // line end. The stream is local and so closed when the constructor returns, which puts the
    // whole file on disk before the driver opens it by its path.
    explicit TempFile(const Bytes& content) {
        // The file is named after the running test, so this needs one: current_test_info() gives
        // null outside a test. Two objects alive in the same test would share one path.
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        // Table cases carry their instance and row in the names, as "Faults/Suite" and "Test/Row".
        std::string name = std::string(test->test_suite_name()) + "." + test->name() + ".logo";
        // A slash left in the name would be read as a folder that does not exist, and the file
        // could not be created.
        std::replace(name.begin(), name.end(), '/', '.');
        path_ = std::filesystem::path(testing::TempDir()) / name;
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(content.data()),
                  static_cast<std::streamsize>(content.size()));
    }
    ~TempFile() { std::filesystem::remove(path_); }
    // A copy would delete the file while the other object still counts on it.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// The head is taken by value, so a caller can pass a list in braces and keeps its own bytes
// unchanged.
Bytes Concat(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// --- Logo files ------------------------------------------------------------------------------

struct ParseCase {
    std::string name;
    // The width in bytes, the number of rows, then the bitmap, raw or packed.
    Bytes file;
    // The bits expected after unpacking; nullopt where the parser has to reject the file.
    std::optional<Bytes> bitmap;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class LogoFileParse : public testing::TestWithParam<ParseCase> {};

// The check for presence comes first and ends the test on a mismatch, so that neither optional is
// dereferenced empty. The header bytes are read from the row only once the file was accepted.
TEST_P(LogoFileParse, RawOrPackedBitmapOfTheHeadersSize) {
    const std::optional<LogoBitmap> logo = ParseLogoFile(GetParam().file);
    ASSERT_EQ(logo.has_value(), GetParam().bitmap.has_value());
    if (!logo)
        return;
    EXPECT_EQ(logo->widthBytes, GetParam().file[0]);
    EXPECT_EQ(logo->rows, GetParam().file[1]);
    EXPECT_EQ(logo->bits, *GetParam().bitmap);
}

// A packed byte above 0xC0 repeats the byte behind it: 0xC4 less 0xC0 is 4, so C4 FF fills the 2 x
// 2 bitmap. In the raw row two bytes follow a header of 2 x 1, the exact size, so 0xC5 stays data
// instead of starting a run of five. Missing bytes are filled with zeros, and a run of 63 stops at
// the two bytes there is room for. The last row asks for 128 x 129 = 16512 bytes and is refused.
INSTANTIATE_TEST_SUITE_P(
    Files, LogoFileParse,
    testing::Values(
        ParseCase{"RunOfFour", {0x02, 0x02, 0xC4, 0xFF}, Bytes{0xFF, 0xFF, 0xFF, 0xFF}},
        ParseCase{"C0IsALiteralAndC1ARunOfOne", {0x02, 0x02, 0xC0, 0xC1, 0xC5}, Bytes{0xC0, 0xC5, 0, 0}},
        ParseCase{"RawWhenTheLengthMatches", {0x02, 0x01, 0xC5, 0xFF}, Bytes{0xC5, 0xFF}},
        ParseCase{"LongRunIsCutAtTheBitmapsEnd", {0x01, 0x02, 0xFF, 0x07, 0x11}, Bytes{0x07, 0x07}},
        ParseCase{"RunByteAtTheEndEndsTheData", {0x02, 0x02, 0x11, 0xC3}, Bytes{0x11, 0, 0, 0}},
        ParseCase{"ShortBitmapIsPadded", {0x03, 0x02, 0xAA}, Bytes{0xAA, 0, 0, 0, 0, 0}},
        ParseCase{"EmptyFile", {}, std::nullopt}, ParseCase{"HeaderCutShort", {0x05}, std::nullopt},
        ParseCase{"ZeroWidthWouldBeAnErase", {0x00, 0x05}, std::nullopt},
        ParseCase{"ZeroRowsWouldBeAnErase", {0x05, 0x00, 0x01}, std::nullopt},
        ParseCase{"LargerThanTheLogoMemory", {0x80, 0x81, 0xFF, 0x00}, std::nullopt}),
    CaseName());

TEST_F(DevicePrinter, RawLogoFileIsStoredAsItIs) {
    StartConnected(Model::KVD730);
    Bytes bitmap(48 * 100);
    // The values wrap at 256 and take in those above 0xC0, such as 28 * 7 = 0xC4, which would be
    // unpacked as runs if the file were not recognised as raw by its length.
    for (std::size_t i = 0; i < bitmap.size(); ++i)
        bitmap[i] = static_cast<std::uint8_t>(i * 7);
    const TempFile file(Concat({48, 100}, bitmap));

    ASSERT_TRUE(printer.LoadLogoFile(file.Path()));
    // The header carries the sizes from the file, 0x30 for 48 bytes and 0x64 for 100 rows, and all
    // 4800 bytes of the bitmap follow.
    EXPECT_EQ(PrinterStream(), Concat({0x1D, 0x2A, 0x30, 0x64}, bitmap));
    const auto stored = simulator->Config().peripherals.logo;
    EXPECT_EQ(stored.widthBytes, 48);
    EXPECT_EQ(stored.rows, 100);
    EXPECT_EQ(stored.bitmap, bitmap);
}

TEST_F(DevicePrinter, PackedLogoFileIsUnpackedBeforeItIsSent) {
    StartConnected(Model::MVT26);
    const TempFile file({0x02, 0x02, 0xC4, 0xFF});
    ASSERT_TRUE(printer.LoadLogoFile(file.Path()));
    const Bytes expected{0x1D, 0x2A, 0x02, 0x02, 0xFF, 0xFF, 0xFF, 0xFF};
    // The MVT-26 is driven without the link protocol, so no acknowledgement shows that the bytes
    // have arrived. The wait ends at eight bytes or more, and the exact comparison behind it then
    // catches a wrong or surplus byte.
    EXPECT_TRUE(WaitForStream([&](const Bytes& stream) { return stream.size() >= expected.size(); }));
    EXPECT_EQ(PrinterStream(), expected);
}

TEST_F(DevicePrinter, UnreadableOrUnstorableLogoFileSendsNothing) {
    StartConnected(Model::KVD730);
    EXPECT_FALSE(printer.LoadLogoFile((std::filesystem::path(testing::TempDir()) / "no-such.logo").string()));
    EXPECT_FALSE(printer.LoadLogoFile(""));
    // Passed on as it stands, this header would make 1D 2A 00 00, the very command that erases the
    // stored logo.
    const TempFile eraseInDisguise({0x00, 0x00});
    EXPECT_FALSE(printer.LoadLogoFile(eraseInDisguise.Path()));
    ExpectNothingWasSent();
}

// A printer that does not take the upload: the line goes away once the bitmap's last frame is
// in, before its acknowledgement, or the printer refuses every frame from the header on.
struct RefusedUploadCase {
    std::string name;
    Model model;
    // Sets the fault in the simulator's configuration once the connection is up.
    std::function<void(sim::Faults&)> fault;
    // Whether the GS * command arrived whole before the upload failed.
    bool bitmapReachedPrinter;
};

// DevicePrinter is a test fixture already, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class RefusedLogoUpload : public DevicePrinter, public testing::WithParamInterface<RefusedUploadCase> {};

TEST_P(RefusedLogoUpload, IsReportedAsFailed) {
    StartConnected(GetParam().model);
    // 6 x 240 bytes: the bitmap goes out in two frames behind the header's own.
    constexpr std::size_t widthBytes = 6;
    // Being constants that fit a byte, both sizes may stand in the braces of a byte list below; a
    // size above 255 would not compile there.
    constexpr std::size_t rows = 240;
    const TempFile file(Concat({widthBytes, rows}, Bytes(widthBytes * rows, 0x55)));
    simulator->Update([](sim::PrinterConfig& config) { GetParam().fault(config.faults); });

    EXPECT_FALSE(printer.LoadLogoFile(file.Path()));
    // A width of 0 stands for no logo.
    EXPECT_EQ(simulator->Config().peripherals.logo.widthBytes, 0) << "the printer stored no logo";
    if (GetParam().bitmapReachedPrinter) {
        // Exactly one command may have arrived, which also shows that the upload was not repeated.
        // Its length is the 4 header bytes plus 6 * 240 = 1440 of bitmap.
        const auto stores = CommandsNamed("GS *");
        ASSERT_EQ(stores.size(), 1u);
        EXPECT_EQ(stores[0].bytes.size(), 4 + widthBytes * rows)
            << "the line went with the bitmap's last frame";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RefusedLogoUpload,
    testing::Values(RefusedUploadCase{"LineGoesDuringTheBitmapKvd730", Model::KVD730,
                                      [](sim::Faults& f) { f.hangUpOnCommand = "GS *"; }, true},
                    RefusedUploadCase{"LineGoesDuringTheBitmapRt37", Model::RT37,
                                      [](sim::Faults& f) { f.hangUpOnCommand = "GS *"; }, true},
                    // Header and bitmap are each sent until their deadline, 1 s and 10 s.
                    RefusedUploadCase{"RefusedForEver", Model::KVD730,
                                      [](sim::Faults& f) { f.errorReplies = -1; }, false}),
    CaseName());

struct EraseCase {
    std::string name;
    std::string firmware;
    // Both the result LoadLogoFile has to give and whether anything may go out.
    bool erased;
};

class LogoErase : public DevicePrinter, public testing::WithParamInterface<EraseCase> {};

TEST_P(LogoErase, IsSentFromFirmware208On) {
    // The printer starts with a logo, so a width of 0 at the end proves an erase and not merely an
    // empty memory.
    StartConnected(Model::KVD730, [&](sim::PrinterConfig& config) {
        config.firmware = GetParam().firmware;
        config.peripherals.logo = {2, 1, {0xAA, 0x55}};
    });
    // Called without a path, LoadLogoFile asks for the erase.
    ASSERT_EQ(printer.LoadLogoFile(), GetParam().erased);
    if (!GetParam().erased)
        return ExpectNothingWasSent();
    // The outer parentheses keep the commas of the list from being read as separate macro
    // arguments.
    EXPECT_EQ(PrinterStream(), (Bytes{0x1D, 0x2A, 0x00, 0x00}));
    EXPECT_EQ(simulator->Config().peripherals.logo.widthBytes, 0);
}

INSTANTIATE_TEST_SUITE_P(Firmware, LogoErase,
                         testing::Values(EraseCase{"Firmware207", "207", false},
                                         EraseCase{"Firmware208", "208", true}),
                         CaseName());

// --- Printing the logo and raster bands ------------------------------------------------------

TEST_F(DevicePrinter, PrintLogoTakesTheFourModesOnly) {
    StartConnected(Model::KVD730, [](sim::PrinterConfig& config) {
        config.peripherals.logo = {1, 2, {0x81, 0x42}};
    });
    EXPECT_FALSE(printer.PrintLogo(4));
    ExpectNothingWasSent();
    // Empties the record so that the exact comparison below starts with PrintLogo(3).
    simulator->ClearTranscript();

    ASSERT_TRUE(printer.PrintLogo(3));
    for (int feed = 0; feed < 3; ++feed)
        EXPECT_TRUE(printer.FeedLine());
    EXPECT_EQ(PrinterStream(), (Bytes{0x1D, 0x2F, 0x03, 0x0D, 0x0A, 0x0D, 0x0A, 0x0D, 0x0A}));
    const auto paper = simulator->Paper();
    ASSERT_EQ(paper.size(), 4u) << "the logo and three empty lines";
    EXPECT_EQ(paper[0].kind, sim::PaperKind::Logo);
    // The paper line keeps the mode the logo was printed in.
    EXPECT_EQ(paper[0].code, 3);
    EXPECT_EQ(paper[0].bitmap, (Bytes{0x81, 0x42}));
    EXPECT_EQ(paper[3].kind, sim::PaperKind::Text);
}

TEST_F(DevicePrinter, RasterBandsCarryWholeBandsPastTheLastImageRow) {
    StartConnected(Model::KVD730);
    const std::size_t width = 2;
    const std::size_t rows = 50;
    const Bytes bitmap(width * rows, 0xFF);
    ASSERT_TRUE(printer.Send(RasterLineSpacingCommand));
    // A band holds 24 rows, so 50 rows take three, starting at rows 0, 24 and 48. Each goes out as
    // header, data and end, in that order.
    for (std::size_t band = 0; band * RasterBandRows < rows; ++band) {
        const Bytes data = RasterBandData(bitmap, width, band);
        ASSERT_TRUE(printer.Send(RasterBandHeader(static_cast<std::uint8_t>(width))));
        ASSERT_TRUE(printer.Send(data.data(), data.size(), RasterBandTimeoutMs));
        ASSERT_TRUE(printer.Send(RasterBandEnd));
    }
    const auto bands = PaperOf(sim::PaperKind::RasterBand);
    ASSERT_EQ(bands.size(), 3u);
    // Two rows of two bytes are left for the third band: 4 bytes of 0xFF, then 44 zeros up to the
    // full 48.
    Bytes last(RasterBandRows * width, 0x00);
    std::fill_n(last.begin(), 2 * width, 0xFF);
    EXPECT_EQ(bands[0].bitmap, Bytes(RasterBandRows * width, 0xFF));
    EXPECT_EQ(bands[2].bitmap, last) << "2 image rows and 22 blank ones";
    EXPECT_EQ(bands[2].widthBytes, width);
}

TEST_F(DevicePrinter, TotalResetAloneIsNotTakenForTheSettingsStore) {
    StartConnected(Model::RT37);
    ASSERT_TRUE(printer.Send(TotalResetCommand));
    // ESC > 0 is the store command. Were the reset before it counted as a store too, the simulator
    // would report two.
    ASSERT_TRUE(printer.Send(std::array<std::uint8_t, 3>{0x1B, 0x3E, 0x00}));
    const sim::PrinterState state = simulator->State();
    EXPECT_EQ(state.totalResets, 1);
    EXPECT_EQ(state.settings.stores, 1);
}

} // namespace
