// quillset-cli modem connect|send TEXT|ftp: the Modem page's GPRS tests, on the settings the window
// keeps, each of which an option may change for the run. Secrets come from files or a prompt,
// never from the arguments, which every user of the machine can read.
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/Platform.h"
#include "cli/Progress.h"
#include "cli/SecretInput.h"
#include "link/Clock.h"
#include "link/PortAccess.h"
#include "modem/AtEngine.h"
#include "modem/Gprs.h"
#include "modem/ModemPort.h"
#include "modem/ModemSettings.h"
#include "modem/ModemTrace.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>

namespace quillset::cli {

namespace {

enum class ModemTest { Connect, Send, Ftp };

// Which tests an option serves.
enum TestSet : unsigned { TcpTests = 1, FtpTest = 2, AllTests = TcpTests | FtpTest };

constexpr unsigned DefaultWaitSeconds = 3;
constexpr unsigned DefaultDownloadSeconds = modem::FtpDownloadMs / 1000;
constexpr unsigned MaxSeconds = 600;
// The closing commands answer at once on a modem that works; one that stopped answering would
// hold each of them for its whole command time.
constexpr std::uint32_t CleanUpMs = 5000;
// Ctrl+C ends the test, clean-up included, within this time.
constexpr std::uint32_t InterruptedMs = 1000;

struct ModemRequest {
    ModemTest test = ModemTest::Connect;
    std::string text; // what send sends
    std::optional<std::string> accessPointName;
    std::optional<std::string> userName;
    std::optional<std::string> passwordFile;
    std::optional<std::string> server;
    std::optional<std::string> serverPort;
    std::optional<std::string> pinFile;
    std::optional<std::string> wait;
    std::optional<std::string> ftpHost;
    std::optional<std::string> ftpUserName;
    std::optional<std::string> ftpPasswordFile;
    std::optional<std::string> ftpFile;
    std::optional<std::string> downloadSeconds;
    // Present: the password files may give an empty password (an access point or an FTP server
    // without one). Without it an empty one is a file that was never written.
    std::optional<std::string> emptyPassword;
};

enum class ValueKind {
    Quoted,  // goes into a quoted argument of a modem command, and may be empty
    Name,    // as Quoted, and names something, so it is never empty
    File,    // names a file holding a secret
    Seconds, // a time in whole seconds
    Port,    // a TCP port
    Flag,    // takes no value
};

struct ModemOption {
    std::string_view name;
    std::string_view placeholder;
    std::optional<std::string> ModemRequest::*field;
    TestSet tests;
    ValueKind kind;
    std::string_view help;
};

const std::array<ModemOption, 13> ModemOptions{{
    {"--access-point-name", "TEXT", &ModemRequest::accessPointName, AllTests, ValueKind::Quoted,
     "the GPRS access point name"},
    {"--user-name", "TEXT", &ModemRequest::userName, AllTests, ValueKind::Quoted, "the GPRS user name"},
    {"--password-file", "FILE", &ModemRequest::passwordFile, AllTests, ValueKind::File,
     "the GPRS password, the first line of FILE (- asks for it)"},
    {"--test-server", "HOST", &ModemRequest::server, AllTests, ValueKind::Name, "the test server"},
    {"--test-server-port", "N", &ModemRequest::serverPort, AllTests, ValueKind::Port,
     "its port, for both tests (46720)"},
    {"--pin-file", "FILE", &ModemRequest::pinFile, AllTests, ValueKind::File,
     "the SIM's PIN, when it asks for one (- asks for it)"},
    {"--wait", "SECONDS", &ModemRequest::wait, TcpTests, ValueKind::Seconds,
     "connect, send: how long to show what the server sends (3)"},
    {"--ftp-host", "HOST", &ModemRequest::ftpHost, FtpTest, ValueKind::Name,
     "ftp: the FTP server (the test server)"},
    {"--ftp-user-name", "TEXT", &ModemRequest::ftpUserName, FtpTest, ValueKind::Quoted,
     "ftp: the FTP user name (Anonymous)"},
    {"--ftp-password-file", "FILE", &ModemRequest::ftpPasswordFile, FtpTest, ValueKind::File,
     "ftp: the FTP password, the first line of FILE (- asks for it)"},
    {"--ftp-file", "PATH", &ModemRequest::ftpFile, FtpTest, ValueKind::Name,
     "ftp: the file to download (/Test1.txt)"},
    {"--download-seconds", "SECONDS", &ModemRequest::downloadSeconds, FtpTest, ValueKind::Seconds,
     "ftp: how long the download takes (10)"},
    {"--empty-password", "", &ModemRequest::emptyPassword, AllTests, ValueKind::Flag,
     "a password file or prompt may give an empty password"},
}};

int Mistake(std::ostream& err, const std::string& text) {
    err << "quillset-cli: " << text << "\n";
    return ExitUsage;
}

const ModemOption* FindOption(const std::string& argument) {
    for (const ModemOption& option : ModemOptions)
        if (argument == option.name ||
            (option.kind != ValueKind::Flag && argument.size() > option.name.size() &&
             argument.starts_with(option.name) && argument[option.name.size()] == '='))
            return &option;
    return nullptr;
}

std::optional<unsigned> Seconds(const std::string& text, unsigned lowest) {
    return NumberArgument(text, lowest, MaxSeconds);
}

// A value that would change the modem command it goes into, or that cannot be used at all, is a
// mistake of the command line: the modem is not touched for it.
int CheckValue(const ModemOption& option, const std::string& value, std::ostream& err) {
    const std::string name(option.name);
    if (value.empty() && option.kind != ValueKind::Quoted && option.kind != ValueKind::Flag)
        return Mistake(err, name + " needs a value");
    switch (option.kind) {
    case ValueKind::Quoted:
    case ValueKind::Name:
        if (modem::CommandText().AddQuoted(value).Problem() != modem::ModemError::None)
            return Mistake(err, name + " must hold no double quote and no control character");
        break;
    case ValueKind::File:
    case ValueKind::Flag:
        break;
    case ValueKind::Seconds:
        if (!Seconds(value, option.field == &ModemRequest::downloadSeconds ? 1 : 0))
            return Mistake(err, name + " takes a number of seconds up to " + std::to_string(MaxSeconds) +
                                    ", not " + value);
        break;
    case ValueKind::Port:
        if (!NumberArgument(value, 1, UINT16_MAX))
            return Mistake(err, name + " takes a port from 1 to 65535, not " + value);
        break;
    }
    return ExitOk;
}

std::optional<ModemTest> TestNamed(const std::string& name) {
    if (name == "connect")
        return ModemTest::Connect;
    if (name == "send")
        return ModemTest::Send;
    if (name == "ftp")
        return ModemTest::Ftp;
    return std::nullopt;
}

TestSet SetOf(ModemTest test) {
    return test == ModemTest::Ftp ? FtpTest : TcpTests;
}

// The value of the option at arguments[index], from "--name VALUE" or "--name=VALUE".
std::optional<std::string> OptionValue(const Arguments& arguments, std::size_t& index,
                                       const ModemOption& option) {
    const std::string& argument = arguments[index];
    if (option.kind == ValueKind::Flag)
        return std::string();
    if (argument.size() > option.name.size())
        return argument.substr(option.name.size() + 1);
    if (index + 1 >= arguments.size())
        return std::nullopt;
    return arguments[++index];
}

int ParseRequest(const Arguments& arguments, ModemRequest& request, std::ostream& err) {
    if (arguments.empty())
        return Mistake(err, "modem takes connect, send TEXT or ftp");
    const std::optional<ModemTest> test = TestNamed(arguments[0]);
    if (!test)
        return Mistake(err, "modem takes connect, send TEXT or ftp, not " + arguments[0]);
    request.test = *test;
    std::size_t index = 1;
    if (request.test == ModemTest::Send) {
        if (arguments.size() < 2 || arguments[1].empty())
            return Mistake(err, "modem send needs the TEXT to send");
        request.text = arguments[1];
        index = 2;
    }
    for (; index < arguments.size(); ++index) {
        const ModemOption* option = FindOption(arguments[index]);
        if (!option)
            return Mistake(err, "modem " + arguments[0] + " does not take " + arguments[index]);
        if ((option->tests & SetOf(request.test)) == 0)
            return Mistake(err, std::string(option->name) + " is not for modem " + arguments[0]);
        const std::optional<std::string> value = OptionValue(arguments, index, *option);
        if (!value)
            return Mistake(err, std::string(option->name) + " needs a value");
        if (const int status = CheckValue(*option, *value, err); status != ExitOk)
            return status;
        request.*(option->field) = *value;
    }
    return ExitOk;
}

// The global options that mean nothing to the modem are mistakes too, rather than ignored.
int CheckGlobalOptions(const Options& options, std::ostream& err) {
    if (options.family || options.noProbe || !options.paper.empty())
        return Mistake(err, "the modem commands take no --family, --no-probe or --paper");
    if (options.ports.size() > 1)
        return Mistake(err, "the modem commands take one --port, the modem's");
    if (!options.simulate.empty() && options.simulate != "modem")
        return Mistake(err, "the modem commands take --simulate modem, not --simulate " + options.simulate);
    if (!options.simulate.empty() && !options.port.empty())
        return Mistake(err, "--simulate modem starts a modem of its own: leave out --port");
    return ExitOk;
}

// The first line of the file, or of standard input for "-", asked for with echo off on a terminal.
std::optional<std::string> ReadSecret(const std::string& file, std::string_view prompt, std::string& error) {
    if (file != "-") {
        std::optional<std::string> line = ReadSecretFile(file, error);
        if (!line)
            error = "cannot read " + file + ": " + error;
        return line;
    }
    if (StandardInputIsTerminal()) {
        std::optional<std::string> typed =
            ReadSecretFromTerminal(prompt, std::cerr, InterruptCancels::Interrupted);
        if (!typed)
            error = "nothing was typed for " + std::string(prompt);
        return typed;
    }
    std::string line;
    if (!std::getline(std::cin, line)) {
        error = "standard input holds no line for " + std::string(prompt);
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

bool IsPin(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Everything one test uses, once the stored settings, the options and the secrets are in.
struct ModemRun {
    ModemTest test = ModemTest::Connect;
    std::string text;
    int portNumber = modem::ConnectPortNumber;
    std::string device;
    std::uint32_t speed = modem::ModemSpeed;
    modem::ModemTestSettings settings;
    std::string ftpHost;
    std::string ftpUserName{modem::FtpUserName};
    std::string ftpFile{modem::FtpFilePath};
    std::optional<std::string> pin;
    std::uint32_t waitMs = DefaultWaitSeconds * 1000;
    std::uint32_t downloadMs = DefaultDownloadSeconds * 1000;
};

int FileProblem(std::ostream& err, const std::string& option, const std::string& error) {
    err << "quillset-cli: " << option << ": " << error << "\n";
    return ExitFailed;
}

// The secrets in the order the options list them, so that "-" for more than one reads the
// lines of standard input in that order.
// An empty password from a file or the prompt is refused as a mistake unless asked for.
int ReadPassword(const ModemRequest& request, const std::string& file, std::string_view option,
                 std::string_view prompt, std::string& password, std::ostream& err) {
    std::string error;
    const std::optional<std::string> read = ReadSecret(file, prompt, error);
    if (!read)
        return FileProblem(err, std::string(option), error);
    if (read->empty() && !request.emptyPassword)
        return Mistake(err, std::string(option) + ": the password " + (file == "-" ? "typed" : "in " + file) +
                                " is empty; give --empty-password if the server takes none");
    password = *read;
    return ExitOk;
}

int ReadSecrets(const ModemRequest& request, ModemRun& run, std::ostream& err) {
    std::string error;
    if (request.passwordFile)
        if (const int status = ReadPassword(request, *request.passwordFile, "--password-file",
                                            "GPRS password: ", run.settings.password, err);
            status != ExitOk)
            return status;
    if (request.pinFile) {
        run.pin = ReadSecret(*request.pinFile, "SIM PIN: ", error);
        if (!run.pin)
            return FileProblem(err, "--pin-file", error);
        if (!IsPin(*run.pin))
            return FileProblem(err, "--pin-file", "a PIN is digits only");
    }
    if (request.ftpPasswordFile)
        if (const int status = ReadPassword(request, *request.ftpPasswordFile, "--ftp-password-file",
                                            "FTP password: ", run.settings.ftpPassword, err);
            status != ExitOk)
            return status;
    for (const std::string* secret : {&run.settings.password, &run.settings.ftpPassword})
        if (modem::CommandText().AddQuoted(*secret).Problem() != modem::ModemError::None)
            return FileProblem(err, "a password", "it must hold no double quote and no control character");
    return ExitOk;
}

// The stored settings with the options' changes over them.
ModemRun PlanRun(const ModemRequest& request, const Options& options) {
    ModemRun run;
    run.test = request.test;
    run.text = request.text;
    run.portNumber = request.test == ModemTest::Ftp ? modem::FtpPortNumber : modem::ConnectPortNumber;
    run.speed = options.speed;
    run.settings = StoredModemSettings();
    modem::ModemTestSettings& settings = run.settings;
    settings.accessPointName = request.accessPointName.value_or(settings.accessPointName);
    settings.userName = request.userName.value_or(settings.userName);
    settings.server = request.server.value_or(settings.server);
    if (request.serverPort)
        settings.serverPort = static_cast<std::uint16_t>(*NumberArgument(*request.serverPort, 1, UINT16_MAX));
    run.device = options.port.empty() ? settings.Device(run.portNumber) : options.port;
    run.ftpHost = request.ftpHost.value_or(settings.server);
    run.ftpUserName = request.ftpUserName.value_or(run.ftpUserName);
    run.ftpFile = request.ftpFile.value_or(run.ftpFile);
    if (request.wait)
        run.waitMs = *Seconds(*request.wait, 0) * 1000;
    if (request.downloadSeconds)
        run.downloadMs = *Seconds(*request.downloadSeconds, 1) * 1000;
    return run;
}

// While it lives, the modem driver runs for the command line: --trace shows its traffic, and
// Ctrl+C, or the clean-up's time running out, stops its waits. The modem's port is closed and
// the driver forgets the modem when it goes.
class ModemSession {
public:
    ModemSession(bool trace, std::ostream& traceStream) : trace_(traceStream) {
        modem::ClearModemStop();
        if (trace)
            modem::SetModemTrafficSink(&trace_);
        previousIdle_ = SetIdleHook([this] { Watch(); });
        previousSleep_ = SetSleepHook([this](std::uint32_t ms) { Sleep(ms); });
    }
    ~ModemSession() {
        modem::ResetModem();
        modem::SetModemTrafficSink(nullptr);
        SetIdleHook(std::move(previousIdle_));
        SetSleepHook(std::move(previousSleep_));
    }
    ModemSession(const ModemSession&) = delete;
    ModemSession& operator=(const ModemSession&) = delete;

    // The closing commands go out from here on, within their own time limit: what is left of
    // the second after a Ctrl+C, or CleanUpMs.
    void BeginCleanUp() {
        Watch();
        cleanUpEnds_ = interruptedAt_ ? *interruptedAt_ + InterruptedMs : NowMs() + CleanUpMs;
        modem::ClearModemStop();
    }
    bool Interrupted() const { return interruptedAt_.has_value(); }
    TerminalProgress& Progress() { return progress_; }

private:
    void Watch() {
        if (!interruptedAt_ && InterruptCancels::Interrupted()) {
            interruptedAt_ = NowMs();
            modem::AskModemToStop();
        }
        if (cleanUpEnds_ && NowMs() > *cleanUpEnds_)
            modem::AskModemToStop();
    }
    // The driver's fixed pauses (the modem settling, the registration's polls) end at a stop too.
    void Sleep(std::uint32_t ms) {
        const Millis end = NowMs() + ms;
        for (Millis left = ms; left > 0 && !modem::ModemStopAsked(); left = MsLeft(end)) {
            PlainSleepMs(static_cast<std::uint32_t>(std::min<Millis>(left, IdleSliceMs)));
            Watch();
        }
    }

    TerminalProgress progress_{"modem"};
    TraceToStream trace_;
    std::optional<Millis> interruptedAt_;
    std::optional<Millis> cleanUpEnds_;
    IdleHook previousIdle_;
    SleepHook previousSleep_;
};

int StepFailed(std::ostream& err, std::string_view step, const std::string& reason) {
    err << "quillset-cli: " << step << ": " << reason << "\n";
    return ExitFailed;
}

int StepFailed(std::ostream& err, std::string_view step) {
    return StepFailed(err, step, modem::ModemFailureText());
}

// A PIN from the file given, or asked for on a terminal when the SIM wants one.
std::optional<std::string> PinFor(ModemRun& run) {
    if (!run.pin && StandardInputIsTerminal()) {
        std::string error;
        run.pin = ReadSecret("-", "SIM PIN: ", error);
        if (run.pin && !IsPin(*run.pin))
            run.pin.reset();
    }
    return run.pin;
}

// The modem ready, registered and its GPRS bearer up, as both tests need it. modemAnswered tells
// the clean-up whether there is a modem to send the closing commands to.
int Attach(ModemRun& run, ModemSession& session, std::ostream& err, bool& modemAnswered) {
    session.Progress().Show("Initialising the modem");
    modem::SimState::Code sim = modem::InitModem();
    modemAnswered = sim != modem::SimState::NoAnswer;
    if (sim == modem::SimState::WantsPin) {
        if (const std::optional<std::string> pin = PinFor(run)) {
            session.Progress().Show("Unlocking the SIM card");
            sim = modem::CheckPin(*pin, {});
            if (sim == modem::SimState::WantsPin)
                return StepFailed(err, "unlocking the SIM card", "the SIM card refused the PIN");
        }
    }
    if (sim == modem::SimState::NoAnswer)
        return StepFailed(err, "initialising the modem");
    if (sim == modem::SimState::WantsPin)
        return StepFailed(err, "initialising the modem",
                          "the SIM card asks for its PIN (give it with --pin-file)");
    if (sim == modem::SimState::WantsPuk)
        return StepFailed(err, "initialising the modem", "the SIM card asks for its PUK");
    session.Progress().Show("Registering with the network");
    if (!modem::RegisterNetwork(modem::RegistrationTimeoutMs))
        return StepFailed(err, "registering with the network");
    session.Progress().Show("Opening the GPRS bearer");
    if (!modem::OpenBearer(run.settings.accessPointName, run.settings.userName, run.settings.password))
        return StepFailed(err, "opening the GPRS bearer");
    return ExitOk;
}

// What the modem received, as plain lines: one byte a character up to the first NUL, as the
// page shows it, in UTF-8; control characters other than the line ends as \xNN, so that a
// server cannot drive the terminal.
std::vector<std::string> PrintableLines(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> lines(1);
    constexpr std::string_view Hex = "0123456789ABCDEF";
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != 0; ++i) {
        const std::uint8_t byte = bytes[i];
        std::string& line = lines.back();
        if (byte == '\r' || byte == '\n') {
            if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else if (byte == '\t' || (byte >= 0x20 && byte < 0x7F)) {
            line += static_cast<char>(byte);
        } else if (byte >= 0xA0) {
            line += static_cast<char>(0xC0 | (byte >> 6));
            line += static_cast<char>(0x80 | (byte & 0x3F));
        } else {
            line += "\\x";
            line += Hex[byte >> 4];
            line += Hex[byte & 0x0F];
        }
    }
    if (lines.back().empty())
        lines.pop_back();
    return lines;
}

void PrintLines(std::ostream& out, std::span<const std::uint8_t> bytes) {
    for (const std::string& line : PrintableLines(bytes))
        out << line << "\n";
    out << std::flush;
}

// What the server sends, one read at a time as the page's receive timer takes it, until the
// wait is over or the server closes the socket. The bytes shown.
std::size_t ShowReceived(const ModemRun& run, ModemSession& session, std::ostream& out) {
    std::size_t shown = 0;
    const Millis deadline = NowMs() + run.waitMs;
    while (NowMs() <= deadline && !session.Interrupted() && !modem::ModemStopAsked()) {
        std::array<std::uint8_t, modem::ReceiveTimerReadBytes> received{};
        const int count = modem::ReadTcp(received, modem::ReceiveTimerReadMs);
        if (count == modem::ModemError::NotOpen)
            break;
        if (count > 0) {
            session.Progress().End();
            PrintLines(out, std::span(received).first(static_cast<std::size_t>(count)));
            shown += static_cast<std::size_t>(count);
        }
    }
    return shown;
}

std::vector<std::uint8_t> BytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

std::string ServerName(const std::string& host, std::uint16_t port) {
    return host + ":" + std::to_string(port);
}

// Connected, the text sent for send, and what the server sends shown.
int ConnectAndShow(const ModemRun& run, ModemSession& session, std::ostream& out, std::ostream& err,
                   bool& connected) {
    const std::string server = ServerName(run.settings.server, run.settings.serverPort);
    session.Progress().Show("Connecting to " + server);
    connected = false;
    if (!modem::OpenTcp(run.settings.server, run.settings.serverPort, modem::TcpOpenTimeoutMs))
        return StepFailed(err, "opening the TCP socket to " + server);
    connected = true;
    session.Progress().End();
    out << "Modem connected.\n" << std::flush;
    if (run.test == ModemTest::Send && modem::SendTcp(BytesOf(run.text)) < 0)
        return StepFailed(err, "sending the text");
    const std::size_t shown = ShowReceived(run, session, out);
    if (session.Interrupted())
        return StepFailed(err, "showing what the server sends",
                          modem::ModemErrorText(modem::ModemError::Stopped));
    if (modem::ModemNotReady())
        return StepFailed(err, "showing what the server sends");
    if (run.test == ModemTest::Send && shown == 0)
        return StepFailed(err, "reading the reply",
                          "the test server sent nothing back within " + std::to_string(run.waitMs / 1000) +
                              " s");
    return ExitOk;
}

// The page's "Connect", its receive timer and "Close"; for send, its "Send" in between. Only what
// the test reached is closed: a modem that never answered has nothing open, and one that did not
// get as far as the socket has no socket, so a Ctrl+C ends the test within its second.
int TcpTest(ModemRun& run, ModemSession& session, std::ostream& out, std::ostream& err) {
    bool modemAnswered = false;
    int status = Attach(run, session, err, modemAnswered);
    if (!modemAnswered)
        return status;
    const bool socketTried = status == ExitOk;
    bool connected = false;
    if (socketTried)
        status = ConnectAndShow(run, session, out, err, connected);
    session.BeginCleanUp();
    if (socketTried && (!connected || modem::SocketOpen()))
        modem::CloseTcp();
    modem::CloseBearer();
    return status;
}

int RunFtpTest(ModemRun& run, ModemSession& session, std::ostream& out, std::ostream& err) {
    const std::string server = ServerName(run.ftpHost, run.settings.serverPort);
    session.Progress().Show("Logging in to " + server);
    if (!modem::OpenFtp(run.ftpHost, run.settings.serverPort, run.ftpUserName, run.settings.ftpPassword))
        return StepFailed(err, "logging in to the FTP server " + server);
    session.Progress().Show("Downloading " + run.ftpFile);
    const std::optional<modem::FtpDownload> file = modem::FtpGetFile(run.ftpFile, run.downloadMs);
    if (!file)
        return StepFailed(err, "downloading " + run.ftpFile);
    if (session.Interrupted())
        return StepFailed(err, "downloading " + run.ftpFile,
                          modem::ModemErrorText(modem::ModemError::Stopped));
    session.Progress().End();
    PrintLines(out, file->bytes);
    if (file->cut)
        out << "(Only the first " << file->bytes.size() << " bytes of the file are shown.)\n";
    return ExitOk;
}

// The page's "FTP": the file printed as its message box shows it.
int FtpTestRun(ModemRun& run, ModemSession& session, std::ostream& out, std::ostream& err) {
    bool modemAnswered = false;
    int status = Attach(run, session, err, modemAnswered);
    if (!modemAnswered)
        return status;
    if (status == ExitOk)
        status = RunFtpTest(run, session, out, err);
    session.BeginCleanUp();
    if (modem::FtpOpen())
        modem::CloseFtp();
    modem::CloseBearer();
    return status;
}

int OpenModem(const ModemRun& run, std::ostream& err) {
    if (modem::OpenModemPort(run.portNumber, run.speed, run.device))
        return ExitOk;
    const PortError error = modem::ModemPortError();
    err << "quillset-cli: Cannot open " << run.device << ": "
        << (error == PortError::PermissionDenied ? PermissionDeniedText(run.device) : PortErrorText(error))
        << "\n";
    return ExitFailed;
}

} // namespace

std::string ModemSummary() {
    std::string text =
        "the Modem page's GPRS test on the settings the window keeps: connect registers, opens\n"
        "      the bearer and a TCP socket to the test server and shows what it sends; send also sends\n"
        "      TEXT and shows the reply; ftp downloads a file from the server and prints it. --port and\n"
        "      --speed give the modem's port (the window's device for port 1, or 21 for ftp) and speed.\n"
        "      After the sub-command:";
    for (const ModemOption& option : ModemOptions) {
        std::string usage = std::string(option.name) +
                            (option.placeholder.empty() ? "" : " " + std::string(option.placeholder));
        usage.resize(std::max<std::size_t>(usage.size() + 1, 30), ' ');
        text += "\n        " + usage + std::string(option.help);
    }
    return text;
}

int CheckModem(std::string_view, const Arguments& arguments, std::ostream& err) {
    ModemRequest request;
    return ParseRequest(arguments, request, err);
}

int ModemCommand(const Options& options, std::ostream& out, std::ostream& err,
                 const ModemStandInStart& startModem) {
    ModemRequest request;
    if (const int status = ParseRequest(options.arguments, request, err); status != ExitOk)
        return status;
    if (const int status = CheckGlobalOptions(options, err); status != ExitOk)
        return status;
    if (!options.simulate.empty() && !startModem)
        return Mistake(err, "--simulate is not offered here");
    ModemSession session(options.trace, err);
    ModemRun run = PlanRun(request, options);
    if (const int status = ReadSecrets(request, run, err); status != ExitOk)
        return status;
    if (!options.simulate.empty()) {
        std::string error;
        const std::optional<ModemTarget> target = startModem(error);
        if (!target)
            return FileProblem(err, "--simulate modem", error);
        run.device = target->device;
        if (!request.serverPort)
            run.settings.serverPort = target->serverPort;
    }
    if (const int status = OpenModem(run, err); status != ExitOk)
        return status;
    return run.test == ModemTest::Ftp ? FtpTestRun(run, session, out, err) : TcpTest(run, session, out, err);
}

} // namespace quillset::cli
