#include "cli/Platform.h"

#include <cstdio>
#include <io.h>
#include <iostream>
#include <windows.h>

namespace quillset::cli {

bool StandardErrorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

bool StandardInputIsTerminal() {
    return _isatty(_fileno(stdin)) != 0;
}

namespace {

// Echo off while it lives, restored however the read ends.
class EchoOff {
public:
    EchoOff() : input_(GetStdHandle(STD_INPUT_HANDLE)), on_(GetConsoleMode(input_, &saved_) != 0) {
        if (on_)
            SetConsoleMode(input_, saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    ~EchoOff() {
        if (on_)
            SetConsoleMode(input_, saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    HANDLE input_;
    DWORD saved_ = 0;
    bool on_;
};

} // namespace

// The console's line read is not interrupted by Ctrl+C; the caller looks at the stop afterwards.
std::optional<std::string> ReadHiddenLine(std::string_view prompt, const std::function<bool()>&) {
    std::fprintf(stderr, "%.*s", static_cast<int>(prompt.size()), prompt.data());
    std::fflush(stderr);
    std::optional<std::string> line;
    {
        const EchoOff echoOff;
        std::string text;
        if (std::getline(std::cin, text))
            line = text;
    }
    // The Enter typed was not echoed either.
    std::fputc('\n', stderr);
    return line;
}

std::string_view PortOptionHelp() {
    return "  --port NAME       serial port (COM1, COM12)\n";
}

} // namespace quillset::cli
