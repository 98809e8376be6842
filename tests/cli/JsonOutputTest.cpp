// Every --json answer of quillset-cli, against the simulator, read back with the strict reader
// and checked against docs/json-schema.json, the schema docs/json.md describes.
#include "cli/PortsCommand.h"
#include "link/Enumerate.h"
#include "profile/Json.h"
#include "sim/PrinterSimulator.h"
#include "support/HostilePeer.h"
#include "support/JsonSchema.h"
#include "support/NamedCase.h"
#include "support/ProgramRun.h"
#include "support/ScratchFolder.h"
#include "support/SimulatorStart.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using quillset::JsonValue;
using quillset::sim::Model;

using CliRun = quillset::test::ProgramStreams;

// A file that cannot be opened gives an empty string rather than an error, so a caller that
// depends on the text has to check that it is not empty.
std::string Slurp(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The program as a script runs it: standard output and standard error apart.
CliRun RunCli(const std::string& arguments) {
    // The arguments are pasted in as they stand, so shell quoting is the caller's business.
    // Standard input is /dev/null, so a command that tries to read gets end of file at once
    // instead of holding up the test.
    return quillset::test::RunProgramApart(std::string(QUILLSET_CLI) + " " + arguments + " </dev/null");
}

// The schema is read on the first call and kept for the rest of the process, so the tests share
// one copy and a schema that cannot be read is reported in whichever test asks for it first.
const quillset::test::JsonSchema& Schema() {
    static const quillset::test::JsonSchema schema = [] {
        std::string error;
        std::optional<quillset::test::JsonSchema> read = quillset::test::JsonSchema::Read(
            std::string(QUILLSET_SOURCE_DIR) + "/docs/json-schema.json", error);
        if (!read)
            ADD_FAILURE() << error;
        return read ? *read : *quillset::test::JsonSchema::Read("/dev/null", error);
    }();
    return schema;
}

// The one JSON object on stdout, checked against its definition; nothing when it is none.
std::optional<JsonValue> Answer(const std::string& out, const std::string& definition) {
    // ParseJson fills this in when the text is not accepted, and it is printed together with the
    // raw output, so a failing test shows both the reason and the text.
    std::string error;
    std::optional<JsonValue> value = quillset::ParseJson(out, error);
    // This is an EXPECT because the function returns a value, and GoogleTest's ASSERT macros can
    // only be used in functions returning void. The caller asserts on the returned optional before
    // reading it.
    EXPECT_TRUE(value) << error << "\n" << out;
    if (!value)
        return std::nullopt;
    // Each mismatch becomes a failure of its own and the value is still returned, so a wrong shape
    // does not stop the caller from checking the contents as well.
    for (const std::string& mismatch : Schema().Mismatches(*value, definition))
        ADD_FAILURE() << definition << " " << mismatch;
    return value;
}

// An absent member counts as not null. A test that expects true therefore demands that the member
// is there and null, and leaving it out of the answer fails the test.
bool IsNull(const JsonValue& answer, std::string_view name) {
    const JsonValue* member = answer.Member(name);
    return member && member->type == JsonValue::Type::Null;
}

// The definition is not simply the command's name. With a missing port, detect still answers in
// its own shape with status 1, while info and settings answer in the shape called failure.
struct JsonCase {
    std::string name;
    std::string arguments;
    std::string definition; // the schema's definition the answer must fit
    int status;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class CliJson : public testing::TestWithParam<JsonCase> {};

// One object on stdout whatever the command ends with, of its documented shape, and the same exit
// status and reason on stderr as without --json.
TEST_P(CliJson, GivesOneObjectOfTheDocumentedShape) {
    const JsonCase& c = GetParam();
    const CliRun run = RunCli(c.arguments);
    // The program's standard error is attached to the message, because a wrong status is mostly
    // explained there and not in the JSON.
    EXPECT_EQ(run.status, c.status) << run.err;
    const std::optional<JsonValue> answer = Answer(run.out, c.definition);
    // The checks below dereference the answer, so the test has to stop here when there is none.
    ASSERT_TRUE(answer);
    // The error member and the exit status must agree in both directions: null with status 0, and
    // a value with any other status, such as the 3 that settings gives on the RT21.
    EXPECT_EQ(IsNull(*answer, "error"), c.status == 0) << run.out;
    EXPECT_EQ(run.err.empty(), c.status == 0) << run.err;
    // The JSON reason has to occur somewhere in standard error, not be equal to it, which leaves
    // room for a prefix or a line ending around it.
    if (const JsonValue* error = answer->Member("error"); error && c.status != 0) {
        EXPECT_NE(run.err.find(error->text), std::string::npos) << "the reason on stderr too\n" << run.err;
    }
    EXPECT_EQ(run.out.find("1234"), std::string::npos) << "the simulator's pairing key is a secret";
    // The option is cut off together with what follows it, so "--simulate rt21 identify --json"
    // runs again as "--simulate rt21 identify". This works because the rows put --json last; an
    // option placed after it would be lost from the second run.
    EXPECT_EQ(RunCli(c.arguments.substr(0, c.arguments.find(" --json"))).status, c.status)
        << "the same status as without --json";
}

// The first field becomes part of the test's name, so it must be unique in the table and made of
// letters and digits. The fourth is the status expected both with and without --json.
INSTANTIATE_TEST_SUITE_P(
    Commands, CliJson,
    testing::Values(JsonCase{"IdentifyRt21", "--simulate rt21 identify --json", "identify", 0},
                    JsonCase{"IdentifyRt37", "--simulate rt37 identify --json", "identify", 0},
                    JsonCase{"IdentifyMvt26", "--simulate mvt26 identify --json", "identify", 0},
                    JsonCase{"IdentifyKvd730", "--simulate kvd730 identify --json", "identify", 0},
                    JsonCase{"InfoRt21", "--simulate rt21 info --json", "info", 0},
                    JsonCase{"InfoRt37", "--simulate rt37 info --json", "info", 0},
                    JsonCase{"InfoMvt26", "--simulate mvt26 info --json", "info", 0},
                    JsonCase{"InfoKvd730", "--simulate kvd730 info --json", "info", 0},
                    JsonCase{"InfoSqt90", "--simulate sqt90 info --json", "info", 0},
                    JsonCase{"InfoWrongFamily", "--simulate rt37 --family 3 info --json", "info", 1},
                    JsonCase{"SettingsRt37", "--simulate rt37 settings --json", "settings", 0},
                    JsonCase{"SettingsKvd730", "--simulate kvd730 settings --json", "settings", 0},
                    JsonCase{"SettingsNoneOnRt21", "--simulate rt21 settings --json", "settings", 3},
                    JsonCase{"Detect", "--simulate kvd630 detect --json", "detect", 0},
                    JsonCase{"DetectMissingPort", "detect --port ttyS99 --json", "detect", 1},
                    JsonCase{"Ports", "ports --json", "ports", 0},
                    JsonCase{"InfoMissingPort", "--family 3 --port ttyS99 info --json", "failure", 1},
                    JsonCase{"SettingsMissingPort", "--family 1 --port ttyS99 settings --json", "failure",
                             1}),
    [](const testing::TestParamInfo<JsonCase>& row) { return row.param.name; });

// Before the command or after it, the same answer.
TEST(CliJsonOption, IsTakenBeforeAndAfterTheCommand) {
    const CliRun before = RunCli("--json --simulate rt37 identify");
    const CliRun after = RunCli("--simulate rt37 identify --json");
    EXPECT_EQ(before.status, 0) << before.err;
    // The two outputs are compared byte for byte, so the order of members and the spacing have to
    // agree too, not just the values.
    EXPECT_EQ(before.out, after.out);
    ASSERT_TRUE(Answer(before.out, "identify"));
}

// A command without a JSON form refuses --json as a mistake, before any port is opened.
TEST(CliJsonOption, ACommandWithoutJsonRefusesItBeforeOpeningThePort) {
    // The simulator runs in the test's own process and the program reaches it through --port, not
    // --simulate. That is what lets the test read the transcript afterwards.
    const std::unique_ptr<quillset::sim::PrinterSimulator> printer =
        quillset::test::StartSimulator(Model::KVD730);
    ASSERT_TRUE(printer);
    const std::string port = "--family 3 --port " + printer->PortName() + " ";
    // The option is tried on either side of the command and after a setting's value. The last
    // entry is refused although info has a JSON form, because of the extra word.
    for (const char* command : {"beep --json", "--json feed 10", "settings set sound=on --json",
                                "set-clock --json", "info extra --json"}) {
        const CliRun run = RunCli(port + command);
        EXPECT_EQ(run.status, 2) << command << "\n" << run.err;
        // A refused command line gives no JSON object at all, unlike a command that starts and
        // then fails.
        EXPECT_EQ(run.out, "") << command;
        // The one simulator serves all the rounds of the loop, so the transcript must have stayed
        // empty since it started, not just during this command.
        EXPECT_TRUE(printer->Transcript().empty()) << command;
    }
}

// The typed values are the ones the text shows: numbers as numbers, the secrets hidden alike.
TEST(CliJsonValues, AreTheTextOutputsValuesTyped) {
    const CliRun text = RunCli("--simulate kvd730 info");
    const CliRun json = RunCli("--simulate kvd730 info --json");
    const std::optional<JsonValue> answer = Answer(json.out, "info");
    ASSERT_TRUE(answer);
    const JsonValue& serial = *answer->Member("serial_number");
    // The space after the number matters: without it, a JSON value cut short would still be found
    // at the start of the longer number in the text.
    EXPECT_NE(text.out.find("Serial: " + serial.text + " "), std::string::npos) << text.out;
    // The voltage is compared by its text, so the test needs no floating-point comparison and also
    // fixes the number of decimals printed.
    EXPECT_EQ(answer->Member("battery")->Member("volts")->text, "7.8");
    EXPECT_EQ(answer->Member("temperature")->Member("celsius")->integer, 25);
    EXPECT_EQ(answer->Member("wifi_settings")->Member("port")->integer, 10000);
    const JsonValue& key = *answer->Member("bluetooth_settings")->Member("pairing_key");
    EXPECT_NE(text.out.find("Pairing Key: " + key.text + "\n"), std::string::npos) << text.out;
    // npos means that no character other than an asterisk was found, so the key is masked in the
    // JSON just as the line above shows it to be in the text.
    EXPECT_EQ(key.text.find_first_not_of('*'), std::string::npos) << key.text;
}

// A printer that goes away part-way: the readings that came, null for the rest, and exit 1.
TEST(CliJsonHostile, InfoFromAPrinterThatGoesAwayGivesNullsAndExitOne) {
    quillset::sim::PrinterSimulator simulator(Model::KVD730);
    ASSERT_TRUE(simulator.Start());
    // The peer stands between the program and the simulator: it is given the simulator's path, and
    // the program is given the peer's port. Being declared later, it is also destroyed first,
    // while the simulator still exists.
    quillset::test::HostilePeer peer(simulator.PortPath());
    ASSERT_TRUE(peer.Start());
    const std::string port = "--family 3 --port " + peer.PortName() + " --speed 115200 ";
    // An undisturbed identify run comes first to measure how many reply bytes it takes to connect
    // to this printer, so the threshold below need not be a fixed guess.
    ASSERT_EQ(RunCli(port + "identify").status, 0);
    const std::size_t connectionBytes = peer.ReplyBytes();
    quillset::test::Behaviour behaviour;
    behaviour.hostility = quillset::test::Hostility::HangUp;
    // The line drops 60 reply bytes beyond what identify needed, so the program gets past
    // connecting and loses the printer while info is collecting its readings.
    behaviour.afterReplyBytes = connectionBytes + 60;
    peer.Behave(behaviour);
    const CliRun run = RunCli(port + "info --json");
    EXPECT_EQ(run.status, 1) << run.err;
    const std::optional<JsonValue> answer = Answer(run.out, "info");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(IsNull(*answer, "error"));
    // The members must be present and null. Leaving them out would fail here, because IsNull is
    // false for a missing member.
    EXPECT_TRUE(IsNull(*answer, "wifi_settings")) << run.out;
    EXPECT_TRUE(IsNull(*answer, "temperature")) << run.out;
}

// Every value of the answer through the bad line is null or what the clean line gives, in the
// same place; what is missing is named by its path.
void ExpectNullOrClean(const JsonValue& got, const JsonValue& clean, const std::string& path) {
    // A null is accepted for a whole object or array as well as for a single value, and nothing
    // below it is compared. Only the top-level error is exempt; a nested member of that name would
    // have a longer path and be compared.
    if (got.type == JsonValue::Type::Null || path == "/error")
        return;
    // A value where the clean answer has null fails here, since the types differ. ASSERT leaves
    // only this call, so the caller's loop goes on to the next member and one run can report
    // several differences.
    ASSERT_EQ(got.type, clean.type) << path;
    switch (got.type) {
    case JsonValue::Type::Object:
        // Names and values are parallel lists. Equal names in equal order make index i the same
        // member on both sides, and a volts member inside battery is reported as /battery/volts.
        ASSERT_EQ(got.memberNames, clean.memberNames) << path;
        for (std::size_t i = 0; i < got.memberValues.size(); ++i)
            ExpectNullOrClean(got.memberValues[i], clean.memberValues[i], path + "/" + got.memberNames[i]);
        return;
    case JsonValue::Type::Array:
        // An array must keep its full length, so an item that could not be read has to appear as
        // null and may not be dropped, which would shift the later items.
        ASSERT_EQ(got.items.size(), clean.items.size()) << path;
        for (std::size_t i = 0; i < got.items.size(); ++i)
            ExpectNullOrClean(got.items[i], clean.items[i], path + "/" + std::to_string(i));
        return;
    default:
        // Numbers, strings and booleans end up here. Text and boolean are both compared whatever
        // the type, so no case is needed for each.
        EXPECT_EQ(got.text, clean.text) << path;
        EXPECT_EQ(got.boolean, clean.boolean) << path;
    }
}

// The search goes down through members and items and stops at the first null it meets, however
// deeply it is nested.
bool AnyNull(const JsonValue& value) {
    if (value.type == JsonValue::Type::Null)
        return true;
    for (const JsonValue& member : value.memberValues)
        if (AnyNull(member))
            return true;
    for (const JsonValue& item : value.items)
        if (AnyNull(item))
            return true;
    return false;
}

struct DoubledJsonCase {
    std::string name;
    Model model;
    // This word is used twice: as the command given to the program and as the name of the schema
    // definition its answer must fit.
    std::string command;
    quillset::test::Hostility hostility;
};

class CliJsonDoubled : public testing::TestWithParam<DoubledJsonCase> {};

// Through a line that delivers every reply twice: exit 0 only with the very answer a clean line
// gives; otherwise every value is null or the clean one, error says why, and the status is 1.
TEST_P(CliJsonDoubled, NeverExitsZeroWithAValueMissingOrWrong) {
    const DoubledJsonCase& c = GetParam();
    quillset::sim::PrinterSimulator simulator(c.model);
    ASSERT_TRUE(simulator.Start());
    quillset::test::HostilePeer peer(simulator.PortPath());
    ASSERT_TRUE(peer.Start());
    const std::string port = "--family " + std::to_string(quillset::sim::FamilyOf(c.model)) + " --port " +
                             peer.PortName() + " --speed 115200 ";
    ASSERT_EQ(RunCli(port + "identify").status, 0);
    const std::size_t connectionBytes = peer.ReplyBytes();
    // The reference answer is taken through the same peer with default behaviour, so the two runs
    // differ only in what the line does to the replies.
    peer.Behave({});
    const CliRun clean = RunCli(port + c.command + " --json");
    ASSERT_EQ(clean.status, 0) << clean.err;
    const std::optional<JsonValue> cleanAnswer = Answer(clean.out, c.command);
    ASSERT_TRUE(cleanAnswer);

    quillset::test::Behaviour behaviour;
    behaviour.hostility = c.hostility;
    // Replies are left alone for as many bytes as identify took, so the doubling falls on the
    // command's own replies and not on the connection.
    behaviour.afterReplyBytes = connectionBytes;
    peer.Behave(behaviour);
    const CliRun run = RunCli(port + c.command + " --json");
    const std::optional<JsonValue> answer = Answer(run.out, c.command);
    ASSERT_TRUE(answer);
    ExpectNullOrClean(*answer, *cleanAnswer, "");
    if (run.status == 0) {
        EXPECT_FALSE(AnyNull(*answer) && !AnyNull(*cleanAnswer)) << "exit 0 with a value missing\n"
                                                                 << run.out;
        EXPECT_TRUE(IsNull(*answer, "error"));
    } else {
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_FALSE(IsNull(*answer, "error")) << run.out;
    }
    // With Twice either ending is accepted, as long as the answer matches its status. With
    // TwiceApart the command has to fail.
    if (c.hostility == quillset::test::Hostility::TwiceApart) {
        EXPECT_EQ(run.status, 1) << "every reply with data is spliced\n" << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Doubled, CliJsonDoubled,
    testing::Values(
        DoubledJsonCase{"Kvd730InfoWhole", Model::KVD730, "info", quillset::test::Hostility::Twice},
        DoubledJsonCase{"Kvd730InfoHeaderApart", Model::KVD730, "info",
                        quillset::test::Hostility::TwiceApart},
        DoubledJsonCase{"Sqt90InfoHeaderApart", Model::SQT90, "info", quillset::test::Hostility::TwiceApart},
        DoubledJsonCase{"Rt37InfoHeaderApart", Model::RT37, "info", quillset::test::Hostility::TwiceApart},
        DoubledJsonCase{"Kvd730SettingsWhole", Model::KVD730, "settings", quillset::test::Hostility::Twice},
        DoubledJsonCase{"Kvd730SettingsHeaderApart", Model::KVD730, "settings",
                        quillset::test::Hostility::TwiceApart}),
    [](const testing::TestParamInfo<DoubledJsonCase>& row) { return row.param.name; });

// ports on a made-up sysfs: the details typed, the garbage left out, and an empty list an empty
// array.
TEST(CliJsonPorts, GivesTheDetailsOfAFakeSysfsTyped) {
    const quillset::test::ScratchFolder sysfs("json-sysfs");
    const fs::path& root = sysfs.Path();
    const fs::path device = root / "devices" / "usb1" / "1-1";
    // The tree copies the layout of Linux sysfs, where the tty's device link leads to the USB
    // interface folder while the vendor, product and manufacturer files lie one level up, in the
    // device's folder.
    fs::create_directories(device / "1-1:1.0");
    std::ofstream(device / "idVendor") << "0403\n";
    std::ofstream(device / "idProduct") << "6001\n";
    // The control character makes this name unfit to show, which is why the manufacturer is
    // expected as null further down.
    std::ofstream(device / "manufacturer") << "Bad\x07\n";
    fs::create_directories(root / "class" / "tty" / "ttyUSB0");
    fs::create_directory_symlink(device / "1-1:1.0", root / "class" / "tty" / "ttyUSB0" / "device");
    std::ostringstream out;
    // The function is called directly because the sysfs root can be passed to it here. Nothing was
    // created for rfcomm0, so its name alone has to give the kind, and its address has to come out
    // as null.
    quillset::cli::ShowPortsJson({quillset::SerialPortDetailsUnder(root.string(), "ttyUSB0"),
                                  quillset::SerialPortDetailsUnder(root.string(), "rfcomm0")},
                                 out);
    const std::optional<JsonValue> answer = Answer(out.str(), "ports");
    ASSERT_TRUE(answer);
    const JsonValue& ports = *answer->Member("ports");
    // The length is asserted before the items are indexed, since reading past the end would be
    // undefined.
    ASSERT_EQ(ports.items.size(), 2u);
    // The file's digits are hexadecimal: 0403 must arrive as the number 1027, not as 403 and not
    // as a string.
    EXPECT_EQ(ports.items[0].Member("usb_vendor_id")->integer, 0x0403);
    EXPECT_EQ(ports.items[0].Member("kind")->text, "usb");
    EXPECT_TRUE(IsNull(ports.items[0], "manufacturer"));
    EXPECT_EQ(ports.items[1].Member("kind")->text, "bluetooth");
    EXPECT_TRUE(IsNull(ports.items[1], "bluetooth_address"));

    std::ostringstream none;
    quillset::cli::ShowPortsJson({}, none);
    const std::optional<JsonValue> empty = Answer(none.str(), "ports");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->Member("ports")->items.empty());
    // The text form says in words that there are no ports, where the JSON form has just shown an
    // empty array.
    std::ostringstream words;
    quillset::cli::ShowPorts({}, words);
    EXPECT_EQ(words.str(), "No serial ports found\n");
}

// The documentation names every member the schema has, on its own or as the last part of its
// path (`battery.volts`, `.mask`), so the two cannot drift apart.
TEST(CliJsonSchema, TheDocumentationNamesEveryMember) {
    const std::string docs = Slurp(std::string(QUILLSET_SOURCE_DIR) + "/docs/json.md");
    // Slurp gives an empty string for a missing file. Stopping here reports that once instead of
    // once for every member name.
    ASSERT_FALSE(docs.empty());
    for (const std::string& name : Schema().MemberNames())
        EXPECT_TRUE(docs.find("`" + name + "`") != std::string::npos ||
                    docs.find("." + name + "`") != std::string::npos)
            << "docs/json.md does not name " << name;
}

} // namespace
