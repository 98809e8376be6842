#pragma once

#include "driver/Outcome.h"
#include "link/Clock.h"

#include <string>

namespace quillset {
class TDPrinter;
}

namespace quillset::cli {

// Ctrl+C and the other stop signals (SIGTERM, SIGHUP, SIGPIPE), which main catches for the whole
// run (link/StopSignals.h): the first asks the running operation to stop at its next safe point
// (a card wait, a long transfer, the steps of an operation) instead of ending the program in the
// middle of an exchange; a second one, unless it is a SIGPIPE, ends every wait of the ports at once.
class InterruptCancels {
public:
    static bool Interrupted();
};

// The printer's operations stop at their next safe point once a stop signal has come.
void StopOnSignals(TDPrinter& printer);

// The exit status of a run that a stop signal ended, 128 + its number, with a line on err when
// the command's own report did not say so; the status given when no signal came.
int StatusAfterSignals(int status, std::ostream& err);

// The watch of an operation on the command line: a long transfer's bytes on one line of standard
// error, rewritten as they go, when standard error is a terminal (a script reading it sees none),
// and Ctrl+C as its Cancel. A cancelled logo store says at once, in a line of its own, what
// finishing it takes.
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
    void Finishing(Millis msLeft);

    std::string what_;
    bool terminal_;
    bool shown_ = false;
    std::size_t shownLength_ = 0;
    // When the blank rest of a cancelled transfer is due to be through; 0 while none is.
    Millis finishedBy_ = 0;
};

} // namespace quillset::cli
