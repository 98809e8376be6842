// The stop signals on POSIX: sigaction handlers that only count and write a byte to a pipe, which
// is all a handler may safely do; everything else happens where the program looks.
#include "link/StopSignals.h"
#include "link/StopSignalsState.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace quillset {

namespace {

constexpr std::array<int, 4> CaughtSignals{SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Read end, write end. The write ends are non-blocking: a full pipe already says what a byte more
// would say.
std::array<int, 2> notices{-1, -1};
std::array<int, 2> stopNowPipe{-1, -1};
std::array<struct sigaction, CaughtSignals.size()> previous{};
bool active = false;

void WakeThrough(int writeEnd) {
    if (writeEnd < 0)
        return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
}

extern "C" void NoteStopSignal(int signal) {
    const int savedErrno = errno;
    // An operation's own report may meet the same closed pipe again.
    if (CountStopSignal(signal, signal != SIGPIPE))
        RequestStopNow();
    WakeThrough(notices[1]);
    errno = savedErrno;
}

bool OpenPipe(std::array<int, 2>& ends) {
    if (pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) == 0)
        return true;
    ends = {-1, -1};
    return false;
}

void ClosePipe(std::array<int, 2>& ends) {
    for (int& end : ends) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

} // namespace

StopSignals::StopSignals(int stopNowAfterSignals, BrokenPipe brokenPipe) {
    if (active || !OpenPipe(notices) || !OpenPipe(stopNowPipe)) {
        if (!active) {
            ClosePipe(notices);
            ClosePipe(stopNowPipe);
        }
        return;
    }
    active = installed_ = true;
    ForgetStopSignals(stopNowAfterSignals);
    struct sigaction action {};
    action.sa_handler = NoteStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : CaughtSignals)
        sigaddset(&action.sa_mask, signal);
    // Blocking calls outside the port waits (a read of standard input, a write to a slow pipe) go
    // on after the handler; the port waits watch the pipes and see the signal at once anyway.
    action.sa_flags = SA_RESTART;
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    for (std::size_t i = 0; i < CaughtSignals.size(); ++i) {
        const bool ignore = CaughtSignals[i] == SIGPIPE && brokenPipe == BrokenPipe::Ignored;
        sigaction(CaughtSignals[i], ignore ? &ignored : &action, &previous[i]);
    }
}

StopSignals::~StopSignals() {
    if (!installed_)
        return;
    for (std::size_t i = 0; i < CaughtSignals.size(); ++i)
        sigaction(CaughtSignals[i], &previous[i], nullptr);
    ClosePipe(notices);
    ClosePipe(stopNowPipe);
    ForgetStopSignals(0);
    active = false;
}

std::string StopSignalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGPIPE:
        return "SIGPIPE";
    default:
        return "signal " + std::to_string(signal);
    }
}

int StopSignalNotices() {
    return notices[0];
}

void TakeStopSignalNotices() {
    if (notices[0] < 0)
        return;
    std::array<char, 64> bytes{};
    while (::read(notices[0], bytes.data(), bytes.size()) > 0) {
    }
}

// The pipe is never emptied: once asked, the stop holds for every wait to come.
void RequestStopNow() {
    if (stopNowPipe[1] >= 0 && MarkStopNow())
        WakeThrough(stopNowPipe[1]);
}

int StopNowHandle() {
    return stopNowPipe[0];
}

} // namespace quillset
