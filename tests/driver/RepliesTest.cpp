// What the driver takes for a printer's reply: a read up to a terminator ends when the terminator
// has come, not at its deadline, and an identification whose name is no text is not a printer's.
#include "DevicePrinter.h"
#include "support/NamedCase.h"

#include <array>

using namespace quillset;
using sim::Model;

namespace {

constexpr std::uint32_t LongDeadlineMs = 4000;

struct PlainReplyCase {
    std::string name;
    Bytes reply;
    std::uint8_t terminator;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class PlainReplyUntilByte : public SimulatedPrinter, public testing::WithParamInterface<PlainReplyCase> {};

struct GarbledNameCase {
    std::string name;
    Model model;
};

class GarbledIdentification : public SimulatedPrinter, public testing::WithParamInterface<GarbledNameCase> {};

} // namespace

// Without the link protocol nothing but the terminator tells where a reply ends: a read that
// waited out its deadline would make every reading of such a printer last its whole timeout, and
// take what the printer sends meanwhile for part of the reply.
TEST_P(PlainReplyUntilByte, EndsOnceTheTerminatorHasCome) {
    const PlainReplyCase& c = GetParam();
    StartConnected(Model::MVT26);
    simulator->SendUnasked(c.reply);
    std::array<std::uint8_t, 64> buffer{};
    const Millis start = NowMs();
    const int got =
        printer.ReceiveUntilByte(ChannelPrinter, buffer.data(), buffer.size(), LongDeadlineMs, c.terminator);
    EXPECT_LT(NowMs() - start, LongDeadlineMs / 2) << "the read waited for its deadline";
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + std::max(got, 0)), c.reply);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, PlainReplyUntilByte,
    testing::Values(PlainReplyCase{"SerialEndingInNul", {'K', '7', '3', '0', 0x00}, 0x00},
                    PlainReplyCase{"TrackEndingInCr", {'4', '2', '\r'}, '\r'},
                    PlainReplyCase{"TerminatorAlone", {0x00}, 0x00}),
    CaseName());

// Bytes outside text in the name are the answer of another protocol or of a line at another
// speed; a printer identified from them would be driven with commands it does not know.
TEST_P(GarbledIdentification, IsTakenForAnotherFamilysAnswer) {
    Start(GetParam().model, [](sim::PrinterConfig& config) { config.name = "\x81\x93\xFE\x02\x1B"; });
    EXPECT_FALSE(Connect());
    EXPECT_EQ(printer.LastConnectError(), ConnectError::OtherFamily);
    EXPECT_FALSE(printer.Connected());
    EXPECT_EQ(printer.PrinterName(), "");
}

INSTANTIATE_TEST_SUITE_P(Families, GarbledIdentification,
                         testing::Values(GarbledNameCase{"Rt21", Model::RT21},
                                         GarbledNameCase{"Rt37", Model::RT37},
                                         GarbledNameCase{"Mvt26", Model::MVT26},
                                         GarbledNameCase{"Kvd730", Model::KVD730}),
                         CaseName());
