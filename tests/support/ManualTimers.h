#pragma once

// Timers on a clock of the test's own, for owner-thread logic tested in memory: time passes only
// when the test says so, and then every timer due by then runs at its moment, those due at the
// same moment in the order they were set, together with the timers they set.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

template <typename Target>
class ManualTimers
{
public:
    using Work = std::function<void(Target&)>;

    std::chrono::steady_clock::time_point now() const { return clock; }
    void after(std::chrono::milliseconds delay, Work work) { timers.push_back({ clock + delay, ++timersSet, std::move(work) }); }
    size_t pending() const { return timers.size(); }

    void advance(Target& target, std::chrono::milliseconds by)
    {
        const auto until = clock + by;
        for (;;)
        {
            const auto next = std::min_element(timers.begin(), timers.end(), [](const Timer& a, const Timer& b) {
                return std::tie(a.due, a.order) < std::tie(b.due, b.order);
            });
            if (next == timers.end() || next->due > until)
                break;
            auto work = std::move(next->work);
            clock = std::max(clock, next->due);
            timers.erase(next);
            work(target);
        }
        clock = until;
    }

private:
    struct Timer
    {
        std::chrono::steady_clock::time_point due;
        uint64_t order;
        Work work;
    };
    std::chrono::steady_clock::time_point clock { std::chrono::hours(1) };
    std::vector<Timer> timers;
    uint64_t timersSet = 0;
};
