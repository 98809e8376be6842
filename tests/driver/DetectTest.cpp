#include "driver/Detect.h"

#include "driver/TDPrinter.h"
#include "link/Clock.h"
#include "sim/PrinterSimulator.h"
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
void ExpectLeftAsFound(const sim::PrinterSimulator& simulator, bool linkModeFound) {
    // The switch back is sent without awaiting a reply, so it may still be on the line.
    const Millis until = NowMs() + 1000;
    while (simulator.State().linkMode != linkModeFound && NowMs() < until)
        PlainSleepMs(10);
    const sim::PrinterState state = simulator.State();
    EXPECT_EQ(state.linkMode, linkModeFound);
    EXPECT_FALSE(state.nextSpeed);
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

void PrintTo(const FamilyCase& c, std::ostream* out) {
    *out << c.name;
}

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
    ExpectLeftAsFound(*simulator, linkModeFound);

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

} // namespace
