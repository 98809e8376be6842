// quillset-cli.exe as an operator runs it, against every simulated model behind its COM port.
#include "WinePorts.h"
#include "driver/Models.h"

#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace quillset::test {

namespace {

// Runs the built program as a child process and checks its exit code and printed text. The
// parameterised test looks up a model and its port by key, builds a command line from them and
// hands it to RunProgram, which joins both output streams into one string. A separate test, which
// takes no port, covers options this build turns down and what its help names.
struct ProgramRun {
    DWORD exitCode = 0;
    std::string output; // standard output and standard error, as they came, without CRs
};

// The build's path seen from Windows: Wine's drive Z: is the Linux root.
std::string ProgramPath() {
    // QUILLSET_CLI comes from the build as a path with forward slashes: "/b/quillset-cli.exe"
    // would become "Z:\b\quillset-cli.exe".
    std::string path = std::string("Z:") + QUILLSET_CLI;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// Runs the program with the arguments and collects what it writes until it ends, within 60 s.
ProgramRun RunProgram(const std::string& arguments) {
    ProgramRun run;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        // The function returns a value, so a fatal assertion cannot be used here. Without this
        // recorded failure the default exit code 0 would look like success.
        ADD_FAILURE() << "no pipe";
        return run;
    }
    // Both ends were created inheritable; the child needs the write end alone, so the read end is
    // taken back out of inheritance before the process starts.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    // The quotes keep a path with spaces together: with no application name passed, CreateProcessA
    // takes the program from the first token of this line.
    std::string commandLine = "\"" + ProgramPath() + "\" " + arguments;
    const BOOL started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    // The read loop ends when the last write handle is closed. Were this copy kept open, ReadFile
    // would go on waiting after the child had exited.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        ADD_FAILURE() << "cannot start " << commandLine;
        return run;
    }
    // Output is drained before the wait on the process, since a child that fills the pipe blocks
    // until someone reads.
    char chunk[4096];
    DWORD got = 0;
    // Text written in text mode ends its lines in CR LF; the checks look for LF alone.
    while (ReadFile(readEnd, chunk, sizeof(chunk), &got, nullptr) && got > 0)
        for (DWORD i = 0; i < got; ++i)
            if (chunk[i] != '\r')
                run.output.push_back(chunk[i]);
    CloseHandle(readEnd);
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        ADD_FAILURE() << commandLine << " did not end";
    }
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return run;
}

// The keys serve as test parameters and as test name suffixes, so they must be unique and made of
// characters googletest accepts in a name.
std::vector<std::string> ModelKeys() {
    std::vector<std::string> keys;
    for (const PrinterModel& model : PrinterModels())
        keys.emplace_back(model.key);
    return keys;
}

} // namespace

class Cli : public ::testing::TestWithParam<std::string> {};

TEST_P(Cli, IdentifiesThePrinterAndReadsEverythingItKeeps) {
    const PrinterModel* model = FindPrinterModel(GetParam());
    ASSERT_NE(model, nullptr);
    const WinePort& port = PortServing(GetParam());
    // Ends in a space so that the command word can be appended directly.
    const std::string target = "--family " + std::to_string(FamilyNumber(model->family)) + " --port " +
                               port.port + " --speed " + std::to_string(port.speed) + " ";

    const ProgramRun identify = RunProgram(target + "identify");
    EXPECT_EQ(identify.exitCode, 0u) << identify.output;
    // The closing newline makes the whole name match: a longer name that merely begins with this
    // one fails. It relies on RunProgram having dropped the CRs.
    EXPECT_NE(identify.output.find("Printer: " + std::string(model->printerName) + "\n"), std::string::npos)
        << identify.output;

    const ProgramRun info = RunProgram(target + "info");
    EXPECT_EQ(info.exitCode, 0u) << info.output;
    EXPECT_NE(info.output.find("Name: " + std::string(model->printerName) + " ver "), std::string::npos)
        << info.output;
}

INSTANTIATE_TEST_SUITE_P(EveryModel, Cli, ::testing::ValuesIn(ModelKeys()),
                         [](const ::testing::TestParamInfo<std::string>& model) { return model.param; });

TEST(CliBuild, LeavesOutWhatItCannotOfferWithAClearText) {
    const ProgramRun simulate = RunProgram("--simulate rt37 identify");
    EXPECT_EQ(simulate.exitCode, 2u);
    EXPECT_NE(simulate.output.find("--simulate is not offered here"), std::string::npos) << simulate.output;

    const ProgramRun convert = RunProgram("logo-convert picture.png --model rt37 --out logo.pbm");
    EXPECT_EQ(convert.exitCode, 2u);
    EXPECT_NE(convert.output.find("logo-convert is not offered in this build"), std::string::npos)
        << convert.output;

    const ProgramRun help = RunProgram("--help");
    EXPECT_EQ(help.exitCode, 0u);
    // The refused option must be absent from the help too, while the port example has to be a
    // Windows name.
    EXPECT_EQ(help.output.find("--simulate"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("COM1"), std::string::npos) << help.output;
}

} // namespace quillset::test
