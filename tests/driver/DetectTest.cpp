#include "driver/Detect.h"

#include "driver/TDPrinter.h"
#include "link/Clock.h"
#include "sim/PrinterSimulator.h"
#include "support/NamedCase.h"
#include "support/NoisyLine.h"
#include "support/SilentLine.h"
#include "support/SimulatorStart.h"

#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>

using namespace quillset;
using quillset::sim::Model;

namespace {

struct Search {
    DetectResult result;
    Millis elapsedMs = 0;
};

Search RunSearch(const std::string& port, const std::optional<DetectAttempt>& preferred,
                 const DetectWatch& watch = {}) {
    TDPrinter printer;
    const Millis start = NowMs();
    Search search{DetectPrinter(printer, port, preferred, watch), 0};
    search.elapsedMs = NowMs() - start;
    return search;
}

// What a printer must still hold after a search: its settings, its link protocol as it was found,
// and blank paper. What it decoded may include garbage from the speeds it was not at, but nothing
// that sets anything.
void ExpectLeftAsFound(const sim::PrinterSimulator& simulator, bool linkModeFound, std::uint32_t speedFound) {
    // The switch back is sent without awaiting a reply, so it may still be on the line.
    const Millis until = NowMs() + 1000;
    while (simulator.State().linkMode != linkModeFound && NowMs() < until)
        PlainSleepMs(10);
    const sim::PrinterState state = simulator.State();
    EXPECT_EQ(state.linkMode, linkModeFound);
    EXPECT_EQ(simulator.Config().speed, speedFound);
    EXPECT_FALSE(state.settings.speedCode);
    EXPECT_EQ(state.settings.stores, 0);
    EXPECT_EQ(state.totalResets, 0);
    EXPECT_EQ(state.resets, 0) << "no ESC @ goes to a printer a search finds";
    EXPECT_FALSE(state.poweredOff);
    EXPECT_TRUE(simulator.Paper().empty());
    // NUL: the probes' 00 bytes, which release a card reader that waits and do nothing else.
    const std::set<std::string> identifying{"NUL", "ESC Z", "ProtocolOn", "ProtocolOff", "Unknown"};
    for (const sim::Command& command : simulator.Commands())
        EXPECT_TRUE(identifying.contains(command.name)) << command.name;
}

struct FamilyCase {
    std::string name;
    Model model;
    std::uint32_t speed;
    bool linkModeAtStart = false; // an RT-37 an earlier session left switched on
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class DetectFamily : public testing::TestWithParam<FamilyCase> {};

// Each family at a speed it was set to, with nothing preferred: the family and model it is, the
// speed it runs at, within the stated bound, and the printer as it was.
TEST_P(DetectFamily, FindsTheFamilyModelAndSpeedAndLeavesThePrinterAsFound) {
    const FamilyCase& row = GetParam();
    const auto simulator = test::StartSimulator(row.model, [&row](sim::PrinterConfig& config) {
        config.speed = row.speed;
        config.startInLinkMode = row.linkModeAtStart;
    });
    ASSERT_TRUE(simulator);
    const bool linkModeFound = simulator->State().linkMode;

    const Search search = RunSearch(simulator->PortName(), std::nullopt);

    ASSERT_EQ(search.result.end, DetectEnd::Found);
    const DetectedPrinter& found = *search.result.printer;
    EXPECT_EQ(found.family, sim::FamilyOf(row.model));
    EXPECT_EQ(found.speed, row.speed);
    ASSERT_NE(found.model, nullptr) << found.name;
    EXPECT_EQ(found.model->key, sim::ModelKey(row.model));
    EXPECT_LE(search.elapsedMs, DetectLimitMs(std::nullopt));
    ExpectLeftAsFound(*simulator, linkModeFound, row.speed);

    // The family and speed found are the ones an operation connects with.
    TDPrinter printer;
    EXPECT_TRUE(printer.Connect(found.family, simulator->PortName(), found.speed));
}

INSTANTIATE_TEST_SUITE_P(Families, DetectFamily,
                         testing::Values(FamilyCase{"Rt21At9600", Model::RT21, 9600},
                                         FamilyCase{"Kvd730At19200", Model::KVD730, 19200},
                                         FamilyCase{"Rt37At57600", Model::RT37, 57600},
                                         FamilyCase{"Rt37LeftInLinkModeAt38400", Model::RT37, 38400, true},
                                         FamilyCase{"Mvt26At115200", Model::MVT26, 115200}),
                         [](const testing::TestParamInfo<FamilyCase>& row) { return row.param.name; });

// Nothing behind the port: every attempt of the plan is made and the search ends within the
// bound it states for such a port. The one test that sits through the whole search.
TEST(Detect, APortWithNothingBehindItFindsNoPrinterWithinTheStatedBound) {
    const test::SilentLine line;
    ASSERT_TRUE(line.Ok());
    const Search search = RunSearch(line.PortName(), std::nullopt);
    EXPECT_EQ(search.result.end, DetectEnd::NothingFound);
    EXPECT_EQ(search.result.attempts, DetectSpeeds.size());
    EXPECT_LE(search.elapsedMs, SilentPortLimitMs(std::nullopt));
    EXPECT_LE(SilentPortLimitMs(std::nullopt), DetectWorstCaseMs());
}

class DetectOnANoisyLine : public testing::TestWithParam<test::Noise> {};

// Whatever is behind the port and keeps talking, every attempt ends within its own bound and the
// search within the one stated for a port where nothing answers: the drains and reads of an
// attempt count against its time, and a line that never goes quiet cannot keep it.
TEST_P(DetectOnANoisyLine, FindsNoPrinterAndKeepsEveryAttemptWithinItsBound) {
    const test::NoisyLine line(GetParam());
    ASSERT_TRUE(line.Ok());
    std::vector<DetectAttempt> tried;
    std::vector<Millis> began;
    DetectWatch watch;
    watch.trying = [&](const DetectAttempt& attempt, std::size_t, std::size_t) {
        tried.push_back(attempt);
        began.push_back(NowMs());
    };
    const Search search = RunSearch(line.PortName(), std::nullopt, watch);
    const Millis ended = NowMs();
    EXPECT_EQ(search.result.end, DetectEnd::NothingFound);
    EXPECT_EQ(search.result.attempts, DetectSpeeds.size());
    EXPECT_LE(search.elapsedMs, SilentPortLimitMs(std::nullopt));
    for (std::size_t i = 0; i < tried.size(); ++i) {
        const Millis end = i + 1 < began.size() ? began[i + 1] : ended;
        EXPECT_LE(end - began[i], AttemptLimitMs(tried[i])) << "at " << tried[i].speed << " bit/s";
    }
}

INSTANTIATE_TEST_SUITE_P(Noises, DetectOnANoisyLine,
                         testing::Values(test::Noise::Garbage, test::Noise::Flood, test::Noise::Trickle),
                         [](const testing::TestParamInfo<test::Noise>& row) {
                             return test::NoiseName(row.param);
                         });

struct CancelCase {
    std::string name;
    std::optional<DetectAttempt> preferred;
    std::uint32_t cancelAfterMs;
    test::Noise noise = test::Noise::Silent;
};

class DetectCancel : public testing::TestWithParam<CancelCase> {};

// The operator's Cancel ends the search within half a second, wherever it falls: in a probe's
// wait, or in an RT-37's wait for an acknowledgement that a silent line never sends, which alone
// would last a second.
TEST_P(DetectCancel, EndsTheSearchWithinHalfASecond) {
    const test::NoisyLine line(GetParam().noise);
    ASSERT_TRUE(line.Ok());
    // The operator presses Cancel at that moment, whether or not the search asks then.
    const Millis cancelAt = NowMs() + GetParam().cancelAfterMs;
    DetectWatch watch;
    watch.cancelled = [cancelAt] { return NowMs() >= cancelAt; };
    TDPrinter printer;
    const DetectResult result = DetectPrinter(printer, line.PortName(), GetParam().preferred, watch);
    const Millis end = NowMs();
    EXPECT_EQ(result.end, DetectEnd::Cancelled);
    EXPECT_GE(end, cancelAt);
    EXPECT_LE(end - cancelAt, 500u);
}

INSTANTIATE_TEST_SUITE_P(Moments, DetectCancel,
                         testing::Values(CancelCase{"InTheFirstProbes", std::nullopt, 400},
                                         CancelCase{"InAnRt37sAcknowledgementWait",
                                                    DetectAttempt{FamilyNumber(Family::RT37), 115200}, 1600},
                                         // A line that never goes quiet keeps every read busy.
                                         CancelCase{"InAFloodsDrain", std::nullopt, 400, test::Noise::Flood},
                                         CancelCase{"InAFloodLaterOn", std::nullopt, 2300,
                                                    test::Noise::Flood},
                                         CancelCase{"InATrickle", std::nullopt, 1200, test::Noise::Trickle}),
                         [](const testing::TestParamInfo<CancelCase>& row) { return row.param.name; });

// An RT-37 switched into the link protocol by an attempt that is then cancelled is switched
// back all the same: here one that takes the identification request and never answers it.
TEST(Detect, ACancelledRt37AttemptStillSwitchesThePrinterBack) {
    const auto simulator = test::StartSimulator(
        Model::RT37, [](sim::PrinterConfig& config) { config.faults.silentCommands = -1; });
    ASSERT_TRUE(simulator);
    DetectWatch watch;
    watch.cancelled = [&simulator] { return !test::CommandsNamed(*simulator, "ESC Z").empty(); };
    const Search search =
        RunSearch(simulator->PortName(), DetectAttempt{FamilyNumber(Family::RT37), 115200}, watch);
    EXPECT_EQ(search.result.end, DetectEnd::Cancelled);
    EXPECT_EQ(search.result.attempts, 1u);
    EXPECT_EQ(test::CommandsNamed(*simulator, "ProtocolOn").size(), 1u);
    ExpectLeftAsFound(*simulator, false, 115200);
    EXPECT_EQ(test::CommandsNamed(*simulator, "ProtocolOff").size(), 1u);
}

// The operator's own choice is tried first, before any other speed: even at 1200 bit/s the
// first attempt finds the printer, within its budget.
TEST(Detect, ThePreferredFamilyAndSpeedAreTriedFirst) {
    const auto simulator =
        test::StartSimulator(Model::KVD730, [](sim::PrinterConfig& config) { config.speed = 1200; });
    ASSERT_TRUE(simulator);
    std::vector<DetectAttempt> tried;
    DetectWatch watch;
    watch.trying = [&tried](const DetectAttempt& attempt, std::size_t, std::size_t) {
        tried.push_back(attempt);
    };
    const DetectAttempt preferred{FamilyNumber(Family::KVD), 1200};
    const Search search = RunSearch(simulator->PortName(), preferred, watch);
    ASSERT_EQ(search.result.end, DetectEnd::Found);
    EXPECT_EQ(search.result.printer->speed, 1200u);
    EXPECT_EQ(tried, std::vector<DetectAttempt>{preferred});
    EXPECT_LE(search.elapsedMs, AttemptLimitMs(preferred));
}

TEST(Detect, APortThatCannotBeOpenedEndsTheSearchAtOnce) {
    const Search search = RunSearch("ttyS99-no-such-port", std::nullopt);
    EXPECT_EQ(search.result.end, DetectEnd::PortFailed);
    EXPECT_EQ(search.result.portError, PortError::NotFound);
    EXPECT_EQ(search.result.attempts, 1u);
    EXPECT_LT(search.elapsedMs, 500u);
}

// The most likely speeds first, the listening handshake once at each, the preferred attempt
// ahead of them and not made twice.
TEST(Detect, ThePlanTriesTheLikelySpeedsFirstAndNoAttemptTwice) {
    std::vector<std::uint32_t> speeds;
    for (const DetectAttempt& attempt : DetectPlan(std::nullopt)) {
        EXPECT_EQ(attempt.family, FamilyNumber(Family::KVD));
        speeds.push_back(attempt.speed);
    }
    EXPECT_EQ(speeds, (std::vector<std::uint32_t>{115200, 57600, 9600, 19200, 38400, 4800, 2400, 1200}));
    const std::vector<DetectAttempt> rt37 = DetectPlan(DetectAttempt{FamilyNumber(Family::RT37), 19200});
    ASSERT_EQ(rt37.size(), 9u);
    EXPECT_EQ(rt37.front(), (DetectAttempt{FamilyNumber(Family::RT37), 19200}));
    const std::vector<DetectAttempt> kvd = DetectPlan(DetectAttempt{FamilyNumber(Family::KVD), 9600});
    ASSERT_EQ(kvd.size(), 8u);
    EXPECT_EQ(kvd.front(), (DetectAttempt{FamilyNumber(Family::KVD), 9600}));
    // A slower line gives every attempt its bytes' wire time on top.
    EXPECT_GT(AttemptBudgetMs({FamilyNumber(Family::KVD), 1200}),
              AttemptBudgetMs({FamilyNumber(Family::KVD), 115200}));
}

} // namespace
