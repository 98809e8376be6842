// The model a printer is taken for comes from the text its name holds, as the model tests of the
// pages look for it, whatever else the firmware puts around it: a catalogue of full names only
// would take a printer whose firmware words its name otherwise for a stranger, or for another
// family's.
#include "driver/Detect.h"
#include "driver/Models.h"
#include "driver/TDPrinter.h"
#include "sim/PrinterSimulator.h"
#include "support/SimulatorStart.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace quillset;
using quillset::sim::Model;

namespace {

struct NameCase {
    std::string test;
    std::string name;
    std::string model; // the catalogue key; empty: no model
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.test;
}

class ModelOfName : public testing::TestWithParam<NameCase> {};

TEST_P(ModelOfName, IsTheModelWhoseTextTheNameHolds) {
    const PrinterModel* model = ModelOfPrinterName(GetParam().name);
    EXPECT_EQ(model ? std::string(model->key) : std::string(), GetParam().model);
}

INSTANTIATE_TEST_SUITE_P(
    NamesAFirmwareMayGive, ModelOfName,
    testing::Values(NameCase{"Rt37Catalogue", "RT37 Mobile", "rt37"}, NameCase{"Rt37Shorter", "RT37", "rt37"},
                    NameCase{"Rt37Printer", "RT37 Printer", "rt37"},
                    NameCase{"Rt37Longer", "Tarvic RT37 Mobile 2.1", "rt37"},
                    // The model tests are case-sensitive, and look for "RT37": neither of these is one.
                    NameCase{"Rt37LowerCase", "rt37 mobile", ""}, NameCase{"Rt37WithADash", "RT-37", ""},
                    NameCase{"Rt21Catalogue", "Pocket Print RT21", "rt21"},
                    // The RT-21's handshake takes only its whole name.
                    NameCase{"Rt21Shorter", "Print RT21", ""},
                    NameCase{"Rt21Longer", "Pocket Print RT21 B", ""},
                    NameCase{"Mvt26Longer", "MVT-26 R2", "mvt26"}, NameCase{"Kvd630", "KVD-630", "kvd630"},
                    NameCase{"Kvd730Longer", "KVD-730 Plus", "kvd730"},
                    NameCase{"Kvd730LowerCase", "kvd-730", ""}, NameCase{"Rt48", "RT-48 BT", "rt48"},
                    // The feed past the tear bar knows the RT-48 by either text.
                    NameCase{"Rt48WithoutTheDash", "RT48", "rt48"},
                    NameCase{"Zr4400Longer", "ZR-4400 BT", "zr4400"},
                    NameCase{"Sqt90Longer", "Tarvic SQT-90 LAN", "sqt90"},
                    NameCase{"Unknown", "Foo 9000", ""}, NameCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<NameCase>& row) { return row.param.test; });

struct PrinterNameCase {
    std::string test;
    Model model;
    std::string name;                  // the name the simulated printer identifies with
    std::uint32_t speed;               // it runs at
    std::string found;                 // the model the search and the connection take it for; empty: none
    std::uint8_t family;               // the family the search reports
    std::vector<std::uint8_t> alsoTry; // for a name that fits no model
};

void PrintTo(const PrinterNameCase& c, std::ostream* out) {
    *out << c.test;
}

class PrinterNamedByItsFirmware : public testing::TestWithParam<PrinterNameCase> {};

// The search and a connection of the family it reports agree on the model, and for a name that
// fits none the family is the one whose handshake answered, with the others that could have.
TEST_P(PrinterNamedByItsFirmware, IsFoundInItsFamilyAndConnectsAsItsModel) {
    const PrinterNameCase& row = GetParam();
    const auto simulator = test::StartSimulator(row.model, [&row](sim::PrinterConfig& config) {
        config.name = row.name;
        config.speed = row.speed;
    });
    ASSERT_TRUE(simulator);
    TDPrinter searcher;
    const DetectResult result = DetectPrinter(searcher, simulator->PortName(), std::nullopt);
    ASSERT_EQ(result.end, DetectEnd::Found);
    const DetectedPrinter& found = *result.printer;
    EXPECT_EQ(found.family, row.family);
    EXPECT_EQ(found.speed, row.speed);
    EXPECT_EQ(found.model ? std::string(found.model->key) : std::string(), row.found);
    if (row.found.empty()) {
        EXPECT_EQ(DetectedModelText(found), "unknown model \"" + row.name + "\"");
    }
    EXPECT_EQ(OtherFamiliesToTry(found), row.alsoTry);

    TDPrinter printer;
    ASSERT_TRUE(printer.Connect(found.family, simulator->PortName(), found.speed))
        << ConnectErrorText(printer.LastConnectError());
    EXPECT_EQ(printer.PrinterName(), row.name.substr(0, row.name.find_last_not_of(' ') + 1));
    EXPECT_EQ(printer.OtherFamilyModel(), nullptr);
    const PrinterModel* model = ModelOfPrinterName(printer.PrinterName());
    EXPECT_EQ(model ? std::string(model->key) : std::string(), row.found);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PrinterNamedByItsFirmware,
    testing::Values(
        // Heard by the KVD family's handshake, which every family answers: its own handshake then
        // confirms it, so the RT-37 family is reported, not the one that was listening.
        PrinterNameCase{
            "Rt37Printer", Model::RT37, "RT37 Printer", 9600, "rt37", FamilyNumber(Family::RT37), {}},
        PrinterNameCase{
            "Rt37TrailingBlanks", Model::RT37, "RT37   ", 115200, "rt37", FamilyNumber(Family::RT37), {}},
        PrinterNameCase{
            "Kvd730Plus", Model::KVD730, "KVD-730 Plus", 57600, "kvd730", FamilyNumber(Family::KVD), {}},
        PrinterNameCase{
            "Mvt26R2", Model::MVT26, "MVT-26 R2", 115200, "mvt26", FamilyNumber(Family::MVT26), {}},
        // Unknown in the link protocol: a KVD printer, or an RT-37 left switched on.
        PrinterNameCase{"UnknownInTheLinkProtocol",
                        Model::KVD730,
                        "Foo 9000",
                        115200,
                        "",
                        FamilyNumber(Family::KVD),
                        {FamilyNumber(Family::RT37)}},
        // Unknown without it: the KVD family's handshake heard it raw, as it hears an RT-37 in raw
        // mode or an MVT-26; the case-sensitive tests know no "rt37".
        PrinterNameCase{"UnknownRaw",
                        Model::RT37,
                        "rt37 mobile",
                        115200,
                        "",
                        FamilyNumber(Family::KVD),
                        {FamilyNumber(Family::RT37), FamilyNumber(Family::MVT26)}}),
    [](const testing::TestParamInfo<PrinterNameCase>& row) { return row.param.test; });

// Reached by the KVD family's handshake, it is named as what it is, so that no operation on that
// connection counts as done (Outcome) and no page of the KVD family is shown for it.
TEST(PrinterNamedByItsFirmware, OnAnotherFamilysConnectionIsNamedAsItsModel) {
    const auto simulator =
        test::StartSimulator(Model::RT37, [](sim::PrinterConfig& config) { config.name = "RT37 Printer"; });
    ASSERT_TRUE(simulator);
    TDPrinter printer;
    ASSERT_TRUE(printer.Connect(FamilyNumber(Family::KVD), simulator->PortName(), simulator->Config().speed));
    ASSERT_NE(printer.OtherFamilyModel(), nullptr);
    EXPECT_EQ(printer.OtherFamilyModel()->key, "rt37");
    EXPECT_EQ(
        WrongFamilyText(*printer.OtherFamilyModel(), Family::KVD),
        "Wrong family: the printer identifies as RT-37, of family 1 (RT-37), not 3 (KVD-630 / KVD-730 / "
        "RT-48/ZR-4400)");
}

} // namespace
