/*
 * Sends settings to a simulated printer and checks them in up to three places: the bytes of the
 * command, the state the simulator ends up with, and the fields parsed from the settings block
 * read back. Most command builders return an optional that is empty for a value they refuse, so
 * the limits can be tested without a printer. The fixture tests connect first and send through
 * SendCommand or the driver's own methods, while CommandsOf gives the names of the commands an
 * action caused. Order matters in places: the KVD general settings show only behind the store
 * command, and the port changes speed after the command that changes the printer's.
 */
#include "InformationFixture.h"
#include "driver/InformationTables.h"
#include "driver/SettingsBlocks.h"
#include "driver/SettingsCommands.h"

#include <string>

using namespace quillset;
using sim::Model;

namespace {

// The builders return arrays of several sizes as well as byte vectors, so this takes whatever has
// data() and size(). The result is that of Send, which the callers assert where a later step
// depends on it.
template <typename Command> bool SendCommand(TDPrinter& printer, const Command& command) {
    return printer.Send(command.data(), command.size());
}

} // namespace

// --- Density and line spacing ------------------------------------------------------------------

TEST_F(InformationPrinter, DensityIsSentOnlyWhenItChanges) {
    StartConnected(Model::RT37);
    // A new connection counts as standing at density 3, so asking for 3 succeeds without any
    // traffic.
    EXPECT_EQ(CommandsOf([&] { EXPECT_TRUE(printer.SetDensity(3)); }), Names{}) << "3 after every connect";
    // A refused value sends nothing either; the result alone tells it from a density already set.
    EXPECT_EQ(CommandsOf([&] { EXPECT_FALSE(printer.SetDensity(6)); }), Names{});
    EXPECT_EQ(CommandsOf([&] { EXPECT_TRUE(printer.SetDensity(5)); }), Names{"ESC Y"});
    EXPECT_EQ(simulator->State().intensity, 5);
    // The same value again is compared with the one just sent and not repeated.
    EXPECT_EQ(CommandsOf([&] { EXPECT_TRUE(printer.SetDensity(5)); }), Names{});
}

struct SpacingCase {
    // Wider than the byte that is sent, so that 300 reaches the driver whole.
    unsigned asked;
    std::uint8_t sent;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as the
// struct.
void PrintTo(const SpacingCase& c, std::ostream* out) {
    *out << c.asked;
}

class LineSpacing : public InformationPrinter, public testing::WithParamInterface<SpacingCase> {};

// Values are clamped and not cut to their low byte: 300 is sent as 255, where a plain cast would
// give 44, and 0 becomes 1. The driver's state keeps the value that was sent, not the one asked
// for.
TEST_P(LineSpacing, IsForcedIntoOneTo255AndStored) {
    StartConnected(Model::KVD730);
    EXPECT_TRUE(printer.SetLineSpacing(GetParam().asked));
    EXPECT_EQ(LastCommand("ESC 3"), (Bytes{0x1B, 0x33, GetParam().sent}));
    EXPECT_EQ(printer.State.LineSpacing, GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(Values, LineSpacing,
                         testing::Values(SpacingCase{0, 1}, SpacingCase{300, 255}, SpacingCase{255, 255},
                                         SpacingCase{34, 34}));

// --- KVD general settings ----------------------------------------------------------------------

TEST_F(InformationPrinter, KvdSettingsTakeEffectWhenStoredAndReadBackInTheGeneralBlock) {
    StartConnected(Model::KVD730);
    // Each builder's result is dereferenced unchecked, which holds because these values lie inside
    // the limits tested further down.
    ASSERT_TRUE(SendCommand(printer, *AutoOffCommand(20)));
    ASSERT_TRUE(SendCommand(printer, *CodePageCommand(17)));
    ASSERT_TRUE(SendCommand(printer, *CountryCommand(13)));
    ASSERT_TRUE(SendCommand(printer, *KvdDensityCommand(6)));
    ASSERT_TRUE(SendCommand(printer, *KvdLineSpacingCommand(40)));
    std::string block;
    ASSERT_TRUE(printer.ReadSettingsBlock(GeneralBlock, block));
    // The printer has taken the commands by now, yet the block still shows the old code page: they
    // wait for the store command.
    EXPECT_EQ(ParseGeneralBlock(block, printer.PrinterName()).codePage, 0) << "not stored yet";

    ASSERT_TRUE(SendCommand(printer, StoreKvdSettingsCommand));
    // Read afresh, since the text fetched before the store holds the old values.
    ASSERT_TRUE(printer.ReadSettingsBlock(GeneralBlock, block));
    const GeneralBlockFields general = ParseGeneralBlock(block, printer.PrinterName());
    EXPECT_EQ(general.autoOffMinutes, 20);
    EXPECT_EQ(general.codePage, 17);
    EXPECT_EQ(general.country, 13);
    EXPECT_EQ(general.density, 6);
    // The line spacing is compared in the simulator's own configuration instead of in the parsed
    // fields.
    EXPECT_EQ(simulator->Config().info.general->lineSpacing, 40);
}

// Most rows sit just past a limit: 60 minutes are accepted and 61 are not, and a density is
// refused on both sides, at 7 and at -1. Unlike SetLineSpacing, which turns 0 into 1, the KVD
// builder gives no command for a spacing of 0.
TEST(KvdSettingsCommands, RefuseValuesThePrinterDoesNotTake) {
    EXPECT_EQ(*AutoOffCommand(60), (OneByteCommand{0x1B, 'x', 60}));
    EXPECT_FALSE(AutoOffCommand(61));
    EXPECT_FALSE(CodePageCommand(20));
    EXPECT_FALSE(CountryCommand(14));
    EXPECT_FALSE(KvdDensityCommand(7));
    EXPECT_FALSE(KvdDensityCommand(-1));
    EXPECT_FALSE(KvdLineSpacingCommand(0)) << "a line spacing of 0 is not sent";
}

TEST_F(InformationPrinter, TheSwitchesGoOutAsTenDigitsSw1First) {
    StartConnected(Model::KVD730);
    const std::array<bool, SwitchCount> switches{true,  false, true,  true, false,
                                                 false, false, false, true, true};
    const auto command = SwitchesCommand(switches);
    // GS ) is followed by one digit for each switch, '1' for on, with the array's first element in
    // front.
    EXPECT_EQ(Bytes(command.begin(), command.end()), BytesOf("\x1D)1011000011"));
    ASSERT_TRUE(SendCommand(printer, command));
    EXPECT_EQ(simulator->Config().info.switches, "1011000011");

    // The next identification reports them.
    printer.Disconnect();
    // The switches come with the identification, so the driver learns the new ones by connecting
    // again.
    ASSERT_TRUE(Connect());
    // Listed in the order of the switches, so that one index serves both arrays.
    const std::array<Feature, SwitchCount> names{
        Feature::Switch1, Feature::Switch2, Feature::Switch3, Feature::Switch4, Feature::Switch5,
        Feature::Switch6, Feature::Switch7, Feature::Switch8, Feature::Switch9, Feature::Switch10};
    for (std::size_t i = 0; i < SwitchCount; ++i)
        EXPECT_EQ(printer.HasFeature(names[i]), switches[i]) << "SW" << i + 1;
}

// --- Serial speed ------------------------------------------------------------------------------

struct SpeedCase {
    Family family;
    // The position in SerialSpeeds, not a speed.
    std::size_t index;
    // The byte behind ESC S, which need not equal the index: for index 5 the KVD family sends 7
    // and the RT-37 sends 4.
    std::uint8_t code;
};

// The family is printed as its number and the index as the speed it stands for, which makes a
// failed row readable.
void PrintTo(const SpeedCase& c, std::ostream* out) {
    *out << "family" << int(c.family) << "_" << SerialSpeeds[c.index];
}

class SpeedCodes : public testing::TestWithParam<SpeedCase> {};

// The optional is compared as a whole: an empty one differs from any command, so a pair refused by
// mistake fails the test and is not dereferenced.
TEST_P(SpeedCodes, DifferByFamily) {
    EXPECT_EQ(SpeedCommand(GetParam().family, GetParam().index),
              (OneByteCommand{0x1B, 'S', GetParam().code}));
}

// The RT-37 sends the code of 19200 for 38400.
INSTANTIATE_TEST_SUITE_P(Families, SpeedCodes,
                         testing::Values(SpeedCase{Family::KVD, 5, 7}, SpeedCase{Family::RT37, 5, 4},
                                         SpeedCase{Family::KVD, 6, 5}, SpeedCase{Family::KVD, 7, 6},
                                         SpeedCase{Family::RT37, 7, 6}, SpeedCase{Family::RT37, 0, 0}));

// The indexes run from 0 to 7, so 8 is past the end. The RT-21 gets no command even for an index
// that lies in the range.
TEST(SpeedCommands, NoCodeForOtherFamiliesOrIndexes) {
    EXPECT_FALSE(SpeedCommand(Family::RT21, 3));
    EXPECT_FALSE(SpeedCommand(Family::KVD, 8));
    EXPECT_FALSE(RT37SpeedChangeCommand(8));
}

// Collects the text lines in the order they were printed and leaves out logos and raster bands.
std::vector<std::string> PrintedLines(const sim::PrinterSimulator& simulator) {
    std::vector<std::string> lines;
    for (const sim::PaperLine& line : simulator.Paper())
        if (line.kind == sim::PaperKind::Text)
            lines.push_back(line.text);
    return lines;
}

// The serial number has 28 characters and makes a line of 36 with "Serial: " in front. That is too
// long for the KVD-630's head but fits the KVD-730's, so one configuration serves both self-test
// layouts. The general block must be present, as it is written through without a check.
void LongSerial(sim::PrinterConfig& config) {
    config.info.serial = "TRV630042KV04-0000-1111-2222";
    config.info.general->codePage = 9;
    config.info.general->density = 5;
}

// The printer acknowledges the send at the old speed and runs at the new one behind it, which for
// "38400" is 19200, the speed of the code the RT-37 takes: the port follows it there.
TEST_F(InformationPrinter, TheRT37SpeedChangeStoresAndPrintsTheSelfTestInOneSend) {
    StartConnected(Model::RT37);
    const auto command = *RT37SpeedChangeCommand(5);
    // Three commands in one array: speed code 4, the store, and the self-test. Sent one by one,
    // those behind the first would leave at the old speed for a printer already running at the new
    // one.
    EXPECT_EQ(Bytes(command.begin(), command.end()), (Bytes{0x1B, 0x53, 0x04, 0x1B, 0x3E, 0x00, 0x1B, 0x54}));
    EXPECT_EQ(SpeedTakenFor(Family::RT37, 5), 19200u);
    EXPECT_EQ(CommandsOf([&] {
                  SendCommand(printer, command);
                  // Follows the send directly, and with 19200 and not the 38400 that index 5
                  // stands for, because the port has to match the code the printer received.
                  EXPECT_TRUE(printer.SwitchSpeed(19200));
              }),
              (Names{"ESC S", "ESC >", "ESC T"}));
    EXPECT_EQ(simulator->Config().speed, 19200u);
    EXPECT_EQ(printer.Speed(), 19200u);
    EXPECT_EQ(Frames(sim::FrameKind::Data).size(), 2u) << "one frame for the command, one for the round trip";
    const sim::PrinterState state = simulator->State();
    // The code stored is the one sent, 4, and not the index 5.
    EXPECT_EQ(state.settings.speedCode, 4);
    EXPECT_EQ(state.settings.stores, 1);
    EXPECT_EQ(PrintedLines(*simulator).front(), "SELF TEST");
    EXPECT_EQ(PrintedLines(*simulator)[1], "Printer: RT37 Mobile");
}

// --- User text, printed line and self-test -----------------------------------------------------

TEST_F(InformationPrinter, TheUserTextCarriesItsLength) {
    StartConnected(Model::RT37);
    // This text holds control bytes, so the comparison also shows that they arrive unchanged.
    const std::string text = *ProfileUserText(2);
    ASSERT_TRUE(printer.SetUserText(text));
    EXPECT_EQ(simulator->Config().info.userText, text);
    // 255 characters are the most that is accepted; one more is refused before anything is sent.
    const std::string longest(255, 'U');
    ASSERT_TRUE(printer.SetUserText(longest));
    EXPECT_EQ(simulator->Config().info.userText, longest);
    EXPECT_EQ(CommandsOf([&] { EXPECT_FALSE(printer.SetUserText(std::string(256, 'U'))); }), Names{});
}

// The text between the two commands is 14 characters wide in both profiles: "Set for:" with six
// blanks, or blanks alone for profile 0, which has no name behind it. An index of 6 gives no text.
TEST(ProfileUserText, NamesTheProfileBehindTheTextCommands) {
    EXPECT_EQ(ProfileUserText(0), "\x1B\x20\x02" + std::string(14, ' ') + "\x1B\x47\x31");
    EXPECT_EQ(ProfileUserText(2), "\x1B\x20\x02"
                                  "Set for:      \x1B\x47\x31"
                                  "Palm Z22");
    EXPECT_FALSE(ProfileUserText(6));
}

TEST_F(InformationPrinter, APrintedLineUsesTheStoredAlignment) {
    StartConnected(Model::RT37);
    // PrintLine is given no alignment; it takes the one held in the driver's state.
    printer.State.Alignment = 1;
    ASSERT_TRUE(printer.PrintLine("USE SETTINGS: Serial Only"));
    // An empty text still takes a line of its own on the paper.
    ASSERT_TRUE(printer.PrintLine(""));
    const auto paper = simulator->Paper();
    ASSERT_EQ(paper.size(), 2u);
    EXPECT_EQ(paper[0].text, "USE SETTINGS: Serial Only");
    EXPECT_EQ(paper[0].alignment, 1);
    EXPECT_EQ(paper[1].text, "");
}

// The self-test reports through LastResult, which it sets itself: a scanner query that failed
// before says nothing of this print, and a print the printer did not take is no success.
TEST_F(InformationPrinter, TheSelfTestReportsWhetherThePrinterTookIt) {
    StartConnected(Model::KVD730);
    EXPECT_TRUE(printer.PrintSelfTest(false));
    EXPECT_TRUE(printer.PrintSelfTest(true));
    // Plants a failure left by some earlier operation, so that Done afterwards can only come from
    // the print itself.
    printer.LastResult = BarcodeResult::NoAnswer;
    EXPECT_TRUE(printer.PrintSelfTest(false));
    EXPECT_EQ(printer.LastResult, BarcodeResult::Done);
    // From here on the printer refuses what it is sent, so the next print has to fail and replace
    // the Done left by the one before.
    simulator->Update([](sim::PrinterConfig& config) { config.faults.errorReplies = -1; });
    EXPECT_FALSE(printer.PrintSelfTest(false));
    EXPECT_EQ(printer.LastFailure(), StepFailure::Refused);
    EXPECT_NE(printer.LastResult, BarcodeResult::Done);
    std::vector<std::string> titles;
    // The ending matches the titles of the short and the long self-test and skips their other
    // lines. Four prints were asked for and three titles are expected.
    for (const std::string& line : PrintedLines(*simulator))
        if (line.ends_with("SELF TEST"))
            titles.push_back(line);
    EXPECT_EQ(titles, (std::vector<std::string>{"SELF TEST", "LONG SELF TEST", "SELF TEST"}))
        << "the refused one printed nothing";
}

// What a printer's self-test shows of itself, a line to each, a line too long for the head
// broken at a space.
TEST_F(InformationPrinter, TheSelfTestShowsWhatThePrinterHoldsWrappedAtTheHead) {
    StartConnected(Model::KVD630, LongSerial);
    ASSERT_TRUE(printer.PrintSelfTest(false));
    // The serial line is broken at its one blank, which is dropped: the label stays on a line of
    // its own and the 28 characters follow on the next.
    EXPECT_EQ(PrintedLines(*simulator),
              (std::vector<std::string>{"SELF TEST", "Printer: KVD-630", "Firmware: 215",
                                        "Serial:", "TRV630042KV04-0000-1111-2222", "Speed: 115200 bit/s",
                                        "Code page: 866", "Density: 5", "Switches on: SW1"}));
}

TEST_F(InformationPrinter, TheSelfTestOfAWideHeadKeepsALongerLineWhole) {
    StartConnected(Model::KVD730, LongSerial);
    ASSERT_TRUE(printer.PrintSelfTest(false));
    const std::vector<std::string> lines = PrintedLines(*simulator);
    // Stops the test here if the print came out short, since the fourth line is read by its index.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], "Serial: TRV630042KV04-0000-1111-2222");
    EXPECT_EQ(lines.back(), "Switches on: SW1 SW9");
}

// --- Addresses ---------------------------------------------------------------------------------

struct AddressCase {
    std::string text;
    // The four bytes as eight hex digits; nullopt where the text is no address.
    std::optional<std::string> hex;
};

// The quotes make blanks at either end, and an empty text, visible in the output.
void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class AddressText : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressText, NeedsFourIntegerFieldsAndKeepsTheirLowBytes) {
    const std::optional<IpAddress> address = ParseAddress(GetParam().text);
    ASSERT_EQ(address.has_value(), GetParam().hex.has_value());
    if (address) {
        EXPECT_EQ(HexText(*address), *GetParam().hex);
    }
}

// Blanks around a number are ignored, but a field of blanks alone is no number. A dot at the end
// opens a fifth field and is refused, as are three fields, an empty one and a letter.
INSTANTIATE_TEST_SUITE_P(
    Edits, AddressText,
    testing::Values(AddressCase{"192.168.0.10", "C0A8000A"}, AddressCase{"192.168.  1. 20 ", "C0A80114"},
                    AddressCase{"  10 .0 .0 .1", "0A000001"}, AddressCase{"300.1.1.1", "2C010101"},
                    AddressCase{"   .   .   .   ", std::nullopt}, AddressCase{"192.168.0.10.", std::nullopt},
                    AddressCase{"192.168.0", std::nullopt}, AddressCase{"192.168..10", std::nullopt},
                    AddressCase{"192.168.0.x", std::nullopt}, AddressCase{"", std::nullopt}));

// --- WiFi, LAN and Bluetooth -------------------------------------------------------------------

WifiSettings ShopWifi() {
    // A set of values that the builder accepts. The tests below change single fields of it, so
    // that a different result can be put down to that change.
    WifiSettings wifi;
    wifi.address = *ParseAddress("192.168.1.20");
    wifi.mask = *ParseAddress("255.255.255.0");
    wifi.dhcp = false;
    wifi.port = 9100;
    wifi.mode = 0;
    wifi.channel = 11;
    wifi.ssid = "SHOP";
    wifi.security = 0;
    wifi.keyIndex = 1;
    wifi.password = "pw";
    return wifi;
}

TEST(WifiSettingsCommand, LaysOutEveryFieldBehindItsIdentifier) {
    // Each field follows an identifier byte, 1 to 0x0B. Addresses are eight hex digits, port 9100
    // is 238C and channel 11 is B. The literal is broken after each identifier because a hex
    // escape runs on through every hex digit behind it: "\x01C0" would be read as one character.
    // The closing NUL is added as a character, since a string built from a literal stops before
    // it.
    const Bytes expected = BytesOf(std::string("\x1ByWAN:\x01"
                                               "C0A80114\x02"
                                               "FFFFFF00\x03"
                                               "F\x04"
                                               "238C\x05"
                                               "0\x06"
                                               "B\x07"
                                               "SHOP\x08"
                                               "0\x09"
                                               "0\x0A"
                                               "1\x0B"
                                               "pw") +
                                   '\0');
    EXPECT_EQ(*WifiSettingsCommand(ShopWifi()), expected);
    WifiSettings secured = ShopWifi();
    secured.security = 4;
    const Bytes command = WifiSettingsCommand(secured)->bytes;
    // With security 4 field 8 changes from '0' to '1' and field 9 carries the 4, so the two have
    // to agree. Only this stretch is searched for, as the full layout is compared above.
    const Bytes securityField{0x08, '1', 0x09, '4'};
    EXPECT_NE(std::search(command.begin(), command.end(), securityField.begin(), securityField.end()),
              command.end());
}

// Each refusal starts again from the valid settings, so one field at a time is at fault.
TEST(WifiSettingsCommand, RefusesTextsThatWouldBreakTheLayout) {
    WifiSettings wifi = ShopWifi();
    // 0x07 is the identifier that stands before the SSID itself.
    wifi.ssid = std::string("SH\x07OP");
    EXPECT_FALSE(WifiSettingsCommand(wifi)) << "a control byte would start a field of its own";
    wifi = ShopWifi();
    wifi.password = std::string(32, 'p');
    EXPECT_FALSE(WifiSettingsCommand(wifi));
    wifi = ShopWifi();
    wifi.channel = 13;
    EXPECT_FALSE(WifiSettingsCommand(wifi));
    wifi = ShopWifi();
    wifi.security = 6;
    EXPECT_FALSE(WifiSettingsCommand(wifi));
    wifi = ShopWifi();
    // The longest SSID shown to pass has 31 characters; a password of 32 is refused above.
    wifi.ssid = std::string(31, 's');
    EXPECT_TRUE(WifiSettingsCommand(wifi));
}

TEST_F(InformationPrinter, WifiSettingsWrittenAreReadBackFromTheWifiBlock) {
    StartConnected(Model::KVD730);
    WifiSettings wifi = ShopWifi();
    // These three differ from the values in ShopWifi, so the test covers a second set of them on
    // the way out and back.
    wifi.mode = 1;
    wifi.security = 3;
    wifi.keyIndex = 2;
    ASSERT_TRUE(SendCommand(printer, *WifiSettingsCommand(wifi)));
    std::string block;
    // No store command goes between: unlike the KVD general settings, these can be read back as
    // soon as they are sent.
    ASSERT_TRUE(printer.ReadSettingsBlock(WifiBlock, block));
    const WifiBlockFields read = ParseWifiBlock(block);
    // The block's hex comes back as text for display: dotted addresses and a decimal port, while
    // mode, channel and security are numbers.
    EXPECT_EQ(read.address, "192.168.1.20");
    EXPECT_EQ(read.mask, "255.255.255.0");
    EXPECT_EQ(read.dhcp, false);
    EXPECT_EQ(read.port, "9100");
    EXPECT_EQ(read.mode, 1);
    EXPECT_EQ(read.channel, 11);
    EXPECT_EQ(read.ssid, "SHOP");
    EXPECT_EQ(read.security, 3);
    EXPECT_EQ(read.keyIndex, 2);
    EXPECT_EQ(read.password, "pw");
}

TEST_F(InformationPrinter, LanSettingsWrittenAreReadBackAndKeepTheMacAddress) {
    StartConnected(Model::SQT90);
    LanSettings lan;
    lan.address = *ParseAddress("10.1.2.3");
    lan.mask = *ParseAddress("255.0.0.0");
    lan.gateway = *ParseAddress("10.0.0.254");
    // 10001 is 0x2711, sent as the four digits at the end of the command.
    lan.port = 10001;
    const CommandBytes command = LanSettingsCommand(lan);
    EXPECT_EQ(command, BytesOf(std::string("\x1ByLAN:\x01"
                                           "0A010203\x02"
                                           "FF000000\x03"
                                           "0A0000FE\x04"
                                           "2711") +
                               '\0'));
    ASSERT_TRUE(SendCommand(printer, command));
    std::string block;
    ASSERT_TRUE(printer.ReadSettingsBlock(LanBlock, block));
    const LanBlockFields read = ParseLanBlock(block);
    EXPECT_EQ(read.address, "10.1.2.3");
    EXPECT_EQ(read.mask, "255.0.0.0");
    EXPECT_EQ(read.gateway, "10.0.0.254");
    EXPECT_EQ(read.port, "10001");
    // The command has no field for the MAC address, so the printer must keep its own when the
    // other fields are replaced.
    EXPECT_EQ(read.mac, "00:1B:2C:3D:4E:5F");
}

TEST_F(InformationPrinter, BluetoothSettingsWrittenAreReadBack) {
    StartConnected(Model::KVD630);
    // The pairing command has no closing NUL, unlike those for the key and the name.
    EXPECT_EQ(SavePairingCommand(false), (std::array<std::uint8_t, 7>{0x1B, 'p', 'a', 'i', 'r', '=', '0'}));
    ASSERT_TRUE(SendCommand(printer, SavePairingCommand(false)));
    ASSERT_TRUE(SendCommand(printer, *PairingKeyCommand("9876")));
    ASSERT_TRUE(printer.BluetoothNameOffered());
    ASSERT_TRUE(SendCommand(printer, *BluetoothNameCommand("COUNTER 2")));
    // The name stands behind identifier 3. The literal is split there because the C of COUNTER is
    // a hex digit and would join the escape.
    EXPECT_EQ(LastCommand("ESC yBTH:"), BytesOf(std::string("\x1ByBTH:\x03"
                                                            "COUNTER 2") +
                                                '\0'));
    std::string block;
    ASSERT_TRUE(printer.ReadSettingsBlock(BluetoothBlock, block));
    const BluetoothBlockFields read = ParseBluetoothBlock(block);
    EXPECT_FALSE(read.savePairing);
    EXPECT_EQ(read.key, "9876");
    EXPECT_EQ(read.name, "COUNTER 2");
}

// A key has one to eight characters: eight are accepted, none or nine are not. A name of 32 is too
// long.
TEST(BluetoothCommands, KeyAndNameLimits) {
    EXPECT_EQ(*PairingKeyCommand("12345678"), BytesOf(std::string("\x1Bpwd=12345678") + '\0'));
    EXPECT_FALSE(PairingKeyCommand(""));
    EXPECT_FALSE(PairingKeyCommand("123456789"));
    EXPECT_FALSE(BluetoothNameCommand(std::string(32, 'N')));
    // The explicit length keeps the NUL inside the string; without it the string would be just
    // "A", and the refusal would not be tested.
    EXPECT_FALSE(BluetoothNameCommand(std::string("A\0B", 3)));
}

TEST_F(InformationPrinter, TheBluetoothNameIsOfferedFromKvdFirmware154) {
    // One version below the first that offers the name.
    StartConnected(Model::KVD730, [](sim::PrinterConfig& c) { c.firmware = "153"; });
    EXPECT_FALSE(printer.BluetoothNameOffered());
    // The line to the first printer is closed before a simulator of another model is started for
    // the same driver object.
    printer.Disconnect();
    Start(Model::RT37);
    ASSERT_TRUE(Connect());
    // The RT-37 runs its default firmware here: the offer belongs to the KVD family, so the model
    // alone rules it out.
    EXPECT_FALSE(printer.BluetoothNameOffered());
}
