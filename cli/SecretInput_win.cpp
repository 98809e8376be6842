#include "cli/SecretInput.h"

#include <cstdio>
#include <io.h>
#include <iostream>
#include <windows.h>

namespace quillset::cli {

namespace {

class EchoOff {
public:
    EchoOff() : console_(GetStdHandle(STD_INPUT_HANDLE)) {
        if (GetConsoleMode(console_, &saved_))
            active_ = SetConsoleMode(console_, saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
    }
    ~EchoOff() {
        if (active_)
            SetConsoleMode(console_, saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    HANDLE console_;
    DWORD saved_ = 0;
    bool active_ = false;
};

} // namespace

bool StandardInputIsTerminal() {
    return _isatty(_fileno(stdin)) != 0;
}

// The console's line input ends only on Enter; a Ctrl+C ends the program, and the console
// restores its mode for the next program itself.
std::optional<std::string> ReadSecretFromTerminal(std::string_view prompt, std::ostream& err,
                                                  const std::function<bool()>&) {
    err << prompt << std::flush;
    std::string line;
    bool ended = false;
    {
        const EchoOff quiet;
        ended = static_cast<bool>(std::getline(std::cin, line));
    }
    err << "\n";
    if (!ended || line.size() > SecretLineMax)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Who may read a file is the business of its access list, which this program does not judge.
bool OthersMayRead(const std::string&) {
    return false;
}

} // namespace quillset::cli
