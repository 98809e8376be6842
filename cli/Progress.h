#pragma once

#include "driver/Outcome.h"

#include <string>

namespace quillset::cli {

// While it lives, Ctrl+C asks the running operation to stop (a card wait, a long transfer, the
// steps of an operation) instead of ending the program in the middle of an exchange.
class InterruptCancels {
public:
    InterruptCancels();
    ~InterruptCancels();
    InterruptCancels(const InterruptCancels&) = delete;
    InterruptCancels& operator=(const InterruptCancels&) = delete;
    static bool Interrupted();

private:
    void (*previous_)(int);
};

// The watch of an operation on the command line: a long transfer's bytes on one line of standard
// error, rewritten as they go, when standard error is a terminal (a script reading it sees none),
// and Ctrl+C as its Cancel.
class TerminalProgress {
public:
    explicit TerminalProgress(std::string what);
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    Outcome::Watch Watch();
    // A line of its own in place of the last, for an operation that is no transfer of bytes.
    void Show(const std::string& text);
    // Ends the line, so that what follows starts on one of its own.
    void End();

private:
    void Transfer(std::size_t done, std::size_t total);

    std::string what_;
    bool terminal_;
    bool shown_ = false;
    std::size_t shownLength_ = 0;
    InterruptCancels interrupt_;
};

} // namespace quillset::cli
