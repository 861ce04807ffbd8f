#pragma once

#include <chrono>

// When the program sweeps the networks on its own, so that a unit powered after it (units answer a
// sweep only a minute or more after power-up) is listed without a click: `early` after the
// previous sweep of any kind started, while that start lies within `earlyPeriod` of the program's
// own start, and `late` after it from then on.
struct SweepSchedule
{
    using Clock = std::chrono::steady_clock;

    std::chrono::milliseconds early { 30000 };
    std::chrono::milliseconds late { 120000 };
    std::chrono::milliseconds earlyPeriod { 600000 };

    Clock::time_point nextAfter(Clock::time_point programStart, Clock::time_point lastSweepStart) const
    {
        return lastSweepStart + (lastSweepStart - programStart < earlyPeriod ? early : late);
    }
};
