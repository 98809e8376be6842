// Get Information's readings through a line that delivers what the printer sends twice, as an
// echoing Bluetooth or USB bridge does: whole (the reply, then its copy), or with the link header
// and its data each repeated. A reading is what a clean line gives or not read, never a reply
// taken twice or spliced with its copy; where the header comes twice every reading with data is
// damaged; and no byte of the WiFi password or the pairing key reaches the trace.
#include "driver/Outcome.h"
#include "driver/PrinterInformation.h"
#include "link/Traffic.h"
#include "sim/PrinterSimulator.h"
#include "support/HostilePeer.h"
#include "support/NamedCase.h"
#include "support/SecretSearch.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace quillset;
using quillset::sim::Model;
using quillset::test::Hostility;

namespace {

// No three letters in a row of it are English, so that no word of a meaning can be taken for it.
constexpr std::string_view Password = "ZoNkJzLmOj";
constexpr std::string_view PairingKey = "8642";

class TraceText : public TrafficSink {
public:
    void OnTraffic(const TrafficEvent& event) override { text += TrafficLine(event) + "\n"; }
    std::string text;
};

struct DoubledCase {
    std::string name;
    Model model;
    Hostility hostility;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

struct Line {
    explicit Line(Model model)
        : simulator([model] {
              sim::PrinterConfig config = sim::PrinterConfig::ForModel(model);
              if (config.info.wifi) {
                  (*config.info.wifi)[9] = "4"; // WPA2 PSK
                  (*config.info.wifi)[11] = std::string(Password);
              }
              if (config.info.bluetooth)
                  (*config.info.bluetooth)[2] = std::string(PairingKey);
              return config;
          }()) {
        started =
            simulator.Start() && (peer = std::make_unique<test::HostilePeer>(simulator.PortPath()))->Start();
    }

    // Get Information on a connection made over an honest line, the line then turned bad.
    PrinterInformation Read(Outcome*& outcome, TDPrinter& printer, Hostility hostility) {
        peer->Behave({});
        if (!printer.Connect(static_cast<std::uint8_t>(sim::FamilyOf(simulator.Config().model)),
                             peer->PortName(), simulator.Config().speed))
            return {};
        test::Behaviour behaviour;
        behaviour.hostility = hostility;
        peer->Behave(behaviour);
        outcomes.push_back(std::make_unique<Outcome>(printer, "Get Information"));
        outcome = outcomes.back().get();
        PrinterInformation info = ReadPrinterInformation(printer, *outcome);
        printer.Disconnect();
        return info;
    }

    sim::PrinterSimulator simulator;
    std::unique_ptr<test::HostilePeer> peer;
    std::vector<std::unique_ptr<Outcome>> outcomes;
    bool started = false;
};

// The reading as a clean line gives it, or not read; with damaged set, not read as damaged
// wherever the clean line gave one.
template <class T>
void ExpectTruthful(const std::string& what, const Reading<T>& got, const Reading<T>& clean, bool damaged) {
    if (got.value) {
        ASSERT_TRUE(clean.value) << what << " was read, yet a clean line gives none";
        EXPECT_TRUE(*got.value == *clean.value) << what << " is not what a clean line gives";
    }
    if (damaged && clean.value) {
        EXPECT_FALSE(got.value) << what << " was taken from a spliced reply";
        EXPECT_EQ(got.failure, StepFailure::Damaged) << what;
    }
}

class DoubledReplies : public testing::TestWithParam<DoubledCase> {};

TEST_P(DoubledReplies, AReadingIsWhatACleanLineGivesOrNotReadAndNoSecretReachesTheTrace) {
    const DoubledCase& c = GetParam();
    Line line(c.model);
    ASSERT_TRUE(line.started);
    Outcome* cleanOutcome = nullptr;
    TDPrinter cleanPrinter;
    const PrinterInformation clean = line.Read(cleanOutcome, cleanPrinter, Hostility::None);
    ASSERT_FALSE(cleanOutcome->Failed()) << cleanOutcome->Message();

    Outcome* outcome = nullptr;
    TDPrinter printer;
    TraceText trace;
    printer.SetTrafficSink(&trace);
    const PrinterInformation got = line.Read(outcome, printer, c.hostility);
    ASSERT_TRUE(outcome) << "the connection over the honest line failed";
    printer.SetTrafficSink(nullptr);

    // A header repeated apart from its data splices every reply that carries data.
    const bool damaged =
        c.hostility == Hostility::TwiceApart && sim::FamilyOf(c.model) != 0 && sim::FamilyOf(c.model) != 2;
    ExpectTruthful("the clock", got.clock, clean.clock, damaged);
    for (const auto& [number, reading] : clean.registers) {
        const auto found = got.registers.find(number);
        ASSERT_NE(found, got.registers.end()) << "register " << number;
        ExpectTruthful("register " + std::to_string(number), found->second, reading, damaged);
    }
    ExpectTruthful("the battery", got.voltage, clean.voltage, damaged);
    ExpectTruthful("the serial number", got.serial, clean.serial, damaged);
    ExpectTruthful("the contactless reader", got.universalReader, clean.universalReader, damaged);
    ExpectTruthful("the general block", got.general, clean.general, damaged);
    ExpectTruthful("the Bluetooth block", got.bluetooth, clean.bluetooth, damaged);
    ExpectTruthful("the WiFi block", got.wifi, clean.wifi, damaged);
    ExpectTruthful("the LAN block", got.lan, clean.lan, damaged);
    if (damaged) {
        EXPECT_TRUE(outcome->Failed());
    }
    if (!outcome->Failed()) {
        EXPECT_TRUE(got.serial.value && got.voltage.value) << "complete, yet readings are missing";
    }

    EXPECT_EQ(test::SecretShown(trace.text, Password), "") << trace.text;
    EXPECT_EQ(test::SecretShown(trace.text, PairingKey), "") << trace.text;
}

std::vector<DoubledCase> Cases() {
    const std::vector<std::pair<std::string, Model>> models{
        {"Kvd730", Model::KVD730}, {"Sqt90", Model::SQT90}, {"Kvd630", Model::KVD630},
        {"Rt37", Model::RT37},     {"Rt21", Model::RT21},   {"Mvt26", Model::MVT26}};
    std::vector<DoubledCase> cases;
    for (const auto& [name, model] : models) {
        cases.push_back({name + "Whole", model, Hostility::Twice});
        // Without the link protocol there is no header to repeat apart: the raw families get the
        // whole reply twice either way.
        if (sim::FamilyOf(model) == 1 || sim::FamilyOf(model) == 3)
            cases.push_back({name + "HeaderApart", model, Hostility::TwiceApart});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Models, DoubledReplies, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<DoubledCase>& row) { return row.param.name; });

} // namespace
