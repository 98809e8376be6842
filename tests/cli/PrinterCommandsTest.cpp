// print-text, self-test, reset, power-off, wifi, lan and bluetooth run as an operator runs them,
// against a simulated printer on a pseudo-terminal of the test's own, with what the printer
// received and printed as the judge.
#include "cli/SecretInput.h"
#include "driver/CodePageTables.h"
#include "driver/TextCodePages.h"
#include "paper/CodePages.h"
#include "sim/PrinterSimulator.h"
#include "support/CommandRecord.h"
#include "support/NamedCase.h"
#include "support/ProgramRun.h"
#include "support/ScratchFolder.h"
#include "support/SimulatorStart.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using quillset::sim::Model;
using quillset::test::ProgramRun;

// A printer of the test's own, for the command line to reach with --family and --port.
struct Printer {
    // The change is handed to the simulator along with the model, so a test can seed settings or
    // faults before the first command. The simulator pointer can come back null, which is why the
    // tests assert on it before they call Run or Named, both of which dereference it.
    explicit Printer(Model model, const quillset::test::ConfigChange& change = {})
        : simulator(quillset::test::StartSimulator(model, change)), family(quillset::sim::FamilyOf(model)) {}
    // The command is appended to the line as it stands, so quotes, redirections such as "< FILE"
    // and "$(printf ...)" in it are for the shell to interpret. The caller must do its own
    // quoting.
    ProgramRun Run(const std::string& command) const {
        // The family, port and speed options come before the command word, and a global option can
        // lead the command text in the same way, as "--trace wifi ..." does further down.
        const std::string line = std::string(QUILLSET_CLI) + " --family " + std::to_string(family) +
                                 " --port " + simulator->PortName() + " --speed 115200 " + command;
        const ProgramRun run = quillset::test::RunProgram(line);
        // The program may exit while the simulator is still taking in the last bytes. Waiting here
        // lets the tests read the commands, paper, state and settings straight after Run without
        // racing it.
        quillset::test::WaitUntilTheRecordStandsStill(*simulator);
        return run;
    }
    // Picks the received commands of one decoded name, such as "ESC T", and returns their raw
    // bytes in the order they were recorded. The result is empty when none came. Strings are built
    // from iterator ranges, so zero bytes inside a command are kept.
    std::vector<std::string> Named(const std::string& name) const {
        std::vector<std::string> found;
        for (const quillset::sim::Command& command : simulator->Commands())
            if (command.name == name)
                found.emplace_back(command.bytes.begin(), command.bytes.end());
        return found;
    }
    // Owned by the test's Printer, so each test that builds one has its own record, paper and
    // settings, and an empty transcript really means that this test's runs sent nothing.
    std::unique_ptr<quillset::sim::PrinterSimulator> simulator;
    int family = 0;
};

// Encodes one character in one, two or three bytes. The longest form covers characters up to
// U+FFFF, so that is the highest value to pass. U+20AC gives 0xE0|2, 0x80|0x02 and 0x80|0x2C, that
// is E2 82 AC.
std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Two bytes: the upper bits go in the lead byte, the lower six in the continuation. U+00E9
        // gives 0xC0|3 and 0x80|0x29, that is C3 A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The printed text lines as the paper shows them, one "\n" after each.
std::string PrintedText(const quillset::sim::PrinterSimulator& simulator, std::optional<int> storedCodePage) {
    std::string text;
    for (const quillset::sim::PaperLine& line : simulator.Paper()) {
        // Paper of other kinds is passed over, so it adds no line break to the text. An empty text
        // line, on the other hand, still counts and gives a bare "\n".
        if (line.kind != quillset::sim::PaperKind::Text)
            continue;
        // Plain char may be signed, so the byte is cast to unsigned char before the lookup;
        // without that, bytes from 0x80 up would reach it as negative numbers.
        for (const char byte : line.text)
            text += Utf8(quillset::paper::CharacterOf(static_cast<unsigned char>(byte),
                                                      line.codePage ? line.codePage : storedCodePage));
        text += "\n";
    }
    return text;
}

// An empty part is found in any text, so an expectation written as "" would prove nothing.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// --- print-text ------------------------------------------------------------------------------

struct PrintTextCase {
    std::string name;
    Model model;
    // Written to the simulator where the model has general information, and used in either case to
    // read the paper back.
    int codePage;          // the printer's own (KVD family)
    std::string input;     // UTF-8, or not
    std::string arguments; // {file} stands for the input's file; "<" feeds it on standard input
    // In these rows 0 is printed, 1 a failure such as an unreadable file or a character the
    // printer's page lacks, and 2 a mistake that can be told without asking the printer.
    int status;
    std::string printed;             // the paper's text lines, when it printed
    std::vector<std::string> told{}; // on the output
    bool reachesThePrinter = true;   // false: refused before any port is opened
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class PrintText : public testing::TestWithParam<PrintTextCase> {};

// Runs one row from input file to paper: seed the code page, write the input, run the command,
// then compare exit status, messages and the whole printed text. A refused row expects "" on
// paper, so a partly printed text fails as well.
TEST_P(PrintText, PrintsInThePrintersCodePageOrNamesWhatItCannot) {
    const PrintTextCase& c = GetParam();
    const Printer printer(c.model, [&](quillset::sim::PrinterConfig& config) {
        // Not every model need have this block; the guard keeps an absent optional from being
        // dereferenced.
        if (config.info.general)
            config.info.general->codePage = c.codePage;
    });
    ASSERT_TRUE(printer.simulator);
    const quillset::test::ScratchFolder folder("printer-commands");
    std::string arguments = c.arguments;
    // The file is written for each row, even where the arguments name another one:
    // "{file}.missing" becomes this path with a suffix, which does not exist.
    const std::string file = folder.Write("text.txt", c.input);
    // Replaces the first {file} and no more. In the row with two of them the second stays as
    // literal text, which is still a second argument and so enough for the mistake being tested.
    if (const std::size_t at = arguments.find("{file}"); at != std::string::npos)
        arguments.replace(at, 6, file);
    const ProgramRun run = printer.Run("print-text " + arguments);

    EXPECT_EQ(run.status, c.status) << run.output;
    for (const std::string& part : c.told)
        EXPECT_TRUE(Has(run.output, part)) << part << "\n" << run.output;
    EXPECT_EQ(PrintedText(*printer.simulator, c.codePage), c.printed) << run.output;
    if (!c.reachesThePrinter) {
        EXPECT_TRUE(printer.simulator->Transcript().empty()) << "nothing is opened for it";
    }
    if (c.printed.empty()) {
        // A feed after a refused text would waste paper and make the refusal look like an empty
        // print.
        EXPECT_TRUE(printer.Named("ESC J").empty()) << "no feed behind a text not printed";
    }
}

// Columns count characters, not bytes or tags: in "two " plus a four-byte emoji the emoji is
// column 5, and --replace turns it into a single "?". "\r\n" counts as one line break. A final
// "\n" gives one more, empty, line on paper, hence "plain\n\n" in the first row. The 65536-byte
// text is one byte over the limit of 65535. The row for invalid UTF-8 expects a line number
// without a column.
INSTANTIATE_TEST_SUITE_P(
    Texts, PrintText,
    testing::Values(PrintTextCase{"FromAFileWithItsTags",
                                  Model::KVD730,
                                  0,
                                  "[+B][=C]Caf\u00e9 na\u00efve\r\nplain\n",
                                  "{file}",
                                  0,
                                  "Caf\u00e9 na\u00efve\nplain\n\n",
                                  {"Operation complete!"}},
                    PrintTextCase{"FromStandardInputInTheCyrillicPage", Model::KVD730, 17,
                                  "\u041f\u0440\u0438\u0432\u0435\u0442", "- < {file}", 0,
                                  "\u041f\u0440\u0438\u0432\u0435\u0442\n"},
                    PrintTextCase{"NoArgumentIsStandardInput", Model::KVD630, 13, "\u20ac 5", "< {file}", 0,
                                  "\u20ac 5\n"},
                    PrintTextCase{"AnRt37PrintsInTheFactoryPage", Model::RT37, 0, "\u00d1and\u00fa \u00bd",
                                  "{file}", 0, "\u00d1and\u00fa \u00bd\n"},
                    PrintTextCase{"ARawLinkPrinterToo", Model::MVT26, 0, "line one\nline two", "< {file}", 0,
                                  "line one\nline two\n"},
                    PrintTextCase{"ACharacterThePrintersPageLacksIsNamedWithItsPlace",
                                  Model::KVD730,
                                  0,
                                  "ok\nab\u20ac\r\nx\u0416",
                                  "{file}",
                                  1,
                                  "",
                                  {"English (437)", "line 2, column 3: U+20AC (\u20ac)",
                                   "line 3, column 2: U+0416", "nothing was printed"}},
                    PrintTextCase{"ReplaceTurnsThemIntoQuestionMarks",
                                  Model::KVD730,
                                  0,
                                  "ab\u20ac\nx\u0416",
                                  "--replace {file}",
                                  0,
                                  "ab?\nx?\n",
                                  {"2 characters that English (437) lacks printed as ?"}},
                    PrintTextCase{"ACharacterNoPageHasIsRefusedBeforeConnecting",
                                  Model::KVD730,
                                  0,
                                  "one\ntwo \xf0\x9f\x98\x80\n",
                                  "{file}",
                                  2,
                                  "",
                                  {"line 2, column 5: U+1F600", "nothing was sent"},
                                  false},
                    PrintTextCase{"AControlCharacterIsNoPrintableOne",
                                  Model::KVD730,
                                  0,
                                  "a\x1b+b",
                                  "{file}",
                                  2,
                                  "",
                                  {"line 1, column 2: U+001B"},
                                  false},
                    PrintTextCase{"ReplaceTakesThemToo", Model::KVD730, 0, "a\x1b+b\xf0\x9f\x98\x80",
                                  "--replace - < {file}", 0, "a?+b?\n"},
                    PrintTextCase{"TextThatIsNotUtf8NamesItsLine",
                                  Model::KVD730,
                                  0,
                                  "fine\nCaf\xe9\n",
                                  "{file}",
                                  1,
                                  "",
                                  {"is not UTF-8 text: line 2"},
                                  false},
                    PrintTextCase{"AnUnreadableFileCostsNoConnection",
                                  Model::KVD730,
                                  0,
                                  "",
                                  "{file}.missing",
                                  1,
                                  "",
                                  {"cannot read", "No such file or directory"},
                                  false},
                    PrintTextCase{"ATextLongerThanOneTextMayBeIsRefused",
                                  Model::KVD730,
                                  0,
                                  std::string(65536, 'a'),
                                  "{file}",
                                  1,
                                  "",
                                  {"more than 65535 bytes"},
                                  false},
                    PrintTextCase{"TwoFilesAreAMistake",
                                  Model::KVD730,
                                  0,
                                  "x",
                                  "{file} {file}",
                                  2,
                                  "",
                                  {"print-text takes"},
                                  false}),
    [](const testing::TestParamInfo<PrintTextCase>& row) { return row.param.name; });

// Every byte the printer draws a character for is the one the driver sends for that character,
// and every character the driver sends is the one the printer draws for its byte.
TEST(PrintTextCodePages, EachCharacterGoesOutAsTheByteThePrinterDrawsItFor) {
    // First direction: start from what the printer draws for each upper byte and ask the driver
    // for that character's byte.
    for (int page = 0; page < quillset::CodePageCount; ++page)
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            const char32_t drawn = quillset::paper::CharacterOf(static_cast<unsigned char>(byte), page);
            // "?" and U+FFFD are not taken as a character of the byte's own, and values below
            // U+00A0 are ASCII or control characters, so none of them has to be found among the
            // driver's upper-half bytes.
            if (drawn == U'?' || drawn == U'\uFFFD' || drawn < 0xA0)
                continue;
            const std::optional<std::uint8_t> sent = quillset::CodePageByte(drawn, page);
            EXPECT_TRUE(sent) << "page " << page << " byte " << byte << " draws " << std::hex
                              << static_cast<unsigned>(drawn) << std::dec;
            // The missing byte is already reported above; going on would dereference an empty
            // optional.
            if (!sent)
                continue;
            // Compares the drawing of the sent byte, not the byte itself. A page that draws one
            // character at two positions still passes, whichever of the two the driver picks.
            EXPECT_EQ(quillset::paper::CharacterOf(*sent, page), drawn)
                << "page " << page << " byte " << byte;
        }
    // Second direction: start from the driver's tables. Entry i belongs to byte 0x80 + i, so entry
    // 0x2A is byte 0xAA.
    for (int page = 0; page < quillset::CodePageCount; ++page) {
        const quillset::CodePageUpperHalf& table = *quillset::CodePageTables[static_cast<std::size_t>(page)];
        for (std::size_t i = 0; i < table.size(); ++i) {
            const char32_t drawn = quillset::paper::CharacterOf(static_cast<unsigned char>(0x80 + i), page);
            // The micro sign U+00B5 and the Greek letter U+03BC look the same on paper, so a table
            // holding the first and a drawing giving the second count as agreeing.
            const bool sameMu = table[i] == U'\u00B5' && drawn == U'\u03BC';
            // Where the drawing has no character of its own (East EU 852's 0xAA), the published
            // mapping stands.
            const bool undrawn = drawn == U'\uFFFD';
            // A zero entry is skipped, as it holds no character to compare.
            if (table[i] != 0 && !sameMu && !undrawn) {
                EXPECT_EQ(static_cast<unsigned>(drawn), static_cast<unsigned>(table[i]))
                    << "page " << page << " byte " << 0x80 + i;
            }
        }
    }
}

// --- self-test, reset, power-off -------------------------------------------------------------

struct MiscCase {
    std::string name;
    Model model;
    std::string command;
    // Serves twice: to find the command in the record, and in the second test to tell the
    // simulator on which command to hang up.
    std::string received; // the command's name as the printer decoded it
    std::string bytes;
    // When the printer goes away on getting the command: with the link protocol its
    // acknowledgement never comes (1); on a raw line every byte reached it before it went (0).
    int statusWhenItGoesAway = 1;
};

class MiscCommand : public testing::TestWithParam<MiscCase> {};

// The output must be exactly the one success line, and the record must hold exactly one command of
// that name with exactly these bytes, so a repeated or padded command fails.
TEST_P(MiscCommand, ReachesThePrinterAndSaysSo) {
    const MiscCase& c = GetParam();
    const Printer printer(c.model);
    ASSERT_TRUE(printer.simulator);
    const ProgramRun run = printer.Run(c.command);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "Operation complete!\n");
    EXPECT_EQ(printer.Named(c.received), std::vector<std::string>{c.bytes});
    // For power-off the bytes alone do not show that the printer acted on them, so its state is
    // checked too.
    if (c.command == "power-off") {
        EXPECT_TRUE(printer.simulator->State().poweredOff);
    }
}

// A printer that goes away under the command is a failure with its reason, unless it had the
// whole command first.
TEST_P(MiscCommand, TellsTruthfullyWhatHappenedWhenThePrinterGoesAway) {
    const MiscCase& c = GetParam();
    const Printer printer(
        c.model, [&](quillset::sim::PrinterConfig& config) { config.faults.hangUpOnCommand = c.received; });
    ASSERT_TRUE(printer.simulator);
    const ProgramRun run = printer.Run(c.command);
    EXPECT_EQ(run.status, c.statusWhenItGoesAway) << run.output;
    // Success is claimed if and only if the row expects status 0; comparing the two truth values
    // covers both directions in one line.
    EXPECT_EQ(Has(run.output, "Operation complete!"), c.statusWhenItGoesAway == 0) << run.output;
    // The command is on record once even though the printer went away, so the program neither lost
    // it nor sent it again.
    EXPECT_EQ(printer.Named(c.received), std::vector<std::string>{c.bytes});
    if (c.statusWhenItGoesAway != 0) {
        EXPECT_TRUE(Has(run.output, "went away")) << run.output;
    }
}

// Both parameterised tests above run over these rows. The raw-link row is the one that sets a
// final 0: there the hang-up leaves a success, as no acknowledgement was awaited.
INSTANTIATE_TEST_SUITE_P(
    Commands, MiscCommand,
    testing::Values(MiscCase{"ShortSelfTest", Model::KVD730, "self-test", "ESC T", "\x1bT"},
                    MiscCase{"LongSelfTest", Model::RT37, "self-test --long", "ESC .", "\x1b."},
                    MiscCase{"Reset", Model::KVD730, "reset", "ESC >", "\x1b>"},
                    MiscCase{"ResetRawLink", Model::MVT26, "reset", "ESC >", "\x1b>", 0},
                    MiscCase{"PowerOff", Model::KVD730, "power-off", "ESC +", "\x1b+"},
                    MiscCase{"PowerOffRt37", Model::RT37, "power-off", "ESC +", "\x1b+"}),
    [](const testing::TestParamInfo<MiscCase>& row) { return row.param.name; });

// A plain test beside the parameterised ones. Those run under the name Commands/MiscCommand, so
// sharing the suite name here causes no clash.
TEST(MiscCommand, MistakesCostNoConnection) {
    const Printer printer(Model::KVD730);
    ASSERT_TRUE(printer.simulator);
    // One printer serves the four commands, since none of them may reach it; the transcript is
    // checked once, after the loop, for them together.
    for (const char* command : {"self-test --short", "self-test --long x", "reset now", "power-off 1"}) {
        const ProgramRun run = printer.Run(command);
        EXPECT_EQ(run.status, 2) << command << "\n" << run.output;
    }
    EXPECT_TRUE(printer.simulator->Transcript().empty());
}

// --- wifi, lan, bluetooth --------------------------------------------------------------------

void WithLan(quillset::sim::PrinterConfig& config) {
    config.info.lan = quillset::sim::SettingsFields{
        {1, "C0A8000A"}, {2, "FFFFFF00"}, {3, "C0A80001"}, {4, "2710"}, {5, "00:1B:2C:3D:4E:5F"}};
}

struct ShowCase {
    std::string name;
    Model model;
    std::string command;
    // True adds the LAN block before the printer starts; the rows for missing modules leave it
    // false.
    bool lan;
    int status;
    std::vector<std::string> told;
};

class NetworkShow : public testing::TestWithParam<ShowCase> {};

// Each row shows one module's settings or says that the model has none. The lines are compared
// with their column padding, so a change in the layout shows up here.
TEST_P(NetworkShow, ShowsWhatGetInformationReadsOrThatThereIsNone) {
    const ShowCase& c = GetParam();
    const Printer printer(c.model, [&](quillset::sim::PrinterConfig& config) {
        if (c.lan)
            WithLan(config);
        // A known pairing key is planted wherever there is a Bluetooth block, so the check at the
        // end has something to find. Without it, the absence of the key from the output would
        // prove little.
        if (config.info.bluetooth)
            (*config.info.bluetooth)[2] = "4711";
    });
    ASSERT_TRUE(printer.simulator);
    const ProgramRun run = printer.Run(c.command);
    EXPECT_EQ(run.status, c.status) << run.output;
    for (const std::string& part : c.told)
        EXPECT_TRUE(Has(run.output, part)) << part << "\n" << run.output;
    EXPECT_FALSE(Has(run.output, "4711")) << "the pairing key is a secret";
}

// A module that the printer lacks gives status 3, apart from 2 for mistakes in the arguments. In
// the LAN row the name and value of lan.mac are separate parts, so the space between them is not
// pinned.
INSTANTIATE_TEST_SUITE_P(
    Modules, NetworkShow,
    testing::Values(
        ShowCase{"Wifi",
                 Model::KVD730,
                 "wifi",
                 false,
                 0,
                 {"wifi.ssid                QUILLSET", "wifi.address             192.168.0.20",
                  "wifi.security            No security"}},
        ShowCase{"Bluetooth",
                 Model::KVD630,
                 "bluetooth",
                 false,
                 0,
                 {"bluetooth.name           KVD-630", "bluetooth.pairing-key    ****"}},
        ShowCase{"LanWithItsMac",
                 Model::KVD730,
                 "lan",
                 true,
                 0,
                 {"lan.gateway              192.168.0.1", "lan.mac", "00:1B:2C:3D:4E:5F (read only)"}},
        ShowCase{"NoWifiModule", Model::KVD630, "wifi", false, 3, {"the KVD-630 has no WiFi settings"}},
        ShowCase{"NoLanModule", Model::KVD730, "lan", false, 3, {"has no LAN settings"}},
        ShowCase{"NotOfTheKvdFamily", Model::RT37, "bluetooth", false, 3, {"has no Bluetooth settings"}}),
    [](const testing::TestParamInfo<ShowCase>& row) { return row.param.name; });

struct RefusalCase {
    std::string name;
    std::string arguments;
    std::string told;
};

class NetworkRefusal : public testing::TestWithParam<RefusalCase> {};

// Standard input is /dev/null, so a command that wants to prompt finds no terminal and must refuse
// at once instead of waiting for someone to type.
TEST_P(NetworkRefusal, ExitsTwoBeforeAnyPortIsOpened) {
    const Printer printer(Model::KVD730);
    ASSERT_TRUE(printer.simulator);
    const ProgramRun run = printer.Run(GetParam().arguments + " </dev/null");
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_TRUE(Has(run.output, GetParam().told)) << run.output;
    // An empty transcript shows that the arguments were judged before any exchange with the
    // printer.
    EXPECT_TRUE(printer.simulator->Transcript().empty());
    // The rows that carry a secret begin it with Zq9, so this one check covers them; for the
    // others it holds trivially.
    EXPECT_FALSE(Has(run.output, "Zq9")) << "a refused secret is not repeated";
}

// The printer here has no LAN block, yet the two lan rows expect 2 and not 3: the mistake in the
// arguments is found before the program could learn that the module is missing. The port value
// 70000 lies above the upper bound of 65535.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, NetworkRefusal,
    testing::Values(
        RefusalCase{"PasswordInTheArguments", "wifi password=Zq9", "not taken from the command line"},
        RefusalCase{"PasswordByItsFullName", "wifi ssid=SHOP wifi.password=Zq9", "give --password-file FILE"},
        RefusalCase{"PairingKeyInTheArguments", "bluetooth pairing-key=Zq9", "pairing-key alone to be asked"},
        RefusalCase{"PromptWithoutATerminal", "wifi password", "no terminal to ask for the password"},
        RefusalCase{"LanHasNoSecret", "lan --password-file /dev/null", "lan has no password"},
        RefusalCase{"SettingOfAnotherModule", "lan ssid=SHOP", "there is no LAN setting ssid"},
        RefusalCase{"UnknownSetting", "wifi colour=red", "there is no WiFi setting colour"},
        RefusalCase{"ValueOutOfRange", "wifi port=70000", "wifi.port takes a whole number from 1-65535"},
        RefusalCase{"NoValue", "bluetooth name", "bluetooth takes NAME=VALUE"},
        RefusalCase{"BothWays", "wifi password --password-file /dev/null", "one way"}),
    [](const testing::TestParamInfo<RefusalCase>& row) { return row.param.name; });

// The password goes from the file to the printer and nowhere else: not to the output, not to the
// trace, in text or in hexadecimal.
TEST(NetworkWrite, APasswordFromItsFileReachesThePrinterAndNoOutput) {
    const Printer printer(Model::KVD730);
    ASSERT_TRUE(printer.simulator);
    const quillset::test::ScratchFolder folder("printer-commands");
    // The second line is there to show that the secret ends at the first line break; it must reach
    // neither the printer's field nor the output.
    const std::string file = folder.Write("password", "Zq9Wv!x\nsecond line\n");
    const ProgramRun run =
        printer.Run("--trace wifi ssid=SHOP security=\"WPA2 PSK\" --password-file " + file);
    EXPECT_EQ(run.status, 0) << run.output;
    const quillset::sim::SettingsFields wifi = *printer.simulator->Config().info.wifi;
    // The settings are keyed by field number: 11 holds the WiFi password and 7 the network name.
    // Reading them from the simulator shows what was stored, independent of what the program
    // reports.
    EXPECT_EQ(wifi.at(11), "Zq9Wv!x");
    EXPECT_EQ(wifi.at(7), "SHOP");
    EXPECT_TRUE(Has(run.output, "Read back: all 3 settings as written")) << run.output;
    // Checked before the secrets: if the trace were off, their absence from the output would say
    // nothing about the trace.
    EXPECT_TRUE(Has(run.output, "ESC yWAN:")) << "the trace is on\n" << run.output;
    // The second form is the first spelt as bytes: Z is 5A, q is 71, 9 is 39, W is 57 and v is 76.
    // A trace that hid the text but kept its hex column would be caught by it.
    for (const std::string secret : {"Zq9Wv", "5A 71 39 57 76", "second line"})
        EXPECT_FALSE(Has(run.output, secret)) << secret << "\n" << run.output;
    EXPECT_FALSE(Has(run.output, "warning")) << "the file is its owner's alone";
}

// The permissions amount to 0644, so group and others can read the file. That earns a warning and
// no refusal: the run still ends with 0 and both settings arrive.
TEST(NetworkWrite, AFileOthersCanReadIsUsedWithAWarning) {
    const Printer printer(Model::KVD730);
    ASSERT_TRUE(printer.simulator);
    const quillset::test::ScratchFolder folder("printer-commands");
    using P = std::filesystem::perms;
    // The line ends in "\r\n", and the key must arrive without either byte: field 2 is compared
    // with the four digits alone.
    const std::string file =
        folder.Write("key", "4321\r\n", P::owner_read | P::owner_write | P::group_read | P::others_read);
    const ProgramRun run = printer.Run("bluetooth name=COUNTER2 --password-file " + file);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "warning: other users can read " + file)) << run.output;
    const quillset::sim::SettingsFields bluetooth = *printer.simulator->Config().info.bluetooth;
    EXPECT_EQ(bluetooth.at(2), "4321");
    EXPECT_EQ(bluetooth.at(3), "COUNTER2");
    EXPECT_FALSE(Has(run.output, "4321"));
}

// A file that cannot be read gives status 1, whereas a file that is read but whose first line is
// unusable gives 2 in the cases below.
TEST(NetworkWrite, AnUnreadablePasswordFileCostsNoConnection) {
    const Printer printer(Model::KVD730);
    ASSERT_TRUE(printer.simulator);
    const ProgramRun run = printer.Run("wifi --password-file /nonexistent/password");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Has(run.output, "cannot read the password file")) << run.output;
    EXPECT_TRUE(printer.simulator->Transcript().empty());
}

struct SecretFileCase {
    std::string name;
    std::string command; // FILE stands for the file
    std::string content;
    std::string told;
};

class SecretFileRefusal : public testing::TestWithParam<SecretFileCase> {};

// A file whose first line cannot be the secret (empty, as a failed "> pw.txt" leaves it, not
// UTF-8, or with a control character) is a mistake: exit 2 with the reason, the printer untouched
// and the secret's value never repeated.
TEST_P(SecretFileRefusal, ExitsTwoAndTheMachineIsLeftAsItWas) {
    const SecretFileCase& c = GetParam();
    const Printer printer(Model::KVD730);
    ASSERT_TRUE(printer.simulator);
    const quillset::test::ScratchFolder folder("secret-files");
    std::string command = c.command;
    // The search is case-sensitive, so it skips the "file" in --password-file and finds the
    // placeholder. Each row must contain FILE: without it, find returns npos and replace throws.
    command.replace(command.find("FILE"), 4, folder.Write("secret", c.content));
    const ProgramRun run = printer.Run(command);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_TRUE(Has(run.output, c.told)) << run.output;
    EXPECT_TRUE(Has(run.output, "nothing was sent")) << run.output;
    // Looks for the two write commands by name, not for an empty transcript, so the test is about
    // settings being left alone and does not insist that the port stayed closed.
    EXPECT_TRUE(printer.Named("ESC yWAN:").empty() && printer.Named("ESC pwd=").empty());
    EXPECT_FALSE(Has(run.output, "Zq9")) << "a refused secret is not repeated";
}

// A first line can be empty though more follows, as in "\nZq9WvX\n", and "\r\n" counts as empty
// too. In the row that is not UTF-8, C3 announces a continuation byte but 28 is "(". C2 9B is
// well-formed UTF-8 for U+009B, a control character above ASCII, so a check of single bytes below
// 0x20 would miss it.
INSTANTIATE_TEST_SUITE_P(
    Files, SecretFileRefusal,
    testing::Values(SecretFileCase{"EmptyPassword", "wifi --password-file FILE", "",
                                   "is empty; give --empty-password"},
                    SecretFileCase{"FirstLineEmpty", "wifi --password-file FILE", "\nZq9WvX\n", "is empty"},
                    SecretFileCase{"EmptyPairingKey", "bluetooth --password-file FILE", "\r\n",
                                   "the printer takes one of 1 to 8 characters"},
                    SecretFileCase{"NotUtf8", "wifi --password-file FILE", "Zq9\xc3\x28", "takes UTF-8 text"},
                    SecretFileCase{"ControlCharacter", "wifi --password-file FILE", "Zq9\x7fWv",
                                   "without control characters"},
                    SecretFileCase{"C1Control", "wifi --password-file FILE", "Zq9\xc2\x9bWv",
                                   "without control characters"}),
    [](const testing::TestParamInfo<SecretFileCase>& row) { return row.param.name; });

// Clearing the printer's WiFi password is a choice made on the command line, never an empty file.
TEST(NetworkWrite, EmptyPasswordClearsThePasswordWhenAskedFor) {
    const Printer printer(Model::KVD730, [](quillset::sim::PrinterConfig& config) {
        (*config.info.wifi)[9] = "4";
        (*config.info.wifi)[11] = "Zq9WvXk7";
    });
    ASSERT_TRUE(printer.simulator);
    const quillset::test::ScratchFolder folder("secret-files");
    const ProgramRun fromFile =
        printer.Run("wifi --empty-password --password-file " + folder.Write("empty", ""));
    EXPECT_EQ(fromFile.status, 0) << fromFile.output;
    EXPECT_EQ(printer.simulator->Config().info.wifi->at(11), "");
    // Puts the password back between the two runs. Without this the field would already be empty,
    // and the second check would pass even if the command did nothing.
    printer.simulator->Update(
        [](quillset::sim::PrinterConfig& config) { (*config.info.wifi)[11] = "Zq9WvXk7"; });
    const ProgramRun alone = printer.Run("wifi --empty-password");
    EXPECT_EQ(alone.status, 0) << alone.output;
    EXPECT_EQ(printer.simulator->Config().info.wifi->at(11), "");
}

// A FIFO given for a secret or a profile would wait for a writer for ever: it is refused at once.
TEST(NetworkWrite, AFifoIsNoSecretFileNorProfileAndNothingWaitsOnIt) {
    const Printer printer(Model::KVD730);
    ASSERT_TRUE(printer.simulator);
    const quillset::test::ScratchFolder folder("secret-files");
    const std::string fifo = (folder.Path() / "fifo").string();
    // Mode 0600 keeps it private to its owner, so the refusal is due to the kind of file and not
    // to its permissions.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& command : {"wifi --password-file " + fifo, "restore " + fifo}) {
        const auto started = std::chrono::steady_clock::now();
        const ProgramRun run = printer.Run(command + " </dev/null");
        // A steady clock is used so that a change of the system time cannot disturb the
        // measurement. Five seconds is a generous limit for a refusal that needs no waiting.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << command;
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(Has(run.output, "not a regular file")) << run.output;
    }
    EXPECT_TRUE(printer.simulator->Transcript().empty());
}

// Values of text settings are UTF-8, of characters the printer has, without control characters:
// anything else is refused before the port is opened.
TEST(NetworkWrite, TextThatIsNotUtf8OrHoldsAControlCharacterIsRefusedBeforeAnythingIsSent) {
    const Printer printer(Model::KVD730);
    ASSERT_TRUE(printer.simulator);
    // The doubled backslashes leave octal escapes for the shell's printf to turn into bytes.
    // \303\050 is C3 28, which is broken UTF-8; \033 is ESC; \302\233 is C2 9B, or U+009B;
    // \342\202\254 is E2 82 AC, the euro sign, which is valid UTF-8 but not among the characters
    // taken for this setting.
    for (const std::string value : {"\\303\\050", "SH\\033OP", "SH\\302\\233OP", "\\342\\202\\254uro"}) {
        const ProgramRun run = printer.Run("settings set \"$(printf 'wifi.ssid=" + value + "')\"");
        EXPECT_EQ(run.status, 2) << value << "\n" << run.output;
        EXPECT_TRUE(Has(run.output, "wifi.ssid takes")) << run.output;
        // The message quotes the setting's name and may quote its value, but the ESC byte of the
        // second value must not come through as it is.
        EXPECT_FALSE(Has(run.output, "\x1b")) << "the refused text is not echoed raw";
    }
    EXPECT_TRUE(printer.simulator->Transcript().empty());
    // A character the printer has goes as its one byte.
    const ProgramRun latin = printer.Run("wifi \"ssid=Caf\xc3\xa9\"");
    EXPECT_EQ(latin.status, 0) << latin.output;
    EXPECT_EQ(printer.simulator->Config().info.wifi->at(7), "Caf\xe9");
    EXPECT_TRUE(Has(latin.output, "wifi.ssid = Caf\xc3\xa9")) << latin.output;
}

// What the operator gave and what the printer sent back is written to the terminal with the
// bytes a terminal acts on spelt out, so neither can clear the screen, set the title or ring.
TEST(Terminal, TextsFromOutsideAreEchoedWithTheirControlBytesSpeltOut) {
    // 0x9B is the one-byte CSI of a terminal in an 8-bit mode: in the block it is a character.
    const Printer printer(Model::KVD730, [](quillset::sim::PrinterConfig& config) {
        (*config.info.wifi)[7] = "SH\x9b"
                                 "2JOP";
    });
    ASSERT_TRUE(printer.simulator);
    const std::vector<std::pair<std::string, std::string>> runs{
        {"\"$(printf 'bogus\\033]0;owned\\007')\"", "unknown command bogus\\x1B]0;owned\\x07"},
        {"restore \"$(printf '/nonexistent/p\\033[2J.json')\"", "/nonexistent/p\\x1B[2J.json"},
        // Barcode data with a control byte is refused by the code page, naming the character.
        {"print-barcode qr \"$(printf 'HI\\007')\"", "U+0007 (character 3)"},
        {"wifi", "SH\\xC2\\x9B2JOP"},
        {"info", "Network SSID: SH\\xC2\\x9B2JOP"}};
    // Exit statuses are left unchecked here, as the rows mix refusals with successful reads; what
    // counts is how the text is shown.
    for (const auto& [command, shown] : runs) {
        const ProgramRun run = printer.Run(command);
        EXPECT_TRUE(Has(run.output, shown)) << command << "\n" << run.output;
        // Seeing the spelt-out form is not enough, since the raw bytes could appear elsewhere in
        // the output as well. ESC, BEL and the two-byte form of U+009B are therefore each looked
        // for in the whole of it.
        EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << command << "\n" << run.output;
        EXPECT_EQ(run.output.find('\x07'), std::string::npos) << command << "\n" << run.output;
        EXPECT_EQ(run.output.find("\xc2\x9b"), std::string::npos) << command << "\n" << run.output;
    }
}

struct NotTakenCase {
    std::string name;
    std::string arguments;
    // The LAN row needs the block added first, as otherwise there would be no setting to write.
    bool lan;
    std::string named;
};

class NetworkNotTaken : public testing::TestWithParam<NotTakenCase> {};

// The printer acknowledges the write and keeps nothing of it: each setting is named as not taken.
TEST_P(NetworkNotTaken, NamesEachSettingThatDidNotTake) {
    const NotTakenCase& c = GetParam();
    const Printer printer(Model::KVD730, [&](quillset::sim::PrinterConfig& config) {
        config.faults.ignoresNetworkWrites = true;
        if (c.lan)
            WithLan(config);
    });
    ASSERT_TRUE(printer.simulator);
    const ProgramRun run = printer.Run(c.arguments);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Has(run.output, "Did not take: " + c.named)) << run.output;
    EXPECT_TRUE(Has(run.output, "Settings that did not take: " + c.named)) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Writes, NetworkNotTaken,
    testing::Values(NotTakenCase{"WifiSsid", "wifi ssid=SHOP", false, "wifi.ssid"},
                    NotTakenCase{"LanAddress", "lan address=10.0.0.5", true, "lan.address"},
                    NotTakenCase{"BluetoothName", "bluetooth name=TILL", false, "bluetooth.name"}),
    [](const testing::TestParamInfo<NotTakenCase>& row) { return row.param.name; });

// --- the prompt ------------------------------------------------------------------------------

// Standard input on a pseudo-terminal for as long as it lives.
class TerminalAsInput {
public:
    // Opens a terminal pair and puts its slave end in place of descriptor 0. The original input is
    // duplicated first so the destructor can put it back. If openpty fails, the descriptors stay
    // at -1 and Ready() stays false. Descriptor 0 belongs to the whole process, so this affects
    // everything that reads standard input meanwhile.
    TerminalAsInput() {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
            return;
        saved_ = dup(STDIN_FILENO);
        ready_ = dup2(slave_, STDIN_FILENO) == STDIN_FILENO;
    }
    ~TerminalAsInput() {
        // The original input is restored before the saved copy is closed; in the other order there
        // would be nothing left to restore from.
        if (saved_ >= 0)
            dup2(saved_, STDIN_FILENO);
        // The value -1 marks a descriptor that was not obtained, so a construction that stopped
        // halfway is cleaned up as well.
        for (const int fd : {saved_, slave_, master_})
            if (fd >= 0)
                close(fd);
    }
    bool Ready() const { return ready_; }
    // Reads the mode from the slave end, the same terminal that descriptor 0 refers to, so it sees
    // what the code under test sets there.
    bool Echoes() const {
        struct termios mode {};
        tcgetattr(slave_, &mode);
        return (mode.c_lflag & ECHO) != 0;
    }
    // Waits, two seconds at most, for the echo to go off, as the prompt turns it off.
    bool WaitForEchoOff() const {
        for (int i = 0; i < 200 && Echoes(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !Echoes();
    }
    // Bytes written to the master end arrive at the slave as if typed. With the terminal in its
    // usual line mode, the text needs a final "\n" before a reader gets it.
    void Type(const std::string& text) const { static_cast<void>(write(master_, text.data(), text.size())); }
    // What the terminal showed.
    std::string Shown() const {
        std::string shown;
        pollfd ready{master_, POLLIN, 0};
        char chunk[256];
        // Reads until nothing has arrived for 100 milliseconds. What is read is consumed, so a
        // second call would return just what came after the first.
        while (poll(&ready, 1, 100) > 0) {
            const ssize_t got = read(master_, chunk, sizeof chunk);
            if (got <= 0)
                break;
            shown.append(chunk, static_cast<std::size_t>(got));
        }
        return shown;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    int saved_ = -1;
    bool ready_ = false;
};

// Calls the prompt in this process, not through the program, because the terminal's mode has to be
// watched while the prompt is waiting.
TEST(SecretPrompt, ReadsALineWithoutShowingItAndGivesTheEchoBack) {
    const TerminalAsInput terminal;
    ASSERT_TRUE(terminal.Ready());
    // Echo must be on at the start; otherwise waiting for it to go off, and finding it back on at
    // the end, would show nothing.
    ASSERT_TRUE(terminal.Echoes());
    EXPECT_TRUE(quillset::cli::StandardInputIsTerminal());
    std::ostringstream err;
    std::optional<std::string> secret;
    // The prompt blocks until a line arrives, so it runs in a thread of its own while this one
    // types. It writes to secret and err by reference, so neither may be read here before the
    // join.
    std::thread reader([&] { secret = quillset::cli::ReadSecretFromTerminal("WiFi password: ", err); });
    // Typing must wait for this: text that arrives while the echo is still on would be shown by
    // the terminal itself and fail the check below through no fault of the prompt.
    ASSERT_TRUE(terminal.WaitForEchoOff());
    terminal.Type("Zq9Wv\n");
    reader.join();
    EXPECT_EQ(secret, std::optional<std::string>("Zq9Wv"));
    // The prompt text is followed by a line break of the program's own, since the typed Enter is
    // not echoed and the cursor would otherwise stay on the prompt's line.
    EXPECT_EQ(err.str(), "WiFi password: \n");
    EXPECT_FALSE(Has(terminal.Shown(), "Zq9")) << "the terminal showed what was typed";
    EXPECT_TRUE(terminal.Echoes()) << "the terminal is left as it was";
}

// --- print-barcode -------------------------------------------------------------------------------

struct BarcodeRefusalCase {
    std::string name;
    Model model;
    std::string arguments;
    std::string told;
};

class BarcodeRefusal : public testing::TestWithParam<BarcodeRefusalCase> {};

// Data the printer would print nothing of costs no byte: not the barcode's, and where the family
// tells the head's width, not the connection's either.
TEST_P(BarcodeRefusal, ExitsTwoBeforeAnyByteOfItIsSent) {
    const BarcodeRefusalCase& c = GetParam();
    const Printer printer(c.model);
    ASSERT_TRUE(printer.simulator);
    const ProgramRun run = printer.Run("print-barcode " + c.arguments);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_TRUE(Has(run.output, c.told)) << run.output;
    EXPECT_FALSE(Has(run.output, "Printed")) << run.output;
    // Heads in this family differ: the KVD-630's has 384 dots, while the limit used for the family
    // is 576. A barcode of 414 dots fits the second but not the first, so the program has to ask
    // this printer before it can refuse. Commands before that are allowed, but no "GS k".
    if (c.model == Model::KVD630) {
        EXPECT_TRUE(printer.Named("GS k").empty()) << "refused once the printer named its head";
        return;
    }
    EXPECT_TRUE(printer.simulator->Transcript().empty()) << "nothing is opened for it";
}

// The check digit of 9638507 comes from weights 3 and 1 in turn: 27+6+9+8+15+0+21 is 86, and 4
// brings it to 90, so a final 5 is wrong. The CODE 39 width follows from 14 characters plus start
// and stop, 16 of 12 modules with 15 gaps of one: 207 modules, 414 dots at 2 dots each. That is
// over 384 but under 576.
INSTANTIATE_TEST_SUITE_P(
    Faults, BarcodeRefusal,
    testing::Values(
        BarcodeRefusalCase{
            "Ean8WrongCheckDigit", Model::RT37, "EAN-8 96385075",
            "EAN-8 takes 7 digits, or 8 with a correct check digit: the check digit of 9638507 is 4"},
        BarcodeRefusalCase{"Ean13WrongCheckDigit", Model::RT37, "EAN-13 4006381333932",
                           "the check digit of 400638133393 is 1"},
        BarcodeRefusalCase{"UpcAWrongCheckDigit", Model::RT37, "UPC-A 012345678900",
                           "the check digit of 01234567890 is 5"},
        BarcodeRefusalCase{"UpcEWrongCheckDigit", Model::RT37, "UPC-E 01234566",
                           "the check digit of 0123456 is 5"},
        BarcodeRefusalCase{"Ean13Letters", Model::RT37, "EAN-13 ABCDEFGHIJKLM", "not \"A\" (character 1)"},
        BarcodeRefusalCase{"Ean13OfSevenDigits", Model::RT37, "EAN-13 9638507", "not 7 characters"},
        BarcodeRefusalCase{"UpcAOfThreeDigits", Model::RT37, "UPC-A 123", "not 3 characters"},
        BarcodeRefusalCase{"UpcAOfSixteenDigits", Model::RT37, "UPC-A 1234567890123456", "not 16 characters"},
        BarcodeRefusalCase{"Code39LowerCase", Model::RT37, "'CODE 39' 'lower#'", "not \"l\" (character 1)"},
        BarcodeRefusalCase{"CodabarWithoutStartAndStop", Model::RT37, "CODABAR 40156",
                           "is no start character"},
        BarcodeRefusalCase{"ItfLetters", Model::RT37, "ITF 12AB34", "not \"A\" (character 3)"},
        BarcodeRefusalCase{"ItfOddLength", Model::RT37, "ITF 12345", "an even number of digits"},
        BarcodeRefusalCase{"Code128Euro", Model::RT37, "'CODE 128' 'Prix 9\xE2\x82\xAC'", "not U+20AC"},
        BarcodeRefusalCase{"QrCharacterNoCodePageHas", Model::RT37, "'QR Code' '\xE2\x9C\x93'",
                           "no code page of the printers has U+2713"},
        BarcodeRefusalCase{
            "Code39Of14OnA384DotHead", Model::RT37, "'CODE 39' ABCDEFGHIJKLMN",
            "CODE 39 of 14 characters is 414 dots wide with modules of 2 dots, wider than the heads "
            "of family 1 (RT-37), 384 dots at most"},
        BarcodeRefusalCase{"Code128Of21OnA384DotHead", Model::RT37, "'CODE 128' 'Receipt number 123456'",
                           "wider than the heads of family 1 (RT-37)"},
        BarcodeRefusalCase{"Code93OnA384DotHead", Model::RT37, "'CODE 93' 'Quill 93 abc'", "416 dots wide"},
        BarcodeRefusalCase{"Gs1OnA384DotHead", Model::RT37, "'EAN 128 AUTO' '(10)AB12(01)09501101530008'",
                           "422 dots wide"},
        BarcodeRefusalCase{"Code128OfTheLongestData", Model::KVD730, "'CODE 128' " + std::string(253, 'A'),
                           "wider than the widest head of the printers (576 dots)"},
        BarcodeRefusalCase{"Code39OfTheLongestData", Model::KVD730, "'CODE 39' " + std::string(255, 'A'),
                           "wider than the widest head of the printers (576 dots)"},
        BarcodeRefusalCase{"Code39Of14OnTheKvd630", Model::KVD630, "'CODE 39' ABCDEFGHIJKLMN",
                           "wider than the KVD-630's head (384 dots); nothing was sent"}),
    [](const testing::TestParamInfo<BarcodeRefusalCase>& row) { return row.param.name; });

// The data goes in the printer's code page, as print-text's text does; what the page lacks is
// not printed.
TEST(PrintBarcode, ConvertsItsDataToThePrintersCodePage) {
    const Printer western(Model::KVD730, [](quillset::sim::PrinterConfig& config) {
        config.info.general->codePage = 13; // "Western (1252)"
    });
    ASSERT_TRUE(western.simulator);
    const ProgramRun printed = western.Run("print-barcode 'QR Code' 'Prix 9\xE2\x82\xAC'");
    EXPECT_EQ(printed.status, 0) << printed.output;
    EXPECT_TRUE(Has(printed.output, "Printed QR Code Prix 9\xE2\x82\xAC")) << printed.output;
    const std::vector<std::string> qr = western.Named("GS Q");
    // Asserted, not just expected, because the next line reads the first element.
    ASSERT_EQ(qr.size(), 1u);
    // The length is given because the bytes include a zero, at which a string built from the bare
    // literal would end. It is seven bytes ahead of the data and seven of data, with the euro sign
    // as the single byte 0x80.
    EXPECT_EQ(qr[0], std::string("\x1D\x51\x06\x03\x01\x07\x00Prix 9\x80", 14))
        << "size 3 when none is given";

    const Printer english(Model::KVD730);
    ASSERT_TRUE(english.simulator);
    const ProgramRun refused = english.Run("print-barcode 'QR Code' 'Prix 9\xE2\x82\xAC'");
    // Status 1, not 2: the character exists in other pages, so the refusal depends on which page
    // this printer reports. A character found in no page is refused with 2 in the table above.
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_TRUE(Has(refused.output, "the printer's code page, English (437), has no U+20AC"))
        << refused.output;
    EXPECT_TRUE(english.Named("GS Q").empty());
}

} // namespace
