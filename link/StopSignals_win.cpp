// The stop signals on Windows: the console's Ctrl+C and Ctrl+Break, counted as SIGINT. The system
// runs the handler on a thread of its own; the waits of the ports look at the counters in the
// slices in which they look at their stop checks. Closing the console, logging off and shutting
// down are left to the system, which ends the program once a handler returns from them.
#include "link/StopSignals.h"
#include "link/StopSignalsState.h"

#include <csignal>
#include <windows.h>

namespace quillset {

namespace {

bool active = false;

BOOL WINAPI NoteConsoleStop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    if (CountStopSignal(SIGINT, true))
        RequestStopNow();
    return TRUE;
}

} // namespace

StopSignals::StopSignals(int stopNowAfterSignals, BrokenPipe) {
    if (active || !SetConsoleCtrlHandler(NoteConsoleStop, TRUE))
        return;
    active = installed_ = true;
    ForgetStopSignals(stopNowAfterSignals);
}

StopSignals::~StopSignals() {
    if (!installed_)
        return;
    SetConsoleCtrlHandler(NoteConsoleStop, FALSE);
    ForgetStopSignals(0);
    active = false;
}

std::string StopSignalName(int signal) {
    return signal == SIGINT ? "SIGINT" : "signal " + std::to_string(signal);
}

int StopSignalNotices() {
    return -1;
}

void TakeStopSignalNotices() {}

void RequestStopNow() {
    if (active)
        MarkStopNow();
}

int StopNowHandle() {
    return -1;
}

} // namespace quillset
