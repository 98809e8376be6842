#include "cli/SecretInput.h"

#include <csignal>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace quillset::cli {

namespace {

// The terminal as it was, for Ctrl+C at the prompt: the shell must not be left without echo.
struct termios savedTerminal {};

extern "C" void RestoreTerminalAndStop(int signal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

class EchoOff {
public:
    EchoOff() {
        if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
            return;
        struct termios quiet = savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ICANON;
        previousInterrupt_ = std::signal(SIGINT, RestoreTerminalAndStop);
        previousTerminate_ = std::signal(SIGTERM, RestoreTerminalAndStop);
        active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (!active_)
            return;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
        std::signal(SIGINT, previousInterrupt_);
        std::signal(SIGTERM, previousTerminate_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    bool active_ = false;
    void (*previousInterrupt_)(int) = SIG_DFL;
    void (*previousTerminate_)(int) = SIG_DFL;
};

} // namespace

bool StandardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

std::optional<std::string> ReadSecretFromTerminal(std::string_view prompt, std::ostream& err) {
    err << prompt << std::flush;
    std::string line;
    bool ended = false;
    {
        const EchoOff quiet;
        char c = 0;
        while (!ended && read(STDIN_FILENO, &c, 1) == 1) {
            ended = c == '\n';
            if (!ended)
                line.push_back(c);
            if (line.size() > SecretLineMax)
                break;
        }
    }
    // The Enter the terminal did not show.
    err << "\n";
    if (!ended)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

bool OthersMayRead(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

} // namespace quillset::cli
