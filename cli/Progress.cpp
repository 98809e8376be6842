/*
 * Keeps a progress line on standard error, redrawn in place with a carriage return, and ties stop
 * signals to cancelling and to the exit status. Watch hands an operation its callbacks: Transfer
 * redraws the line, and once Finishing has set a deadline, Transfer counts down to it. End closes
 * a line that is still showing.
 */
#include "cli/Progress.h"

#include "cli/Options.h"
#include "cli/Platform.h"
#include "driver/TDPrinter.h"
#include "link/StopSignals.h"

#include <cstdio>
#include <ostream>
#include <utility>

namespace quillset::cli {

namespace {

unsigned SecondsUp(Millis ms) {
    // Rounds up so that time still left does not show as 0 s: 1 ms gives 1, 1000 gives 1 and 1001
    // gives 2.
    return static_cast<unsigned>((ms + 999) / 1000);
}

} // namespace

bool InterruptCancels::Interrupted() {
    return StopSignalCount() > 0;
}

void StopOnSignals(TDPrinter& printer) {
    printer.SetCancelCheck(InterruptCancels::Interrupted);
}

int StatusAfterSignals(int status, std::ostream& err) {
    const int signal = FirstStopSignal();
    // A status of 128 or more already stands for a signal and passes unchanged, with no second
    // message. Otherwise even a 0 becomes 130 after SIGINT.
    if (signal == 0 || status >= ExitSignalBase)
        return status;
    err << "quillset-cli: stopped by " << StopSignalName(signal)
        << (status == 0 ? " after the work was done" : "") << "\n";
    return ExitSignalBase + signal;
}

TerminalProgress::TerminalProgress(std::string what)
    : what_(std::move(what)), terminal_(StandardErrorIsTerminal()) {}

TerminalProgress::~TerminalProgress() {
    End();
}

void TerminalProgress::End() {
    if (std::exchange(shown_, false))
        std::fputc('\n', stderr);
    shownLength_ = 0;
}

void TerminalProgress::Show(const std::string& text) {
    if (!terminal_)
        return;
    const std::string line = text + ", Ctrl+C cancels";
    // Blanks over what a longer line before it left.
    const int padding = static_cast<int>(shownLength_ > line.size() ? shownLength_ - line.size() : 0);
    // After a line of 40 characters, one of 32 is followed by 8 blanks.
    std::fprintf(stderr, "\r%s%*s", line.c_str(), padding, "");
    std::fflush(stderr);
    shown_ = true;
    shownLength_ = line.size();
}

Outcome::Watch TerminalProgress::Watch() {
    // The callbacks hold this object's address, so it must outlive the Watch.
    return {{},
            [this](std::size_t done, std::size_t total) { Transfer(done, total); },
            InterruptCancels::Interrupted,
            [this](Millis msLeft) { Finishing(msLeft); }};
}

void TerminalProgress::Transfer(std::size_t done, std::size_t total) {
    // A total of 0 is left out because the percentage divides by it.
    if (!terminal_ || total == 0)
        return;
    if (finishedBy_ != 0)
        std::fprintf(stderr,
                     "\rFinishing with blank rows: %zu of %zu bytes (%zu%%), %u s left, Ctrl+C stops now ",
                     done, total, done * 100 / total, SecondsUp(MsLeft(finishedBy_)));
    else
        std::fprintf(stderr, "\r%s: %zu of %zu bytes (%zu%%), Ctrl+C cancels", what_.c_str(), done, total,
                     done * 100 / total);
    std::fflush(stderr);
    shown_ = true;
}

// Said whether or not standard error is a terminal: a script that sent the signal reads why the
// program does not end at once.
void TerminalProgress::Finishing(Millis msLeft) {
    // Closes the progress line so the notice starts on its own. The time is kept as a deadline, so
    // each later Transfer can work out what is left.
    End();
    finishedBy_ = NowMs() + msLeft;
    std::fprintf(stderr,
                 "Cancelling: finishing the picture with blank rows so the printer stays usable (%u s left); "
                 "Ctrl+C again to stop now and leave the printer waiting for its bitmap (switch it off and "
                 "on)\n",
                 SecondsUp(msLeft));
    std::fflush(stderr);
}

} // namespace quillset::cli
