/*
 * Drives the printer object against a simulated printer and checks three things: the bytes it
 * sent, what came out on the simulated paper, and the result it reports. A test connects with
 * StartConnected, which can first adjust the simulator's configuration, then calls the printer and
 * compares. The recorded stream holds nothing of the connect, so whole streams can be compared and
 * a refusal can be shown to have sent nothing. The scanner tests cover queries, retries and
 * replies; the printing tests cover the command's layout and the checks made before sending.
 */
#include "DevicePrinter.h"
#include "driver/BarcodeTables.h"
#include "support/NamedCase.h"

#include <string>

using namespace quillset;
using sim::Model;

namespace {

// Resets the whole scanner before filling it in, so scans and faults have to be set after this
// call or they are lost. The map holds the value reported for a parameter number; with an empty
// map the scanner is installed but gives no usable answer to a query.
void Scanner(sim::PrinterConfig& config, std::map<std::uint16_t, std::uint8_t> parameters) {
    config.peripherals.scanner = {};
    config.peripherals.scanner.installed = true;
    config.peripherals.scanner.parameters = std::move(parameters);
}

// ESC q, the parameter number in decimal digits, then a NUL. Parameter 136 is sent as 1B 71 31 33
// 36 00.
Bytes Query(const std::string& digits) {
    Bytes query{0x1B, 0x71};
    query.insert(query.end(), digits.begin(), digits.end());
    query.push_back(0x00);
    return query;
}

// Takes the head by value, so the caller's bytes stay as they were.
Bytes Concat(Bytes head, const std::string& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The barcode settings as the printer object holds them after a connect.
const Bytes DefaultSettings{0x1B, 0x61, 0x00, 0x1D, 0x77, 0x03, 0x1D, 0x48, 0x02, 0x1D, 0x68, 0xA2};

// --- Scanner ---------------------------------------------------------------------------------

struct ParameterCase {
    std::string name;
    // Wider than a byte because numbers go up to 61561 in the table below.
    std::uint16_t parameter;
    // What the simulated scanner answers; the next field is what the caller must get for it.
    std::uint8_t reported;
    std::uint8_t value;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

// DevicePrinter is already a test fixture, so the parameter is added with WithParamInterface.
// TestWithParam would bring in testing::Test a second time.
class ScannerParameter : public DevicePrinter, public testing::WithParamInterface<ParameterCase> {};

TEST_P(ScannerParameter, ValuesOutsideTheParametersRangeAreReplacedBut255IsKept) {
    const ParameterCase& c = GetParam();
    StartConnected(Model::KVD730, [&](sim::PrinterConfig& config) {
        Scanner(config, {{c.parameter, c.reported}});
    });
    // No row expects 0xEE, so an output that was never written fails the comparison.
    std::uint8_t value = 0xEE;
    ASSERT_EQ(printer.BarcodeGetParam(c.parameter, &value), BarcodeResult::Done);
    EXPECT_EQ(value, c.value);
    // A single query: an answer out of range is replaced, not asked for again.
    EXPECT_EQ(PrinterStream(), Query(std::to_string(c.parameter)));
}

// Ranges and replacements belong to the parameter: 2 is kept for 35 but becomes 0 for parameter 0,
// and 3 is kept for 77 but becomes 0 for 145. The replacement is not the nearest valid value
// either, as 7 for parameter 78 becomes 1 although 4 is valid there.
INSTANTIATE_TEST_SUITE_P(
    Values, ScannerParameter,
    testing::Values(ParameterCase{"P136Zero", 136, 0, 1}, ParameterCase{"P136Kept", 136, 42, 42},
                    ParameterCase{"P136Is255", 136, 255, 255}, ParameterCase{"P78Seven", 78, 7, 1},
                    ParameterCase{"P78Four", 78, 4, 4}, ParameterCase{"P0Two", 0, 2, 0},
                    ParameterCase{"P35Two", 35, 2, 2}, ParameterCase{"P145Three", 145, 3, 0},
                    ParameterCase{"P77Three", 77, 3, 3}, ParameterCase{"P61561One", 61561, 1, 1}),
    CaseName());

// Both faults are found before the query goes out: a number the driver does not know, and no place
// to put the value.
TEST_F(DevicePrinter, ScannerParameterOutsideTheTableIsRefusedWithoutSending) {
    StartConnected(Model::KVD730);
    std::uint8_t value = 0;
    EXPECT_EQ(printer.BarcodeGetParam(16, &value), BarcodeResult::Refused);
    EXPECT_EQ(printer.BarcodeGetParam(136, nullptr), BarcodeResult::Refused);
    ExpectNothingWasSent();
}

TEST_F(DevicePrinter, ScannerParameterIsAskedThreeTimesBeforeGivingUp) {
    StartConnected(Model::KVD730, [](sim::PrinterConfig& config) { Scanner(config, {}); });
    std::uint8_t value = 0;
    EXPECT_EQ(printer.BarcodeGetParam(136, &value), BarcodeResult::NoAnswer);
    EXPECT_EQ(CommandsNamed("ESC q").size(), 3u);
}

// The first two replies carry another number and are thrown away, so the third and last attempt
// succeeds. One more such reply would use up the attempts.
TEST_F(DevicePrinter, ScannerReplyForAnotherParameterCountsAsAFailedAttempt) {
    StartConnected(Model::KVD730, [](sim::PrinterConfig& config) {
        Scanner(config, {{78, 3}});
        config.peripherals.scanner.misnumberedReplies = 2;
    });
    std::uint8_t value = 0;
    EXPECT_EQ(printer.BarcodeGetParam(78, &value), BarcodeResult::Done);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(CommandsNamed("ESC q").size(), 3u);
}

TEST_F(DevicePrinter, BarcodeReadGivesTheTypeAndDataOfTheScan) {
    StartConnected(Model::KVD730, [](sim::PrinterConfig& config) {
        Scanner(config, {{136, 10}});
        // Queued after Scanner, which clears the queue. There is one scan, so the second read
        // below finds none and reports NoBarcode, which is not the same as NoAnswer.
        config.peripherals.scanner.scans.items.push_back({8, "012345678905"});
    });
    std::uint16_t type = 0;
    std::string data;
    ASSERT_EQ(printer.BarcodeRead(type, data), BarcodeResult::Done);
    EXPECT_EQ(type, 8);
    EXPECT_EQ(data, "012345678905");
    // The type is read as 16 bits while the names are looked up by a byte; 8 survives the cast.
    EXPECT_EQ(TDPrinter::BarcodeTypeName(static_cast<std::uint8_t>(type)), "UPCA");
    EXPECT_EQ(printer.LastResult, BarcodeResult::Done);

    EXPECT_EQ(printer.BarcodeRead(type, data), BarcodeResult::NoBarcode) << "the scanner answers \"0\" now";
}

// A print reports through LastResult, which it sets itself: a failed scan before it says
// nothing of the print.
TEST_F(DevicePrinter, BarcodeReadWithoutAScannerFailsAndAPrintAfterItStillPrints) {
    StartConnected(Model::KVD730, [](sim::PrinterConfig& config) { config.peripherals.scanner = {}; });
    std::uint16_t type = 0;
    std::string data;
    EXPECT_EQ(printer.BarcodeRead(type, data), BarcodeResult::NoAnswer);
    EXPECT_EQ(printer.LastResult, BarcodeResult::NoAnswer);
    // The read gives up before it asks for a scan, so ESC r is never sent.
    EXPECT_TRUE(CommandsNamed("ESC r").empty());
    EXPECT_TRUE(printer.BarcodePrint(2, "4006381333931"));
    // Done replaces the NoAnswer of the read before it.
    EXPECT_EQ(printer.LastResult, BarcodeResult::Done);
    ASSERT_EQ(PaperOf(sim::PaperKind::Barcode).size(), 1u);
}

// The data goes only behind a header the printer took, and a print it did not take is a failure.
TEST_F(DevicePrinter, ABarcodeThePrinterRefusesIsNotReportedAsPrinted) {
    StartConnected(Model::KVD730);
    // Set after the connect, so that only the prints meet the error replies.
    simulator->Update([](sim::PrinterConfig& config) { config.faults.errorReplies = -1; });
    EXPECT_FALSE(printer.BarcodePrint(2, "4006381333931"));
    // Refused means the printer turned the command down. Data the driver itself holds back is
    // reported as NotOffered, as in UnprintableBarcode below.
    EXPECT_EQ(printer.LastFailure(), StepFailure::Refused);
    EXPECT_FALSE(printer.BarcodePrintQr(0, "HELLO"));
    simulator->Update([](sim::PrinterConfig& config) { config.faults.errorReplies = 0; });
    EXPECT_TRUE(PaperOf(sim::PaperKind::Barcode).empty());
    EXPECT_TRUE(PaperOf(sim::PaperKind::QrCode).empty());
}

// The reply buffer ends before the 150 digits do, so no terminating NUL arrives. The end of the
// buffer then ends the data: 3 bytes go to the type and its space, and 97 are left for digits.
TEST_F(DevicePrinter, BarcodeScanThatFillsTheReplyWithoutItsNulEndsWithTheBuffer) {
    const std::string longData(150, '7');
    StartConnected(Model::KVD730, [&](sim::PrinterConfig& config) {
        Scanner(config, {{136, 10}});
        config.peripherals.scanner.scans.items.push_back({11, longData});
    });
    std::uint16_t type = 0;
    std::string data;
    ASSERT_EQ(printer.BarcodeRead(type, data), BarcodeResult::Done);
    EXPECT_EQ(type, 11);
    EXPECT_EQ(data, longData.substr(0, 97)) << "100 bytes: \"11 \" and 97 digits";
    // Bytes left unread here would stand in front of the next reply.
    EXPECT_EQ(printer.LeftoverCount(), 0u);
}

// An unknown code gives an empty name. 13 lies between known codes, so a mere range check would
// not do.
TEST(BarcodeTypeName, NamesTheKnownCodesOnly) {
    EXPECT_EQ(TDPrinter::BarcodeTypeName(8), "UPCA");
    EXPECT_EQ(TDPrinter::BarcodeTypeName(33), "ISBT-128 concateneted");
    EXPECT_EQ(TDPrinter::BarcodeTypeName(144), "UPCE1+5");
    EXPECT_EQ(TDPrinter::BarcodeTypeName(13), "");
    EXPECT_EQ(TDPrinter::BarcodeTypeName(0), "");
}

// --- Printing --------------------------------------------------------------------------------

struct PrintCase {
    std::string name;
    std::uint8_t type;
    std::string data;
    // One byte for most types, three for PDF417, where 300 is 0x012C and follows a zero byte with
    // its low half first: 2C 01.
    Bytes lengthBytes;
    std::string sent;
};

class BarcodePrint : public DevicePrinter, public testing::WithParamInterface<PrintCase> {};

// A print repeats the settings before GS k: left alignment, module width 3, the text below the
// bars and a height of 162 dots. Then come the type byte, the length and the data. For "12345" as
// CODE 128 the type byte is 73 and the length 7, because the prefix counts as data.
TEST_P(BarcodePrint, SendsTheSettingsTheTypeAndTheLengthBeforeTheData) {
    const PrintCase& c = GetParam();
    StartConnected(Model::KVD730);
    ASSERT_TRUE(printer.BarcodePrint(c.type, c.data));
    Bytes expected = DefaultSettings;
    expected.insert(expected.end(), {0x1D, 0x6B, static_cast<std::uint8_t>(65 + c.type)});
    expected.insert(expected.end(), c.lengthBytes.begin(), c.lengthBytes.end());
    EXPECT_EQ(PrinterStream(), Concat(expected, c.sent));
    const auto printed = PaperOf(sim::PaperKind::Barcode);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].code, 65 + c.type);
    EXPECT_EQ(printed[0].text, c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Types, BarcodePrint,
    testing::Values(PrintCase{"Code128GetsTheSetBPrefix", 8, "12345", {0x07}, "{B12345"},
                    PrintCase{"Code128WithItsOwnSetGoesUnchanged", 8, "{A1234", {0x06}, "{A1234"},
                    PrintCase{"Code128ShorterThanThreeIsPrefixed", 8, "{{", {0x04}, "{B{{"},
                    PrintCase{"Ean13", 2, "4006381333931", {0x0D}, "4006381333931"},
                    PrintCase{"Pdf417HasAThreeByteLength",
                              9,
                              std::string(300, 'p'),
                              {0x00, 0x2C, 0x01},
                              std::string(300, 'p')}),
    CaseName());

// A value out of range leaves the earlier one in place instead of being clamped to the nearest
// limit: after 5 and 1 the width is still 3. The values set afterwards have to appear in the
// settings of the next print, 77 as 0x4D.
TEST_F(DevicePrinter, BarcodeSettingsOutsideTheirRangesAreIgnored) {
    StartConnected(Model::KVD730);
    printer.BarcodeSetWidth(5);
    printer.BarcodeSetWidth(1);
    printer.BarcodeSetHeight(256);
    printer.BarcodeSetHriPosition(4);
    EXPECT_EQ(printer.State.BarcodeWidth, 3);
    EXPECT_EQ(printer.State.BarcodeHeight, 162);
    EXPECT_EQ(printer.State.BarcodeHriPosition, 2);
    printer.BarcodeSetWidth(2);
    printer.BarcodeSetHeight(77);
    printer.BarcodeSetHriPosition(0);
    ASSERT_TRUE(printer.BarcodePrint(0, "012345678905"));
    const Bytes stream = PrinterStream();
    EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 12),
              (Bytes{0x1B, 0x61, 0x00, 0x1D, 0x77, 0x02, 0x1D, 0x48, 0x00, 0x1D, 0x68, 0x4D}));
}

struct TwoDimensionalCase {
    std::string name;
    bool qr;
    std::uint8_t size;
    Bytes command;
};

class BarcodePrint2D : public DevicePrinter, public testing::WithParamInterface<TwoDimensionalCase> {};

// The block opens the stream, so unlike BarcodePrint these calls send no alignment, width or
// height first. The size travels inside the block and the length is two bytes, low byte first: 02
// 00 for "AB".
TEST_P(BarcodePrint2D, SendsOneBlockWithTheSizeAndTheLength) {
    const TwoDimensionalCase& c = GetParam();
    StartConnected(Model::KVD730);
    ASSERT_TRUE(c.qr ? printer.BarcodePrintQr(c.size, "AB") : printer.BarcodePrintPdf417(c.size, "AB"));
    EXPECT_EQ(PrinterStream(), c.command);
    const auto printed = PaperOf(c.qr ? sim::PaperKind::QrCode : sim::PaperKind::Pdf417);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].code, c.size);
    EXPECT_EQ(printed[0].text, "AB");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BarcodePrint2D,
    testing::Values(TwoDimensionalCase{"Pdf417",
                                       false,
                                       5,
                                       {0x1D, 0x51, 0x02, 0x00, 0x00, 0x09, 0x05, 0x02, 0x00, 'A', 'B'}},
                    TwoDimensionalCase{"Qr", true, 3, {0x1D, 0x51, 0x06, 0x03, 0x01, 0x02, 0x00, 'A', 'B'}}),
    CaseName());

// The three ways into the driver, each with its own limit. PDF417 can be printed by two of them.
enum class Printing { GsK, Pdf417, Qr };

struct LimitCase {
    std::string name;
    Printing printing;
    std::uint8_t type; // for GS k
    std::size_t length;
    bool accepted;
};

class BarcodeLimit : public DevicePrinter, public testing::WithParamInterface<LimitCase> {};

// Data that is too long must not be shortened, since a cut barcode would still scan but with the
// wrong content. Either nothing is sent or the full length is found on the paper.
TEST_P(BarcodeLimit, DataBeyondTheCommandsLimitIsRefusedNeverCut) {
    const LimitCase& c = GetParam();
    StartConnected(Model::KVD730);
    const std::string data(c.length, '5');
    bool printed = false;
    switch (c.printing) {
    case Printing::GsK:
        printed = printer.BarcodePrint(c.type, data);
        break;
    case Printing::Pdf417:
        printed = printer.BarcodePrintPdf417(0, data);
        break;
    case Printing::Qr:
        printed = printer.BarcodePrintQr(0, data);
        break;
    }
    ASSERT_EQ(printed, c.accepted);
    if (!c.accepted)
        return ExpectNothingWasSent();
    ASSERT_EQ(simulator->Paper().size(), 1u);
    // Digits alone name no code set, so type 8 would come out two characters longer.
    EXPECT_EQ(simulator->Paper()[0].text.size(), c.length + (c.type == 8 ? 2 : 0));
}

// The two CODE 128 rows fail for different reasons. 253 characters and {B make 255 and fit the
// length byte, but give 255 x 11 + 13 = 2818 modules, far beyond the head at 3 dots each; 254 make
// 256 and do not fit the byte. PDF417 takes 1000 characters through GS k, but 91 through its own
// call.
INSTANTIATE_TEST_SUITE_P(
    Limits, BarcodeLimit,
    testing::Values(LimitCase{"UpcAOf255IsNoUpcA", Printing::GsK, 0, 255, false},
                    LimitCase{"UpcA256", Printing::GsK, 0, 256, false},
                    LimitCase{"Code128Of253IsWiderThanTheHead", Printing::GsK, 8, 253, false},
                    LimitCase{"Code128With254AndItsPrefix", Printing::GsK, 8, 254, false},
                    LimitCase{"GsKPdf417Takes1000", Printing::GsK, 9, 1000, true},
                    LimitCase{"Pdf41791", Printing::Pdf417, 0, 91, true},
                    LimitCase{"Pdf41792", Printing::Pdf417, 0, 92, false},
                    LimitCase{"Qr93", Printing::Qr, 0, 93, true},
                    LimitCase{"Qr94", Printing::Qr, 0, 94, false}),
    CaseName());

// The two counts are one past the last valid size index. QR Code has no GS k type, so it is
// refused here and printed through BarcodePrintQr.
TEST_F(DevicePrinter, BarcodePrintRefusalsSendNothing) {
    StartConnected(Model::KVD730);
    EXPECT_FALSE(printer.BarcodePrint(2, ""));
    EXPECT_FALSE(printer.BarcodePrint(QrCodeIndex, "12"));
    EXPECT_FALSE(printer.BarcodePrintPdf417(Pdf417SizeCount, "12"));
    EXPECT_FALSE(printer.BarcodePrintQr(QrSizeCount, "12"));
    ExpectNothingWasSent();
}

// The printer would take these and print nothing, so the driver sends none of them: data its
// type does not take, and bars wider than the head at the module width set.
struct UnprintableCase {
    std::string name;
    // Sets the head: 384 dots on the KVD-630, 576 on the KVD-730.
    sim::Model model;
    std::uint8_t type;
    std::string data;
};

class UnprintableBarcode : public DevicePrinter, public testing::WithParamInterface<UnprintableCase> {};

TEST_P(UnprintableBarcode, IsNotSent) {
    const UnprintableCase& c = GetParam();
    StartConnected(c.model);
    // 2 is the narrowest width accepted, as 1 is ignored, so bars too wide here fit at no other
    // setting. Setting it sends nothing, or the last check would fail.
    printer.BarcodeSetWidth(2);
    EXPECT_FALSE(printer.BarcodePrint(c.type, c.data));
    EXPECT_EQ(printer.LastFailure(), StepFailure::NotOffered);
    ExpectNothingWasSent();
}

// The first three rows are refused for their data, the last two for their width alone. 22
// characters of CODE 39 are (22 + 2) x 13 - 1 = 311 modules, 622 dots on a 576-dot head.
INSTANTIATE_TEST_SUITE_P(
    Faults, UnprintableBarcode,
    testing::Values(UnprintableCase{"Ean8WrongCheckDigit", sim::Model::KVD730, 3, "96385075"},
                    UnprintableCase{"ItfOddLength", sim::Model::KVD730, 5, "12345"},
                    UnprintableCase{"Code128WithoutItsSet", sim::Model::KVD730, 8, "{X12"},
                    // 14 characters of CODE 39 are 414 dots wide with modules of 2 dots.
                    UnprintableCase{"Code39WiderThanA384DotHead", sim::Model::KVD630, 4, "ABCDEFGHIJKLMN"},
                    UnprintableCase{"Code39WiderThanA576DotHead", sim::Model::KVD730, 4,
                                    std::string(22, 'A')}),
    CaseName());

TEST_F(DevicePrinter, BarsThatFitTheHeadAtTheModuleWidthAreSent) {
    StartConnected(sim::Model::KVD730);
    printer.BarcodeSetWidth(2);
    EXPECT_TRUE(printer.BarcodePrint(4, "ABCDEFGHIJKLMN")) << "414 dots on a 576-dot head";
    // The same 207 modules are measured again at print time, so the outcome follows the current
    // width and not the data alone.
    printer.BarcodeSetWidth(3);
    EXPECT_FALSE(printer.BarcodePrint(4, "ABCDEFGHIJKLMN")) << "621 dots with modules of 3";
    ASSERT_EQ(PaperOf(sim::PaperKind::Barcode).size(), 1u);
}

// The data is a valid EAN-13 and its 95 modules take 285 dots at the default width, which a
// 384-dot head holds, so the firmware is what stops it.
TEST_F(DevicePrinter, BarcodePrintIsRefusedOnAnRT21BeforeFirmware200) {
    StartConnected(Model::RT21, [](sim::PrinterConfig& config) { config.firmware = "199"; });
    EXPECT_FALSE(printer.BarcodePrint(2, "4006381333931"));
    ExpectNothingWasSent();
}

} // namespace
