// The stop signals on Windows: the console's Ctrl+C and Ctrl+Break, counted as SIGINT. The system
// runs the handler on a thread of its own; the waits of the ports look at the counters in the
// slices in which they look at their stop checks. Closing the console, logging off and shutting
// down are left to the system, which ends the program once a handler returns from them.
#include "StopSignals.h"

#include <atomic>
#include <csignal>
#include <windows.h>

namespace quillset {

namespace {

std::atomic<int> signalCount{0};
std::atomic<int> firstSignal{0};
std::atomic<int> stopNowAfter{0};
std::atomic<bool> stopNow{false};
bool active = false;

BOOL WINAPI NoteConsoleStop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    const int count = signalCount.fetch_add(1) + 1;
    int none = 0;
    firstSignal.compare_exchange_strong(none, SIGINT);
    const int after = stopNowAfter.load();
    if (after > 0 && count >= after)
        RequestStopNow();
    return TRUE;
}

} // namespace

StopSignals::StopSignals(int stopNowAfterSignals, BrokenPipe) {
    if (active || !SetConsoleCtrlHandler(NoteConsoleStop, TRUE))
        return;
    active = installed_ = true;
    signalCount = 0;
    firstSignal = 0;
    stopNow = false;
    stopNowAfter = stopNowAfterSignals;
}

StopSignals::~StopSignals() {
    if (!installed_)
        return;
    SetConsoleCtrlHandler(NoteConsoleStop, FALSE);
    signalCount = 0;
    firstSignal = 0;
    stopNow = false;
    stopNowAfter = 0;
    active = false;
}

int StopSignalCount() {
    return signalCount.load();
}

int FirstStopSignal() {
    return firstSignal.load();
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
        stopNow = true;
}

bool StopNowRequested() {
    return stopNow.load();
}

int StopNowHandle() {
    return -1;
}

} // namespace quillset
