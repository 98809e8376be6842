// quillset-bench-run TIMEOUT_MS OUTPUT PROGRAM [ARGS...]: runs the program as the operator would
// and prints "WALL_US PEAK_KB CPU_US STATUS" on one line. A child takes the peak resident set of
// the process that forked it into its own account, so the benchmark, large with the pictures it
// has made, leaves the forking to this small program. The wall time runs from the fork to the
// child's exit, the peak and the processor time (user and system) are the child's own from wait4;
// its standard output goes to the file OUTPUT ("-": nowhere) and its errors nowhere, so that a
// full pipe never holds it up; a program still running after the timeout is killed with
// everything it started.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int UsageStatus = 2;
constexpr int FailedStatus = 1;

volatile sig_atomic_t timedOut = 0;
pid_t running = 0;

// The wait blocks until the child exits, so that its end is seen at once; the alarm ends it.
void OnAlarm(int) {
    timedOut = 1;
    kill(-running, SIGKILL);
    kill(running, SIGKILL);
}

long long NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

long long Us(const timeval& time) {
    return static_cast<long long>(time.tv_sec) * 1000000 + time.tv_usec;
}

[[noreturn]] void RunChild(const char* output, char** argv) {
    setpgid(0, 0);
    const int null = open("/dev/null", O_WRONLY);
    const bool kept = std::strcmp(output, "-") != 0;
    const int out = kept ? open(output, O_WRONLY | O_CREAT | O_TRUNC, 0600) : null;
    if (out < 0 || null < 0)
        _exit(127);
    dup2(out, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execvp(argv[0], argv);
    _exit(127);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: quillset-bench-run TIMEOUT_MS OUTPUT PROGRAM [ARGS...]\n");
        return UsageStatus;
    }
    const long timeoutMs = std::atol(argv[1]);
    struct sigaction action {};
    action.sa_handler = OnAlarm;
    sigaction(SIGALRM, &action, nullptr);
    const long long begin = NowUs();
    const pid_t child = fork();
    if (child < 0)
        return FailedStatus;
    if (child == 0)
        RunChild(argv[2], argv + 3);
    running = child;
    const itimerval alarm{{0, 0}, {timeoutMs / 1000, (timeoutMs % 1000) * 1000}};
    setitimer(ITIMER_REAL, &alarm, nullptr);
    int status = 0;
    rusage usage{};
    pid_t waited = 0;
    while ((waited = wait4(child, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    const long long wallUs = NowUs() - begin;
    const long long cpuUs = Us(usage.ru_utime) + Us(usage.ru_stime);
    if (timedOut) {
        std::printf("%lld %ld %lld timeout\n", wallUs, usage.ru_maxrss, cpuUs);
        return FailedStatus;
    }
    const int exitStatus = (waited == child && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    std::printf("%lld %ld %lld %d\n", wallUs, usage.ru_maxrss, cpuUs, exitStatus);
    return 0;
}
