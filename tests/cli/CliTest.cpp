#include "cli/Commands.h"
#include "driver/TDPrinter.h"
#include "link/Clock.h"
#include "sim/PrinterSimulator.h"
#include "support/FixedWallClock.h"
#include "support/SimulatorStart.h"

#include <array>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

struct CliRun {
    int status = -1;
    std::string output; // standard output and standard error together
};

CliRun RunCli(const std::string& arguments) {
    CliRun run;
    const std::string command = std::string(QUILLSET_CLI) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 512> chunk{};
    while (fgets(chunk.data(), static_cast<int>(chunk.size()), pipe))
        run.output += chunk.data();
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

} // namespace

TEST(Cli, IdentifiesASimulatedPrinter) {
    const CliRun run = RunCli("--simulate kvd730 identify");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Printer: KVD-730"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Firmware version: "), std::string::npos);
    EXPECT_NE(run.output.find("Link protocol: on"), std::string::npos);
    EXPECT_NE(run.output.find("Magnetic Stripe Reader Installed"), std::string::npos) << run.output;
}

TEST(Cli, ASimulatedKvdThatIgnoresTheProbeRunsWithoutTheLinkProtocol) {
    const CliRun run = RunCli("--simulate kvd730 --no-probe identify");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Link protocol: off"), std::string::npos) << run.output;
}

TEST(Cli, AMissingPortFailsAtOnceWithTheReason) {
    const quillset::Millis start = quillset::NowMs();
    const CliRun run = RunCli("identify --family 3 --port ttyS99 --speed 115200");
    EXPECT_LT(quillset::NowMs() - start, 2000u);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("ttyS99"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("does not exist"), std::string::npos) << run.output;
}

TEST(Cli, AWrongModelForTheFamilyIsNamedAsSuch) {
    const CliRun run = RunCli("--simulate kvd730 --no-probe --family 0 identify");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("not of the chosen family"), std::string::npos) << run.output;
}

TEST(Cli, BadUsageExplainsItself) {
    CliRun run = RunCli("--simulate nosuchprinter identify");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("unknown model"), std::string::npos) << run.output;
    run = RunCli("--family 9 --port ttyS0 identify");
    EXPECT_EQ(run.status, 2);
    run = RunCli("identify");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("--simulate"), std::string::npos) << run.output;
    run = RunCli("--help");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("identify"), std::string::npos);
}

TEST(Cli, InfoShowsWhatGetInformationReadsForTheFamily) {
    CliRun run = RunCli("--simulate rt37 info");
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* line :
         {"Name: RT37 Mobile ver 130 Serial: TRV-370042-RT-02", "Battery: 7.4V, 50% remains",
          "Temperature: 25 C, 77 F", "Real-time clock: 2024/06/14 09:30:00", "[x] Barcode Scanner Detected",
          "Barcode Type: Intermec Engine", "AutOff USB (sec): 300"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    run = RunCli("--simulate kvd730 info");
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* line :
         {"Serial: TRV-730042-KV-05 UR: Universal Reader 2.10", "[x] SW1: Enable sound messages",
          "Print Density: 100%", "Device Name: KVD-730", "Pairing Key: ****", "Network SSID: QUILLSET"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    EXPECT_EQ(run.output.find("1234"), std::string::npos) << "the pairing key is a secret";
}

TEST(Cli, SetClockSendsThisComputersTimeToThePrinter) {
    CliRun run = RunCli("--simulate kvd730 set-clock");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("2024/06/14"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Real-time clock: 20"), std::string::npos) << run.output;
    run = RunCli("--simulate rt48 set-clock");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("no real-time clock"), std::string::npos) << run.output;
}

struct ClockMoment {
    std::string name;
    quillset::sim::Model model;
    quillset::WallTime moment;
    std::string sent; // the fields of GS c
    std::string shown;
};

void PrintTo(const ClockMoment& c, std::ostream* out) {
    *out << c.name;
}

class CliSetClock : public testing::TestWithParam<ClockMoment> {};

// The printer gets the computer's time to the minute and the command prints what it reports back.
TEST_P(CliSetClock, SendsTheMinuteAndPrintsWhatThePrinterReportsBack) {
    quillset::sim::PrinterSimulator simulator(GetParam().model);
    ASSERT_TRUE(simulator.Start());
    quillset::TDPrinter printer;
    ASSERT_TRUE(printer.Connect(static_cast<std::uint8_t>(quillset::sim::FamilyOf(GetParam().model)),
                                simulator.PortName(), 115200));
    const FixedWallClock clock(GetParam().moment);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(quillset::cli::SetClockCommand(printer, {}, out, err), quillset::cli::ExitOk) << err.str();
    printer.Disconnect();

    std::vector<std::uint8_t> expected{0x1D, 'c'};
    expected.insert(expected.end(), GetParam().sent.begin(), GetParam().sent.end());
    expected.push_back(0x00);
    std::vector<std::vector<std::uint8_t>> sent;
    for (const quillset::sim::Command& command : simulator.Commands())
        if (command.name == "GS c")
            sent.push_back(command.bytes);
    EXPECT_EQ(sent, std::vector<std::vector<std::uint8_t>>{expected});
    EXPECT_EQ(out.str(), "Real-time clock: " + GetParam().shown + "\n");
}

INSTANTIATE_TEST_SUITE_P(Moments, CliSetClock,
                         testing::Values(ClockMoment{"Sunday235958",
                                                     quillset::sim::Model::KVD730,
                                                     {2024, 6, 16, 23, 59, 58},
                                                     "24 06 16 00 23 59",
                                                     "2024/06/16 23:59:00"},
                                         ClockMoment{"NewYear",
                                                     quillset::sim::Model::RT37,
                                                     {2025, 1, 1, 0, 0, 0},
                                                     "25 01 01 03 00 00",
                                                     "2025/01/01 00:00:00"},
                                         ClockMoment{"LeapDay",
                                                     quillset::sim::Model::SQT90,
                                                     {2024, 2, 29, 8, 5, 30},
                                                     "24 02 29 04 08 05",
                                                     "2024/02/29 08:05:00"}),
                         [](const testing::TestParamInfo<ClockMoment>& row) { return row.param.name; });

namespace {

// A printer on a port of the test's own, for the command line to reach with --family and --port.
struct PrinterOnPort {
    explicit PrinterOnPort(quillset::sim::Model model, const quillset::test::ConfigChange& change = {})
        : simulator(quillset::test::StartSimulator(model, change)), started(simulator != nullptr) {}
    std::string Port(int family, std::uint32_t speed) const {
        return "--family " + std::to_string(family) + " --port " + simulator->PortName() + " --speed " +
               std::to_string(speed) + " ";
    }
    std::unique_ptr<quillset::sim::PrinterSimulator> simulator;
    bool started = false;
};

} // namespace

// A mistake on the command line costs no handshake: nothing reaches the printer, and an RT-37's
// link protocol is not switched on and off for it.
TEST(Cli, ArgumentsAreCheckedBeforeThePortIsOpened) {
    PrinterOnPort printer(quillset::sim::Model::RT37);
    ASSERT_TRUE(printer.started);
    for (const char* command : {"logo-print 4", "feed 0", "info extra", "swipe x", "print-barcode EAN-13",
                                "print-barcode qr \"\"", "smartcard-reset --main", "logo-file"}) {
        const CliRun run = RunCli(printer.Port(1, 115200) + command);
        EXPECT_EQ(run.status, 2) << command << "\n" << run.output;
        EXPECT_TRUE(printer.simulator->Transcript().empty()) << command;
    }
}

struct ConnectMessage {
    std::string name;
    quillset::sim::Model model;
    int family;
    std::uint32_t speed;
    bool silent;
    std::string reason;
};

void PrintTo(const ConnectMessage& c, std::ostream* out) {
    *out << c.name;
}

class CliConnectMessages : public testing::TestWithParam<ConnectMessage> {};

// A failed connection says what it looked like, not what it did not look like.
TEST_P(CliConnectMessages, NameWhatTheLineGaveBack) {
    const ConnectMessage& c = GetParam();
    PrinterOnPort printer(c.model, [&](quillset::sim::PrinterConfig& config) {
        if (c.silent)
            config.faults.silentCommands = -1;
    });
    ASSERT_TRUE(printer.started);
    const CliRun run = RunCli(printer.Port(c.family, c.speed) + "identify");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CliConnectMessages,
    testing::Values(ConnectMessage{"SilentRt37", quillset::sim::Model::RT37, 1, 115200, true,
                                   "no answer from the printer"},
                    ConnectMessage{"Rt21AsRt37", quillset::sim::Model::RT21, 1, 57600, false,
                                   "the answer looks like another family's, or the speed is wrong"},
                    // What the host sends at the wrong speed reaches the printer as noise it does not answer.
                    ConnectMessage{"Kvd730AtAnotherSpeed", quillset::sim::Model::KVD730, 3, 57600, false,
                                   "no answer from the printer (check the family, the speed"}),
    [](const testing::TestParamInfo<ConnectMessage>& row) { return row.param.name; });

// No made-up charge: the voltage alone where no table tells one, "below 10%" under a table.
TEST(Cli, TheBatteryShowsNoChargeItCannotTell) {
    CliRun run = RunCli("--simulate kvd730 info");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Battery: 7.8V\n"), std::string::npos) << run.output;
    PrinterOnPort rt37(quillset::sim::Model::RT37,
                       [](quillset::sim::PrinterConfig& config) { config.info.voltage = 60; });
    ASSERT_TRUE(rt37.started);
    run = RunCli(rt37.Port(1, 115200) + "info");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Battery: 6.0V, below 10% remains\n"), std::string::npos) << run.output;
}

// A script tells "no card" from "read": exit 3, with what the reader said.
TEST(Cli, MifareWithoutACardInTheFieldExitsThree) {
    PrinterOnPort printer(quillset::sim::Model::KVD730, [](quillset::sim::PrinterConfig& config) {
        config.peripherals.universalReader.cardInField = false;
    });
    ASSERT_TRUE(printer.started);
    const CliRun run = RunCli(printer.Port(3, 115200) + "mifare");
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_NE(run.output.find("No card in the field"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Card Status: 01"), std::string::npos) << run.output;
}

// A printer without a scanner is told so at once, not after the scanner's waits.
TEST(Cli, ScanWithoutABarcodeReaderSaysSoAtOnce) {
    const quillset::Millis start = quillset::NowMs();
    const CliRun run = RunCli("--simulate kvd630 scan");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("no barcode reader"), std::string::npos) << run.output;
    EXPECT_LT(quillset::NowMs() - start, 2000u);
}

// --trace: the exchange on standard error, a line per frame, with the printer's secrets masked.
TEST(Cli, TraceWritesTheDecodedExchangeToStandardErrorWithSecretsMasked) {
    using namespace quillset;
    const std::unique_ptr<sim::PrinterSimulator> simulator =
        test::StartSimulator(sim::Model::KVD730, [](sim::PrinterConfig& config) {
            (*config.info.wifi)[11] = "Zq9Wv";
            (*config.info.bluetooth)[2] = "4711";
        });
    ASSERT_TRUE(simulator);
    std::string error;
    cli::Options options = *cli::ParseOptions(
        {"--trace", "--family", "3", "--port", simulator->PortName(), "--speed", "115200", "info"}, error);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::RunCommand(options, out, err), cli::ExitOk) << err.str();
    const std::string trace = err.str();
    EXPECT_NE(trace.find("  >  1      ESC Z identify  |  01 02 00 02 1B 5A\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("  <  1      settings block 6  |  "), std::string::npos) << trace;
    EXPECT_NE(trace.find("0B **** 00"), std::string::npos) << trace;
    EXPECT_NE(trace.find("02 **** 03"), std::string::npos) << trace;
    for (const std::string hex : {"5A 71 39", "34 37 31 31"})
        EXPECT_EQ(trace.find(hex), std::string::npos) << trace;
    EXPECT_EQ(out.str().find("ESC Z"), std::string::npos) << "the trace stays off standard output";

    std::ostringstream quiet;
    options.trace = false;
    EXPECT_EQ(cli::RunCommand(options, out, quiet), cli::ExitOk);
    EXPECT_EQ(quiet.str().find(" ms  "), std::string::npos) << quiet.str();
}
