// quillset-cli's modem commands as a script runs them: the program against the modem simulator on
// a pseudo-terminal, with a test server behind it, a preference store of the test's own and real
// files for the secrets.
#include "link/Clock.h"
#include "sim/EchoServer.h"
#include "sim/ModemSimulator.h"
#include "support/NamedCase.h"
#include "support/ProgramRun.h"
#include "support/ScratchFolder.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quillset::sim::ModemConfig;
using quillset::sim::SimCard;

// The FTP folder serves this text as Test1.txt, and the FTP row expects it on standard output
// unchanged, line endings included.
constexpr std::string_view FileText = "first line of the test file\nsecond line\n";

using CliRun = quillset::test::ProgramStreams;

// The modem, its test server and FTP folder, and the program's own preference store.
class ModemCli : public testing::Test {
protected:
    // Tests call this themselves, because the configuration has to be final before the simulator
    // is built from it. The assertions only leave this function, so a caller needs
    // ASSERT_NO_FATAL_FAILURE to stop before it uses a modem that did not start.
    void Start(const std::function<void(ModemConfig&)>& change = {}) {
        ASSERT_TRUE(server.Ok());
        ASSERT_FALSE(served.Path().empty());
        ASSERT_FALSE(home.Path().empty());
        served.Write("Test1.txt", FileText);
        ModemConfig config;
        config.ftpFolder = served.Path();
        // A row that leaves the change as {} holds an empty std::function, and calling that would
        // throw, so it is tested first.
        if (change)
            change(config);
        modem = std::make_unique<quillset::sim::ModemSimulator>(config);
        ASSERT_TRUE(modem->Start());
    }

    // The window's preferences, as its store keeps them.
    void StorePreferences(std::string_view lines) const { home.Write("Tarvic Ltd/Quillset.conf", lines); }

    // The modem's port and the test server come first; the arguments after them.
    std::string ModemArguments(const std::string& arguments) const {
        // A row that names its own server port keeps it: "modem connect --test-server-port 1" must
        // reach port 1 and not the running server. Otherwise the port of this test's server is
        // appended. Needs Start to have run, as the modem's port name is read below.
        const std::string serverPort = arguments.find("--test-server-port") == std::string::npos
                                           ? " --test-server-port " + std::to_string(server.Port())
                                           : "";
        return "--port " + modem->PortName() + " " + arguments + serverPort;
    }

    CliRun Run(const std::string& arguments) const {
        // The subshell keeps the environment changes to this one run. Unsetting the trace variable
        // stops a developer's own setting from adding lines to standard error, and XDG_CONFIG_HOME
        // makes the program read the test's preferences instead of the user's. With exec, the
        // status that comes back is the program's own.
        return quillset::test::RunProgramApart("(unset QUILLSET_MODEM_TRACE; export XDG_CONFIG_HOME='" +
                                               home.Path().string() + "'; exec " + QUILLSET_CLI + " " +
                                               arguments + " </dev/null)");
    }

    // This returns a copy of what the modem has received since it started, so a test with several
    // runs sees the commands of all of them.
    std::vector<std::string> Commands() const { return modem->Record().commands; }
    // The whole command must match, including its parameters; a common beginning is not enough.
    bool Received(const std::string& command) const {
        const std::vector<std::string> commands = Commands();
        return std::find(commands.begin(), commands.end(), command) != commands.end();
    }

    quillset::sim::EchoServer server;
    quillset::test::ScratchFolder served{"modem-cli-served"};
    quillset::test::ScratchFolder home{"modem-cli-home"};
    // It is declared last so that it is destroyed first, while the server and the folder it was
    // configured with still exist.
    std::unique_ptr<quillset::sim::ModemSimulator> modem;
};

// Standard output is compared whole, standard error by its message without the program's name in
// front. An empty err demands that nothing was written there.
struct TestCase {
    std::string name;
    std::function<void(ModemConfig&)> change;
    std::string arguments;
    int status = 0;
    std::string out; // the whole of standard output
    std::string err; // a part of standard error; empty: none at all
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

// The call operator is a template, so this one type names the rows of every table here whose case
// has a name member.
struct CaseName {
    template <class Case> std::string operator()(const testing::TestParamInfo<Case>& row) const {
        return row.param.name;
    }
};

// ModemCli already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class ModemCliTests : public ModemCli, public testing::WithParamInterface<TestCase> {};

// Each test prints what the page shows, and its status says whether the whole of it worked; a
// failure names the step it stopped at.
TEST_P(ModemCliTests, PrintWhatThePageShowsAndExitAsTheTestWent) {
    const TestCase& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(row.change));
    // The file is written for every row but used only where the arguments contain PINFILE. The
    // placeholder is needed because the scratch folder's path is not known until the test runs.
    const std::string pinFile = home.Write("pin", "0000\n");
    std::string arguments = row.arguments;
    if (const std::size_t at = arguments.find("PINFILE"); at != std::string::npos)
        arguments.replace(at, 7, pinFile);
    const CliRun run = Run(ModemArguments(arguments));
    EXPECT_EQ(run.status, row.status) << run.out << run.err;
    EXPECT_EQ(run.out, row.out) << run.err;
    if (row.err.empty())
        EXPECT_EQ(run.err, "");
    else
        EXPECT_NE(run.err.find("quillset-cli: " + row.err + "\n"), std::string::npos) << run.err;
    // Counting line breaks shows that the expected message came alone: one line for a failing row,
    // none for a row that succeeds.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), row.err.empty() ? 0 : 1) << run.err;
}

// Failures are set up from the modem's side. Changing the password the simulated access point
// accepts makes the program's default one wrong, and an empty entry in silentCommands stands for
// the bare AT, since entries leave out that prefix.
INSTANTIATE_TEST_SUITE_P(
    Modem, ModemCliTests,
    testing::Values(
        TestCase{"Connect", {}, "modem connect --wait 0", 0, "Modem connected.\n", ""},
        TestCase{"SendShowsTheEcho",
                 {},
                 "modem send 'hello there' --wait 1",
                 0,
                 "Modem connected.\nhello there\n",
                 ""},
        TestCase{"FtpPrintsTheFile", {}, "modem ftp --download-seconds 1", 0, std::string(FileText), ""},
        TestCase{"FtpFileNotFound",
                 {},
                 "modem ftp --download-seconds 1 --ftp-file /Missing.txt",
                 1,
                 "",
                 "downloading /Missing.txt: the FTP server has no such file (error 881)"},
        TestCase{"PinWanted", [](ModemConfig& c) { c.sim = SimCard::PinRequired; }, "modem connect", 1, "",
                 "initialising the modem: the SIM card asks for its PIN (give it with --pin-file)"},
        TestCase{"PinRefused", [](ModemConfig& c) { c.sim = SimCard::PinRequired; },
                 "modem connect --pin-file PINFILE", 1, "",
                 "unlocking the SIM card: the SIM card refused the PIN"},
        TestCase{"ModemSilentAtTheProbe", [](ModemConfig& c) { c.silentCommands = {""}; }, "modem ftp", 1, "",
                 "initialising the modem: the modem did not answer in time: AT got no answer"},
        TestCase{"BearerRefused", [](ModemConfig& c) { c.password = "other"; }, "modem connect", 1, "",
                 "opening the GPRS bearer: the access point refused the user name or password (error 847)"},
        TestCase{"ServerNotListening",
                 {},
                 "modem connect --test-server-port 1",
                 1,
                 "",
                 "opening the TCP socket to modemtest.example.com:1: the server refused the connection "
                 "(error 842)"}),
    CaseName());

// A secret from a file, from the window's store or for the SIM reaches the modem and is nowhere
// in what the program prints, the traffic of --trace included.
struct SecretCase {
    std::string name;
    std::string arguments; // FILE is the secret's file
    std::string stored;    // the preference file's lines
    // It tells the simulated modem to demand the secret, so a run with status 0 already shows that
    // the right value arrived.
    std::function<void(ModemConfig&, const std::string& secret)> change;
    std::string sentCommand; // SECRET is the secret
};

class ModemCliSecrets : public ModemCli, public testing::WithParamInterface<SecretCase> {};

TEST_P(ModemCliSecrets, ReachTheModemAndNeverTheOutput) {
    const SecretCase& row = GetParam();
    // The row with the stored password spells this value out in its preference lines, so the two
    // have to be changed together.
    const std::string secret = "4711";
    ASSERT_NO_FATAL_FAILURE(Start([&](ModemConfig& config) { row.change(config, secret); }));
    // The preferences must be in place before the program is run. A row without any gets an empty
    // file.
    StorePreferences(row.stored);
    std::string arguments = row.arguments;
    // The search is case-sensitive, so it passes over the -file ending of the options and finds
    // the placeholder. The row that takes its password from the store has none, and no secret file
    // is written for it.
    if (const std::size_t at = arguments.find("FILE"); at != std::string::npos)
        arguments.replace(at, 4, home.Write("secret", secret + "\n"));
    const CliRun run = Run("--trace " + ModemArguments(arguments));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::string sent = row.sentCommand;
    // Every row's command must contain SECRET: the result of find is not tested, and replace would
    // throw on npos. PORT is optional, because only the FTP command carries the server's port.
    sent.replace(sent.find("SECRET"), 6, secret);
    if (const std::size_t at = sent.find("PORT"); at != std::string::npos)
        sent.replace(at, 4, std::to_string(server.Port()));
    EXPECT_TRUE(Received(sent)) << sent;
    // Both streams are searched for the bare digits, so the secret would be found in any message
    // or trace line, not just in the command that carries it.
    EXPECT_EQ(run.out.find(secret), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
    // The part of the command before the secret must still be readable in the trace. For the GPRS
    // password that is AT+WIPBR=2,6,1, and the opening quote. This shows that the command was
    // traced with its secret masked and not left out altogether.
    EXPECT_NE(run.err.find("modem  \"" + sent.substr(0, sent.find(secret))), std::string::npos)
        << "the trace shows the command with its secret hidden\n"
        << run.err;
    EXPECT_NE(run.err.find("****"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Modem, ModemCliSecrets,
    testing::Values(SecretCase{"GprsPasswordFile", "modem connect --wait 0 --password-file FILE", "",
                               [](ModemConfig& c, const std::string& s) { c.password = s; },
                               "AT+WIPBR=2,6,1,\"SECRET\""},
                    SecretCase{"StoredGprsPassword", "modem connect --wait 0",
                               "[General]\nGprsPassword=4711\nGprsUserName=site\n",
                               [](ModemConfig& c, const std::string& s) {
                                   // The store supplies the user name along with the password, so
                                   // the access point has to expect both.
                                   c.password = s;
                                   c.userName = "site";
                               },
                               "AT+WIPBR=2,6,1,\"SECRET\""},
                    SecretCase{"FtpPasswordFile", "modem ftp --download-seconds 1 --ftp-password-file FILE",
                               "", [](ModemConfig& c, const std::string& s) { c.ftpPassword = s; },
                               "AT+WIPCREATE=4,1,\"modemtest.example.com\",PORT,\"Anonymous\",\"SECRET\""},
                    SecretCase{"PinFile", "modem connect --wait 0 --pin-file FILE", "",
                               [](ModemConfig& c, const std::string& s) {
                                   // The card has to ask for a PIN, or the program would have no
                                   // reason to send one.
                                   c.sim = SimCard::PinRequired;
                                   c.pin = s;
                               },
                               "AT+CPIN=SECRET"}),
    CaseName());

// A mistake on the command line is found before the modem's port is opened: the modem hears
// nothing of it.
struct MistakeCase {
    std::string name;
    std::string arguments;
    std::string said; // a part of the one line on standard error
};

class ModemCliMistakes : public ModemCli, public testing::WithParamInterface<MistakeCase> {};

TEST_P(ModemCliMistakes, ExitWithStatus2AndSendNothing) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // ModemArguments is not used here because the option it appends would change the mistake:
    // after "modem connect --user-name", for example, another word would follow where the row
    // needs the line to end.
    const CliRun run = Run("--port " + modem->PortName() + " " + GetParam().arguments);
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_NE(run.err.find(GetParam().said), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    // The simulator gets a moment to read anything the program may have sent just before it ended;
    // without the pause an empty record could merely mean that it was looked at too early.
    quillset::SleepMs(100);
    // Frames and commands are recorded separately, so both have to be empty to show that the modem
    // heard nothing.
    EXPECT_TRUE(modem->Record().frames.empty());
    EXPECT_TRUE(Commands().empty());
}

// The range rows sit one past the limit: 65536 where 65535 is the highest port, and 601 where a
// wait may be up to 600. In the empty-text row the quotes are the shell's, so the program receives
// an empty argument.
INSTANTIATE_TEST_SUITE_P(
    Modem, ModemCliMistakes,
    testing::Values(
        MistakeCase{"NoTest", "modem", "modem takes connect, send TEXT or ftp"},
        MistakeCase{"UnknownTest", "modem dial", "not dial"},
        MistakeCase{"SendWithoutText", "modem send", "modem send needs the TEXT"},
        MistakeCase{"SendEmptyText", "modem send ''", "modem send needs the TEXT"},
        MistakeCase{"PasswordOnTheCommandLine", "modem connect --password s3cret", "does not take"},
        MistakeCase{"FtpOptionForConnect", "modem connect --ftp-file /a.txt", "--ftp-file is not for"},
        MistakeCase{"WaitForFtp", "modem ftp --wait=2", "--wait is not for modem ftp"},
        MistakeCase{"PortOutOfRange", "modem connect --test-server-port 65536", "from 1 to 65535"},
        MistakeCase{"QuoteInAccessPoint", "modem connect '--access-point-name=in\"ter'", "no double quote"},
        MistakeCase{"EmptyServer", "modem connect --test-server ''", "--test-server needs a value"},
        MistakeCase{"MissingValue", "modem connect --user-name", "--user-name needs a value"},
        MistakeCase{"TooLongAWait", "modem send hi --wait 601", "up to 600"},
        MistakeCase{"PrinterFamily", "--family 3 modem connect", "no --family"},
        MistakeCase{"PrinterSimulator", "--simulate kvd730 modem connect", "--simulate modem"}),
    CaseName());

TEST_F(ModemCli, AMissingModemPortFailsAtOnceWithTheReason) {
    // Start is not called, so there is no modem here and ModemArguments, which asks it for its
    // port, cannot be used.
    const CliRun run = Run("--port ttyS99 modem connect");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quillset-cli: Cannot open ttyS99: the port does not exist\n");
}

TEST_F(ModemCli, AnUnreadablePasswordFileFailsBeforeThePortOpens) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // An unreadable file ends with status 1, like other failures at run time. Status 2 is kept for
    // mistakes in what was asked for.
    const CliRun run = Run(ModemArguments("modem connect --password-file /nonexistent/secret"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("--password-file: cannot read /nonexistent/secret"), std::string::npos) << run.err;
    EXPECT_TRUE(Commands().empty());
}

// An empty password file is one a script failed to write: refused before the port opens, unless
// the server is said to take none.
TEST_F(ModemCli, AnEmptyPasswordFileIsAMistakeUnlessAnEmptyPasswordIsAskedFor) {
    // The access point is set to expect an empty password, so that the second run can succeed with
    // the very file the first one refuses.
    ASSERT_NO_FATAL_FAILURE(Start([](ModemConfig& config) { config.password = ""; }));
    // The file holds just a line break, which does not count as part of the password.
    const std::string empty = home.Write("empty", "\n");
    const CliRun refused = Run(ModemArguments("modem connect --wait 0 --password-file " + empty));
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_NE(
        refused.err.find("--password-file: the password in " + empty + " is empty; give --empty-password"),
        std::string::npos)
        << refused.err;
    // This has to come before the second run, which uses the same modem and does send commands.
    EXPECT_TRUE(Commands().empty());
    const CliRun asked =
        Run(ModemArguments("modem connect --wait 0 --empty-password --password-file " + empty));
    EXPECT_EQ(asked.status, 0) << asked.out << asked.err;
}

TEST_F(ModemCli, TheBuiltInSimulatorServesEveryTest) {
    for (const char* test : {"send hi --wait 1", "ftp --download-seconds 1"}) {
        // No modem is started by the test: the program brings its own simulator, so the arguments
        // name neither a port nor a test server.
        const CliRun run = Run(std::string("--simulate modem modem ") + test);
        EXPECT_EQ(run.status, 0) << test << "\n" << run.out << run.err;
        EXPECT_EQ(run.err, "") << test;
    }
}

// The parameter is the number of the signal to send.
class ModemCliStopped : public ModemCli, public testing::WithParamInterface<int> {};

// Ctrl+C, or another signal to stop, during a wait for a modem that stopped answering ends the
// test within a second, and the bearer's closing commands still reach the modem.
TEST_P(ModemCliStopped, WithinASecondAfterTheCleanUp) {
    // Leaving AT+COPS unanswered holds the program in its wait for the network registration, which
    // gives the signal a known place to arrive.
    ASSERT_NO_FATAL_FAILURE(Start([](ModemConfig& c) { c.silentCommands = {"+COPS"}; }));
    const std::string errFile = (home.Path() / "stderr").string();
    // Run comes back only when the program has ended. Here its process id is needed while it is
    // still running, so the test forks and starts it itself.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child sets up the same environment as Run does, with the test's own preferences and
        // without the trace variable.
        setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
        unsetenv("QUILLSET_MODEM_TRACE");
        // A failed redirection ends the child with 127, which matches none of the expected
        // statuses. _exit leaves out the exit handlers and buffered output copied from the test
        // process.
        if (!freopen(errFile.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout))
            _exit(127);
        const std::string port = modem->PortName();
        execl(QUILLSET_CLI, QUILLSET_CLI, "--port", port.c_str(), "modem", "connect", nullptr);
        // This is reached only when execl failed, since a successful call does not return.
        _exit(127);
    }
    // The result is kept and asserted further down, after the child has been signalled and
    // collected. Asserting here would leave the test with the program still running.
    const bool waiting = modem->WaitFor(
        [](const quillset::sim::ModemRecord& record) {
            return std::find(record.commands.begin(), record.commands.end(), "AT+COPS=0") !=
                   record.commands.end();
        },
        15000);
    // The modem has recorded the command, but the program may not have settled into waiting for
    // the reply yet; the pause lets it get there.
    quillset::SleepMs(300);
    const quillset::Millis interrupted = quillset::NowMs();
    kill(pid, GetParam());
    int status = 0;
    waitpid(pid, &status, 0);
    const quillset::Millis took = quillset::NowMs() - interrupted;
    ASSERT_TRUE(waiting) << "the program never reached the registration: " << home.Read("stderr");
    // The limit allows 300 ms on top of the second, for the signal's delivery and the process's
    // end.
    EXPECT_LT(took, 1300u);
    // The program has to catch the signal and exit by itself. A process killed by the signal would
    // make WIFEXITED false.
    ASSERT_TRUE(WIFEXITED(status));
    // This is the shell's convention for a stopped program: SIGINT is 2 and gives 130, SIGTERM is
    // 15 and gives 143.
    EXPECT_EQ(WEXITSTATUS(status), 128 + GetParam());
    // The whole of standard error is compared: first the step that was interrupted, then the
    // signal. sigabbrev_np gives the name without its prefix, INT for SIGINT, so SIG is written
    // out in front.
    EXPECT_EQ(home.Read("stderr"), "quillset-cli: registering with the network: stopped by the operator\n"
                                   "quillset-cli: stopped by SIG" +
                                       std::string(sigabbrev_np(GetParam())) + "\n");
    EXPECT_TRUE(Received("AT+WIPBR=0,5")) << "the bearer's clean-up";
    // The program was stopped at the registration, before any socket, so the clean-up must close
    // what was begun and nothing more.
    EXPECT_FALSE(Received("AT+WIPCLOSE=2,1")) << "no socket was opened to close";
}

INSTANTIATE_TEST_SUITE_P(Signals, ModemCliStopped, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE),
                         [](const testing::TestParamInfo<int>& row) {
                             // The signal's short name becomes the end of the test's name, which
                             // makes a failing row easier to recognise than a bare number.
                             return std::string(sigabbrev_np(row.param));
                         });

} // namespace
