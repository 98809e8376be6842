#pragma once

#include "link/Clock.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Takes the place of the window's pauses while it lives: each one is recorded and passes at
// once, so a test of the flash writes can still see that they happen without waiting them out.
// Start it after the window, so that it ends first.
class PauseRecorder {
public:
    PauseRecorder() {
        previous_ = quillset::SetSleepHook([this](std::uint32_t ms) { pauses.push_back(ms); });
    }
    ~PauseRecorder() { quillset::SetSleepHook(std::move(previous_)); }
    PauseRecorder(const PauseRecorder&) = delete;
    PauseRecorder& operator=(const PauseRecorder&) = delete;

    long Count(std::uint32_t ms) const { return std::count(pauses.begin(), pauses.end(), ms); }
    void Clear() { pauses.clear(); }

    std::vector<std::uint32_t> pauses;

private:
    quillset::SleepHook previous_;
};
