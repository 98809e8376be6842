// What the stop signals have asked so far, shared by the handlers of every platform: lock-free
// counters, which is all a signal handler may touch.
#include "link/StopSignals.h"

#include "link/StopSignalsState.h"

#include <atomic>

namespace quillset {

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free counters");

std::atomic<int> signalCount{0};
std::atomic<int> firstSignal{0};
std::atomic<int> stopNowAfter{0};
std::atomic<bool> stopNow{false};

} // namespace

bool CountStopSignal(int signal, bool mayStopNow) {
    const int count = signalCount.fetch_add(1) + 1;
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
    const int after = stopNowAfter.load();
    return mayStopNow && after > 0 && count >= after;
}

void ForgetStopSignals(int stopNowAfterSignals) {
    signalCount = 0;
    firstSignal = 0;
    stopNow = false;
    stopNowAfter = stopNowAfterSignals;
}

bool MarkStopNow() {
    return !stopNow.exchange(true);
}

int StopSignalCount() {
    return signalCount.load();
}

int FirstStopSignal() {
    return firstSignal.load();
}

bool StopNowRequested() {
    return stopNow.load();
}

} // namespace quillset
