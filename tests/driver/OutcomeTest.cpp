// What an operation's outcome makes of what the printer did: each failure of the link told by
// its own name, a part the printer is not fitted with told apart from one that did not answer,
// and Get Information complete only when everything it asked came.
#include "driver/Outcome.h"

#include "DevicePrinter.h"
#include "driver/InformationTables.h"
#include "driver/PrinterInformation.h"
#include "driver/ReaderOperations.h"
#include "driver/SettingSteps.h"
#include "driver/SettingsCommands.h"
#include "support/NamedCase.h"

using namespace quillset;
using sim::Model;
using sim::PrinterConfig;

namespace {

struct FailureCase {
    std::string name;
    std::function<void(sim::Faults&)> fault;
    StepFailure expected;
    std::string message;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class FailureNames : public DevicePrinter, public testing::WithParamInterface<FailureCase> {};

// The same reading, failed by the printer in each way it can fail.
TEST_P(FailureNames, AreKeptApartForTheOperator) {
    StartConnected(Model::KVD730);
    simulator->Update([&](PrinterConfig& config) { GetParam().fault(config.faults); });
    Outcome outcome(printer, "a test");
    std::string serial;
    EXPECT_FALSE(outcome.Read("the serial number", [&] { return printer.ReadSerial(serial); }));
    EXPECT_EQ(printer.LastFailure(), GetParam().expected);
    EXPECT_EQ(outcome.Result(), Verdict::Failed);
    EXPECT_TRUE(serial.empty());
    EXPECT_EQ(outcome.Message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Link, FailureNames,
    testing::Values(FailureCase{"Busy", [](sim::Faults& f) { f.busyReplies = -1; }, StepFailure::Busy,
                                "Not read: the serial number (the printer stayed busy)"},
                    FailureCase{"Refused", [](sim::Faults& f) { f.errorReplies = -1; }, StepFailure::Refused,
                                "Not read: the serial number (the printer refused it)"},
                    FailureCase{"NotAcknowledged", [](sim::Faults& f) { f.droppedReplies = -1; },
                                StepFailure::NoAnswer,
                                "Not read: the serial number (no answer from the printer)"},
                    FailureCase{"TakenButUnanswered", [](sim::Faults& f) { f.silentCommands = -1; },
                                StepFailure::Unanswered,
                                "Not read: the serial number (the printer sent no answer)"},
                    FailureCase{"CutShort", [](sim::Faults& f) { f.cutPacket = 5; }, StepFailure::CutShort,
                                "Not read: the serial number (the answer stopped part-way)"},
                    FailureCase{"LineLost", [](sim::Faults& f) { f.hangUpOnCommand = "ESC N"; },
                                StepFailure::LineLost, "The printer went away during a test"}),
    CaseName());

// A printer fitted with no Bluetooth module and no LAN module takes the requests for their blocks
// and says nothing: they are not there, which is no failure.
TEST_F(DevicePrinter, GetInformationIsCompleteWithoutTheModulesAPrinterLacks) {
    StartConnected(Model::SQT90);
    Outcome outcome(printer, "Get Information");
    const PrinterInformation info = ReadPrinterInformation(printer, outcome);
    EXPECT_EQ(outcome.Result(), Verdict::Complete) << outcome.Message();
    EXPECT_FALSE(info.bluetooth.Asked());
    EXPECT_FALSE(info.wifi.Asked());
    EXPECT_TRUE(info.lan.value.has_value());
    EXPECT_TRUE(info.voltage.value.has_value());
    EXPECT_EQ(info.serial.value, "TRV-900042-SQ-08");
}

// A reply that stops part-way is not read, and its first bytes are not shown as the reply: a
// printer that sends a byte every 80 ms gets the two bytes of the battery through, not the serial.
TEST_F(DevicePrinter, RepliesThatStopPartWayAreNotRead) {
    StartConnected(Model::MVT26);
    simulator->Update([](PrinterConfig& config) { config.faults.replyByteGapMs = 80; });
    Outcome outcome(printer, "Get Information");
    const PrinterInformation info = ReadPrinterInformation(printer, outcome);
    EXPECT_EQ(outcome.Result(), Verdict::Failed);
    EXPECT_EQ(info.voltage.value, std::uint8_t{70});
    EXPECT_FALSE(info.serial.value.has_value());
    EXPECT_EQ(info.serial.failure, StepFailure::CutShort);
    EXPECT_EQ(outcome.Message(), "Not read: the serial number (the answer stopped part-way)");
}

// Once the line has gone nothing more is asked; what was not asked is not read, for the same reason.
TEST_F(DevicePrinter, GetInformationStopsAskingOnceTheLineHasGone) {
    StartConnected(Model::KVD730, [](PrinterConfig& config) { config.faults.hangUpOnCommand = "ESC N"; });
    Outcome outcome(printer, "Get Information");
    const PrinterInformation info = ReadPrinterInformation(printer, outcome);
    EXPECT_TRUE(outcome.LineLost());
    EXPECT_TRUE(info.voltage.value.has_value());
    EXPECT_EQ(info.serial.failure, StepFailure::LineLost);
    EXPECT_EQ(info.general.failure, StepFailure::LineLost);
    EXPECT_EQ(outcome.Message(), "The printer went away during Get Information after 3 readings");
}

// A command the printer did not take ends a write with how far it got.
TEST_F(DevicePrinter, ACommandNotTakenIsAFailureWithTheProgress) {
    StartConnected(Model::KVD730);
    Outcome outcome(printer, "Set Settings");
    outcome.Expect(3);
    EXPECT_TRUE(outcome.Command("the beep", [&] { return printer.Send(std::array<std::uint8_t, 1>{0x07}); }));
    simulator->Update([](PrinterConfig& config) { config.faults.busyReplies = -1; });
    EXPECT_FALSE(outcome.Command("the store command", [&] { return printer.Send(StoreKvdSettingsCommand); }));
    EXPECT_EQ(outcome.Message(),
              "The printer did not take the store command: the printer stayed busy (1 of 3 commands taken)");
    EXPECT_TRUE(outcome.Stopped());
}

// A cancelled write names what the printer took and what it never got; the printer got exactly
// the commands named as taken.
TEST_F(DevicePrinter, ACancelledWriteNamesWhatWasTakenAndWhatWasNotSent) {
    StartConnected(Model::KVD730);
    Outcome outcome(printer, "Set Settings");
    std::size_t taken = 0;
    outcome.SetWatch(
        {[&](std::size_t done, std::size_t) { taken = done; }, {}, [&] { return taken == 2; }, {}});
    const auto beep = [this] { return printer.Send(std::array<std::uint8_t, 1>{0x07}); };
    RunSteps(outcome, {{"the country", beep},
                       {"the line spacing", beep},
                       {"the store command", beep},
                       {"the switches", beep}});
    EXPECT_TRUE(outcome.Cancelled());
    EXPECT_EQ(outcome.Message(),
              "Cancelled: 2 of 4 commands taken (the country, the line spacing); not sent: "
              "the store command, the switches");
    EXPECT_EQ(CommandsNamed("BEL").size(), 2u);
}

// Where nothing was to follow in a list, the report says how far it got and where it stopped.
TEST_F(DevicePrinter, ACancelledReadingSaysHowFarItGot) {
    StartConnected(Model::KVD730);
    Outcome outcome(printer, "Get Information");
    std::size_t read = 0;
    outcome.SetWatch(
        {[&](std::size_t done, std::size_t) { read = done; }, {}, [&] { return read == 1; }, {}});
    std::uint8_t voltage = 0;
    std::string serial;
    EXPECT_TRUE(outcome.Read("the battery", [&] { return printer.ReadVoltage(voltage); }));
    EXPECT_FALSE(outcome.Read("the serial number", [&] { return printer.ReadSerial(serial); }));
    EXPECT_EQ(outcome.Message(), "Cancelled: after 1 reading, before the serial number");
    EXPECT_TRUE(CommandsNamed("ESC N").empty()) << "nothing asked once cancelled";
}

// The scanner waits for the operator up to ten seconds; a cancel ends the wait within a slice.
TEST_F(DevicePrinter, ACancelEndsTheWaitForAScan) {
    StartConnected(Model::KVD730, [](PrinterConfig& config) {
        config.peripherals.scanner.scans.items.push_back({2, "4006381333931"});
        config.peripherals.scanner.scanDelayMs = 5000;
    });
    const Millis start = NowMs();
    printer.SetCancelCheck([start] { return NowMs() - start >= 300; });
    Outcome outcome(printer, "Scan It!");
    EXPECT_FALSE(ScanBarcode(printer, outcome).has_value());
    EXPECT_LT(NowMs() - start, 700u);
    EXPECT_EQ(outcome.Message(), "Barcode reading cancelled");
    EXPECT_TRUE(outcome.Cancelled());
}

} // namespace
