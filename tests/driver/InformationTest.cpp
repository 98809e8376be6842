/*
 * Checks what the driver reads from and writes to a printer besides printing: battery,
 * temperature, link status, serial numbers, clock, registers and settings blocks. Most cases start
 * a simulated printer with a chosen model and configuration, connect, and compare the driver's
 * result with what was configured. Where the reply itself is the subject, the case supplies the
 * bytes for one exchange through AnswerNextWith, so a second odd reply needs a second call. Where
 * a request must be refused, CommandsOf shows that nothing reached the printer, which a false
 * result alone would not prove. The block parsers work on plain strings and are also tested
 * without a printer.
 */
#include "InformationFixture.h"
#include "driver/InformationTables.h"
#include "driver/SettingsBlocks.h"
#include "support/NamedCase.h"

#include <string>

using namespace quillset;
using sim::FrameKind;
using sim::Model;

// --- Battery and temperature -----------------------------------------------------------------

struct BatteryCase {
    Model model;
    // The reading the simulator is configured with; ReadInfo(InfoVoltage) must give it back
    // unchanged.
    std::uint8_t voltage;
    // What ReadInfo(InfoBatteryPercent) must return. It is a percentage only where a threshold
    // applies: 74 on an RT37 gives 50, but 64 lies below its first threshold and comes back as 64.
    int percent;
};

// GoogleTest finds this overload by the argument's type and prints the row with it. The voltage is
// cast to int because a std::uint8_t would go to the stream as a character.
void PrintTo(const BatteryCase& c, std::ostream* out) {
    *out << sim::ModelKey(c.model) << "_" << int(c.voltage);
}

// The fixture already is a testing::Test, so only the parameter interface is added to it.
// TestWithParam would bring in a second testing::Test base. The other parameterized classes here
// are built in the same way.
class BatteryCharge : public InformationPrinter, public testing::WithParamInterface<BatteryCase> {};

TEST_P(BatteryCharge, TakesTheHighestThresholdAtOrBelowTheVoltage) {
    // GetParam is static, so the lambda reaches the row without capturing anything. The voltage is
    // set as the printer starts, before the first reading is asked for.
    StartConnected(GetParam().model, [](sim::PrinterConfig& c) { c.info.voltage = GetParam().voltage; });
    EXPECT_EQ(printer.ReadInfo(InfoVoltage), GetParam().voltage);
    EXPECT_EQ(printer.ReadInfo(InfoBatteryPercent), GetParam().percent);
}

// Below the first threshold, and on the families without a table, the reading itself comes back.
INSTANTIATE_TEST_SUITE_P(Tables, BatteryCharge,
                         testing::Values(BatteryCase{Model::RT37, 74, 50}, BatteryCase{Model::RT37, 84, 100},
                                         BatteryCase{Model::RT37, 90, 100}, BatteryCase{Model::RT37, 64, 64},
                                         BatteryCase{Model::RT21, 62, 40}, BatteryCase{Model::RT21, 64, 80},
                                         BatteryCase{Model::RT21, 68, 100}, BatteryCase{Model::RT21, 57, 10},
                                         BatteryCase{Model::KVD730, 78, 78},
                                         BatteryCase{Model::MVT26, 70, 70}));

struct TemperatureCase {
    std::uint8_t celsius;
    // Celsius times 9/5 with the fraction cut off, plus 32. 21 gives 37.8, cut to 37, so 69 where
    // rounding would give 70; 38 gives 68.4, cut to 68, so 100.
    int fahrenheit;
};

void PrintTo(const TemperatureCase& c, std::ostream* out) {
    *out << int(c.celsius) << "C";
}

class Temperature : public InformationPrinter, public testing::WithParamInterface<TemperatureCase> {};

TEST_P(Temperature, FahrenheitIsTruncatedBeforeTheOffset) {
    StartConnected(Model::KVD730, [](sim::PrinterConfig& c) { c.info.temperature = GetParam().celsius; });
    // Reading Celsius first shows that the configured value arrived, so a wrong Fahrenheit value
    // points to the conversion and not to the reply.
    EXPECT_EQ(printer.ReadInfo(InfoCelsius), GetParam().celsius);
    EXPECT_EQ(printer.ReadInfo(InfoFahrenheit), GetParam().fahrenheit);
}

// 21 is the row that tells truncation from rounding; 25 converts without a fraction, and 0 shows
// the offset alone.
INSTANTIATE_TEST_SUITE_P(Readings, Temperature,
                         testing::Values(TemperatureCase{25, 77}, TemperatureCase{21, 69},
                                         TemperatureCase{0, 32}, TemperatureCase{38, 100}));

TEST_F(InformationPrinter, AOneByteBatteryReplyGivesTheVoltageButNoTemperature) {
    StartConnected(Model::KVD730);
    // The reading travels with 32 added to it: the byte sent is 103 and the voltage read is 71.
    // The reply holds this one byte, so there is none for the temperature.
    AnswerNextWith({32 + 71});
    EXPECT_EQ(printer.ReadVoltage(), 71);
    // The injected reply served the previous read only, so it is queued again for the temperature,
    // which must be 0 and not a copy of the voltage byte.
    AnswerNextWith({32 + 71});
    EXPECT_EQ(printer.ReadTemperature(), 0);
    // Here the printer is silenced without a reply queued in its place, so no byte arrives at all,
    // and the voltage reads as 0.
    simulator->Update([](sim::PrinterConfig& c) { c.faults.silentCommands = 1; });
    EXPECT_EQ(printer.ReadVoltage(), 0);
}

TEST(ReadInfoWithoutConnection, AnswersWithoutTalkingToThePrinter) {
    TDPrinter printer;
    // The family can be set without a connection, which is why ReadInfo(InfoFamily) below still
    // has an answer.
    ASSERT_TRUE(printer.SetPrinterFamily(FamilyNumber(Family::RT37)));
    // The loop relies on the selectors from InfoVoltage to InfoFirmware being consecutive numbers.
    // A selector added between them is tested here as one that needs a connection.
    for (int selector = InfoVoltage; selector <= InfoFirmware; ++selector)
        EXPECT_EQ(printer.ReadInfo(selector), InfoNotConnected) << selector;
    EXPECT_EQ(printer.ReadInfo(InfoConnected), 0);
    EXPECT_EQ(printer.ReadInfo(InfoFamily), FamilyNumber(Family::RT37));
    // Selector 8 answers 0, while 10 and -1 lie outside the known selectors and answer
    // InfoUnknown. The two results must stay distinct for a caller to tell them apart.
    EXPECT_EQ(printer.ReadInfo(8), 0);
    EXPECT_EQ(printer.ReadInfo(10), InfoUnknown);
    EXPECT_EQ(printer.ReadInfo(-1), InfoUnknown);
}

TEST_F(InformationPrinter, ConnectedInfoGivesFlagFirmwareAndFamily) {
    StartConnected(Model::KVD730);
    EXPECT_EQ(printer.ReadInfo(InfoConnected), 1);
    // The firmware version comes back as a number, 215, although the simulator's configuration
    // holds it as text.
    EXPECT_EQ(printer.ReadInfo(InfoFirmware), 215);
    EXPECT_EQ(printer.ReadInfo(InfoFamily), FamilyNumber(Family::KVD));
    EXPECT_EQ(printer.ReadInfo(9), 0);
}

// --- Link status -------------------------------------------------------------------------------

TEST_F(InformationPrinter, LinkStatusOfAnRT37TellsBit2OfItsStatusByte) {
    // The initializer fills the status word, the status byte and the two extra bytes in that
    // order. The status byte starts at 0x00, so bit 2 is clear.
    StartConnected(Model::RT37, [](sim::PrinterConfig& c) { c.linkStatus = {0x1234, 0x00, {7, 8}}; });
    TDPrinter::LinkStatusReply status;
    ASSERT_TRUE(printer.ReadLinkStatus(status));
    EXPECT_EQ(status.word, 0x1234);
    EXPECT_EQ(status.extra, (std::array<std::uint8_t, 2>{7, 8}));
    // The answer is the inverse of the bit: 1 while bit 2 is clear, 0 once the status byte is
    // 0x04.
    EXPECT_EQ(printer.ReadInfo(InfoLinkStatus), 1);
    simulator->Update([](sim::PrinterConfig& c) { c.linkStatus.status = 0x04; });
    EXPECT_EQ(printer.ReadInfo(InfoLinkStatus), 0);
    // One ReadLinkStatus and two ReadInfo calls make three status frames. The driver asks the
    // printer anew for each, so a change of status shows in the next read.
    EXPECT_EQ(Frames(FrameKind::Status).size(), 3u);
}

TEST_F(InformationPrinter, LinkStatusIsNotAskedOfOtherFamiliesOrWithoutTheLinkProtocol) {
    StartConnected(Model::KVD730);
    EXPECT_EQ(printer.ReadInfo(InfoLinkStatus), InfoUnknown);
    EXPECT_TRUE(Frames(FrameKind::Status).empty());
    printer.Disconnect();
    // A printer that does not answer the probe is connected to without the link protocol. There
    // are then no status frames to count, so the check moves to the commands the printer decoded.
    Start(Model::KVD730, [](sim::PrinterConfig& c) { c.answersProbe = false; });
    ASSERT_TRUE(Connect());
    TDPrinter::LinkStatusReply status;
    EXPECT_EQ(CommandsOf([&] { EXPECT_FALSE(printer.ReadLinkStatus(status)); }), Names{});
}

struct StatusReplyCase {
    std::string name;
    // The whole frame as it goes down the line, header included. The fourth byte is the payload's
    // length, which lets a row announce a length that does not suit the status fields.
    Bytes reply;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class BadLinkStatus : public InformationPrinter, public testing::WithParamInterface<StatusReplyCase> {};

TEST_P(BadLinkStatus, IsRefusedAndTheLinkStaysInStep) {
    StartConnected(Model::RT37);
    // The printer's own status reply is dropped, so that the bytes sent on the next line are the
    // only answer on offer. With both on the line, the good reply could hide how the bad one was
    // handled.
    simulator->Update([](sim::PrinterConfig& c) { c.faults.droppedReplies = 1; });
    simulator->SendUnasked(GetParam().reply);
    EXPECT_EQ(printer.ReadInfo(InfoLinkStatus), InfoUnknown);
    // 74 is the simulated RT37's own voltage reading. Bytes of the bad frame left unread would be
    // taken as the start of this reply and change the value.
    EXPECT_EQ(printer.ReadInfo(InfoVoltage), 74) << "the next exchange reads its own reply";
}

// The frame with the refused flag has a payload of 5 bytes, where the neighbouring rows have 9 or
// 2, so it tests the flag apart from the length.
INSTANTIATE_TEST_SUITE_P(
    Replies, BadLinkStatus,
    testing::Values(StatusReplyCase{"PayloadOf9", {0x81, 0x00, 0x00, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                    StatusReplyCase{"RefusedFlag", {0x81, 0x01, 0x00, 0x05, 1, 2, 3, 4, 5}},
                    StatusReplyCase{"WrongChannel", {0x82, 0x00, 0x00, 0x00}},
                    StatusReplyCase{"PayloadTooShortForTheFields", {0x81, 0x00, 0x00, 0x02, 1, 2}}));

// --- Serial numbers ----------------------------------------------------------------------------

TEST_F(InformationPrinter, SerialNumbersOfAnRT37) {
    // The configuration is left alone, so both strings are the simulated model's own. The short
    // serial is not a prefix of the long one; each has to come from its own command.
    StartConnected(Model::RT37);
    std::string serial;
    ASSERT_TRUE(printer.ReadShortSerial(serial));
    EXPECT_EQ(serial, "37004202");
    ASSERT_TRUE(printer.ReadSerial(serial));
    EXPECT_EQ(serial, "TRV370042RT02");
}

TEST_F(InformationPrinter, ASerialLongerThanTheReplyIsCutAt29Characters) {
    StartConnected(Model::KVD730);
    // Forty characters without a NUL, so the driver's own limit has to end the text. The result is
    // a success with 29 characters, not a failure.
    AnswerNextWith(BytesOf(std::string(40, 'S')));
    std::string serial;
    ASSERT_TRUE(printer.ReadSerial(serial));
    EXPECT_EQ(serial, std::string(29, 'S'));
    // No reply at all must be reported as a failure, not as a successful read of an empty serial.
    simulator->Update([](sim::PrinterConfig& c) { c.faults.silentCommands = 1; });
    EXPECT_FALSE(printer.ReadSerial(serial));
}

TEST_F(InformationPrinter, AShortSerialNeedsExactlyEightBytes) {
    StartConnected(Model::RT37);
    // Seven bytes, one short of the eight the driver needs. The text put into serial beforehand
    // shows that a failed read leaves the caller's string untouched.
    AnswerNextWith(BytesOf("1234567"));
    std::string serial = "kept";
    EXPECT_FALSE(printer.ReadShortSerial(serial));
    EXPECT_EQ(serial, "kept");
}

struct SerialGateCase {
    Model model;
    std::string firmware;
    // Whether the driver offers the short serial, ESC n, at this model and firmware.
    bool shortSerial;
    // Whether the driver offers the long serial, ESC N. The two are gated separately: an RT21 with
    // firmware 207 offers this one but not the short one.
    bool serial;
};

void PrintTo(const SerialGateCase& c, std::ostream* out) {
    *out << sim::ModelKey(c.model) << "_" << c.firmware;
}

class SerialGates : public InformationPrinter, public testing::WithParamInterface<SerialGateCase> {};

TEST_P(SerialGates, ARefusedSerialRequestSendsNothing) {
    StartConnected(GetParam().model, [](sim::PrinterConfig& c) {
        c.firmware = GetParam().firmware;
        // Both serials are configured on every model, so a refusal cannot be put down to a printer
        // that has no serial to give.
        c.info.shortSerial = "87654321";
        c.info.serial = "ABCDEFGHIJKLM";
    });
    std::string serial;
    // The expectation on the result runs inside the call that CommandsOf watches, so one read is
    // checked both for its result and for what it sent.
    EXPECT_EQ(CommandsOf([&] { EXPECT_EQ(printer.ReadShortSerial(serial), GetParam().shortSerial); }),
              GetParam().shortSerial ? Names{"ESC n"} : Names{});
    EXPECT_EQ(CommandsOf([&] { EXPECT_EQ(printer.ReadSerial(serial), GetParam().serial); }),
              GetParam().serial ? Names{"ESC N"} : Names{});
}

// The rows stand on both sides of each limit. An RT21 offers neither serial at 139, the long one
// at 207 and both from 208; an MVT-26 gains the long one between 139 and 140.
INSTANTIATE_TEST_SUITE_P(Families, SerialGates,
                         testing::Values(SerialGateCase{Model::RT21, "207", false, true},
                                         SerialGateCase{Model::RT21, "208", true, true},
                                         SerialGateCase{Model::RT21, "139", false, false},
                                         SerialGateCase{Model::MVT26, "140", false, true},
                                         SerialGateCase{Model::MVT26, "139", false, false},
                                         SerialGateCase{Model::KVD730, "100", false, true},
                                         SerialGateCase{Model::RT37, "100", true, true}));

// --- Clock -------------------------------------------------------------------------------------

TEST_F(InformationPrinter, TheClockIsSetToTheMinuteAndReadBack) {
    StartConnected(Model::KVD730);
    // The fields are year, month, day, weekday, hour, minute and second. The 59 seconds are there
    // to show that they do not reach the printer.
    ASSERT_TRUE(printer.SetClock({2024, 2, 29, 4, 13, 5, 59}));
    // The year goes out as two digits, and no seconds follow the minute. The literal is split
    // after \x1D because the c and the digits behind it are hex digits too and would be read as
    // part of the escape.
    EXPECT_EQ(LastCommand("GS c"), WithNul("\x1D"
                                           "c24 02 29 04 13 05"));
    TDPrinter::ClockTime clock;
    ASSERT_TRUE(printer.ReadClock(clock));
    EXPECT_EQ(clock.year, 2024);
    EXPECT_EQ(clock.month, 2);
    EXPECT_EQ(clock.day, 29);
    EXPECT_EQ(clock.weekday, 4);
    EXPECT_EQ(clock.hour, 13);
    EXPECT_EQ(clock.minute, 5);
    // The command carried no seconds, so the clock reads 0 here and not the 59 passed to SetClock.
    EXPECT_EQ(clock.second, 0);
}

struct ClockReplyCase {
    std::string name;
    // The bytes exactly as sent. A row adds the closing NUL itself, so replies with and without
    // one can be tested.
    Bytes reply;
};

class BadClockReply : public InformationPrinter, public testing::WithParamInterface<ClockReplyCase> {};

TEST_P(BadClockReply, FailsAndLeavesTheClockAsItWas) {
    StartConnected(Model::RT37);
    AnswerNextWith(GetParam().reply);
    // Filled with values beforehand, so that a field written before the reply was found bad would
    // show: a year taken from 24 would turn 1999 into 2024.
    TDPrinter::ClockTime clock{1999, 1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(printer.ReadClock(clock));
    EXPECT_EQ(clock.year, 1999);
}

// A reply that stops before the seconds would otherwise be read past its end.
INSTANTIATE_TEST_SUITE_P(Replies, BadClockReply,
                         testing::Values(ClockReplyCase{"AllZeros", WithNul("00 00 00 00 00 00 00")},
                                         ClockReplyCase{"NoSeconds", BytesOf("24 02 29 04 13 05")},
                                         ClockReplyCase{"SixBytes", BytesOf("24 02 ")},
                                         ClockReplyCase{"NotDigits", WithNul("24 02 29 04 1x 05 09")},
                                         ClockReplyCase{"ColonsForBlanks", WithNul("24:02:29 04 13:05:09")},
                                         ClockReplyCase{"MoreBehindTheFields",
                                                        BytesOf("24 02 29 04 13 05 09X")}));

struct DamagedCase {
    std::string name;
    // Also the selector of the read under test: a block's character goes to ReadSettingsBlock, and
    // 0 makes the case call ReadSerial instead.
    char block; // 0 for the serial number
    std::string reply;
};

class DamagedReply : public InformationPrinter, public testing::WithParamInterface<DamagedCase> {};

// A reply whole on the line whose bytes its fields do not allow (a line that garbles or splices
// what it carries) is not read, as damaged, and nothing of it is taken.
TEST_P(DamagedReply, IsNotReadAndSaysDamaged) {
    const DamagedCase& c = GetParam();
    StartConnected(Model::KVD730);
    AnswerNextWith(WithNul(c.reply));
    // Cleared after connecting and just before the read, so the failure found at the end belongs
    // to this read and not to an earlier step.
    printer.ClearFailure();
    std::string text = "kept";
    const bool read = c.block ? printer.ReadSettingsBlock(c.block, text) : printer.ReadSerial(text);
    EXPECT_FALSE(read);
    EXPECT_EQ(text, "kept");
    // The cause matters as well as the result: a reply that arrived whole but does not fit its
    // fields is reported as Damaged, so a caller can tell it from other failures.
    EXPECT_EQ(printer.LastFailure(), StepFailure::Damaged);
}

// Each network block row is a run of identifier bytes followed by their values. Literals are split
// where a value starts with a hex digit, as in \x01 followed by C0A8, so that the escape ends
// after the identifier. The port row has 271, one digit short of a form such as 2710, which is
// 10000.
INSTANTIATE_TEST_SUITE_P(Fields, DamagedReply,
                         testing::Values(DamagedCase{"WifiAddressNotHex", WifiBlock,
                                                     "\x01"
                                                     "C0A8001G\x07SHOP"},
                                         DamagedCase{"WifiAddressTooShort", WifiBlock,
                                                     "\x01"
                                                     "C0A800\x07SHOP"},
                                         DamagedCase{"WifiKeyIndexOfTwoDigits", WifiBlock,
                                                     "\x07SHOP\x0A"
                                                     "12"},
                                         DamagedCase{"WifiChannelNotHex", WifiBlock, "\x06Z"},
                                         DamagedCase{"WifiSomethingBeforeTheFirstField", WifiBlock,
                                                     "\x81\x01"
                                                     "C0A80014"},
                                         DamagedCase{"WifiUnknownIdentifier", WifiBlock, "\x07SHOP\x0CX"},
                                         DamagedCase{"WifiDelInTheSsid", WifiBlock, "\x07SH\x7FOP"},
                                         DamagedCase{"LanMacWithAByteAbovePlainText", LanBlock,
                                                     "\x05"
                                                     "00:1B:2C:3\x81"},
                                         DamagedCase{"LanPortOfThreeDigits", LanBlock,
                                                     "\x04"
                                                     "271"},
                                         DamagedCase{"BluetoothFourthField", BluetoothBlock,
                                                     "\x01"
                                                     "1\x02"
                                                     "1234\x03KVD\x0BX"},
                                         DamagedCase{"GeneralFieldNotANumber", GeneralBlock,
                                                     "0,0,0,3,x,3,0,10"},
                                         DamagedCase{"SerialWithAControlByte", 0,
                                                     "TRV730\x1B"
                                                     "042KV05"},
                                         DamagedCase{"SerialWithAByteAbovePlainText", 0,
                                                     "TRV730\x81"
                                                     "42KV05"}),
                         [](const testing::TestParamInfo<DamagedCase>& row) { return row.param.name; });

// What the fields allow leaves out no block a printer sends: fields left out, empty values, a
// later field of the same identifier, the printer's code page in the texts.
TEST_F(InformationPrinter, BlocksOfOnlySomeFieldsOrEmptyValuesAreWellFormed) {
    // The blocks cover an ordinary pair of fields, identifiers with nothing behind them, an SSID
    // given twice with a byte above ASCII in the first, and an empty block. The check must accept
    // them all, or ReadSettingsBlock would refuse settings that a printer may well send.
    for (const std::string& block : {std::string("\x01"
                                                 "C0A80014\x07SHOP"),
                                     std::string("\x01\x02\x05\x06\x09\x0A"),
                                     std::string("\x07"
                                                 "CAF\xC9\x07"
                                                 "BAR\x08"
                                                 "1\x09"
                                                 "4\x0A"
                                                 "1\x0B"
                                                 "pw"),
                                     std::string()})
        EXPECT_TRUE(SettingsBlockWellFormed(WifiBlock, block, "KVD-730")) << block;
    // Seven values for this model, where the KVD-730 row of the damaged replies has eight. The
    // printer's name is passed along with the block to both the check and the parser.
    EXPECT_TRUE(SettingsBlockWellFormed(GeneralBlock, "0,0,3,0,3,0,10", "ZR-4400"));
    EXPECT_TRUE(SettingsBlockWellFormed(LanBlock,
                                        "\x05"
                                        "00:1B:2C:3D:4E:5F\x04"
                                        "2710",
                                        "SQT-90"));
}

TEST_F(InformationPrinter, AClockReplyWithoutItsNulIsStillRead) {
    StartConnected(Model::RT37);
    // The seven two-digit fields and six blanks make 20 bytes, all of them present, so the NUL is
    // not needed. The bad reply with an X in the 21st place shows that other bytes there are still
    // refused.
    AnswerNextWith(BytesOf("24 02 29 04 13 05 09"));
    TDPrinter::ClockTime clock;
    ASSERT_TRUE(printer.ReadClock(clock));
    EXPECT_EQ(clock.second, 9);
}

struct ClockGateCase {
    std::string name;
    Model model;
    std::string firmware;
    // The time handed to SetClock. Rows about the model or firmware use Valid, so that the time
    // itself cannot be the reason for the refusal.
    TDPrinter::ClockTime clock;
};

class ClockGates : public InformationPrinter, public testing::WithParamInterface<ClockGateCase> {};

TEST_P(ClockGates, ARefusedClockSendsNothing) {
    StartConnected(GetParam().model, [](sim::PrinterConfig& c) { c.firmware = GetParam().firmware; });
    // The result is checked inside the watched call, and the empty list shows that the refusal
    // came before any byte of the command went out.
    EXPECT_EQ(CommandsOf([&] { EXPECT_FALSE(printer.SetClock(GetParam().clock)); }), Names{});
}

constexpr TDPrinter::ClockTime Valid{2024, 2, 29, 4, 13, 5, 9};

// The first three rows fail by model or firmware, the others by one field just outside its range:
// month 13, minute 60, weekday 7 and day 0. Weekdays therefore run from 0 to 6.
INSTANTIATE_TEST_SUITE_P(
    Conditions, ClockGates,
    testing::Values(ClockGateCase{"KvdFirmware111", Model::KVD730, "111", Valid},
                    ClockGateCase{"RT21", Model::RT21, "210", Valid},
                    ClockGateCase{"MVT26", Model::MVT26, "150", Valid},
                    ClockGateCase{"Month13", Model::KVD730, "215", {2024, 13, 1, 0, 0, 0, 0}},
                    ClockGateCase{"Minute60", Model::RT37, "130", {2024, 1, 1, 0, 0, 60, 0}},
                    ClockGateCase{"Weekday7", Model::RT37, "130", {2024, 1, 1, 7, 0, 0, 0}},
                    ClockGateCase{"Day0", Model::RT37, "130", {2024, 1, 0, 0, 0, 0, 0}}));

TEST_F(InformationPrinter, AKvdClockIsOfferedFromFirmware112) {
    // The lowest firmware that offers the clock. Together with the row for 111 above it fixes the
    // limit, here through ReadClock and there through SetClock.
    StartConnected(Model::KVD730, [](sim::PrinterConfig& c) { c.firmware = "112"; });
    TDPrinter::ClockTime clock;
    EXPECT_EQ(CommandsOf([&] { EXPECT_TRUE(printer.ReadClock(clock)); }), Names{"GS C"});
}

// --- Registers ---------------------------------------------------------------------------------

TEST_F(InformationPrinter, ARegisterWrittenIsReadBack) {
    StartConnected(Model::RT37);
    EXPECT_EQ(printer.ReadRegister(RegisterAutoOffLow), 30);
    ASSERT_TRUE(printer.WriteRegister(RegisterAutoOffLow, 44));
    // The register's number and value go out as decimal text with a blank between them and a NUL
    // at the end: 31 for the register, 44 for the value.
    EXPECT_EQ(LastCommand("GS )"), WithNul("\x1D)31 44"));
    EXPECT_EQ(printer.ReadRegister(RegisterAutoOffLow), 44);
    // Looks at the simulator's own state, so the value is known to have reached the printer and is
    // not merely remembered by the driver.
    EXPECT_EQ(simulator->Config().info.registers.at(RegisterAutoOffLow), 44);
}

TEST_F(InformationPrinter, AReadOnlyRegisterIsNotWritten) {
    StartConnected(Model::RT37);
    EXPECT_EQ(CommandsOf([&] { EXPECT_FALSE(printer.WriteRegister(RegisterScanner, 0)); }), Names{});
    // Nor does the printer take it when asked directly.
    const Bytes raw = WithNul("\x1D)6 0");
    // Sent as raw bytes, the command passes by the driver's check of the register. The read that
    // follows is handled after it, so a value still at 3 means that the printer refused the write.
    EXPECT_TRUE(printer.Send(raw.data(), raw.size()));
    EXPECT_EQ(printer.ReadRegister(RegisterScanner), 3);
}

struct RegisterReplyCase {
    std::string name;
    int number;
    Bytes reply;
    // The value to be read, or -1 where the reply is refused.
    int expected;
};

class RegisterReply : public InformationPrinter, public testing::WithParamInterface<RegisterReplyCase> {};

TEST_P(RegisterReply, IsReadOnlyWithinWhatArrived) {
    StartConnected(Model::RT37);
    AnswerNextWith(GetParam().reply);
    EXPECT_EQ(printer.ReadRegister(GetParam().number), GetParam().expected);
}

// A good reply repeats the register's number, then has a blank and a decimal value. The value ends
// at the NUL or, without one, at the last byte that arrived: 99 1234567 fills ten bytes and still
// gives 1234567. The row with only blanks behind the 6 makes the search for digits stop at the end
// of the reply.
INSTANTIATE_TEST_SUITE_P(Replies, RegisterReply,
                         testing::Values(RegisterReplyCase{"Register6", 6, WithNul("6 3"), 3},
                                         RegisterReplyCase{"Register30", 30, WithNul("30 2"), 2},
                                         RegisterReplyCase{"WrongEcho", 6, WithNul("5 3"), -1},
                                         RegisterReplyCase{"OneByte", 6, BytesOf("6"), -1},
                                         RegisterReplyCase{"NoBlank", 6, WithNul("63"), -1},
                                         RegisterReplyCase{"NoValue", 6, WithNul("6 "), -1},
                                         RegisterReplyCase{"NotDigits", 6, WithNul("6 x3"), -1},
                                         RegisterReplyCase{"TenBytesWithoutNul", 99, BytesOf("99 1234567"),
                                                           1234567},
                                         RegisterReplyCase{"BlankAtTheEnd", 6, BytesOf("6         "), -1}));

struct RegisterGateCase {
    std::string name;
    Model model;
    std::string firmware;
    int number;
};

class RegisterGates : public InformationPrinter, public testing::WithParamInterface<RegisterGateCase> {};

TEST_P(RegisterGates, ARegisterTheFirmwareDoesNotOfferIsNotAskedFor) {
    StartConnected(GetParam().model, [](sim::PrinterConfig& c) { c.firmware = GetParam().firmware; });
    // Reading and writing share one watched call, so a command sent by either of them would show
    // in the list.
    EXPECT_EQ(CommandsOf([&] {
                  EXPECT_EQ(printer.ReadRegister(GetParam().number), -1);
                  EXPECT_FALSE(printer.WriteRegister(GetParam().number, 1));
              }),
              Names{});
}

// The three rows named Before use the firmware just below the one in their name: 125 for registers
// 30 and 33, and 127 for register 6.
INSTANTIATE_TEST_SUITE_P(Conditions, RegisterGates,
                         testing::Values(RegisterGateCase{"Kvd", Model::KVD730, "215", 0},
                                         RegisterGateCase{"AutoOffBefore126", Model::RT37, "125", 30},
                                         RegisterGateCase{"UsbAutoOffBefore126", Model::RT37, "125", 33},
                                         RegisterGateCase{"ScannerBefore128", Model::RT37, "127", 6},
                                         RegisterGateCase{"Negative", Model::RT37, "130", -1}));

// --- Settings blocks ---------------------------------------------------------------------------

class GeneralSettingsBlock : public InformationPrinter, public testing::WithParamInterface<Model> {};

TEST_P(GeneralSettingsBlock, FieldsAreCountedFromTheSameFieldZeroOnEveryModel) {
    StartConnected(GetParam(), [](sim::PrinterConfig& c) {
        // The five values all differ, so a parser that is off by one field returns a wrong number
        // instead of a lucky match.
        c.info.general = sim::KvdGeneralSettings{
            .country = 2, .codePage = 9, .density = 5, .printSpeed = 1, .autoOffMinutes = 15};
    });
    std::string block;
    ASSERT_TRUE(printer.ReadSettingsBlock(GeneralBlock, block));
    const GeneralBlockFields general = ParseGeneralBlock(block, printer.PrinterName());
    EXPECT_EQ(general.country, 2);
    EXPECT_EQ(general.codePage, 9);
    EXPECT_EQ(general.density, 5);
    EXPECT_EQ(general.printSpeed, 1);
    EXPECT_EQ(general.autoOffMinutes, 15);
}

INSTANTIATE_TEST_SUITE_P(Models, GeneralSettingsBlock, testing::Values(Model::KVD730, Model::ZR4400),
                         [](const testing::TestParamInfo<Model>& model) {
                             // Names each case after its model. Without a generator, GoogleTest
                             // would number the cases instead.
                             return std::string(sim::ModelKey(model.param));
                         });

TEST(GeneralBlockFields, MissingAndMalformedFieldsReadAsMinusOne) {
    // The 3 is the fourth value and gives the country. Behind it come text, an empty value, a
    // negative number and then nothing, and each reads as -1; the -2 is not passed through.
    const GeneralBlockFields general = ParseGeneralBlock("0,0,0,3,x,,-2", "KVD-730");
    EXPECT_EQ(general.country, 3);
    EXPECT_EQ(general.codePage, -1);
    EXPECT_EQ(general.density, -1);
    EXPECT_EQ(general.printSpeed, -1);
    EXPECT_EQ(general.autoOffMinutes, -1);
}

TEST_F(InformationPrinter, ABlockThatFillsTheReplyWithoutItsNulEndsAfterItsLastByte) {
    StartConnected(Model::KVD730);
    // One identifier and 149 letters make 150 bytes without a NUL, more than a block may hold. The
    // driver has to stop at its own limit and still clear away the rest of the reply.
    AnswerNextWith(BytesOf("\x07" + std::string(149, 'B')));
    std::string block;
    ASSERT_TRUE(printer.ReadSettingsBlock(WifiBlock, block));
    // The identifier counts towards SettingsBlockMax, which leaves one character less for the
    // letters.
    EXPECT_EQ(block, "\x07" + std::string(SettingsBlockMax - 1, 'B'));
    EXPECT_EQ(printer.ReadInfo(InfoVoltage), 78) << "the rest of the packet was not taken as the next reply";
}

TEST_F(InformationPrinter, NoBlockFromAPrinterWithoutTheModuleFails) {
    StartConnected(Model::KVD630);
    std::string block = "kept";
    // The LAN block is asked for even on an RT21 in the table below, so this case is about a
    // printer that has nothing to answer with, not about a firmware limit. The caller's string
    // must survive the failure.
    EXPECT_FALSE(printer.ReadSettingsBlock(LanBlock, block));
    EXPECT_EQ(block, "kept");
}

struct BlockGateCase {
    std::string name;
    Model model;
    std::string firmware;
    // The block is chosen by a character, not a number, which is why the last row can pass an x.
    char digit;
    bool offered;
};

class BlockGates : public InformationPrinter, public testing::WithParamInterface<BlockGateCase> {};

TEST_P(BlockGates, ABlockIsAskedForOnlyFromTheFirmwareThatHasIt) {
    StartConnected(GetParam().model, [](sim::PrinterConfig& c) { c.firmware = GetParam().firmware; });
    std::string block;
    // The result of the read is ignored on purpose. Only the question counts here, as a printer
    // may be asked for a block and still have none to give.
    const Names sent = CommandsOf([&] { printer.ReadSettingsBlock(GetParam().digit, block); });
    EXPECT_EQ(sent, GetParam().offered ? Names{"ESC s"} : Names{});
}

// Three limits are tested from both sides: the general block at 140 and 141, Bluetooth at 153 and
// 154, and Wi-Fi at 166 and 167. On an RT37 the general block is refused even at 215.
INSTANTIATE_TEST_SUITE_P(Conditions, BlockGates,
                         testing::Values(BlockGateCase{"General140", Model::KVD730, "140", '1', false},
                                         BlockGateCase{"General141", Model::KVD730, "141", '1', true},
                                         BlockGateCase{"GeneralOnRT37", Model::RT37, "215", '1', false},
                                         BlockGateCase{"Bluetooth153", Model::KVD730, "153", '5', false},
                                         BlockGateCase{"Bluetooth154", Model::KVD730, "154", '5', true},
                                         BlockGateCase{"Wifi166", Model::KVD730, "166", '6', false},
                                         BlockGateCase{"Wifi167", Model::KVD730, "167", '6', true},
                                         BlockGateCase{"LanOnAnyPrinter", Model::RT21, "210", '4', true},
                                         BlockGateCase{"NotADigit", Model::KVD730, "215", 'x', false}));

TEST(NetworkBlocks, FieldsAreFoundByIdentifierAndAddressesDecoded) {
    // Addresses are eight hex digits, two for each part: C0 A8 00 0A gives 192.168.0.10. The port
    // is hex as well, 2710 being 10000, while the MAC address is taken as it stands.
    const LanBlockFields lan = ParseLanBlock("\x01"
                                             "C0A8000A\x02"
                                             "FFFFFF00\x03\x04"
                                             "2710\x05"
                                             "00:1B:2C");
    EXPECT_EQ(lan.address, "192.168.0.10");
    EXPECT_EQ(lan.mask, "255.255.255.0");
    EXPECT_EQ(lan.gateway, "") << "an empty value clears the field";
    EXPECT_EQ(lan.port, "10000");
    EXPECT_EQ(lan.mac, "00:1B:2C");

    // A value that cannot be decoded gives an empty text, as an empty value does, but the field
    // still counts as present. A field that does not appear has no value at all, and a caller has
    // to keep the two apart.
    const LanBlockFields bad = ParseLanBlock("\x01"
                                             "C0A8000\x04"
                                             "27G0");
    EXPECT_EQ(bad.address, "") << "seven hex digits are no address";
    EXPECT_EQ(bad.port, "");
    EXPECT_FALSE(bad.mask.has_value()) << "a field that does not appear leaves its control alone";
}

TEST(NetworkBlocks, AWifiBlockWithOnlyAddressAndSsidChangesOnlyThose) {
    const WifiBlockFields wifi = ParseWifiBlock("\x01"
                                                "C0A80114\x07"
                                                "SHOP");
    EXPECT_EQ(wifi.address, "192.168.1.20");
    EXPECT_EQ(wifi.ssid, "SHOP");
    // The fields are tested for being present, not for their value: a dhcp field holding false
    // would count as present and fail the case.
    EXPECT_FALSE(wifi.mask || wifi.dhcp || wifi.port || wifi.mode || wifi.channel || wifi.security ||
                 wifi.keyIndex || wifi.password);
}

TEST(NetworkBlocks, TheWifiSecurityFieldsRunIntoTheirSuccessors) {
    // Identifiers 10 and 11 are not below 0x0A, so the values before them run on through them.
    const WifiBlockFields wifi = ParseWifiBlock("\x03"
                                                "F\x05"
                                                "1\x06"
                                                "B\x08"
                                                "1\x09"
                                                "4\x0A"
                                                "3\x0B"
                                                "secret");
    EXPECT_EQ(wifi.dhcp, false);
    EXPECT_EQ(wifi.mode, 1);
    EXPECT_EQ(wifi.channel, 11);
    EXPECT_EQ(wifi.security, 4);
    EXPECT_EQ(wifi.keyIndex, 3);
    EXPECT_EQ(wifi.password, "secret");
    // These numeric fields are present with empty values and read as 0, unlike fields that do not
    // appear, which stay without a value.
    const WifiBlockFields empty = ParseWifiBlock("\x05\x06\x09\x0A");
    EXPECT_EQ(empty.mode, 0);
    EXPECT_EQ(empty.channel, 0);
    EXPECT_EQ(empty.security, 0);
    EXPECT_EQ(empty.keyIndex, 0);
}

TEST(NetworkBlocks, BluetoothFieldsAreTakenBetweenIdentifiers) {
    const BluetoothBlockFields bluetooth = ParseBluetoothBlock("\x01"
                                                               "1\x02"
                                                               "0042\x03"
                                                               "KVD-730 SHOP");
    EXPECT_TRUE(bluetooth.savePairing);
    // The key is kept as text. As a number, 0042 would lose its leading zeros.
    EXPECT_EQ(bluetooth.key, "0042");
    EXPECT_EQ(bluetooth.name, "KVD-730 SHOP");
    // The block ends after its first field. Key and name are then empty texts, so for Bluetooth an
    // absent field looks the same as an empty one, unlike in the LAN and Wi-Fi blocks.
    const BluetoothBlockFields shortBlock = ParseBluetoothBlock("\x01"
                                                                "0");
    EXPECT_FALSE(shortBlock.savePairing);
    EXPECT_EQ(shortBlock.key, "");
    EXPECT_EQ(shortBlock.name, "");
}

TEST_F(InformationPrinter, TheSimulatedBlocksReadAsTheirModelsSayTheyAre) {
    // Nothing is configured here, so the case runs the simulator's own blocks through the whole
    // path of request, reply and parser, where the cases above gave the parsers text written by
    // hand.
    StartConnected(Model::KVD730);
    std::string block;
    ASSERT_TRUE(printer.ReadSettingsBlock(WifiBlock, block));
    const WifiBlockFields wifi = ParseWifiBlock(block);
    EXPECT_EQ(wifi.ssid, "QUILLSET");
    EXPECT_EQ(wifi.dhcp, true);
    ASSERT_TRUE(printer.ReadSettingsBlock(BluetoothBlock, block));
    EXPECT_EQ(ParseBluetoothBlock(block).name, "KVD-730");
}
