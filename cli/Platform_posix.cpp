#include "cli/Platform.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace quillset::cli {

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

bool StandardInputIsTerminal() {
    return isatty(STDIN_FILENO) != 0;
}

namespace {

// Echo off while it lives, restored however the read ends.
class EchoOff {
public:
    EchoOff() : on_(tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (!on_)
            return;
        termios quiet = saved_;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~EchoOff() {
        if (on_)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
    bool on_;
};

} // namespace

// Read byte by byte from the descriptor, not through the stream, so that a Ctrl+C while the
// operator types ends the wait instead of the read starting again.
std::optional<std::string> ReadHiddenLine(std::string_view prompt, const std::function<bool()>& stopped) {
    constexpr int StopCheckMs = 50;
    std::fprintf(stderr, "%.*s", static_cast<int>(prompt.size()), prompt.data());
    std::fflush(stderr);
    const EchoOff echoOff;
    std::string line;
    for (;;) {
        if (stopped && stopped())
            return std::nullopt;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, StopCheckMs) <= 0)
            continue;
        char byte = 0;
        const ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        if (byte == '\n')
            return line;
        line += byte;
    }
}

std::string_view PortOptionHelp() {
    return "  --port NAME       serial port under /dev (ttyUSB0, rfcomm0) or a full path\n";
}

} // namespace quillset::cli
