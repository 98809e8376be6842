#pragma once

#include <string>

namespace quillset {

// The signals that ask the program to stop: SIGINT (Ctrl+C), SIGTERM (kill, timeout, a service
// manager), SIGHUP (the terminal closed, the session ended) and SIGPIPE (whoever read the output
// went away). While a StopSignals lives they are caught and never end the program in the middle
// of an exchange with a printer: each one is counted, and the front end decides at its own safe
// points what the count means (the operation's stop, a close request). From the stopNowAfter-th
// signal on, unless that one is a SIGPIPE (an operation's own report may meet the same closed
// pipe again), every wait of every serial port ends at once, as RequestStopNow says; 0 leaves that
// to the front end. On Windows Ctrl+C and Ctrl+Break come as SIGINT; closing the console window
// ends the program as the system does.
//
// One at a time: a second one while the first lives changes nothing. Ending it puts the signals
// back as it found them and forgets what came.
class StopSignals {
public:
    // A program that writes nothing anyone has to read (the window) ignores SIGPIPE instead: its
    // writes to a closed pipe just fail.
    enum class BrokenPipe { Stops, Ignored };
    explicit StopSignals(int stopNowAfter, BrokenPipe brokenPipe = BrokenPipe::Stops);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    bool installed_ = false;
};

// How many stop signals came since the StopSignals were installed; 0 without them.
int StopSignalCount();
// The first of them, whose number the exit status carries (128 + it); 0 when none came.
int FirstStopSignal();
// "SIGINT", "SIGTERM", "SIGHUP", "SIGPIPE", or "signal N".
std::string StopSignalName(int signal);

// A descriptor an event loop can watch: it turns readable with every stop signal, until
// TakeStopSignalNotices empties it; -1 where there is none (Windows, no StopSignals).
int StopSignalNotices();
void TakeStopSignalNotices();

// From now on every wait of every serial port ends at once, and a port that was waiting takes no
// more reads or writes, as one whose stop check said stop, until the StopSignals end. Safe in a
// signal handler; without StopSignals it does nothing.
void RequestStopNow();
bool StopNowRequested();
// Readable once the stop now has been asked, for the waits to watch beside their device; -1
// where waits watch no descriptors (Windows, no StopSignals).
int StopNowHandle();

} // namespace quillset
