/*
 * Tests the quillset command line from both sides: most cases run the built program as a child
 * process and check its exit status and text, while others call the command code inside the test
 * process. The printers are simulators that live in the test process on ports of their own, so a
 * test can change what a printer reports before it starts and afterwards look at what reached it.
 * The in-process route is needed wherever a test replaces the wall clock or the system's port
 * list, since such a replacement does not reach a child process, and where standard output and
 * standard error are compared separately.
 */
#include "cli/Commands.h"
#include "driver/Detect.h"
#include "driver/Models.h"
#include "driver/TDPrinter.h"
#include "link/Clock.h"
#include "link/Enumerate.h"
#include "profile/Json.h"
#include "sim/PrinterSimulator.h"
#include "support/FixedWallClock.h"
#include "support/JsonExpected.h"
#include "support/NamedCase.h"
#include "support/NoisyLine.h"
#include "support/ProgramRun.h"
#include "support/SilentLine.h"
#include "support/SimulatorStart.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using CliRun = quillset::test::ProgramRun;

// The arguments are one string put behind the program's path, so a caller writes the quotes itself
// around a value that is empty or holds a space, as in print-barcode "QR Code" "".
CliRun RunCli(const std::string& arguments) {
    return quillset::test::RunProgram(std::string(QUILLSET_CLI) + " " + arguments);
}

} // namespace

TEST(Cli, IdentifiesASimulatedPrinter) {
    const CliRun run = RunCli("--simulate kvd730 identify");
    // The output is streamed into the expectation so that a failure shows all the program said,
    // not just the status that differed.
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
    // The clock is read before the program starts, so the 2000 ms cover its start and exit as well
    // as the failed open.
    const quillset::Millis start = quillset::NowMs();
    const CliRun run = RunCli("identify --family 3 --port ttyS99 --speed 115200");
    EXPECT_LT(quillset::NowMs() - start, 2000u);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("ttyS99"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("does not exist"), std::string::npos) << run.output;
}

TEST(Cli, AWrongModelForTheFamilyIsNamedAsSuch) {
    // The simulated KVD-730 is of family 3, so family 0 is a valid choice that does not fit it.
    // The command line itself is in order, hence status 1 and not the 2 of a usage mistake.
    const CliRun run = RunCli("--simulate kvd730 --no-probe --family 0 identify");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("not of the chosen family"), std::string::npos) << run.output;
}

TEST(Cli, BadUsageExplainsItself) {
    // Status 2 is kept for a command line that cannot be run, and 0 for --help. One variable takes
    // each run in turn, so every group of expectations belongs to the RunCli call just above it.
    CliRun run = RunCli("--simulate nosuchprinter identify");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("unknown model"), std::string::npos) << run.output;
    run = RunCli("--family 9 --port ttyS0 identify");
    EXPECT_EQ(run.status, 2);
    run = RunCli("--simulate kvd730 --speed 12345 identify");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("--speed takes 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200"),
              std::string::npos)
        << run.output;
    // 010 is ten to some and eight to others: a leading zero is no way to write a number.
    run = RunCli("--simulate kvd730 feed 010");
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("feed takes the dot lines"), std::string::npos) << run.output;
    // A command with neither a port nor a simulated printer has nothing to talk to; the message
    // must name --simulate as one way out.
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
    // Each fragment is looked for by itself, so the order of the lines is free, and an expectation
    // that does not end the test lets one run report all the missing fragments.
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
    // The search covers the whole output, not the Pairing Key line alone, so any other simulated
    // value that contained 1234 would fail here too.
    EXPECT_EQ(run.output.find("1234"), std::string::npos) << "the pairing key is a secret";
}

TEST(Cli, SetClockSendsThisComputersTimeToThePrinter) {
    CliRun run = RunCli("--simulate kvd730 set-clock");
    EXPECT_EQ(run.status, 0) << run.output;
    // 2024/06/14 is the date a simulated clock shows before it is set, as the info test sees on
    // the RT-37. Its absence means the new time was taken over; the next check asks only for a
    // year that begins with 20, because the real time is not known here.
    EXPECT_EQ(run.output.find("2024/06/14"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Real-time clock: 20"), std::string::npos) << run.output;
    run = RunCli("--simulate rt48 set-clock");
    // Status 3 lets a script tell a printer that has no clock from a failed connection, which
    // gives 1.
    EXPECT_EQ(run.status, 3) << "the printer lacks it\n" << run.output;
    EXPECT_NE(run.output.find("no real-time clock"), std::string::npos) << run.output;
}

struct ClockMoment {
    // Used as the suffix of the test's name, so it must be unique in its table and made of letters
    // and digits only.
    std::string name;
    quillset::sim::Model model;
    quillset::WallTime moment;
    // Two digits each for year, month, day, weekday, hour and minute. The weekday counts from
    // Sunday as 00: Sunday 16 June 2024 at 23:59:58 is "24 06 16 00 23 59", and Wednesday 1
    // January 2025 has 03.
    std::string sent; // the fields of GS c
    // The seconds are not sent, so the printer reports them as zero: a moment of 23:59:58 is shown
    // as 23:59:00, cut off and not rounded up to the next day.
    std::string shown;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class CliSetClock : public testing::TestWithParam<ClockMoment> {};

// The printer gets the computer's time to the minute and the command prints what it reports back.
TEST_P(CliSetClock, SendsTheMinuteAndPrintsWhatThePrinterReportsBack) {
    quillset::sim::PrinterSimulator simulator(GetParam().model);
    // Asserted because the port name and the connection below depend on a running simulator.
    ASSERT_TRUE(simulator.Start());
    quillset::TDPrinter printer;
    // The family is derived from the model, so a row of the table cannot pair a printer with a
    // family that is not its own.
    ASSERT_TRUE(printer.Connect(static_cast<std::uint8_t>(quillset::sim::FamilyOf(GetParam().model)),
                                simulator.PortName(), 115200));
    // Nothing refers to this object again; it holds the time at the row's moment for as long as it
    // lives, so it has to be created before the command runs and outlast it.
    const FixedWallClock clock(GetParam().moment);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(quillset::cli::SetClockCommand(printer, {}, out, err), quillset::cli::ExitOk) << err.str();
    // Closing the connection first means that no further command can arrive while the recorded
    // ones are gone through.
    printer.Disconnect();

    // The command is the two bytes 1D 63, the fields as plain text and a closing zero byte. With
    // the 17 characters of "24 06 16 00 23 59" that makes 20 bytes.
    std::vector<std::uint8_t> expected{0x1D, 'c'};
    expected.insert(expected.end(), GetParam().sent.begin(), GetParam().sent.end());
    expected.push_back(0x00);
    // All GS c commands are collected and compared with a list of exactly one, so a clock that was
    // set twice fails as surely as one that was not set.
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
    // The change to the configuration is handed over before the simulator starts. A failed start
    // leaves a null pointer, which is recorded in started for the test to assert on.
    explicit PrinterOnPort(quillset::sim::Model model, const quillset::test::ConfigChange& change = {})
        : simulator(quillset::test::StartSimulator(model, change)), started(simulator != nullptr) {}
    // Needs a simulator that started, since it takes the port name from it. The text ends in a
    // space so that a command can be appended directly, as in Port(3, 115200) + "mifare".
    std::string Port(int family, std::uint32_t speed) const {
        return "--family " + std::to_string(family) + " --port " + simulator->PortName() + " --speed " +
               std::to_string(speed) + " ";
    }
    // Must stay declared before started: members are initialised in the order of declaration, and
    // started is computed from this pointer.
    std::unique_ptr<quillset::sim::PrinterSimulator> simulator;
    bool started = false;
};

} // namespace

// A mistake on the command line costs no handshake: nothing reaches the printer, and an RT-37's
// link protocol is not switched on and off for it.
TEST(Cli, ArgumentsAreCheckedBeforeThePortIsOpened) {
    // One printer serves all the commands of the loop and its transcript is not cleared between
    // them, so traffic caused by one command also fails the checks of those after it.
    PrinterOnPort printer(quillset::sim::Model::RT37);
    ASSERT_TRUE(printer.started);
    for (const char* command :
         {"logo-print 4", "feed 0", "info extra", "swipe x", "print-barcode EAN-13", "print-barcode qr \"\"",
          "print-barcode \"QR Code\" \"\"", "print-barcode PDF-417 \"\"", "smartcard-reset --main",
          "logo-file", "--speed 12345 identify", "--speed 230400 identify"}) {
        // Port() already writes --speed 115200, so the last two rows add a second --speed behind
        // it. Neither 12345 nor 230400 is among the speeds that the usage message lists.
        const CliRun run = RunCli(printer.Port(1, 115200) + command);
        EXPECT_EQ(run.status, 2) << command << "\n" << run.output;
        // The status alone would not show whether the port had been used first. The simulator
        // lives in the test process, so its transcript can be read here after the program has
        // ended.
        EXPECT_TRUE(printer.simulator->Transcript().empty()) << command;
    }
}

struct ConnectMessage {
    std::string name;
    quillset::sim::Model model;
    // The family asked for on the command line, which may differ from the model's own; together
    // with the speed it makes up the mistake that a row is about.
    int family;
    std::uint32_t speed;
    bool silent;
    // A part of the message is enough, so a row gives only the words that set its cause apart.
    std::string reason;
};

class CliConnectMessages : public testing::TestWithParam<ConnectMessage> {};

// A failed connection says what it looked like, not what it did not look like.
TEST_P(CliConnectMessages, NameWhatTheLineGaveBack) {
    const ConnectMessage& c = GetParam();
    PrinterOnPort printer(c.model, [&](quillset::sim::PrinterConfig& config) {
        if (c.silent)
            config.faults.silentCommands = -1;
    });
    ASSERT_TRUE(printer.started);
    // Status 1 is the same for every row, so only the text tells a silent printer from a wrong
    // family or speed.
    const CliRun run = RunCli(printer.Port(c.family, c.speed) + "identify");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
}

// The first row has the right family and speed but a printer made silent. The second gets an
// answer that does not suit family 1. In the third the printer works, yet from the host it looks
// like the first, which is why that message goes on to suggest checking the family and the speed.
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

struct WrongFamily {
    std::string name;
    quillset::sim::Model model;
    // The wrong family to connect with; the printer's own follows from the model.
    int family;
    std::string command;
    std::string told;
};

class CliWrongFamily : public testing::TestWithParam<WrongFamily> {};

// A handshake of another family may well identify the printer; what it names tells the family to
// choose, and nothing done over that family's link counts as done.
TEST_P(CliWrongFamily, NamesTheFamilyThePrinterIdentifiesAs) {
    const WrongFamily& c = GetParam();
    PrinterOnPort printer(c.model);
    ASSERT_TRUE(printer.started);
    // The speed comes from the simulator's own configuration, so the family is the only thing
    // wrong on the command line.
    const CliRun run = RunCli(printer.Port(c.family, printer.simulator->Config().speed) + c.command);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(c.told), std::string::npos) << run.output;
    // Output of the command itself must not appear beside the error, as settings read over the
    // wrong family's link would be misleading.
    EXPECT_EQ(run.output.find(" setup:"), std::string::npos) << "another family's settings\n" << run.output;
}

// Four rows connect and are then told "Wrong family" once the printer has named itself. In the
// last one, an RT-37 addressed as family 0, the connection itself is refused, so the wording
// differs, but it still names the family to choose. The beep row shows that a command with no data
// to print fails in the same way.
INSTANTIATE_TEST_SUITE_P(
    Families, CliWrongFamily,
    testing::Values(WrongFamily{"Kvd730AsRt37", quillset::sim::Model::KVD730, 1, "identify",
                                "quillset-cli: Wrong family: the printer identifies as KVD-730, of family 3 "
                                "(KVD-630 / KVD-730 / RT-48/ZR-4400), not 1 (RT-37)\n"},
                    WrongFamily{"Rt37AsKvd", quillset::sim::Model::RT37, 3, "info",
                                "quillset-cli: Wrong family: the printer identifies as RT-37, of family 1 "
                                "(RT-37), not 3 (KVD-630 / KVD-730 / RT-48/ZR-4400)"},
                    WrongFamily{"Sqt90AsRt37", quillset::sim::Model::SQT90, 1, "info",
                                "Wrong family: the printer identifies as SQT-90, of family 3"},
                    WrongFamily{
                        "Mvt26AsKvd", quillset::sim::Model::MVT26, 3, "beep",
                        "Wrong family: the printer identifies as MVT-26, of family 2 (MVT-26), not 3"},
                    WrongFamily{"Rt37AsRt21", quillset::sim::Model::RT37, 0, "identify",
                                ": the printer that answered is not of the chosen family: it identifies as "
                                "RT-37, of family 1 (RT-37)\n"}),
    [](const testing::TestParamInfo<WrongFamily>& row) { return row.param.name; });

// No made-up charge: the voltage alone where no table tells one, "below 10%" under a table.
TEST(Cli, TheBatteryShowsNoChargeItCannotTell) {
    CliRun run = RunCli("--simulate kvd730 info");
    EXPECT_EQ(run.status, 0) << run.output;
    // The line break right after the voltage is part of the match: a percentage behind 7.8V would
    // break it.
    EXPECT_NE(run.output.find("Battery: 7.8V\n"), std::string::npos) << run.output;
    // The voltage is given in tenths of a volt, so 60 is printed as 6.0V. That lies below what the
    // RT-37 has a percentage for, whereas 7.4V is shown as 50% in the info test.
    PrinterOnPort rt37(quillset::sim::Model::RT37,
                       [](quillset::sim::PrinterConfig& config) { config.info.voltage = 60; });
    ASSERT_TRUE(rt37.started);
    run = RunCli(rt37.Port(1, 115200) + "info");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Battery: 6.0V, below 10% remains\n"), std::string::npos) << run.output;
}

// A script tells "no card" from "read": exit 3, with what the reader said.
TEST(Cli, MifareWithoutACardInTheFieldExitsThree) {
    // The reader is left in place and only the card is taken away, so the command gets as far as
    // asking the reader and has a card status to print.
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
    // A missing scanner counts as a failure with status 1, unlike the missing card above, which
    // gives 3.
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("no barcode reader"), std::string::npos) << run.output;
    EXPECT_LT(quillset::NowMs() - start, 2000u);
}

namespace {

// The system's port list replaced by the test's ports for as long as it lives.
class PortsListed {
public:
    // The list is captured by value, so the hook does not depend on the caller's vector. Setting a
    // hook returns the one before it, which is kept here to be put back.
    explicit PortsListed(std::vector<std::string> ports)
        : previous_(quillset::SetPortListHook([ports] { return ports; })) {}
    // Puts back the list that was in force at construction. Where two of these objects overlap,
    // the later one must go first, which the reverse destruction of local variables ensures.
    ~PortsListed() { quillset::SetPortListHook(std::move(previous_)); }
    // A copy would put the old list back a second time, and possibly while the original is still
    // meant to be in force.
    PortsListed(const PortsListed&) = delete;
    PortsListed& operator=(const PortsListed&) = delete;

private:
    quillset::PortListHook previous_;
};

// Runs the same parsing and command code without a child process, so hooks set by the test apply.
// If parsing fails, it returns ExitUsage, drops the parser's message and leaves out and err as
// they were; otherwise both are overwritten, so the same strings can serve several calls.
int RunInProcess(const std::vector<std::string>& arguments, std::string& out, std::string& err) {
    std::string error;
    const std::optional<quillset::cli::Options> options = quillset::cli::ParseOptions(arguments, error);
    if (!options)
        return quillset::cli::ExitUsage;
    std::ostringstream outStream;
    std::ostringstream errStream;
    const int status = quillset::cli::RunCommand(*options, outStream, errStream);
    out = outStream.str();
    err = errStream.str();
    return status;
}

// Gives null when the simulator does not start, so callers assert on the result before they ask
// for its port.
std::unique_ptr<quillset::sim::PrinterSimulator> StartAt(quillset::sim::Model model, std::uint32_t speed) {
    return quillset::test::StartSimulator(
        model, [speed](quillset::sim::PrinterConfig& config) { config.speed = speed; });
}

} // namespace

// Nothing chosen: the search finds an RT-21 at the second speed it tries and prints how to reach it.
TEST(CliDetect, PrintsTheFamilyAndSpeedOfThePrinterOnThePort) {
    const auto simulator = StartAt(quillset::sim::Model::RT21, 57600);
    ASSERT_TRUE(simulator);
    const CliRun run = RunCli("detect --port " + simulator->PortName());
    EXPECT_EQ(run.status, 0) << run.output;
    // The whole output is compared and not searched, so a progress line or a warning beside the
    // answer would fail the test.
    EXPECT_EQ(run.output,
              simulator->PortName() + ": RT-21, --family 0 --speed 57600 (RT-21), firmware 210\n");
}

// One line per printer, in the order of the port list, the ports searched side by side.
TEST(CliDetect, AllListsOneLinePerPrinterFound) {
    const auto mvt26 = StartAt(quillset::sim::Model::MVT26, 9600);
    const auto kvd630 = StartAt(quillset::sim::Model::KVD630, 57600);
    ASSERT_TRUE(mvt26 && kvd630);
    // The MVT-26 is listed first, and the expected text below keeps that order whichever search
    // finishes first.
    const PortsListed listed({mvt26->PortName(), kvd630->PortName()});
    std::string out;
    std::string err;
    // Read only now, after both simulators are up, so that their start does not count towards the
    // limit.
    const quillset::Millis start = quillset::NowMs();
    EXPECT_EQ(RunInProcess({"detect", "--all"}, out, err), quillset::cli::ExitOk) << err;
    const quillset::Millis elapsed = quillset::NowMs() - start;
    EXPECT_EQ(out,
              mvt26->PortName() + ": MVT-26, --family 2 --speed 9600 (MVT-26), firmware 150\n" +
                  kvd630->PortName() +
                  ": KVD-630, --family 3 --speed 57600 (KVD-630 / KVD-730 / RT-48/ZR-4400), firmware 215\n");
    EXPECT_EQ(err, "");
    // Side by side: the whole takes what the MVT-26's search takes, not the sum of both.
    EXPECT_LT(elapsed, quillset::DetectLimitMs(std::nullopt));

    // Takes the place of the two ports until the end of the test. An empty list is not a usage
    // mistake: the search runs over 0 ports, finds nothing and says so.
    const PortsListed none({});
    EXPECT_EQ(RunInProcess({"detect", "--all"}, out, err), quillset::cli::ExitNothingThere);
    EXPECT_EQ(err, "No printer found on any of 0 ports\n");
}

// An RT-37 whose firmware words its name otherwise is still an RT-37, by the "RT37" in its name:
// found in its own family, identified as its model, its settings those of the RT-37.
TEST(CliDetect, APrinterNamedOtherwiseByItsFirmwareIsFoundAsItsModel) {
    const auto simulator =
        quillset::test::StartSimulator(quillset::sim::Model::RT37, [](quillset::sim::PrinterConfig& config) {
            config.name = "RT37 Printer";
        });
    ASSERT_TRUE(simulator);
    const std::string port = simulator->PortName();
    // The three runs are separate processes on one port, so each connects anew and none can lean
    // on what an earlier one found out.
    const CliRun detect = RunCli("detect --port " + port);
    EXPECT_EQ(detect.status, 0) << detect.output;
    EXPECT_EQ(detect.output, port + ": RT-37, --family 1 --speed 115200 (RT-37), firmware 130\n");
    const CliRun identify = RunCli("--family 1 --port " + port + " identify");
    EXPECT_EQ(identify.status, 0) << identify.output;
    // The two lines differ on purpose: the first repeats the name the firmware gives, the second
    // tells the model it was matched to.
    EXPECT_NE(identify.output.find("Printer: RT37 Printer\nModel: RT-37, of family 1 (RT-37)\n"),
              std::string::npos)
        << identify.output;
    const CliRun settings = RunCli("--family 1 --port " + port + " settings");
    EXPECT_EQ(settings.status, 0) << settings.output;
    // A setting that could not be read would show as "(not read)"; its absence, with
    // protocol-autoactive present, shows that the settings asked for were ones this printer
    // answers.
    EXPECT_EQ(settings.output.find("(not read)"), std::string::npos) << settings.output;
    EXPECT_NE(settings.output.find("protocol-autoactive"), std::string::npos) << settings.output;
}

// A name that fits no model is the family's whose handshake answered, and the search says so and
// what else to try; the line on standard output stays the one to use.
TEST(CliDetect, ANameThatFitsNoModelIsReportedWithWhatToTry) {
    const auto simulator = quillset::test::StartSimulator(
        quillset::sim::Model::KVD730, [](quillset::sim::PrinterConfig& config) { config.name = "Foo 9000"; });
    ASSERT_TRUE(simulator);
    const std::string port = simulator->PortName();
    std::string out;
    std::string err;
    // Run in process because the two streams must be told apart: the result line goes to standard
    // output and the advice to standard error.
    EXPECT_EQ(RunInProcess({"detect", "--port", port}, out, err), quillset::cli::ExitOk) << err;
    EXPECT_EQ(out, port + ": unknown model \"Foo 9000\", --family 3 --speed 115200 (KVD-630 / KVD-730 / "
                          "RT-48/ZR-4400), firmware 215\n");
    EXPECT_EQ(err, "quillset-cli: " + port +
                       ": the name fits no model this program knows; the handshake of family 3 (KVD-630 / "
                       "KVD-730 / RT-48/ZR-4400) answered it at 115200 bit/s. If that family's settings and "
                       "pages do not fit it, try --family 1 (RT-37) with --speed 115200\n");
    const CliRun identify = RunCli("--family 3 --port " + port + " identify");
    // The family shown here is only the one connected with, since the name settles nothing; the
    // text has to keep the two apart.
    EXPECT_NE(identify.output.find("Model: unknown (the name fits no model this program knows; connected as "
                                   "family 3 (KVD-630 / KVD-730 / RT-48/ZR-4400))\n"),
              std::string::npos)
        << identify.output;
}

// Ctrl+C on a line that never goes quiet, as a scanner or a GPS keeps it: the search ends within
// half a second, says it was cancelled and exits 1.
TEST(CliDetect, CtrlCOnAFloodedLineEndsTheSearchWithinHalfASecond) {
    const quillset::test::NoisyLine line(quillset::test::Noise::Flood);
    ASSERT_TRUE(line.Ok());
    // Carries the child's standard error back to the test: the child writes to errors[1] and the
    // test reads from errors[0].
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    // Forked by hand because RunCli returns only after the program has ended, while this test
    // needs the process id to interrupt it midway.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child leaves by execl or _exit alone, so it never returns into the test framework or
    // flushes buffers copied from the parent. Status 127 marks a failed start and cannot be
    // mistaken for the status expected below.
    if (pid == 0) {
        dup2(errors[1], STDERR_FILENO);
        close(errors[0]);
        if (!freopen("/dev/null", "w", stdout))
            _exit(127);
        const std::string port = line.PortName();
        // Started directly, each argument on its own and no shell between, so pid is the program
        // itself and the signal reaches it.
        execl(QUILLSET_CLI, QUILLSET_CLI, "detect", "--port", port.c_str(), nullptr);
        _exit(127);
    }
    // The parent must give up its copy of the writing end, or the read loop below would never see
    // the end of the data and would hang.
    close(errors[1]);
    // Gives the program time to start and get into the search, so that the signal meets a search
    // under way.
    quillset::SleepMs(1500);
    const quillset::Millis interrupted = quillset::NowMs();
    kill(pid, SIGINT);
    int status = 0;
    // The end is awaited before the pipe is emptied, so that reading does not count towards the
    // measured time. This relies on the child's messages fitting into the pipe's buffer.
    waitpid(pid, &status, 0);
    const quillset::Millis took = quillset::NowMs() - interrupted;
    std::string said;
    std::array<char, 256> chunk{};
    // read gives 0 once the writing end is closed and a negative value on an error; both end the
    // loop. A message may arrive in several chunks, hence the appending.
    for (ssize_t got = read(errors[0], chunk.data(), chunk.size()); got > 0;
         got = read(errors[0], chunk.data(), chunk.size()))
        said.append(chunk.data(), static_cast<std::size_t>(got));
    close(errors[0]);
    EXPECT_LE(took, 500u);
    // The program must end by itself and not be killed by the signal; only then does the exit
    // status below mean anything.
    ASSERT_TRUE(WIFEXITED(status));
    // 128 plus the signal's number, as shells report an interrupted command: SIGINT is 2, so the
    // status is 130.
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
    EXPECT_NE(said.find("quillset-cli: detect cancelled on " + line.PortName() + "\n"), std::string::npos)
        << said;
}

TEST(CliDetect, MistakesAreRefusedBeforeAnyPortIsOpened) {
    // In turn: no port named at all, a stray word, --all together with a single port, and --all
    // given twice. Status 2 marks each as a usage mistake and not a port that failed to open.
    for (const char* arguments :
         {"detect", "detect extra", "detect --all --port ttyS0", "detect --all --all"}) {
        const CliRun run = RunCli(arguments);
        EXPECT_EQ(run.status, 2) << arguments << "\n" << run.output;
    }
}

// The bound the help states is the one the search keeps, and the documentation says the same.
TEST(CliDetect, TheHelpAndTheDocumentationStateTheWorstCase) {
    // Both texts come from the functions that compute the limits, so a change of the timing
    // changes what is looked for, and the help and docs/detect.md have to follow.
    const std::string worst = quillset::BoundText(quillset::DetectWorstCaseMs());
    const std::string silent = quillset::BoundText(quillset::SilentPortLimitMs(std::nullopt));
    const CliRun help = RunCli("--help");
    EXPECT_NE(help.output.find("at most " + worst + ", " + silent +
                               " on a port without a printer,\n"
                               "      silent or noisy"),
              std::string::npos)
        << help.output;
    // Read from the source tree. A file that cannot be opened yields an empty string, so both
    // checks below fail instead of passing unnoticed.
    std::ifstream file(std::string(QUILLSET_SOURCE_DIR) + "/docs/detect.md");
    // The extra parentheses around the first argument keep this from being parsed as the
    // declaration of a function.
    const std::string docs((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(docs.find(worst), std::string::npos) << "docs/detect.md does not state " << worst;
    EXPECT_NE(docs.find(silent), std::string::npos) << "docs/detect.md does not state " << silent;
}

namespace {

// A port of the list, in the order the system lists it: a printer at a speed of its own, a line
// with nothing behind it, or a name that no port has.
struct ListedPort {
    // Only a Printer uses the fields below; for the other two kinds a row gives the kind alone and
    // the defaults stand unused.
    enum class Kind { Printer, Silent, Missing } kind;
    quillset::sim::Model model = quillset::sim::Model::KVD730;
    std::uint32_t speed = 115200;
    std::string_view label = {}; // the model as detect names it
};

struct SeveralPortsCase {
    std::string name;
    std::vector<ListedPort> ports;
    // Expected of the JSON and the text answer alike.
    int status;
};

using Kind = ListedPort::Kind;
constexpr std::string_view MissingPort = "quillset-no-such-port";
// Repeats the name in MissingPort, so the two must be changed together.
constexpr std::string_view MissingReason = "Cannot open quillset-no-such-port: the port does not exist";

class DetectOverSeveralPorts : public testing::TestWithParam<SeveralPortsCase> {};

} // namespace

// The whole search's outcome, not each port's: which printers the answer lists, in the order of
// the ports, how many ports were searched, the ports that could not be, the reason and the exit
// status, whether one, none or all of the ports answer.
TEST_P(DetectOverSeveralPorts, TellsWhatTheWholeSearchFound) {
    using quillset::test::JsonExpected;
    const SeveralPortsCase& row = GetParam();
    // These two vectors own the ports' far ends, so they have to live until the last search is
    // over; a simulator or line destroyed earlier would take its port along.
    std::vector<std::unique_ptr<quillset::sim::PrinterSimulator>> printers;
    std::vector<std::unique_ptr<quillset::test::SilentLine>> silent;
    std::vector<std::string> names;
    // The loop builds the expected JSON, text lines and error messages side by side while it opens
    // the ports, since the port names are known only then.
    JsonExpected found = JsonExpected::Array();
    JsonExpected portErrors = JsonExpected::Array();
    std::string lines;
    std::string reasons;
    for (const ListedPort& port : row.ports) {
        if (port.kind == Kind::Missing) {
            // A port that cannot be opened still goes into the list and so counts as searched; it
            // adds an entry to port_errors and a line on standard error, but no printer.
            names.emplace_back(MissingPort);
            portErrors.Append(JsonExpected::Object()
                                  .Set("port", JsonExpected::String(std::string(MissingPort)))
                                  .Set("error", JsonExpected::String(std::string(MissingReason))));
            reasons += "quillset-cli: " + std::string(MissingReason) + "\n";
            continue;
        }
        if (port.kind == Kind::Silent) {
            silent.push_back(std::make_unique<quillset::test::SilentLine>());
            ASSERT_TRUE(silent.back()->Ok());
            // A silent line adds nothing but its name: it is no error, and the only trace of it in
            // the answer is the count of ports.
            names.push_back(silent.back()->PortName());
            continue;
        }
        printers.push_back(StartAt(port.model, port.speed));
        ASSERT_TRUE(printers.back());
        const quillset::sim::PrinterConfig config = printers.back()->Config();
        const int family = quillset::sim::FamilyOf(port.model);
        names.push_back(printers.back()->PortName());
        // The model is the label detect uses, the name is what the printer reports. The firmware
        // version is a number in the JSON, hence stoi, while the text line below takes it as it
        // stands.
        found.Append(JsonExpected::Object()
                         .Set("port", JsonExpected::String(names.back()))
                         .Set("model", JsonExpected::String(std::string(port.label)))
                         .Set("name", JsonExpected::String(config.name))
                         .Set("family", JsonExpected::Integer(family))
                         .Set("family_name", JsonExpected::String(std::string(
                                                 quillset::FamilyLabel(static_cast<std::uint8_t>(family)))))
                         .Set("speed", JsonExpected::Integer(port.speed))
                         .Set("firmware_version", JsonExpected::Integer(std::stoi(config.firmware))));
        lines += names.back() + ": " + std::string(port.label) + ", --family " + std::to_string(family) +
                 " --speed " + std::to_string(port.speed) + " (" +
                 std::string(quillset::FamilyLabel(static_cast<std::uint8_t>(family))) + "), firmware " +
                 config.firmware + "\n";
    }
    // Counts all the ports of the row, including those that could not be opened: a silent and a
    // missing one make "any of 2 ports".
    const std::string nothing = "No printer found on any of " + std::to_string(row.ports.size()) + " ports";
    if (printers.empty())
        reasons += nothing + "\n";
    JsonExpected expected = JsonExpected::Object();
    // The error is null as soon as one printer is found, even if another port could not be opened;
    // that failure then shows in port_errors alone.
    expected.Set("schema_version", JsonExpected::Integer(1))
        .Set("command", JsonExpected::String("detect"))
        .Set("printers", std::move(found))
        .Set("ports_searched", JsonExpected::Integer(static_cast<long long>(row.ports.size())))
        .Set("port_errors", std::move(portErrors))
        .Set("error", printers.empty() ? JsonExpected::String(nothing) : JsonExpected::Null());

    // Set up only after the loop, when the names are complete, and kept to the end of the test for
    // both searches.
    const PortsListed listed(names);
    std::string out;
    std::string err;
    EXPECT_EQ(RunInProcess({"detect", "--all", "--json"}, out, err), row.status) << err;
    std::string error;
    const std::optional<quillset::JsonValue> answer = quillset::ParseJson(out, error);
    // Asserted because the comparison below dereferences the parsed answer; output that is not
    // JSON ends the test with the parser's reason.
    ASSERT_TRUE(answer) << error << "\n" << out;
    // Each difference is reported as a failure of its own, so one run shows all the fields that
    // are wrong.
    for (const std::string& difference : quillset::test::JsonDifferences(*answer, expected))
        ADD_FAILURE() << difference;
    // With --json the reasons still go to standard error as plain text, the ports' own first and
    // the summary of an empty search last.
    EXPECT_EQ(err, reasons);
    // The text answer of a search that waits out no silent line: the same printers, one a line.
    if (silent.empty()) {
        EXPECT_EQ(RunInProcess({"detect", "--all"}, out, err), row.status) << err;
        EXPECT_EQ(out, lines);
        EXPECT_EQ(err, reasons);
    }
}

// A single printer found is enough for ExitOk, whatever the other ports do. Only the last row,
// with one silent and one missing port, ends in ExitNothingThere.
INSTANTIATE_TEST_SUITE_P(
    Answers, DetectOverSeveralPorts,
    testing::Values(
        SeveralPortsCase{"AllAnswer",
                         {{Kind::Printer, quillset::sim::Model::KVD630, 57600, "KVD-630"},
                          {Kind::Printer, quillset::sim::Model::MVT26, 9600, "MVT-26"},
                          {Kind::Printer, quillset::sim::Model::RT37, 115200, "RT-37"}},
                         quillset::cli::ExitOk},
        SeveralPortsCase{
            "OnlyOneAnswers",
            {{Kind::Silent}, {Kind::Printer, quillset::sim::Model::RT21, 57600, "RT-21"}, {Kind::Silent}},
            quillset::cli::ExitOk},
        SeveralPortsCase{"OneCannotBeOpenedAndTheOtherAnswers",
                         {{Kind::Missing}, {Kind::Printer, quillset::sim::Model::KVD730, 115200, "KVD-730"}},
                         quillset::cli::ExitOk},
        SeveralPortsCase{"NoneAnswers", {{Kind::Silent}, {Kind::Missing}}, quillset::cli::ExitNothingThere}),
    [](const testing::TestParamInfo<SeveralPortsCase>& row) { return row.param.name; });

// --trace: the exchange on standard error, a line per frame, with the printer's secrets masked.
TEST(Cli, TraceWritesTheDecodedExchangeToStandardErrorWithSecretsMasked) {
    using namespace quillset;
    // Both secrets are given values of the test's own, so that finding their bytes in the trace
    // could only mean that they leaked.
    const std::unique_ptr<sim::PrinterSimulator> simulator =
        test::StartSimulator(sim::Model::KVD730, [](sim::PrinterConfig& config) {
            (*config.info.wifi)[11] = "Zq9Wv";
            (*config.info.bluetooth)[2] = "4711";
        });
    ASSERT_TRUE(simulator);
    std::string error;
    // Kept as a variable because the second run below uses the same options with only the trace
    // switched off.
    cli::Options options = *cli::ParseOptions(
        {"--trace", "--family", "3", "--port", simulator->PortName(), "--speed", "115200", "info"}, error);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(cli::RunCommand(options, out, err), cli::ExitOk) << err.str();
    const std::string trace = err.str();
    // The > marks what goes to the printer and the < further down what comes back. The last two
    // bytes, 1B 5A, are the ESC Z that the line names.
    EXPECT_NE(trace.find("  >  1      ESC Z identify  |  01 02 00 02 1B 5A\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("  <  1      settings block 6  |  "), std::string::npos) << trace;
    // 0B is 11 and 02 is 2, the numbers of the two entries set above. The mask is four stars for
    // the five characters of one value as for the four of the other, so it does not give away the
    // length.
    EXPECT_NE(trace.find("0B **** 00"), std::string::npos) << trace;
    EXPECT_NE(trace.find("02 **** 03"), std::string::npos) << trace;
    // The secrets as the trace would spell them in hex: 5A 71 39 is "Zq9", the start of the first,
    // and 34 37 31 31 is "4711" in full.
    for (const std::string hex : {"5A 71 39", "34 37 31 31"})
        EXPECT_EQ(trace.find(hex), std::string::npos) << trace;
    EXPECT_EQ(out.str().find("ESC Z"), std::string::npos) << "the trace stays off standard output";

    // A fresh stream, so that the first run's trace cannot be found in it. The missing " ms  "
    // stands for the absence of any trace line.
    std::ostringstream quiet;
    options.trace = false;
    EXPECT_EQ(cli::RunCommand(options, out, quiet), cli::ExitOk);
    EXPECT_EQ(quiet.str().find(" ms  "), std::string::npos) << quiet.str();
}
