// A child process measured as /usr/bin/time measures it. The peak resident set must come from a
// small process that forks the program: a child started by this one, large with the pictures it
// has made, takes this process's peak into its own account when it starts another program.
#include "bench/Processes.h"

#include "bench/Floor.h"
#include "link/Clock.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace quillset::bench {

namespace {

constexpr int PollMs = 1;
constexpr const char* TimeProgram = "/usr/bin/time";

// The child in a process group of its own, so that a timeout ends the program along with time,
// and its output going to /dev/null, so that a full pipe never holds it up.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions_);
        for (const int stream : {STDOUT_FILENO, STDERR_FILENO})
            posix_spawn_file_actions_addopen(&actions_, stream, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_init(&attributes_);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes_, 0);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
};

// The last line time wrote: the peak in kilobytes (a line before it tells of a failed exit).
double PeakMb(const QString& statsPath) {
    QFile stats(statsPath);
    if (!stats.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = stats.readAll().trimmed().split('\n');
    return lines.isEmpty() ? 0 : lines.last().toDouble() / 1024.0;
}

} // namespace

ProcessRun RunProcess(const QString& program, const QStringList& arguments, int timeoutMs) {
    ProcessRun run;
    const QTemporaryDir folder;
    const QString statsPath = folder.filePath(QStringLiteral("time.txt"));
    std::vector<std::string> words{TimeProgram,          "-f", "%M", "-o", statsPath.toStdString(),
                                   program.toStdString()};
    for (const QString& argument : arguments)
        words.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const SpawnSetup setup;
    pid_t child = 0;
    const Micros begin = NowUs();
    if (posix_spawn(&child, argv[0], setup.actions(), setup.attributes(), argv.data(), environ) != 0)
        return run;
    int status = 0;
    const Millis deadline = NowMs() + static_cast<Millis>(timeoutMs);
    pid_t waited = 0;
    while ((waited = waitpid(child, &status, WNOHANG)) == 0 && MsLeft(deadline))
        PlainSleepMs(PollMs);
    if (waited == 0) {
        kill(-child, SIGKILL);
        waitpid(child, &status, 0);
        return run;
    }
    run.wallMs = static_cast<double>(NowUs() - begin) / 1000.0;
    run.peakMb = PeakMb(statsPath);
    run.done = waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && run.peakMb > 0;
    return run;
}

} // namespace quillset::bench
