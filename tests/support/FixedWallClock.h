#pragma once

#include "link/WallClock.h"

#include <utility>

// Stops the computer's clock at one moment while it lives, so a test can stand at midnight, at
// the turn of the year or on a leap day; the clock it replaced comes back when it ends.
class FixedWallClock {
public:
    explicit FixedWallClock(const quillset::WallTime& moment) {
        previous_ = quillset::SetWallClockHook([moment] { return moment; });
    }
    ~FixedWallClock() { quillset::SetWallClockHook(std::move(previous_)); }
    FixedWallClock(const FixedWallClock&) = delete;
    FixedWallClock& operator=(const FixedWallClock&) = delete;

private:
    quillset::WallClockHook previous_;
};
