/*
 * Pins down how a text maps to a model and what the 32-byte identification block holds. The name
 * tests need no line, while the block tests run a Bench and read through Identify(), which goes
 * raw or framed by the printer's mode, so the same offsets are checked on both paths. The name
 * fills bytes 0 to 21, the firmware 22 to 24, and the feature bytes sit at 27, 28, 30 and 31
 * around a zero at 29. One table checks each model's defaults, and the layout tests configure
 * texts that are too long or too short.
 */
#include "HostPort.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace quillset::sim::test {
namespace {

struct NameCase {
    std::string text;
    // nullopt means the text must not be recognised.
    std::optional<Model> model;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ModelFromNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ModelFromNameTest, IgnoresCaseAndDashesOnly) {
    EXPECT_EQ(ModelFromName(GetParam().text), GetParam().model);
}

// Dashes are dropped wherever they stand, so "R-T-4-8" is the RT-48, but a blank is not, so "kvd
// 730" names nothing.
INSTANTIATE_TEST_SUITE_P(Names, ModelFromNameTest,
                         ::testing::Values(NameCase{"rt21", Model::RT21}, NameCase{"RT-21", Model::RT21},
                                           NameCase{"Kvd-730", Model::KVD730},
                                           NameCase{"KVD630", Model::KVD630},
                                           NameCase{"zr-4400", Model::ZR4400},
                                           NameCase{"SQT-90", Model::SQT90}, NameCase{"mvt26", Model::MVT26},
                                           NameCase{"R-T-4-8", Model::RT48},
                                           NameCase{"kvd 730", std::nullopt}, NameCase{"rt22", std::nullopt},
                                           NameCase{"", std::nullopt}));

TEST(ModelKeyTest, EveryKeyNamesItsOwnModelAndKeysAreDistinct) {
    std::vector<std::string_view> keys;
    for (const Model model : AllModels()) {
        EXPECT_EQ(ModelFromName(ModelKey(model)), model) << ModelKey(model);
        keys.push_back(ModelKey(model));
    }
    // adjacent_find compares neighbours only, so equal keys have to be brought together first.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    // A new model changes this count and also needs a row in the table of ModelCase below.
    EXPECT_EQ(keys.size(), 8u);
}

// What the utility relies on per model: the family that selects the handshake, the text its
// case-sensitive model tests look for, and the feature bits that open its pages.
struct ModelCase {
    Model model;
    int family;
    std::string exactName; // empty: only the substring is required
    std::string nameHolds;
    // Bits that must be set; further bits in the byte are allowed, and 0 demands nothing.
    std::uint8_t byte27Set;
    std::uint8_t byte28Set;
};

void PrintTo(const ModelCase& c, std::ostream* os) {
    *os << ModelKey(c.model);
}

class IdentificationTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(IdentificationTest, BlockCarriesNameFirmwareAndFeaturesInPlace) {
    const ModelCase& c = GetParam();
    // Checked first because Bench decides by the family whether to wake the printer, and the last
    // checks below depend on it too.
    ASSERT_EQ(FamilyOf(c.model), c.family);
    Bench bench(c.model);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());

    const Bytes block = bench.Identify();
    ASSERT_EQ(block.size(), 32u);
    const std::string name(block.begin(), block.begin() + 22);
    // Cuts the padding: "RT" and 20 blanks end at index 1, so two characters stay. For an
    // all-blank name npos + 1 wraps to 0 and leaves an empty text.
    const std::string trimmed = name.substr(0, name.find_last_not_of(' ') + 1);
    if (!c.exactName.empty()) {
        EXPECT_EQ(trimmed, c.exactName);
    }
    EXPECT_NE(trimmed.find(c.nameHolds), std::string::npos) << trimmed;
    for (int i = 22; i <= 24; ++i)
        EXPECT_TRUE(block[i] >= '0' && block[i] <= '9') << "firmware byte " << i;
    EXPECT_EQ(block[29], 0);
    // With 0x42 required, 0x42 and 0x4A pass while 0x40 fails.
    EXPECT_EQ(block[27] & c.byte27Set, c.byte27Set);
    EXPECT_EQ(block[28] & c.byte28Set, c.byte28Set);
    // Families below 3 must leave the last two bytes zero by default; for family 3 they are not
    // checked.
    if (c.family < 3) {
        EXPECT_EQ(block[30], 0);
        EXPECT_EQ(block[31], 0);
    }
}

// The first two are masks for byte 27, BarcodeReader is one for byte 28.
constexpr std::uint8_t MagStripe = 0x02, Bluetooth = 0x40, BarcodeReader = 0x08;

// Rows are named by ModelKey because GoogleTest allows no dash in a test name, which rules out
// texts such as "RT-48".
INSTANTIATE_TEST_SUITE_P(
    Models, IdentificationTest,
    ::testing::Values(ModelCase{Model::RT21, 0, "Pocket Print RT21", "RT21", MagStripe, 0},
                      ModelCase{Model::RT37, 1, "", "RT37", MagStripe, BarcodeReader},
                      ModelCase{Model::MVT26, 2, "", "MVT-26", 0, 0},
                      ModelCase{Model::KVD630, 3, "", "KVD-630", Bluetooth, 0},
                      ModelCase{Model::KVD730, 3, "", "KVD-730", MagStripe | Bluetooth, BarcodeReader},
                      ModelCase{Model::RT48, 3, "", "RT-48", Bluetooth, 0},
                      ModelCase{Model::ZR4400, 3, "", "ZR-4400", Bluetooth, 0},
                      ModelCase{Model::SQT90, 3, "", "SQT-90", 0, 0}),
    [](const ::testing::TestParamInfo<ModelCase>& p) { return std::string(ModelKey(p.param.model)); });

TEST(IdentificationLayoutTest, ConfiguredFieldsLandAtTheirOffsetsAndLongTextsAreCut) {
    PrinterConfig config = PrinterConfig::ForModel(Model::MVT26);
    // 34 characters for a field of 22, so the cut falls inside "than".
    config.name = "A name much longer than twenty-two";
    config.firmware = "1234";
    // The four values are not contiguous in the block: the third skips byte 29 and lands at 30.
    // Configured values appear there even for this family, whose defaults are zero.
    config.featureBytes = {0x11, 0x22, 0x33, 0x44};
    Bench bench(config);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());

    const Bytes block = bench.Identify();
    ASSERT_EQ(block.size(), 32u);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 22), "A name much longer tha");
    EXPECT_EQ(std::string(block.begin() + 22, block.begin() + 25), "123");
    EXPECT_EQ(block[27], 0x11);
    EXPECT_EQ(block[28], 0x22);
    EXPECT_EQ(block[29], 0x00);
    EXPECT_EQ(block[30], 0x33);
    EXPECT_EQ(block[31], 0x44);
}

TEST(IdentificationLayoutTest, ShortNameIsPaddedWithBlanks) {
    PrinterConfig config = PrinterConfig::ForModel(Model::RT21);
    config.name = "RT";
    Bench bench(config);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());

    const Bytes block = bench.Identify();
    ASSERT_EQ(block.size(), 32u);
    // 2 + 20 characters fill the field exactly, so blanks reach right up to the firmware.
    EXPECT_EQ(std::string(block.begin(), block.begin() + 22), "RT" + std::string(20, ' '));
}

} // namespace
} // namespace quillset::sim::test
