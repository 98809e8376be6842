/*
 * Shows how far an operation has come on one line of standard error and turns Ctrl+C into a
 * request to stop. The signal handler only sets a flag, which the running operation polls through
 * the watch it was given. That watch holds a pointer to its TerminalProgress, so the object must
 * outlive the operation. Because the flag and the handler belong to the whole process,
 * InterruptCancels objects share them.
 */
#include "cli/Progress.h"

#include "cli/Platform.h"

#include <csignal>
#include <cstdio>
#include <utility>

namespace quillset::cli {

namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void NoteInterrupt(int) {
    interrupted = 1;
}

} // namespace

// The flag is cleared so that a Ctrl+C from an earlier operation does not cancel this one.
InterruptCancels::InterruptCancels() : previous_(std::signal(SIGINT, NoteInterrupt)) {
    interrupted = 0;
}

InterruptCancels::~InterruptCancels() {
    std::signal(SIGINT, previous_);
}

bool InterruptCancels::Interrupted() {
    return interrupted != 0;
}

TerminalProgress::TerminalProgress(std::string what)
    : what_(std::move(what)), terminal_(StandardErrorIsTerminal()) {}

TerminalProgress::~TerminalProgress() {
    End();
}

void TerminalProgress::End() {
    // The exchange makes a second call harmless: End may be called by hand and again by the
    // destructor, and only one newline is written.
    if (std::exchange(shown_, false))
        std::fputc('\n', stderr);
    shownLength_ = 0;
}

void TerminalProgress::Show(const std::string& text) {
    if (!terminal_)
        return;
    // After a line of 40 characters, one of 34 is followed by 6 blanks.
    const std::string line = text + ", Ctrl+C cancels";
    // Blanks over what a longer line before it left.
    const int padding = static_cast<int>(shownLength_ > line.size() ? shownLength_ - line.size() : 0);
    std::fprintf(stderr, "\r%s%*s", line.c_str(), padding, "");
    std::fflush(stderr);
    shown_ = true;
    shownLength_ = line.size();
}

Outcome::Watch TerminalProgress::Watch() {
    return {{},
            [this](std::size_t done, std::size_t total) { Transfer(done, total); },
            InterruptCancels::Interrupted};
}

void TerminalProgress::Transfer(std::size_t done, std::size_t total) {
    // A total of zero would make the percentage below divide by zero.
    if (!terminal_ || total == 0)
        return;
    std::fprintf(stderr, "\r%s: %zu of %zu bytes (%zu%%), Ctrl+C cancels", what_.c_str(), done, total,
                 done * 100 / total);
    std::fflush(stderr);
    shown_ = true;
}

} // namespace quillset::cli
