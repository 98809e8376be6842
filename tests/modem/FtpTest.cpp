/*
 * Runs FTP downloads against the simulated modem, whose FTP server hands out files from a scratch
 * folder. A test writes its file, StartFtp brings up the line, the network and the login in that
 * order, and FtpGetFile then returns the bytes or leaves a code in LastError. The refusal tests
 * stop at an earlier step of that order to see which error is reported.
 */
#include "ModemBench.h"
#include "support/NamedCase.h"
#include "support/ScratchFolder.h"

using namespace quillset;
using namespace quillset::modem;
using namespace quillset::modem::test;

namespace {

constexpr std::string_view FtpPassword = "abc";

// The bytes of a file the modem's FTP server hands out.
std::string FileText(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

class FtpBench : public ModemBench {
protected:
    // Its assertions only leave this method, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
    // the test as well.
    void StartFtp() {
        ASSERT_FALSE(folder.Path().empty());
        StartMultiplexed([this](sim::ModemConfig& config) {
            config.ftpFolder = folder.Path();
            config.ftpUserName = FtpUserName;
            config.ftpPassword = FtpPassword;
        });
        ASSERT_NO_FATAL_FAILURE(Attach());
        ASSERT_TRUE(OpenFtp(ServerHost, TestServerPort, FtpUserName, FtpPassword)) << LastError();
    }

    // The files the modem's FTP server hands out.
    quillset::test::ScratchFolder folder{"ftp"};
};

// 251 is prime, so any 251 bytes in a row hold each value from 0 to 250 once, among them 0x03 and
// 0x10, which matter to the escape. The sequence starts 0, 37, 74 and wraps at index 7, where 259
// gives 8. A lost or repeated piece shifts the pattern and shows up in the comparison.
Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 % 251);
    return bytes;
}

struct FileCase {
    std::string name;
    Bytes content;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class FtpDownloads : public FtpBench, public testing::WithParamInterface<FileCase> {};

} // namespace

TEST_P(FtpDownloads, DeliverTheFileAndLastTheirWholeTime) {
    folder.Write("Test1.txt", FileText(GetParam().content));
    ASSERT_NO_FATAL_FAILURE(StartFtp());
    constexpr std::uint32_t DownloadMs = 500;
    const Millis start = NowMs();
    const std::optional<FtpDownload> download = FtpGetFile(FtpFilePath, DownloadMs);
    ASSERT_TRUE(download.has_value()) << LastError();
    // A complete file does not end the download early: even the empty one takes the full 500 ms.
    EXPECT_GE(NowMs() - start, DownloadMs);
    EXPECT_EQ(download->bytes, GetParam().content);
    EXPECT_FALSE(download->cut);
    EXPECT_FALSE(SocketOpen()); // the server's end of text arrived

    CloseFtp();
    EXPECT_FALSE(FtpOpen());
    EXPECT_FALSE(modem->Status().ftpOpen);
}

// EscapedBytes has a bare 0x03, a 0x10 directly before a 0x03 and a 0x10 at the very end. Empty
// must give a download without bytes, which is different from no download. 6000 bytes need at
// least three frames of 2047.
INSTANTIATE_TEST_SUITE_P(Files, FtpDownloads,
                         testing::Values(FileCase{"Text", BytesOf("Hello\r\nWorld\r\n")},
                                         FileCase{"EscapedBytes", {'a', 0x03, 'b', 0x10, 0x03, 'c', 0x10}},
                                         FileCase{"SeveralFrames", Pattern(6000)}, FileCase{"Empty", {}}),
                         CaseName());

TEST_F(FtpBench, ADownloadIsCutAtItsCap) {
    folder.Write("Test1.txt", FileText(Pattern(FtpFileMaxBytes + 3000)));
    ASSERT_NO_FATAL_FAILURE(StartFtp());
    const std::optional<FtpDownload> download = FtpGetFile(FtpFilePath, 3000);
    ASSERT_TRUE(download.has_value());
    EXPECT_TRUE(download->cut);
    // Each byte depends only on its index, so the shorter pattern equals the beginning of the
    // longer file.
    EXPECT_EQ(download->bytes, Pattern(FtpFileMaxBytes));
}

// The modem's "+CME ERROR: 881" ends the wait for the data channel when it comes, and says why,
// instead of the whole timeout running out as "no answer".
TEST_F(FtpBench, AMissingFileEndsOnTheModemsErrorAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(StartFtp());
    const Millis start = NowMs();
    EXPECT_FALSE(FtpGetFile("/Missing.txt", 10000).has_value());
    EXPECT_LT(NowMs() - start, 1000u);
    EXPECT_EQ(LastError(), sim::ModemCme::FtpFileNotFound);
    EXPECT_FALSE(SocketOpen());
}

TEST_F(FtpBench, NeedsRegistrationAndAnOpenConnection) {
    StartMultiplexed([this](sim::ModemConfig& config) { config.ftpFolder = folder.Path(); });
    // Nothing has registered yet, and that is reported ahead of the missing FTP connection.
    EXPECT_FALSE(OpenFtp(ServerHost, TestServerPort, FtpUserName, FtpPassword));
    EXPECT_EQ(LastError(), ModemError::NotRegistered);
    EXPECT_FALSE(FtpGetFile(FtpFilePath, ShortMs).has_value());
    EXPECT_EQ(LastError(), ModemError::NotRegistered);
    EXPECT_TRUE(ModemHearsNothing());

    ASSERT_NO_FATAL_FAILURE(Attach());
    // With the network up, the same call gets as far as the next check.
    EXPECT_FALSE(FtpGetFile(FtpFilePath, ShortMs).has_value());
    EXPECT_EQ(LastError(), ModemError::NotOpen);
}

TEST_F(FtpBench, AWrongPasswordIsRefused) {
    StartMultiplexed([this](sim::ModemConfig& config) {
        config.ftpFolder = folder.Path();
        config.ftpPassword = FtpPassword;
    });
    ASSERT_NO_FATAL_FAILURE(Attach());
    EXPECT_FALSE(OpenFtp(ServerHost, TestServerPort, FtpUserName, "xyz"));
    // The code comes from the modem, so unlike the refusals above this login really went out.
    EXPECT_EQ(LastError(), sim::ModemCme::FtpLoginRefused);
    EXPECT_FALSE(FtpOpen());
}
