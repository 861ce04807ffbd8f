#pragma once

#include "protocol/ControlState.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// The gate between the units' status reports, which arrive on the links' I/O threads, and the
// controller on its owner's thread. It numbers the status requests queued to each unit and the
// reports that come back (a unit answers its requests in order, so report N answers request N),
// and lets a report through only when it differs from the last one let through for that unit or
// answers a request the owner waits for: a unit that reports the same state again costs nothing
// beyond decoding it. Safe to call from any thread.
class ReportGate
{
public:
    struct Report
    {
        ControlState state;
        uint64_t answers = 0; // the number of the request it answers
        std::chrono::steady_clock::time_point arrived {};
    };

    // A status request to the unit is about to be queued; its number (1 for the first of a link).
    // With `awaited`, its report will come through whatever it holds (set here, before the request
    // goes out, since its report may arrive at once).
    uint64_t requestQueued(const std::string& unitId, bool awaited = false);
    // The request just numbered could not be queued after all.
    void requestDropped(const std::string& unitId);
    // How many status requests were queued to the unit over its current link.
    uint64_t requestsQueued(const std::string& unitId) const;
    // How many of those requests the unit answered so far (their reports are on their way to the
    // owner, or there).
    uint64_t requestsAnswered(const std::string& unitId) const;
    // A report of the unit just arrived; what the owner must see of it, if anything.
    std::optional<Report> admit(const std::string& unitId, const ControlState& state);
    // The unit's link was lost (or the unit left): its numbering starts again, and its next report
    // comes through.
    void reset(const std::string& unitId);

private:
    struct Unit
    {
        uint64_t queued = 0;
        uint64_t answered = 0;
        uint64_t awaited = 0;
        std::optional<ControlState> lastPassed;
    };

    mutable std::mutex lock;
    std::map<std::string, Unit> units;
};
