/*
 * Checks when the simulated printer talks the link protocol and how it gets in and out of it:
 * through its configuration, or on the RT37 through on and off packets. Configuration is adjusted
 * before the Bench is built, and the mode is then read from State(). Identify() follows whatever
 * protocol is current, so a 32-byte block after a probe or switch shows that the printer is still
 * in step and usable in that mode.
 */
#include "HostPort.h"
#include "support/NamedCase.h"

#include <functional>
#include <gtest/gtest.h>

namespace quillset::sim::test {
namespace {

// The on and off packets differ in the last byte alone, 0x40 against 0x44, so a decoder needs all
// six bytes to tell them apart.
const Bytes ProtocolOn{0x16, 0x4E, 0xAA, 0x81, 0xBC, 0x40};
const Bytes ProtocolOff{0x16, 0x4E, 0xAA, 0x81, 0xBC, 0x44};
// Four bytes long whatever the length of the probe; the one-byte probe gets the same answer.
const Bytes ProbeAnswer{0x80, 0x00, 0x00, 0x00};

struct ProbeCase {
    std::string name;
    Model model;
    // May be null, which leaves the model's default configuration; calling an empty std::function
    // would throw, so the test checks it first.
    std::function<void(PrinterConfig&)> adjust;
    Bytes probe;
    bool answered; // and so the printer runs the link protocol
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class ProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeTest, ProbeIsAnsweredOnlyInLinkModeAndIdentificationFollows) {
    const ProbeCase& c = GetParam();
    PrinterConfig config = PrinterConfig::ForModel(c.model);
    if (c.adjust)
        c.adjust(config);
    Bench bench(config);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    // The mode is settled before any probe is sent; the probe merely reveals it.
    EXPECT_EQ(bench.sim->State().linkMode, c.answered);

    ASSERT_TRUE(bench.host->Write(c.probe));
    if (c.answered) {
        EXPECT_EQ(bench.host->Read(4, 500), ProbeAnswer);
        // The bytes must also be recorded as a probe and not as data. The check for an empty
        // transcript keeps back() valid.
        ASSERT_TRUE(bench.sim->WaitFor(
            [](const std::vector<Received>& t) { return !t.empty() && t.back().kind == FrameKind::Probe; },
            WaitMs));
    } else {
        EXPECT_TRUE(bench.host->ReadFor(ShortWindowMs).empty());
    }

    // An ignored probe must leave nothing behind that spoils the next command, so identification
    // has to work in both branches.
    const Bytes block = bench.Identify();
    ASSERT_EQ(block.size(), 32u);
    // The block is 32 bytes long; its start is compared over the length of the configured name.
    EXPECT_EQ(std::string(block.begin(), block.begin() + static_cast<long>(config.name.size())), config.name);
}

const Bytes FourByteProbe{0, 0, 0, 0};
const Bytes OneByteProbe{0};
const Bytes WakeUpPair{0, 0};

// The two RT37 rows send the same probe and differ in startInLinkMode alone, so they show that the
// mode, not the model, decides whether it is answered.
INSTANTIATE_TEST_SUITE_P(
    Families, ProbeTest,
    ::testing::Values(ProbeCase{"Rt21IgnoresWakeUpPair", Model::RT21, nullptr, WakeUpPair, false},
                      ProbeCase{"Mvt26IgnoresFourByteProbe", Model::MVT26, nullptr, FourByteProbe, false},
                      ProbeCase{"Rt37RawIgnoresOneByteProbe", Model::RT37, nullptr, OneByteProbe, false},
                      ProbeCase{"Rt37LinkedAnswersOneByteProbe", Model::RT37,
                                [](PrinterConfig& c) { c.startInLinkMode = true; }, OneByteProbe, true},
                      ProbeCase{"Kvd730AnswersFourByteProbe", Model::KVD730, nullptr, FourByteProbe, true},
                      ProbeCase{"Sqt90AnswersFourByteProbe", Model::SQT90, nullptr, FourByteProbe, true},
                      ProbeCase{"Kvd630WithoutProbeStaysRaw", Model::KVD630,
                                [](PrinterConfig& c) { c.answersProbe = false; }, FourByteProbe, false},
                      ProbeCase{"Rt21StaysRawWhateverTheSettings", Model::RT21,
                                [](PrinterConfig& c) {
                                    // Both settings that turn on the link in other rows are set
                                    // here, and the RT21 must still stay raw.
                                    c.answersProbe = true;
                                    c.startInLinkMode = true;
                                },
                                FourByteProbe, false}),
    CaseName());

TEST(Rt37SwitchTest, ProtocolPacketsSwitchIntoAndOutOfTheLinkWithoutReplies) {
    Bench bench(Model::RT37);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    ASSERT_FALSE(bench.sim->State().linkMode);

    ASSERT_TRUE(bench.SendRawAndWait(ProtocolOn));
    EXPECT_TRUE(bench.sim->State().linkMode);
    EXPECT_TRUE(bench.host->ReadFor(ShortWindowMs).empty());
    EXPECT_EQ(bench.Identify().size(), 32u) << "framed identification";

    // The link is on, so the off packet travels inside a data frame. It gets no acknowledgement,
    // so the test waits for the transcript entry rather than for a reply as SendFramed does.
    ASSERT_TRUE(bench.SendRawAndWait(DataFrame(1, ProtocolOff)));
    EXPECT_FALSE(bench.sim->State().linkMode);
    EXPECT_TRUE(bench.host->ReadFor(ShortWindowMs).empty()) << "no acknowledgement for the off packet";
    EXPECT_EQ(bench.Identify().size(), 32u) << "raw identification";

    std::vector<std::string> names;
    for (const Command& command : bench.sim->Commands())
        names.push_back(command.name);
    EXPECT_EQ(names, (std::vector<std::string>{"ProtocolOn", "ESC Z", "ProtocolOff", "ESC Z"}));
}

TEST(Rt37SwitchTest, FramesBehindProtocolOnInTheSameWriteAreFrames) {
    Bench bench(Model::RT37);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());

    // The mode has to change in the middle of the received bytes: if the whole write were handled
    // as raw, the frame would never be acknowledged.
    ASSERT_TRUE(bench.host->Write(Concat(ProtocolOn, Frame(1, 0))));
    EXPECT_EQ(bench.host->Read(4), Ack(1));
}

TEST(Rt37SwitchTest, RepliesWaitingWhenTheProtocolChangesAreLost) {
    PrinterConfig config = PrinterConfig::ForModel(Model::RT37);
    config.startInLinkMode = true;
    Bench bench(config);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());
    // The acknowledgement covers the frame; the identification block itself stays queued in the
    // printer until the host polls for it.
    ASSERT_EQ(bench.SendFramed(1, {0x1B, 0x5A}), Ack(1));

    ASSERT_TRUE(bench.SendRawAndWait(DataFrame(1, ProtocolOff)));
    ASSERT_TRUE(bench.SendRawAndWait(ProtocolOn));
    // An empty packet means the printer answered that nothing waits. A missing or refused reply
    // would be nullopt and fail the comparison.
    EXPECT_EQ(bench.PollPacket(1), Bytes{});
}

struct DeafCase {
    std::string name;
    Model model;
    bool answersProbe;
};

class ProtocolOnElsewhereTest : public ::testing::TestWithParam<DeafCase> {};

TEST_P(ProtocolOnElsewhereTest, OnlyTheRt37SwitchesByPacket) {
    PrinterConfig config = PrinterConfig::ForModel(GetParam().model);
    // Without its probe the KVD730 starts raw, which is needed to show that ProtocolOn does not
    // switch it.
    config.answersProbe = GetParam().answersProbe;
    Bench bench(config);
    ASSERT_TRUE(bench.host && bench.host->IsOpen());

    ASSERT_TRUE(bench.SendRawAndWait(ProtocolOn));
    EXPECT_FALSE(bench.sim->State().linkMode);
    // The packet's bytes must not leave the decoder stuck in an unfinished command, or this
    // request would be swallowed.
    EXPECT_EQ(bench.Identify().size(), 32u);
}

INSTANTIATE_TEST_SUITE_P(Families, ProtocolOnElsewhereTest,
                         ::testing::Values(DeafCase{"Rt21", Model::RT21, true},
                                           DeafCase{"Mvt26", Model::MVT26, true},
                                           DeafCase{"Kvd730WithoutProbe", Model::KVD730, false}),
                         CaseName());

} // namespace
} // namespace quillset::sim::test
