#pragma once

// The counters behind StopSignals.h, for the platforms' handlers (StopSignals_<platform>.cpp).
namespace quillset {

// Counts the signal, safe in a signal handler; true when it is the one that asks for the stop now
// (one that may not, such as a SIGPIPE, never is).
bool CountStopSignal(int signal, bool mayStopNow);
// Forgets what came, and from which signal on the stop now is asked (0: never by itself).
void ForgetStopSignals(int stopNowAfterSignals);
// Marks the stop now, safe in a signal handler; true the first time.
bool MarkStopNow();

} // namespace quillset
