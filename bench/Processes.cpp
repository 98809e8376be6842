// A child process measured by the kernel's own accounting: wait4 gives its peak resident set.
#include "bench/Processes.h"

#include "bench/Floor.h"
#include "link/Clock.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace quillset::bench {

namespace {

constexpr int PollMs = 1;

// The child's output goes to /dev/null, so that a full pipe never holds it up.
class SpawnActions {
public:
    SpawnActions() {
        posix_spawn_file_actions_init(&actions_);
        for (const int stream : {STDOUT_FILENO, STDERR_FILENO})
            posix_spawn_file_actions_addopen(&actions_, stream, "/dev/null", O_WRONLY, 0);
    }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

} // namespace

ProcessRun RunProcess(const QString& program, const QStringList& arguments, int timeoutMs) {
    std::vector<std::string> words{program.toStdString()};
    for (const QString& argument : arguments)
        words.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    ProcessRun run;
    const SpawnActions actions;
    pid_t child = 0;
    const Micros begin = NowUs();
    if (posix_spawnp(&child, argv[0], actions.get(), nullptr, argv.data(), environ) != 0)
        return run;
    int status = 0;
    rusage usage{};
    const Millis deadline = NowMs() + static_cast<Millis>(timeoutMs);
    pid_t waited = 0;
    while ((waited = wait4(child, &status, WNOHANG, &usage)) == 0 && MsLeft(deadline))
        PlainSleepMs(PollMs);
    if (waited == 0) {
        kill(child, SIGKILL);
        wait4(child, &status, 0, &usage);
        return run;
    }
    run.wallMs = static_cast<double>(NowUs() - begin) / 1000.0;
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    run.done = waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

} // namespace quillset::bench
