#include "cli/SecretInput.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace quillset::cli {

namespace {

// The terminal as it was, for a Ctrl+C at the prompt: the shell must not be left without echo.
struct termios savedTerminal {};

extern "C" void RestoreTerminalAndStop(int signal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Echo off while it lives. When nobody else catches Ctrl+C, the signal restores the terminal
// before it ends the program.
class EchoOff {
public:
    explicit EchoOff(bool restoreOnSignal) {
        if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
            return;
        struct termios quiet = savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ICANON;
        if (restoreOnSignal) {
            previousInterrupt_ = std::signal(SIGINT, RestoreTerminalAndStop);
            previousTerminate_ = std::signal(SIGTERM, RestoreTerminalAndStop);
            handlersSet_ = true;
        }
        active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
        if (handlersSet_) {
            std::signal(SIGINT, previousInterrupt_);
            std::signal(SIGTERM, previousTerminate_);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    bool active_ = false;
    bool handlersSet_ = false;
    void (*previousInterrupt_)(int) = SIG_DFL;
    void (*previousTerminate_)(int) = SIG_DFL;
};

// Byte by byte from the descriptor, not through a stream, so that a Ctrl+C while the operator
// types ends the wait instead of the read starting again.
std::optional<std::string> ReadLine(const std::function<bool()>& stopped) {
    constexpr int StopCheckMs = 50;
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
        if (got <= 0 || line.size() > SecretLineMax)
            return std::nullopt;
        if (byte == '\n')
            return line;
        line.push_back(byte);
    }
}

} // namespace

bool StandardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

std::optional<std::string> ReadSecretFromTerminal(std::string_view prompt, std::ostream& err,
                                                  const std::function<bool()>& stopped) {
    err << prompt << std::flush;
    std::optional<std::string> line;
    {
        const EchoOff quiet(!stopped);
        line = ReadLine(stopped);
    }
    // The Enter the terminal did not show.
    err << "\n";
    if (line && !line->empty() && line->back() == '\r')
        line->pop_back();
    return line;
}

bool OthersMayRead(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

} // namespace quillset::cli
