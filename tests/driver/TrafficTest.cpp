/*
 * Runs the driver's operations against a simulated printer and checks the traffic lines that come
 * of them. A TrafficRecord is set as the sink, gathers the events in order and gives them back as
 * bare meanings, as full lines, or as lines without their times. The exchange tests start a model,
 * attach the record, connect, run the operation, disconnect and then read the record. The tests of
 * secrets repeat an exchange with secrets of different lengths and compare the traces. The
 * recorder's hiding and the naming of commands are also tested directly, with bytes given by hand.
 */
#include "link/Traffic.h"

#include "SimulatedPrinter.h"
#include "driver/InformationTables.h"
#include "driver/LogoPaperTables.h"
#include "driver/PrinterInformation.h"
#include "driver/SettingsCommands.h"
#include "driver/TrafficNames.h"
#include "driver/TrafficRecorder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

using namespace quillset;
using quillset::sim::Model;

namespace {

// Keeps a copy of each event in the order it was reported, so that a test can look at the whole
// exchange after it has ended. Nothing is filtered on the way in; each view below leaves out what
// it does not need.
class TrafficRecord : public TrafficSink {
public:
    void OnTraffic(const TrafficEvent& event) override { events.push_back(event); }

    // What the driver sent and what it made of each reply: the lines a reader of the view reads
    // first. The link's own headers (polls, acknowledgements) are left out.
    std::vector<std::string> Meanings() const {
        std::vector<std::string> lines;
        // A time measured in a wait differs from run to run, so "timed out after 250 ms" becomes
        // "timed out after N ms" and can be compared with a fixed text.
        for (const TrafficEvent& event : events)
            if (event.kind != TrafficKind::Header)
                lines.push_back(
                    std::string(DirectionMark(event.direction)) + " " + event.channel + " " +
                    std::regex_replace(event.meaning, std::regex("after [0-9]+ ms"), "after N ms"));
        return lines;
    }
    // Unlike Meanings(), this keeps the link headers and the hex, which is why the tests search it
    // for leaked bytes and print it when an expectation fails.
    std::string Text() const {
        std::string text;
        for (const TrafficEvent& event : events)
            text += TrafficLine(event) + "\n";
        return text;
    }
    // The lines without what differs from run to run whatever the printer holds: the times, and how
    // often the driver polled while a wait ran out (the empty polls).
    std::string Timeless() const {
        std::string text;
        for (const TrafficEvent& event : events) {
            // A longer wait holds more polls, so both halves of an empty one go: the poll and its
            // "nothing waiting". The polls that did find a reply are dropped as well, but the
            // header that answered them stays in the text.
            const bool emptyPoll =
                event.meaning.starts_with("poll channel") || event.meaning == "nothing waiting";
            // The first alternative takes the padding before a line's time along with the digits.
            // Without it "   12 ms" and " 1234 ms" would leave different numbers of spaces behind,
            // and two equal exchanges would compare as different.
            if (!emptyPoll)
                text += std::regex_replace(TrafficLine(event), std::regex("^ *[0-9]+ ms|[0-9]+ ms"), "N ms") +
                        "\n";
        }
        return text;
    }

    // Grows until a test clears it; a test that runs several exchanges in a loop has to clear it
    // at the start of each round, or the earlier rounds would be compared too.
    std::vector<TrafficEvent> events;
};

// Each byte comes out as two digits and a space, the last one included: "Zq" gives "5A 71 ". The
// tests cut off that last space with substr, 3 * n - 1 characters for n bytes, so that a match
// does not depend on what follows.
[[maybe_unused]] std::string HexOf(std::string_view text) {
    return TrafficHex({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

class Traffic : public SimulatedPrinter {
protected:
    // Leaves the finished exchange in the record. The sink is set before Connect() because the
    // expected lines begin with the link probe. A failed ASSERT_TRUE leaves this helper but not
    // the test that called it, which then goes on with what was recorded so far.
    void ReadInformation(Model model, const test::ConfigChange& change = {}) {
        Start(model, change);
        printer.SetTrafficSink(&record);
        ASSERT_TRUE(Connect());
        Outcome outcome(printer, "Get Information");
        ReadPrinterInformation(printer, outcome);
        printer.Disconnect();
    }

    // The printer is given this object's address, and the record lasts for the whole test, over
    // every ReadInformation() in it.
    TrafficRecord record;
};

} // namespace

// The connection that every operation opens with: the printer identified, its print state reset.
std::vector<std::string> ConnectionLines(const std::string& identification) {
    // All five lines are on channel 1; what goes before them on "raw" depends on how the model
    // takes the link probe, so each test puts that in front itself.
    return {"> 1 ESC Z identify", "< 1 identification: " + identification, "> 1 ESC @ initialize",
            "> 1 text state", "> 1 barcode state"};
}

// Takes the first list by value and appends to that copy, so the sums can be chained. A bare
// braced list cannot be an operand, which is why the lists below spell out their vector type.
std::vector<std::string> operator+(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST_F(Traffic, GetInformationOnAnRT37ReadsAsItsCommandsAndWhatCameOfThem) {
    ReadInformation(Model::RT37);
    std::vector<std::string> expected;
    // The RT-37 ignores the probe while its link protocol is off and is switched on instead.
    for (int probe = 0; probe < 4; ++probe)
        expected = expected + std::vector<std::string>{"> raw link probe", "< raw timed out after N ms"};
    // The protocol has to be on before the identification, since from there on the lines carry a
    // channel number instead of "raw".
    expected = expected + std::vector<std::string>{"> raw protocol on"} +
               ConnectionLines("RT37 Mobile, firmware 130") +
               std::vector<std::string>{"> 1 GS C read clock", "< 1 clock 24 06 14 05 09 30 00"};
    // The order counts as much as the values, because the lists are compared element by element:
    // register 6 is read before register 0. Each pair gives two lines; {31, 30} gives "> 1 GS )
    // read register 31" and "< 1 register 31 = 30".
    for (const auto& [number, value] : std::vector<std::pair<int, int>>{{6, 3},
                                                                        {0, 1},
                                                                        {1, 0},
                                                                        {2, 0},
                                                                        {3, 0},
                                                                        {4, 1},
                                                                        {5, 1},
                                                                        {16, 9},
                                                                        {17, 0},
                                                                        {99, 0},
                                                                        {30, 0},
                                                                        {31, 30},
                                                                        {32, 1},
                                                                        {33, 44}})
        expected = expected + std::vector<std::string>{"> 1 GS ) read register " + std::to_string(number),
                                                       "< 1 register " + std::to_string(number) + " = " +
                                                           std::to_string(value)};
    // The battery is expected twice in a row, with the same reading. The last line switches the
    // protocol off again, the counterpart of the "protocol on" above; the KVD-730, which answers
    // the probe, has neither line.
    expected = expected + std::vector<std::string>{
                              "> 1 ESC ` read battery",
                              "< 1 voltage 74, temperature 25",
                              "> 1 ESC ` read battery",
                              "< 1 voltage 74, temperature 25",
                              "> 1 ESC N read serial number",
                              "< 1 serial number TRV370042RT02",
                              "> 16 reader information",
                              "< 16 reader information: Universal Reader 2.10",
                              "> 1 ESC s read settings block 4",
                              "< 1 timed out after N ms",
                              "> 1 protocol off",
                          };
    EXPECT_EQ(record.Meanings(), expected) << record.Text();
}

// One probe is enough here, and no registers are read: the settings come as blocks 1, 5 and 6, and
// then block 4 is tried.
TEST_F(Traffic, GetInformationOnAKvd730ReadsAsItsCommandsAndWhatCameOfThem) {
    ReadInformation(Model::KVD730);
    const std::vector<std::string> expected =
        std::vector<std::string>{"> raw link probe", "< raw the link protocol answers"} +
        ConnectionLines("KVD-730, firmware 215") +
        std::vector<std::string>{
            "> 1 GS C read clock",
            "< 1 clock 24 06 14 05 09 30 00",
            "> 1 ESC ` read battery",
            "< 1 voltage 78, temperature 25",
            "> 1 ESC ` read battery",
            "< 1 voltage 78, temperature 25",
            "> 1 ESC N read serial number",
            "< 1 serial number TRV730042KV05",
            "> 16 reader information",
            "< 16 reader information: Universal Reader 2.10",
            "> 1 ESC s read settings block 1",
            "< 1 settings block 1",
            "> 1 ESC s read settings block 5",
            "< 1 settings block 5",
            "> 1 ESC s read settings block 6",
            "< 1 settings block 6",
            // The KVD-730 has no LAN module and leaves its block unanswered.
            "> 1 ESC s read settings block 4",
            "< 1 timed out after N ms",
        };
    EXPECT_EQ(record.Meanings(), expected) << record.Text();
}

// The pairing key and the WiFi password that Get Information reads back, as every view shows them:
// the same line whatever the password's length, an empty one included.
TEST_F(Traffic, SecretsReadBackShowAsAFixedMaskWhateverTheirLength) {
    std::vector<std::string> wifiBlockLines;
    // Five characters, two and none. Both passwords that are not empty begin with "Zq", so one
    // search for "5A 71" finds a leak of either.
    for (const std::string password : {"Zq9Wv", "Zq", ""}) {
        record.events.clear();
        ReadInformation(Model::KVD730, [&](sim::PrinterConfig& config) {
            (*config.info.wifi)[WifiPassword] = password;
            (*config.info.bluetooth)[BluetoothKey] = "4711";
        });
        const std::string text = record.Text();
        EXPECT_EQ(text.find(HexOf("Zq").substr(0, 5)), std::string::npos) << text;
        EXPECT_EQ(text.find(HexOf("4711").substr(0, 11)), std::string::npos) << text;
        EXPECT_NE(text.find("01 31 02 **** 03"), std::string::npos) << text;
        // The block's line is looked up by its meaning, so its place in the exchange does not
        // matter. It must be found before its hex may be read, hence the ASSERT below.
        const auto block =
            std::find_if(record.events.begin(), record.events.end(),
                         [](const TrafficEvent& event) { return event.meaning == "settings block 6"; });
        ASSERT_NE(block, record.events.end()) << text;
        // The mask takes the place of the field's content alone: the 0B before it and the closing
        // 00 stay visible, even when there was nothing between them.
        EXPECT_NE(block->hex.find("0B **** 00"), std::string::npos) << text;
        wifiBlockLines.push_back(block->hex);
    }
    EXPECT_EQ(wifiBlockLines[0], wifiBlockLines[1]);
    EXPECT_EQ(wifiBlockLines[0], wifiBlockLines[2]);
}

// Nothing in the whole exchange tells a secret's length: not the block's hex, nor the link
// header that announces the block, nor the count of bytes a line gives.
TEST_F(Traffic, NoLineTellsTheLengthOfASecretReadBack) {
    std::vector<std::string> traces;
    // The key is cut from the same string, so both secrets change length together: 16 and 8
    // characters, then 2 and 2, then none.
    for (const std::string password : {"Zq6BjHz7Hh1IjCv5", "Zq", ""}) {
        record.events.clear();
        ReadInformation(Model::KVD730, [&](sim::PrinterConfig& config) {
            (*config.info.wifi)[WifiPassword] = password;
            (*config.info.bluetooth)[BluetoothKey] = password.substr(0, 8);
        });
        traces.push_back(record.Timeless());
    }
    EXPECT_EQ(traces[0], traces[1]);
    EXPECT_EQ(traces[0], traces[2]);
    // Equal traces alone would not show that the header was recorded at all. This looks for the
    // line itself, with its last two bytes masked.
    EXPECT_NE(traces[0].find("a reply waiting  |  81 00 ** **"), std::string::npos) << traces[0];
}

// While a secret may be on the line, bytes no decoder can place (a header that is no link reply,
// a reply found damaged, bytes drained) tell neither themselves nor their count; once the line is
// quiet again they show as they are, for the fault report.
TEST(TrafficRecorderSecrets, BytesNoDecoderCanPlaceShowNeitherThemselvesNorTheirCountNearASecret) {
    TrafficRecord record;
    TrafficRecorder recorder;
    recorder.SetSink(&record);
    const Bytes stray{'Z', 'q', '9', 'W'};
    // From here until the call with nullopt the recorder must treat a secret as possibly on the
    // line.
    recorder.HideReplyField(WifiPassword);
    recorder.Unplaced("1", TrafficKind::Header, stray, [] { return std::string("not a link reply"); });
    // Reply bytes and their name come in two calls but make one event, and DroppedText() returns a
    // text without adding one. With the two Unplaced() calls that makes the three events expected
    // below.
    recorder.ReplyData("1", TrafficKind::Frame, Bytes{0x81, 0x00, 0x00, 0x2E, 'Z', 'q', '9', 'W', 'v'});
    recorder.NameUnplacedReply([] { return std::string("damaged"); });
    const std::string dropped = recorder.DroppedText(46, "stale bytes");
    recorder.HideReplyField(std::nullopt);
    recorder.Unplaced("1", TrafficKind::Header, stray, [] { return std::string("not a link reply"); });
    ASSERT_EQ(record.events.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(record.events[i].hex, "") << TrafficLine(record.events[i]);
        EXPECT_EQ(record.events[i].byteCount, 0u);
        EXPECT_NE(record.events[i].meaning.find("not shown"), std::string::npos);
    }
    EXPECT_EQ(dropped.find("46"), std::string::npos) << dropped;
    // The same stray bytes as in the first event, now shown in full because hiding had ended.
    EXPECT_EQ(record.events[2].hex, HexOf("Zq9W"));
    EXPECT_EQ(recorder.DroppedText(46, "stale bytes"), "dropped 46 stale bytes");
}

// A reply read twice in one piece holds the secret's field twice: both copies are hidden.
TEST(TrafficRecorderSecrets, EveryCopyOfTheSecretsFieldIsHidden) {
    TrafficRecord record;
    TrafficRecorder recorder;
    recorder.SetSink(&record);
    recorder.HideReplyField(WifiPassword);
    // Two equal copies of eight bytes, each with the field 0B, 'Z', 'q', '9', 00 at its end.
    recorder.ReplyData(
        "raw", TrafficKind::Raw,
        Bytes{0x07, 'S', 'H', 0x0B, 'Z', 'q', '9', 0x00, 0x07, 'S', 'H', 0x0B, 'Z', 'q', '9', 0x00});
    recorder.NameReply([] { return std::string("settings block 6"); });
    ASSERT_EQ(record.events.size(), 1u);
    EXPECT_EQ(record.events[0].hex.find(HexOf("Zq").substr(0, 5)), std::string::npos) << record.events[0].hex;
    // The expected hex is one masked copy and nothing more: the second leaves not even a mask,
    // which would tell that the reply was read twice.
    EXPECT_EQ(record.events[0].hex, "07 53 48 0B **** 00 ");
}

// The parameter goes into answersProbe: true for a printer that answers the link probe, false for
// one that does not. WithParamInterface adds it to the existing fixture, so the simulated printer
// and the record are at hand as in the other tests.
class TrafficOfASecret : public Traffic, public testing::WithParamInterface<bool> {};

// What the operator typed reaches the printer, and the traffic shows "****" in its place, with the
// link protocol and without it.
TEST_P(TrafficOfASecret, TheWifiPasswordAndThePairingKeySentShowAsAFixedMask) {
    const bool linkProtocol = GetParam();
    Start(Model::KVD730, [&](sim::PrinterConfig& config) { config.answersProbe = linkProtocol; });
    printer.SetTrafficSink(&record);
    ASSERT_TRUE(Connect());
    WifiSettings wifi;
    wifi.ssid = "SHOP";
    wifi.security = 4;
    wifi.password = "Zq9WvXk7";
    ASSERT_TRUE(printer.SendBuilt(WifiSettingsCommand(wifi)));
    ASSERT_TRUE(printer.SendBuilt(PairingKeyCommand("8642")));
    printer.Disconnect();

    // Looks at what the printer received, not at the record: a mask that got into the bytes sent
    // would pass the checks of the trace below and still break the setting.
    ASSERT_TRUE(WaitForStream([](const Bytes& stream) {
        const std::string text(stream.begin(), stream.end());
        return text.find("Zq9WvXk7") != std::string::npos && text.find("pwd=8642") != std::string::npos;
    })) << "the printer must still get both";
    const std::string text = record.Text();
    EXPECT_EQ(text.find(HexOf("Zq9WvXk7").substr(0, 8)), std::string::npos) << text;
    EXPECT_EQ(text.find("38 36 34 32"), std::string::npos) << text;
    EXPECT_NE(text.find("ESC yWAN: WiFi settings ****"), std::string::npos) << text;
    EXPECT_NE(text.find("ESC pwd= pairing key ****"), std::string::npos) << text;
    // HexOf() ends in a space, so the text sought is "1B 70 77 64 3D **** 00": the command's own
    // bytes readable, the key masked, the closing zero kept.
    EXPECT_NE(text.find(HexOf("\x1Bpwd=") + "**** 00"), std::string::npos) << text;
}

TEST_P(TrafficOfASecret, NoLineTellsTheLengthOfASecretSent) {
    std::vector<std::string> traces;
    // Sixteen characters against three, and for the key, cut to four, four against three.
    for (const std::string password : {"Zq6BjHz7Hh1IjCv5", "Zq9"}) {
        record.events.clear();
        Start(Model::KVD730, [&](sim::PrinterConfig& config) { config.answersProbe = GetParam(); });
        printer.SetTrafficSink(&record);
        ASSERT_TRUE(Connect());
        WifiSettings wifi;
        wifi.ssid = "SHOP";
        wifi.security = 4;
        wifi.password = password;
        ASSERT_TRUE(printer.SendBuilt(WifiSettingsCommand(wifi)));
        ASSERT_TRUE(printer.SendBuilt(PairingKeyCommand(password.substr(0, 4))));
        printer.Disconnect();
        traces.push_back(record.Timeless());
    }
    EXPECT_EQ(traces[0], traces[1]);
}

INSTANTIATE_TEST_SUITE_P(LinkProtocol, TrafficOfASecret, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                             return param.param ? "On" : "Off";
                         });

// A full logo is sixteen frames and sixteen lines, not a line per byte.
TEST_F(Traffic, ALogoUploadIsOneLinePerFrame) {
    Start(Model::KVD730);
    printer.SetTrafficSink(&record);
    ASSERT_TRUE(Connect());
    const std::vector<std::uint8_t> bitmap(LogoBitmapMax, 0x5A);
    // 64 * 255 = 16320 bytes. At 1024 bytes a frame that is 15 full frames (15360 bytes) and a
    // last one of 960, the sixteen counted below.
    ASSERT_TRUE(printer.StoreLogo(64, 256 - 1, std::span(bitmap).first(64 * 255)));
    printer.Disconnect();
    const auto frames =
        std::count_if(record.events.begin(), record.events.end(),
                      [](const TrafficEvent& event) { return event.meaning.starts_with("logo data "); });
    EXPECT_EQ(frames, 16) << record.Text();
    // The 04 00 is the data length, high byte first: 0x0400 = 1024. With the four bytes in front
    // the frame has 1028, the count given where the line's hex is cut short.
    EXPECT_NE(record.Text().find("logo data 1024 bytes on channel 1  |  01 02 04 00 5A 5A"),
              std::string::npos);
    EXPECT_NE(record.Text().find("... (1028 bytes)"), std::string::npos);
    EXPECT_NE(record.Text().find("GS * store logo header 64 x 255"), std::string::npos) << record.Text();
}

struct NamedCommand {
    Bytes bytes;
    std::string meaning;
};

class CommandMeanings : public testing::TestWithParam<NamedCommand> {};

// Commands that share their first bytes are told apart by their length or their argument.
TEST_P(CommandMeanings, NameTheCommandFromItsBytes) {
    EXPECT_EQ(CommandMeaning(GetParam().bytes), GetParam().meaning);
}

// The near twins are the point of the table. ESC > alone is a total reset, but with a 0 after it
// stores the settings; GS * with 0 and 0 erases, with a size it opens a logo. A space and digits
// after the register number turn a read into a write. ESC a on its own is an alignment, but at the
// head of the longer sequence it is part of the barcode state. Text shows CR and LF as dots, and
// bytes that match nothing are given as a count.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandMeanings,
    testing::Values(NamedCommand{{0x00, 0x00}, "wake-up"},
                    NamedCommand{{0x1D, ')', '1', '6', 0x00}, "GS ) read register 16"},
                    NamedCommand{{0x1D, ')', '3', '1', ' ', '6', '0', 0x00}, "GS ) write register 31 = 60"},
                    NamedCommand{{0x1D, '*', 0, 0}, "GS * erase logo"},
                    NamedCommand{{0x1D, '*', 48, 240}, "GS * store logo header 48 x 240"},
                    NamedCommand{{0x1B, 'a', 1}, "ESC a alignment 1"},
                    NamedCommand{{0x1B, 'a', 0, 0x1D, 'w', 3, 0x1D, 'H', 2, 0x1D, 'h', 162}, "barcode state"},
                    NamedCommand{{0x1B, '>'}, "ESC > total reset"},
                    NamedCommand{{0x1B, '>', 0}, "ESC > 0 store settings"},
                    NamedCommand{{0x1B, 's', '6'}, "ESC s read settings block 6"},
                    NamedCommand{{'H', 'e', 'l', 'l', 'o', 0x0D, 0x0A}, "text \"Hello..\""},
                    NamedCommand{{0x1B, 0xF0, 0x01}, "3 bytes"}));
