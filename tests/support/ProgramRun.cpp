/*
 * Runs a command line through the shell, waits for it and returns its exit status and output,
 * either mixed through one pipe or apart through two scratch files.
 */
#include "support/ProgramRun.h"

#include "support/ScratchFolder.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace quillset::test {

ProgramRun RunProgram(const std::string& command) {
    ProgramRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 512> chunk{};
    while (fgets(chunk.data(), static_cast<int>(chunk.size()), pipe))
        run.output += chunk.data();
    const int raw = pclose(pipe);
    // A shell ended by a signal has no exit status to extract, hence -1.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

ProgramStreams RunProgramApart(const std::string& command) {
    const ScratchFolder folder("program-run");
    if (folder.Path().empty())
        return {};
    const std::string out = (folder.Path() / "out").string();
    const std::string err = (folder.Path() / "err").string();
    const int raw = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
    // Both files are read into the result before the folder's destructor removes them.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, folder.Read("out"), folder.Read("err")};
}

} // namespace quillset::test
