/*
 * Keeps two running counts per unit under one mutex, requests queued and reports answered, and
 * derives from them which request a report answers and whether it may pass. A unit's entry appears
 * on first use and goes with reset, so its counts then restart from zero.
 */
#include "ReportGate.h"

uint64_t ReportGate::requestQueued(const std::string& unitId, bool awaited)
{
    std::lock_guard<std::mutex> guard(lock);
    auto& unit = units[unitId];
    ++unit.queued;
    if (awaited)
        unit.awaited = unit.queued;
    return unit.queued;
}

void ReportGate::requestDropped(const std::string& unitId)
{
    std::lock_guard<std::mutex> guard(lock);
    auto& unit = units[unitId];
    if (unit.queued > unit.answered)
        --unit.queued;
}

uint64_t ReportGate::requestsQueued(const std::string& unitId) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto unit = units.find(unitId);
    return unit == units.end() ? 0 : unit->second.queued;
}

uint64_t ReportGate::requestsAnswered(const std::string& unitId) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto unit = units.find(unitId);
    return unit == units.end() ? 0 : unit->second.answered;
}

std::optional<ReportGate::Report> ReportGate::admit(const std::string& unitId, const ControlState& state)
{
    std::lock_guard<std::mutex> guard(lock);
    auto& unit = units[unitId];
    // A report nobody asked for (more reports than requests) counts as answering the last one.
    if (unit.answered < unit.queued)
        ++unit.answered;
    // With request 3 awaited, the reports answering 1 to 3 pass even unchanged, while the fourth
    // passes only with a different state. The zero test keeps an unrequested report, at 0 answered
    // and 0 awaited, from counting as awaited.
    const bool awaited = unit.answered <= unit.awaited && unit.awaited != 0;
    if (! awaited && unit.lastPassed == state)
        return std::nullopt;
    unit.lastPassed = state;
    return Report { state, unit.answered, std::chrono::steady_clock::now() };
}

void ReportGate::reset(const std::string& unitId)
{
    std::lock_guard<std::mutex> guard(lock);
    units.erase(unitId);
}
