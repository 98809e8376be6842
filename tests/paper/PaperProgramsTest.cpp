// The --paper options of the command line and of the simulator tool, and the tool's --name, run as
// programs.
#include "Readers.h"
#include "driver/TDPrinter.h"
#include "link/Clock.h"
#include "support/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <array>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using quillset::test::ProgramRun;
using quillset::test::RunProgram;

std::string ReadBack(const QString& path) {
    const QImage image(path);
    if (image.isNull())
        return "(no picture)";
    return quillset::test::ReadWithZxing(image).text;
}

TEST(PaperPrograms, TheCommandLineWritesWhatItsCommandPrinted) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString picture = folder.filePath(QStringLiteral("printed.png"));
    const ProgramRun run = RunProgram(std::string(QUILLSET_CLI) + " --simulate rt37 --paper " +
                                      picture.toStdString() + " print-barcode 'CODE 128' 'Quillset paper'");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadBack(picture), "Quillset paper");
}

// A QR Code without a size has modules that a common scanner reads, as zbar does.
TEST(PaperPrograms, AQrCodeWithoutASizeReadsWithBothReaders) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString picture = folder.filePath(QStringLiteral("qr.png"));
    const std::string text = "https://example.invalid/r?id=42";
    const ProgramRun run = RunProgram(std::string(QUILLSET_CLI) + " --simulate rt37 --paper " +
                                      picture.toStdString() + " print-barcode 'QR Code' '" + text + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    const QImage image(picture);
    EXPECT_EQ(quillset::test::ReadWithZxing(image).text, text);
    const quillset::test::Reading zbar = quillset::test::ReadWithZbar(image);
    EXPECT_EQ(zbar.text, text);
    EXPECT_EQ(zbar.symbology, "QR-Code");
}

// Without its fonts the paper would come out blank: the run fails with the font it lacks, before
// the command is sent, and writes no picture.
TEST(PaperPrograms, PaperWithoutItsFontsFailsWithTheMissingFont) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString picture = folder.filePath(QStringLiteral("blank.png"));
    const ProgramRun cli =
        RunProgram("QUILLSET_FONT_DIR=" + folder.path().toStdString() + " " + QUILLSET_CLI +
                   " --simulate rt37 --paper " + picture.toStdString() + " self-test");
    EXPECT_EQ(cli.status, 1) << cli.output;
    EXPECT_NE(cli.output.find("cannot draw the paper: the printer's font " + folder.path().toStdString() +
                              "/ter-u24n_unicode.pcf.gz cannot be read (it comes with xfonts-terminus)"),
              std::string::npos)
        << cli.output;
    EXPECT_EQ(cli.output.find("Operation complete!"), std::string::npos) << "nothing was printed";
    EXPECT_FALSE(QFile::exists(picture));
    const ProgramRun tool = RunProgram("QUILLSET_FONT_DIR=" + folder.path().toStdString() + " " +
                                       QUILLSET_SIM + " kvd730 --paper " + folder.path().toStdString());
    EXPECT_EQ(tool.status, 1) << tool.output;
    EXPECT_NE(tool.output.find("cannot draw the paper: the printer's font"), std::string::npos)
        << tool.output;
}

TEST(PaperPrograms, PaperWithoutASimulatedPrinterIsAMistakeOnTheCommandLine) {
    const ProgramRun run =
        RunProgram(std::string(QUILLSET_CLI) + " --family 3 --port ttyS99 --paper x.png beep");
    // Status 2 stands for a mistake in the options, found before anything is printed; a run that
    // fails over its picture ends with 1.
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("--simulate"), std::string::npos) << run.output;
}

TEST(PaperPrograms, AnUnwritablePictureFailsTheRun) {
    const ProgramRun run =
        RunProgram(std::string(QUILLSET_CLI) +
                   " --simulate rt37 --paper /nonexistent-folder/x.png print-barcode 'QR Code' q");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("/nonexistent-folder/x.png"), std::string::npos) << run.output;
}

// What a program says on a pipe, line by line, each wait bounded.
class Said {
public:
    // Takes over the descriptor and closes it at the end, so the caller must not close it too.
    explicit Said(int fd) : fd_(fd) {}
    ~Said() { close(fd_); }
    Said(const Said&) = delete;
    Said& operator=(const Said&) = delete;

    // The next line that holds the text, within the time; empty when none came.
    std::string LineWith(const std::string& text, int timeoutMs = 5000) {
        const quillset::Millis deadline = quillset::NowMs() + static_cast<quillset::Millis>(timeoutMs);
        while (true) {
            // One read can bring several lines, so buffered ones are searched before waiting
            // again. Lines without the text are dropped for good, which means that calls must ask
            // for lines in the order the program prints them.
            for (std::size_t end = buffer_.find('\n'); end != std::string::npos; end = buffer_.find('\n')) {
                const std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (line.find(text) != std::string::npos)
                    return line;
            }
            const quillset::Millis now = quillset::NowMs();
            pollfd wait{fd_, POLLIN, 0};
            // The deadline is tested before the subtraction, so the timeout passed to poll is
            // never negative; poll takes a negative one as no limit at all.
            if (now >= deadline || poll(&wait, 1, static_cast<int>(deadline - now)) <= 0)
                return {};
            std::array<char, 256> chunk{};
            const ssize_t got = read(fd_, chunk.data(), chunk.size());
            // Zero means the writing end is closed. Text left in the buffer without a line end is
            // not returned.
            if (got <= 0)
                return {};
            buffer_.append(chunk.data(), static_cast<std::size_t>(got));
        }
    }

private:
    int fd_;
    std::string buffer_;
};

// A program this test started, stopped if the test ends before it did.
struct Started {
    pid_t pid = -1;
    ~Started() {
        // Must stay a test for positive values: kill with 0 signals the whole process group, and
        // with -1 every process it may reach.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    // Asks the program to end and returns the raw wait status, to be taken apart with WIFEXITED
    // and WEXITSTATUS. Setting pid to -1 keeps the destructor from signalling a number the system
    // may have given to another process.
    int Stop() {
        int status = 0;
        kill(pid, SIGINT);
        waitpid(std::exchange(pid, -1), &status, 0);
        return status;
    }
};

// The port the simulator tool started with these arguments prints, and what it says.
struct ToolStarted {
    Started tool;
    std::unique_ptr<Said> said;
    std::string port;
};

// Filled in place: the tool is stopped once, when the test is done with it.
void StartTool(ToolStarted& started, const std::vector<std::string>& arguments) {
    int output[2];
    if (pipe(output) != 0)
        return;
    started.tool.pid = fork();
    if (started.tool.pid == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        std::vector<char*> argv{const_cast<char*>(QUILLSET_SIM)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(QUILLSET_SIM, argv.data());
        _exit(127);
    }
    close(output[1]);
    started.said = std::make_unique<Said>(output[0]);
    const std::string first = started.said->LineWith("on port ");
    const std::size_t port = first.find("on port ");
    if (port != std::string::npos)
        started.port = first.substr(port + 8, first.find(' ', port + 8) - port - 8);
}

// A firmware may word its name otherwise; the tool answers with the name it is given, within the
// 22 characters an identification holds.
TEST(PaperPrograms, TheSimulatorToolIdentifiesWithTheNameItIsGiven) {
    ToolStarted started;
    StartTool(started, {"rt37", "--name", "RT37 Printer"});
    ASSERT_FALSE(started.port.empty()) << "the tool named no port";
    quillset::TDPrinter printer;
    ASSERT_TRUE(printer.Connect(1, started.port, 115200));
    EXPECT_EQ(printer.PrinterName(), "RT37 Printer");
    printer.Disconnect();
    const int status = started.tool.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const ProgramRun tooLong = RunProgram(std::string(QUILLSET_SIM) + " rt37 --name 12345678901234567890123");
    EXPECT_EQ(tooLong.status, 2) << tooLong.output;
}

// The simulator tool as an operator runs it: its port from what it prints, a receipt written
// once the printer has been still for a moment, the rest when it is stopped.
TEST(PaperPrograms, TheSimulatorToolWritesEachReceiptAsItIsTornOff) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    Started tool{fork()};
    ASSERT_GE(tool.pid, 0);
    if (tool.pid == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        execl(QUILLSET_SIM, QUILLSET_SIM, "kvd730", "--paper", folder.path().toLocal8Bit().constData(),
              nullptr);
        // Reached only when execl fails. Unlike exit, _exit runs none of the exit handlers copied
        // from the test program and flushes none of its buffered output a second time.
        _exit(127);
    }
    // While the test held its own copy of the writing end, the pipe would never report its end,
    // even after the tool had died.
    close(output[1]);
    Said said(output[0]);
    const std::string first = said.LineWith("on port ");
    const std::size_t port = first.find("on port ");
    ASSERT_NE(port, std::string::npos) << "the tool named no port";
    // "on port " is 8 characters long, and the name runs from there to the next space. With no
    // space left, the length is so large that substr takes the rest of the line.
    const std::string name = first.substr(port + 8, first.find(' ', port + 8) - port - 8);

    quillset::TDPrinter printer;
    ASSERT_TRUE(printer.Connect(3, name, 115200));
    ASSERT_TRUE(printer.BarcodePrintQr(2, "first receipt"));
    printer.Disconnect();
    // The tool's line is awaited first, so the picture is read only after the tool has named it.
    EXPECT_NE(said.LineWith("Receipt ").find("receipt-0001.png"), std::string::npos);
    EXPECT_EQ(ReadBack(folder.filePath(QStringLiteral("receipt-0001.png"))), "first receipt");

    ASSERT_TRUE(printer.Connect(3, name, 115200));
    ASSERT_TRUE(printer.BarcodePrintQr(2, "second receipt"));
    printer.Disconnect();
    // Leaves the last bytes time to reach the tool before it is told to stop.
    quillset::SleepMs(300);
    // Sent ahead of Stop so that the receipt line can be read while the tool shuts down. Stop
    // signals again, which does no harm if the tool has already ended: its pid stays reserved
    // until waitpid collects it.
    kill(tool.pid, SIGINT);
    EXPECT_NE(said.LineWith("Receipt ").find("receipt-0002.png"), std::string::npos);
    const int status = tool.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadBack(folder.filePath(QStringLiteral("receipt-0002.png"))), "second receipt");
}

} // namespace
