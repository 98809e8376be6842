// The settings profile files: their text, the line a broken one is told by, and the owner-only
// file a profile with secrets is written to.
#include "profile/SettingsProfile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using quillset::ParseProfile;
using quillset::ProfileText;
using quillset::SettingsProfile;

// Builds the sample profile that the tests below write out and read back. Its settings mix a
// switch, a number and texts, so one round trip covers each of these kinds.
SettingsProfile KvdProfile() {
    SettingsProfile profile;
    profile.family = quillset::Family::KVD;
    profile.model = "KVD-730";
    profile.firmware = 215;
    profile.serial = "TRV-730042-KV-05";
    profile.readAt = "2024-06-14 09:30:00";
    // Texts are spelled as std::string so that the value holds a text, the kind
    // std::get<std::string> asks for further down.
    profile.settings = {{"switch1", true},
                        {"country", std::string("Korea")},
                        {"auto-off-minutes", 25},
                        {"wifi.ssid", std::string("CAF\xC9 \"N\xBA 1\"")}, // Latin-1 bytes and quotes
                        {"wifi.address", std::string("192.168.1.20")}};
    return profile;
}

// Puts a newline after each line, the last included, so the nth argument is line n of the file and
// whatever is appended starts on a fresh line.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\n";
    return text;
}

const std::string Header =
    Lines({"{", "  \"format\": \"quillset-settings\",", "  \"version\": 1,", "  \"family\": \"KVD\",",
           "  \"model\": \"KVD-730\",", "  \"firmware\": 215,", "  \"serial\": \"X\",",
           "  \"read\": \"2024-06-14 09:30:00\","});

TEST(ProfileFile, TextReadsBackAsTheSameProfileAndTheSameText) {
    const SettingsProfile profile = KvdProfile();
    const std::string text = ProfileText(profile);
    std::string error;
    const std::optional<SettingsProfile> read = ParseProfile(text, error);
    // Stops the test here on a failed parse, since the checks that follow dereference the result.
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->settings, profile.settings);
    EXPECT_EQ(read->model, profile.model);
    EXPECT_EQ(read->serial, profile.serial);
    EXPECT_EQ(read->firmware, profile.firmware);
    // Writing the parsed profile again also covers what is not compared one by one above, such as
    // the family and the time of reading.
    EXPECT_EQ(ProfileText(*read), text);
    // The table's order, one setting a line, whatever order they were given in.
    EXPECT_LT(text.find("\"switch1\""), text.find("\"country\""));
    EXPECT_LT(text.find("\"auto-off-minutes\""), text.find("\"wifi.address\""));
    // Texts are Latin-1 in memory and UTF-8 in the file: byte C9 becomes C3 89, BA becomes C2 BA,
    // and each inner quote gets a backslash.
    EXPECT_NE(text.find("\"wifi.ssid\": \"CAF\xC3\x89 \\\"N\xC2\xBA 1\\\"\""), std::string::npos) << text;
}

// Editors on Windows put a byte-order mark in front of UTF-8: it is no control byte of the file.
TEST(ProfileFile, AByteOrderMarkInFrontIsTakenAsUtf8) {
    const std::string text = ProfileText(KvdProfile());
    std::string error;
    const std::optional<SettingsProfile> read = ParseProfile("\xEF\xBB\xBF" + text, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->settings, KvdProfile().settings);
    EXPECT_FALSE(ParseProfile("\xEF\xBB\xBF\xEF\xBB\xBF" + text, error)) << "only one, at the very start";
}

// One malformed text with the complaint it must bring. The name becomes part of the test's name,
// so it has to be unique and made of letters and digits.
struct BrokenFile {
    const char* name;
    std::string text;
    int line;
    // A part of the message, not the whole of it.
    const char* says;
};

class ProfileFileBroken : public ::testing::TestWithParam<BrokenFile> {};

TEST_P(ProfileFileBroken, IsRefusedNamingItsLine) {
    std::string error;
    EXPECT_FALSE(ParseProfile(GetParam().text, error));
    EXPECT_EQ(error.rfind("line " + std::to_string(GetParam().line) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileFileBroken,
    ::testing::Values(
        BrokenFile{"Empty", "", 1, "empty"},
        BrokenFile{"Truncated", Header + "  \"settings\": {\n    \"switch1\": tr", 10, "a value expected"},
        BrokenFile{"EndsInsideTheSettings", Header + "  \"settings\": {\n    \"switch1\": true,\n", 11,
                   "ends in the middle"},
        BrokenFile{"MissingComma",
                   Header + "  \"settings\": {\n    \"switch1\": true\n    \"switch2\": false\n  }\n}\n", 10,
                   "',' is missing"},
        BrokenFile{"UnknownSetting",
                   Header + "  \"settings\": {\n    \"switch1\": true,\n    \"colour\": 3\n  }\n}\n", 11,
                   "\"colour\" is no setting"},
        BrokenFile{"OtherFamilysSetting", Header + "  \"settings\": {\n    \"sound\": true\n  }\n}\n", 10,
                   "\"sound\" is no setting of the KVD family"},
        BrokenFile{"WrongKind", Header + "  \"settings\": {\n    \"switch1\": \"yes\"\n  }\n}\n", 10,
                   "on or off"},
        BrokenFile{"OutOfRange", Header + "  \"settings\": {\n\n    \"auto-off-minutes\": 61\n  }\n}\n", 11,
                   "0-60"},
        BrokenFile{"UnknownChoice", Header + "  \"settings\": {\n    \"country\": \"Atlantis\"\n  }\n}\n", 10,
                   "one of"},
        BrokenFile{"NotAnAddress",
                   Header + "  \"settings\": {\n    \"lan.address\": \"192.168.300.1\"\n  }\n}\n", 10,
                   "four groups"},
        BrokenFile{"ControlCharacterInText",
                   Header + "  \"settings\": {\n    \"wifi.ssid\": \"A\\u0007B\"\n  }\n}\n", 10,
                   "without control characters"},
        BrokenFile{"NoPrinterCode", Header + "  \"settings\": {\n    \"wifi.ssid\": \"\\u20AC\"\n  }\n}\n",
                   10, "no code for"},
        BrokenFile{"NullValue", Header + "  \"settings\": {\n    \"wifi.ssid\": null\n  }\n}\n", 10,
                   "\"wifi.ssid\" takes a text of up to 31 characters in quotes"},
        BrokenFile{"ListForASwitch", Header + "  \"settings\": {\n    \"switch1\": [true]\n  }\n}\n", 10,
                   "\"switch1\" takes true or false"},
        BrokenFile{"DelInText", Header + "  \"settings\": {\n    \"wifi.ssid\": \"A\\u007FB\"\n  }\n}\n", 10,
                   "without control characters"},
        BrokenFile{"Twice",
                   Header + "  \"settings\": {\n    \"switch1\": true,\n    \"switch1\": false\n  }\n}\n", 11,
                   "appears twice"},
        BrokenFile{"LaterVersion",
                   Lines({"{", "  \"format\": \"quillset-settings\",", "  \"version\": 2"}) + "}", 3,
                   "version 2"},
        BrokenFile{"NoSettings", Header.substr(0, Header.size() - 2) + "\n}\n", 1, "no \"settings\""},
        BrokenFile{"NotAProfile", "[1, 2]\n", 1, "object"},
        BrokenFile{"DeepNesting", std::string(100, '[') + std::string(100, ']'), 1, "nested too deeply"}),
    [](const auto& test) { return std::string(test.param.name); });

// Gives each test a folder of its own, named by process and test so that runs side by side do not
// meet, and removes it afterwards even when an assertion ended the test early.
class ProfileFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("quillset-profile-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // The permission bits alone, without the file type. A file that cannot be examined gives 0,
    // which no check for 0600 can mistake for success.
    static unsigned Mode(const std::filesystem::path& path) {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 0777u : 0u;
    }

    std::filesystem::path folder_;
};

TEST_F(ProfileFileOnDisk, SecretsGoToAFileOnlyItsOwnerCanRead) {
    const std::filesystem::path path = folder_ / "secret.json";
    // A file that stood there readable by all does not lend its mode to the secrets.
    std::ofstream(path) << "old";
    ::chmod(path.c_str(), 0644);
    SettingsProfile profile = KvdProfile();
    profile.settings["wifi.password"] = std::string("hunter2");
    std::string error;
    ASSERT_TRUE(WriteProfileFile(path.string(), profile, error)) << error;
    EXPECT_EQ(Mode(path), 0600u);
    // ReadProfileFile needs its namespace spelled out because its arguments are plain strings;
    // WriteProfileFile is found through its SettingsProfile argument.
    const std::optional<SettingsProfile> read = quillset::ReadProfileFile(path.string(), error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(std::get<std::string>(read->settings.at("wifi.password")), "hunter2");
    // The empty braces are the end iterator, so this counts the folder's entries: the profile
    // alone gives 1, and a leftover temporary file would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1) << "no file left beside it";
}

TEST_F(ProfileFileOnDisk, AFileThatCannotBeWrittenSaysWhy) {
    std::string error;
    // The parent folder is never created, so the write has to fail, and the system's own reason
    // must reach the message.
    EXPECT_FALSE(WriteProfileFile((folder_ / "no-such-folder" / "p.json").string(), KvdProfile(), error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(quillset::ReadProfileFile((folder_ / "missing.json").string(), error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

} // namespace
