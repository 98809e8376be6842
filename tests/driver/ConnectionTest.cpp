/*
 * Connects the driver to simulated printers of each family and checks how it probes, identifies
 * and sets up the printer, and how it leaves it again. A test starts the simulator with a changed
 * configuration, connects, and compares the driver's view with the simulator's transcript, byte
 * stream and state. The handshake settles whether traffic is framed, and the smart card and
 * contactless features follow from that. The decoding tests need no connection: they hand a
 * 32-byte identification block straight to the driver after choosing the family that tells how to
 * read it.
 */
#include "SimulatedPrinter.h"
#include "driver/Models.h"
#include "driver/Outcome.h"
#include "support/CpuTime.h"
#include "support/NamedCase.h"

#include <algorithm>
#include <string>

using namespace quillset;
using sim::FrameKind;
using sim::Model;

namespace {

// The 28 + 12 state bytes a fresh TDPrinter sends after the handshake.
const Bytes FreshState{0x1B, 0x21, 0x00, 0x1B, 0x33, 0x1C, 0x1B, 0x59, 0x03, 0x1B, 0x56, 0x00, 0x1B, 0x7B,
                       0x00, 0x1D, 0x4C, 0x00, 0x00, 0x1B, 0x61, 0x00, 0x1B, 0x49, 0x00, 0x1B, 0x25, 0x00,
                       0x1B, 0x61, 0x00, 0x1D, 0x77, 0x03, 0x1D, 0x48, 0x02, 0x1D, 0x68, 0xA2};

// Returns what followed the last 1B 40 in the stream, which skips the probes and the
// identification. Without a reset the result is empty, the same as when nothing followed it.
Bytes AfterLastReset(const Bytes& stream) {
    const Bytes reset{0x1B, 0x40};
    const auto at = std::find_end(stream.begin(), stream.end(), reset.begin(), reset.end());
    return at == stream.end() ? Bytes{} : Bytes(at + 2, stream.end());
}

std::vector<Millis> RawSingleZeroTimes(const std::vector<sim::Received>& transcript) {
    std::vector<Millis> times;
    for (const auto& entry : transcript)
        if (entry.kind == FrameKind::Raw && entry.bytes == Bytes{0x00})
            times.push_back(entry.timeMs);
    return times;
}

// Builds an identification block: the name in bytes 0 to 21, padded with blanks or cut at 22, and
// three firmware characters in bytes 22 to 24. The firmware text must have at least three
// characters, since three are copied without a check.
std::array<std::uint8_t, 32> Block(const std::string& name, const char* firmware,
                                   std::array<std::uint8_t, 4> features) {
    std::array<std::uint8_t, 32> block{};
    std::fill_n(block.begin(), 22, ' ');
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 22), block.begin());
    std::copy_n(firmware, 3, block.begin() + 22);
    block[27] = features[0];
    block[28] = features[1];
    // The last two feature bytes sit at 30 and 31; byte 29 between the pairs stays zero, so the
    // array index is not a plain offset from 27.
    block[30] = features[2];
    block[31] = features[3];
    return block;
}

// Turns a list into the mask FeatureBits returns: each feature sets the bit whose position is its
// enum value.
std::uint32_t Bits(std::initializer_list<Feature> features) {
    std::uint32_t bits = 0;
    for (Feature feature : features)
        bits |= 1u << static_cast<unsigned>(feature);
    return bits;
}

} // namespace

// --- Handshakes of every family --------------------------------------------------------------

struct HandshakeCase {
    Model model;
    bool answersProbe;
    // Kept apart from answersProbe because the families differ when the printer is silent: an RT37
    // is then switched to the link protocol by a packet, while a KVD730 is driven without it.
    bool linkExpected;
};

// The suite gives no name function, so its tests are merely numbered; this text tells which row
// failed.
void PrintTo(const HandshakeCase& c, std::ostream* out) {
    *out << sim::ModelKey(c.model) << (c.answersProbe ? "_answering" : "_silent");
}

class FamilyHandshake : public SimulatedPrinter, public testing::WithParamInterface<HandshakeCase> {};

TEST_P(FamilyHandshake, IdentifiesThePrinterAndSendsTheFreshPrintState) {
    const HandshakeCase& c = GetParam();
    Start(c.model, [&](sim::PrinterConfig& config) {
        config.answersProbe = c.answersProbe;
        // A printer that answers the probe is one already in link mode, so the two settings move
        // together.
        config.startInLinkMode = c.answersProbe;
    });
    ASSERT_TRUE(Connect()) << ConnectErrorText(printer.LastConnectError());
    const sim::PrinterConfig config = simulator->Config();
    EXPECT_TRUE(printer.Connected());
    EXPECT_EQ(printer.PrinterName(), config.name);
    EXPECT_EQ(printer.LinkProtocolOn(), c.linkExpected);
    // These two features follow the link and not the identification block: their readers are
    // reached through link channels, which a plain connection does not have.
    EXPECT_EQ(printer.HasFeature(Feature::SmartCardChannel), c.linkExpected);
    EXPECT_EQ(printer.HasFeature(Feature::ContactlessChannel), c.linkExpected);
    // The simulator reads on its own thread and may lag behind Connect, so the test waits for the
    // full length before it compares.
    EXPECT_TRUE(WaitForStream(
        [](const Bytes& stream) { return AfterLastReset(stream).size() >= FreshState.size(); }));
    // Compares everything after the reset, so an extra or reordered command fails as surely as a
    // missing one.
    EXPECT_EQ(AfterLastReset(PrinterStream()), FreshState);
    EXPECT_EQ(simulator->State().resets, 1);
}

INSTANTIATE_TEST_SUITE_P(
    AllFamilies, FamilyHandshake,
    testing::Values(HandshakeCase{Model::RT21, false, false}, HandshakeCase{Model::RT37, false, true},
                    HandshakeCase{Model::RT37, true, true}, HandshakeCase{Model::MVT26, false, false},
                    HandshakeCase{Model::KVD730, true, true}, HandshakeCase{Model::KVD730, false, false},
                    HandshakeCase{Model::KVD630, true, true}, HandshakeCase{Model::ZR4400, true, true}));

// The tool's model catalogue names each printer as the printer names itself: a wrong name there
// would give logo-convert another model's limits.
class ModelCatalogue : public SimulatedPrinter, public testing::WithParamInterface<Model> {};

TEST_P(ModelCatalogue, NamesThePrinterAsItsIdentificationDoes) {
    const PrinterModel* model = FindPrinterModel(sim::ModelKey(GetParam()));
    ASSERT_NE(model, nullptr);
    // The short key and the printed label must lead to the same entry, compared by address.
    EXPECT_EQ(FindPrinterModel(model->label), model);
    EXPECT_EQ(FamilyNumber(model->family), sim::FamilyOf(GetParam()));
    Start(GetParam());
    ASSERT_TRUE(Connect()) << ConnectErrorText(printer.LastConnectError());
    EXPECT_EQ(printer.PrinterName(), model->printerName);
    EXPECT_EQ(ModelOfPrinterName(printer.PrinterName()), model);
    EXPECT_EQ(printer.OtherFamilyModel(), nullptr);
}

// Takes the models from the simulator, so one added there is tested here without a change to this
// list.
INSTANTIATE_TEST_SUITE_P(EveryModel, ModelCatalogue, testing::ValuesIn(sim::AllModels()),
                         [](const testing::TestParamInfo<Model>& param) {
                             return std::string(sim::ModelKey(param.param));
                         });

TEST(ModelCatalogue, KnowsEveryModelTheSimulatorDoesAndNoOther) {
    // The suite above finds an entry for each simulator model; equal counts then leave no room for
    // an extra one.
    EXPECT_EQ(PrinterModels().size(), sim::AllModels().size());
    // One character longer than a real label, so a lookup that matched only the beginning would be
    // caught.
    EXPECT_EQ(FindPrinterModel("KVD-7300"), nullptr);
    EXPECT_EQ(FindPrinterModel(""), nullptr);
}

// A KVD printer answers the RT-37's handshake: it is connected, but driven by another family's
// link and tables, so nothing done on it counts as done, and the family it is of is named.
TEST_F(SimulatedPrinter, AnotherFamilysPrinterIsNamedAndNoOperationOnItIsComplete) {
    Start(Model::KVD730);
    // The simulator remains a KVD-730 while the driver is told it faces an RT-37.
    family = FamilyNumber(Family::RT37);
    ASSERT_TRUE(Connect()) << ConnectErrorText(printer.LastConnectError());
    ASSERT_NE(printer.OtherFamilyModel(), nullptr);
    EXPECT_EQ(printer.OtherFamilyModel()->label, "KVD-730");
    // Connect succeeded, so a caller who checks only that would go on; the verdict is where the
    // mismatch turns into a failure.
    const Outcome outcome(printer, "identify");
    EXPECT_EQ(outcome.Result(), Verdict::Failed);
    EXPECT_EQ(outcome.Message(), "Wrong family: the printer identifies as KVD-730, of family 3 (KVD-630 / "
                                 "KVD-730 / RT-48/ZR-4400), not 1 (RT-37)");
}

// A model the catalogue does not know may be of any family: the chosen one is taken at its word.
TEST_F(SimulatedPrinter, AModelOutsideTheCatalogueKeepsTheChosenFamily) {
    Start(Model::KVD730, [](sim::PrinterConfig& config) { config.name = "KVD-990"; });
    family = FamilyNumber(Family::RT37);
    ASSERT_TRUE(Connect());
    // Null has two meanings: the printer belongs to the chosen family, or its name is not in the
    // catalogue. Here it is the second, and the verdict stays Complete.
    EXPECT_EQ(printer.OtherFamilyModel(), nullptr);
    EXPECT_EQ(Outcome(printer, "identify").Result(), Verdict::Complete);
}

TEST_F(SimulatedPrinter, AnRT37ThatIgnoresTheProbesGetsFourZerosThenTheSwitchingPacket) {
    Start(Model::RT37);
    ASSERT_TRUE(Connect());
    const auto transcript = simulator->Transcript();
    const std::vector<Millis> probes = RawSingleZeroTimes(transcript);
    // Four probes give three gaps to measure. With the allowance each must be at least 95 ms.
    ASSERT_EQ(probes.size(), 4u);
    // Each probe waits out its 100 ms answer time, which ends exactly at its deadline. The times are
    // when the simulator's thread read each probe, in whole milliseconds: on a loaded machine it
    // can read one a few milliseconds late and the next on time. A driver that cut the wait short
    // shows a gap of a few milliseconds, or half the wait.
    constexpr Millis LateReadAllowanceMs = 5;
    for (std::size_t i = 1; i < probes.size(); ++i)
        EXPECT_GE(probes[i] - probes[i - 1], 100u - LateReadAllowanceMs);
    const Bytes stream = PrinterStream();
    const Bytes switchOn(ProtocolOnPacket.begin(), ProtocolOnPacket.end());
    // The switching packet itself travels unframed, as the printer is not yet in link mode, and is
    // therefore looked for in the byte stream.
    EXPECT_NE(std::search(stream.begin(), stream.end(), switchOn.begin(), switchOn.end()), stream.end());
    EXPECT_FALSE(Frames(FrameKind::Data).empty()) << "identification must go framed after the switch";
}

TEST_F(SimulatedPrinter, AnRT37AlreadyInTheLinkProtocolAnswersTheFirstProbe) {
    Start(Model::RT37, [](sim::PrinterConfig& config) { config.startInLinkMode = true; });
    ASSERT_TRUE(Connect());
    const auto transcript = simulator->Transcript();
    EXPECT_EQ(RawSingleZeroTimes(transcript).size(), 0u)
        << "a link-mode printer takes the probe as a frame start";
    const Bytes stream = PrinterStream();
    const Bytes switchOn(ProtocolOnPacket.begin(), ProtocolOnPacket.end());
    // The printer already speaks the link protocol, so sending the switching packet would be
    // needless and must not happen.
    EXPECT_EQ(std::search(stream.begin(), stream.end(), switchOn.begin(), switchOn.end()), stream.end());
}

TEST_F(SimulatedPrinter, AKvdPrinterThatIgnoresTheProbeIsIdentifiedUnframed) {
    Start(Model::KVD730, [](sim::PrinterConfig& config) { config.answersProbe = false; });
    ASSERT_TRUE(Connect());
    EXPECT_FALSE(printer.LinkProtocolOn());
    EXPECT_TRUE(Frames(FrameKind::Data).empty());
    const Bytes stream = PrinterStream();
    // Counts zeros in the first 16 bytes only: four probes of four bytes fill them exactly, so any
    // other byte that early would lower the count. The range relies on the stream being at least
    // that long, which a completed identification ensures.
    EXPECT_EQ(std::count(stream.begin(), stream.begin() + 16, 0x00), 16) << "four four-byte probes";
}

struct NameCase {
    std::string name;
    bool accepted;
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << '"' << c.name << '"';
}

class RT21Identity : public SimulatedPrinter, public testing::WithParamInterface<NameCase> {};

// Blanks at the end are padding and are removed when the block is decoded, so the padded name
// passes. One more letter, other capitals or another model's name do not.
TEST_P(RT21Identity, OnlyTheExactNameIsAccepted) {
    Start(Model::RT21, [&](sim::PrinterConfig& config) { config.name = GetParam().name; });
    EXPECT_EQ(Connect(), GetParam().accepted);
    if (!GetParam().accepted) {
        EXPECT_EQ(printer.LastConnectError(), ConnectError::WrongModel);
        EXPECT_FALSE(printer.Connected());
    }
}

INSTANTIATE_TEST_SUITE_P(Names, RT21Identity,
                         testing::Values(NameCase{"Pocket Print RT21", true},
                                         NameCase{"Pocket Print RT21     ", true},
                                         NameCase{"Pocket Print RT21X", false},
                                         NameCase{"pocket print rt21", false}, NameCase{"KVD-730", false}));

TEST_F(SimulatedPrinter, NoIdentificationReplyFailsAndClosesThePort) {
    // Keeps the printer silent for the whole handshake, not just for one command.
    Start(Model::MVT26, [](sim::PrinterConfig& config) { config.faults.silentCommands = -1; });
    const Millis start = NowMs();
    const double cpuBefore = ThreadCpuSeconds();
    EXPECT_FALSE(Connect());
    const double wallSeconds = static_cast<double>(NowMs() - start) / 1000.0;
    // Allows the waiting thread 5 percent of the elapsed time: for a wait of 2 s that is 0.1 s of
    // processor time, far less than a polling loop without a pause would use.
    EXPECT_LT(ThreadCpuSeconds() - cpuBefore, 0.05 * wallSeconds)
        << "waiting on a silent printer must not spin";
    EXPECT_EQ(printer.LastConnectError(), ConnectError::NoAnswer);
    EXPECT_FALSE(printer.Connected());
    quillset::Tserial other;
    EXPECT_TRUE(other.Open(simulator->PortName(), 115200)) << "a failed connect must release the port";
}

// No simulator is started. The connect error tells which stage failed, and the port error gives
// the cause within that stage.
TEST_F(SimulatedPrinter, AMissingPortFailsWithItsReason) {
    EXPECT_FALSE(printer.Connect(FamilyNumber(Family::KVD), "ttyQuillsetNone7", 115200));
    EXPECT_EQ(printer.LastConnectError(), ConnectError::PortFailed);
    EXPECT_EQ(printer.LastPortError(), PortError::NotFound);
}

TEST_F(SimulatedPrinter, StaleBytesIncludingFFAreDrainedBeforeIdentification) {
    Start(Model::MVT26);
    // The bytes are waiting before the driver connects. Were they kept, the identification would
    // be read six bytes too early and the name would come out wrong. 0xFF and zero are among them
    // because neither may end the draining early.
    simulator->SendUnasked({0xFF, 0xFF, 0x41, 0xFF, 0x00, 0xFF});
    ASSERT_TRUE(Connect());
    EXPECT_EQ(printer.PrinterName(), "MVT-26");
}

TEST_F(SimulatedPrinter, ALeftoverFromTheLastConnectionIsNotTakenAsTheNextReply) {
    StartConnected(Model::KVD730);
    ASSERT_TRUE(printer.Send(std::array<std::uint8_t, 2>{0x1B, 0x5A}));
    std::uint8_t part[10] = {};
    ASSERT_EQ(printer.Receive(part, sizeof part), 10);
    // The reply has 32 bytes; taking 10 leaves 22 with the driver. If they outlived the
    // disconnect, the next identification would begin with this tail.
    ASSERT_EQ(printer.LeftoverCount(), 22u);
    printer.Disconnect();
    ASSERT_TRUE(Connect());
    EXPECT_EQ(printer.PrinterName(), "KVD-730");
    EXPECT_EQ(printer.LeftoverCount(), 0u);
}

// --- Identification decoding ---------------------------------------------------------------

struct DecodeCase {
    std::uint8_t family;
    // In the order of the block's bytes 27, 28, 30 and 31.
    std::array<std::uint8_t, 4> features;
    std::uint32_t expected;
};

void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << "family" << int(c.family) << "_" << std::hex << int(c.features[0]) << "_" << int(c.features[1])
         << "_" << int(c.features[2]) << "_" << int(c.features[3]);
}

class IdentificationDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(IdentificationDecoding, TakesEachFamilysColumnOfFeatureBits) {
    TDPrinter printer;
    // The family has to be chosen before decoding, because the same feature bits mean different
    // things, or nothing, from one family to the next.
    ASSERT_TRUE(printer.SetPrinterFamily(GetParam().family));
    // The name is the same for all families, which shows that decoding goes by the chosen family
    // and not by the name in the block.
    const auto block = Block("KVD-730", "215", GetParam().features);
    printer.DecodeIdentification(block.data());
    EXPECT_EQ(printer.FeatureBits(), GetParam().expected);
}

// The first two rows complement each other: 0x05 and 0x41 set switches 1, 3, 4 and 10, while 0x02
// and 0x3E set the other six, so a swapped or missing switch shows in one of them. The RT21 row
// sets six bits in each of two bytes and expects twelve features. Rows that expect 0 set bits
// their family does not use, which must be ignored.
INSTANTIATE_TEST_SUITE_P(
    FeatureColumns, IdentificationDecoding,
    testing::Values(
        // Switches come reversed: SW1, SW3 from byte 30 bits 2 and 0; SW4 and SW10 from byte 31 bits 6 and 0.
        DecodeCase{FamilyNumber(Family::KVD),
                   {0, 0, 0x05, 0x41},
                   Bits({Feature::Switch1, Feature::Switch3, Feature::Switch4, Feature::Switch10})},
        DecodeCase{FamilyNumber(Family::KVD),
                   {0, 0, 0x02, 0x3E},
                   Bits({Feature::Switch2, Feature::Switch5, Feature::Switch6, Feature::Switch7,
                         Feature::Switch8, Feature::Switch9})},
        DecodeCase{FamilyNumber(Family::RT37), {0, 0, 0x07, 0x7F}, 0},
        // Bit 6 of the first feature byte is Bluetooth only on the KVD family.
        DecodeCase{FamilyNumber(Family::RT37), {0x40, 0, 0, 0}, 0},
        DecodeCase{FamilyNumber(Family::KVD), {0x40, 0, 0, 0}, Bits({Feature::Bluetooth})},
        DecodeCase{FamilyNumber(Family::RT21),
                   {0x3F, 0x3F, 0, 0},
                   Bits({Feature::IrDA, Feature::MagStripeReader, Feature::MagStripe3Track, Feature::Katakana,
                         Feature::Feature4, Feature::Fahrenheit, Feature::FirmwareUpgrade, Feature::Korean,
                         Feature::BlackMarks, Feature::BarcodeReader, Feature::UsbA, Feature::UsbB})},
        DecodeCase{FamilyNumber(Family::MVT26), {0x80, 0xC0, 0, 0}, 0}));

TEST(IdentificationBlock, NameLosesTrailingBlanksAndFirmwareDigitsFormANumber) {
    TDPrinter printer;
    auto block = Block("  KVD 730", "123", {});
    printer.DecodeIdentification(block.data());
    // Only blanks at the end are cut; the two at the front belong to the name.
    EXPECT_EQ(printer.PrinterName(), "  KVD 730");
    EXPECT_EQ(printer.FirmwareVersion(), 123);

    // The same printer object decodes again, so each block must fully replace the name and version
    // of the one before.
    block = Block("", "000", {});
    printer.DecodeIdentification(block.data());
    // The cut runs backwards from the end and stops before the first character, so a name of 22
    // blanks becomes one blank and not an empty string.
    EXPECT_EQ(printer.PrinterName(), " ") << "the first character is never cleared";

    block = Block("X", "9A0", {}); // no check that the bytes are digits
    printer.DecodeIdentification(block.data());
    // Each character contributes its distance from '0' times its place value: 'A' is 17 above '0',
    // so the result is 900 + 170 + 0 = 1070.
    EXPECT_EQ(printer.FirmwareVersion(), 900 + 10 * ('A' - '0'));
}

TEST(PrinterFamilyChoice, RefusesUnknownFamilies) {
    TDPrinter printer;
    EXPECT_TRUE(printer.SetPrinterFamily(2));
    EXPECT_FALSE(printer.SetPrinterFamily(4));
    // A refused choice leaves the earlier one in force, here family 2.
    EXPECT_EQ(printer.PrinterFamily(), Family::MVT26);
}

TEST_F(SimulatedPrinter, TheFamilyCannotChangeWhileConnected) {
    StartConnected(Model::KVD730);
    // The open connection was set up with the chosen family's link and tables, so changing the
    // family under it would leave the two at odds.
    EXPECT_FALSE(printer.SetPrinterFamily(FamilyNumber(Family::MVT26)));
    EXPECT_EQ(printer.PrinterFamily(), Family::KVD);
}

// --- Disconnect, power-off and feeds ----------------------------------------------------------

TEST_F(SimulatedPrinter, DisconnectingAnRT37SwitchesTheLinkProtocolOff) {
    StartConnected(Model::RT37);
    printer.Disconnect();
    EXPECT_FALSE(printer.Connected());
    // The packet may still be on its way when Disconnect returns, hence the wait of up to a
    // second. It must be the last thing received and must come framed, since the printer is in
    // link mode until it has read it.
    ASSERT_TRUE(simulator->WaitFor(
        [](const std::vector<sim::Received>& transcript) {
            return !transcript.empty() && transcript.back().kind == FrameKind::Data &&
                   transcript.back().bytes == Bytes(ProtocolOffPacket.begin(), ProtocolOffPacket.end());
        },
        1000));
    EXPECT_FALSE(simulator->State().linkMode);
}

TEST_F(SimulatedPrinter, PowerOffOnAnRT37SendsTheCommandFramedAndNoProtocolOffPacket) {
    StartConnected(Model::RT37);
    printer.PowerOff(true);
    EXPECT_FALSE(printer.Connected());
    const auto data = Frames(FrameKind::Data);
    // A single data frame proves that nothing follows the command: a printer that has switched
    // itself off needs no packet to end the link protocol.
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].bytes, (Bytes{0x1B, 0x2B}));
    EXPECT_TRUE(simulator->State().poweredOff);
}

TEST_F(SimulatedPrinter, PowerOffWithoutTheCommandIsADisconnect) {
    StartConnected(Model::RT37);
    printer.PowerOff(false);
    EXPECT_FALSE(printer.Connected());
    // Without the command PowerOff leaves the printer on, so it has to be returned to plain mode
    // as with Disconnect.
    ASSERT_TRUE(simulator->WaitFor([](const auto& t) { return !t.empty(); }, 1000));
    const auto data = Frames(FrameKind::Data);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].bytes, Bytes(ProtocolOffPacket.begin(), ProtocolOffPacket.end()));
}

struct FeedCase {
    std::string name;
    std::uint8_t dots;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class TearBarFeed : public SimulatedPrinter, public testing::WithParamInterface<FeedCase> {};

TEST_P(TearBarFeed, DependsOnTheModelName) {
    // The simulated model is a KVD730 in every row and only its reported name changes, so the feed
    // can depend on nothing but the name.
    StartConnected(Model::KVD730, [&](sim::PrinterConfig& config) { config.name = GetParam().name; });
    EXPECT_TRUE(printer.FeedAfterPrint());
    // The third byte is the feed in dot lines, 0x5A being 90 and 0x6E being 110. The check on
    // fedDotLines confirms that the printer carried it out.
    EXPECT_EQ(Frames(FrameKind::Data).back().bytes, (Bytes{0x1B, 0x4A, GetParam().dots}));
    EXPECT_EQ(simulator->State().fedDotLines, GetParam().dots);
}

// RT-48 and Mobile RT48 are spelled differently but need the same longer feed, so both spellings
// have to be recognised.
INSTANTIATE_TEST_SUITE_P(Models, TearBarFeed,
                         testing::Values(FeedCase{"KVD-730", 0x5A}, FeedCase{"KVD-630", 0x6E},
                                         FeedCase{"RT-48", 0x6E}, FeedCase{"Mobile RT48", 0x6E},
                                         FeedCase{"ZR-4400", 0x5A}));
