/*
 * Keeps one record per watched unit and derives its state from the latest facts, the previous
 * state and the time. Both update, when facts arrive, and check, when only time has passed, go
 * through settle, which asks next for the new state and decides whether the change is an alert.
 * Each MAC in the order list has a record in the unit map: setSystem builds the two together, and
 * update erases only units that are not expected.
 */
#include "Supervision.h"

#include <algorithm>

namespace
{
    bool alerts(Supervision::State state)
    {
        return state == Supervision::State::notAnswering || state == Supervision::State::missing;
    }
}

const char* Supervision::describe(State state)
{
    switch (state)
    {
        case State::present: return "present";
        case State::notAnswering: return "not answering";
        case State::linking: return "linking";
        case State::missing: return "missing";
        case State::unexpected: return "unexpected";
        case State::different: return "different";
    }
    return "unexpected";
}

std::string Supervision::Alert::text() const
{
    const auto who = role.empty() ? mac : role;
    if (state == State::present)
        return who + " back at " + ip;
    if (state == State::different)
        return who + " came back different: " + detail;
    const auto named = role.empty() ? mac : role + " (" + mac + ")";
    return named + " " + describe(state);
}

void Supervision::setSystem(const SystemModel& system)
{
    order.clear();
    std::map<std::string, Watched> next;
    for (const auto& expected : system.units)
    {
        order.push_back(expected.mac);
        auto kept = units.find(expected.mac);
        // A unit that was expected before keeps its state, facts and last address, so setting the
        // system again does not repeat its alerts.
        Watched unit = kept != units.end() ? kept->second : Watched {};
        if (kept == units.end() || ! kept->second.expected)
            unit.state = State::linking; // told at the next update or check
        unit.role = expected.role;
        unit.expected = true;
        next.emplace(expected.mac, std::move(unit));
    }
    // Listed units the system no longer names are unexpected; others are forgotten.
    for (auto& [mac, unit] : units)
    {
        // These units skip settle, so even one that was missing becomes unexpected without an
        // alert.
        if (next.count(mac) != 0 || ! unit.facts.listed)
            continue;
        unit.expected = false;
        unit.role.clear();
        unit.state = State::unexpected;
        next.emplace(mac, std::move(unit));
    }
    units = std::move(next);
    ++changes;
}

void Supervision::firstScanEnded(Clock::time_point at)
{
    if (! scanEnded)
        scanEnded = at;
}

bool Supervision::graceOver(Clock::time_point now) const
{
    return scanEnded && now >= *scanEnded + missingGrace;
}

Supervision::State Supervision::next(const Watched& unit, Clock::time_point now) const
{
    if (! unit.expected)
        return State::unexpected;
    if (unit.facts.linkVerified)
        return unit.facts.answering ? State::present : State::notAnswering;
    // Without a verified link the previous state decides. A unit that had its link goes missing at
    // once, with no grace; one still linking waits for the grace to end. Missing is kept here, so
    // a unit does not fall back to linking.
    switch (unit.state)
    {
        case State::present:
        case State::notAnswering:
        case State::missing: return State::missing; // its link lost, or not back yet
        case State::linking:
        case State::unexpected:
        case State::different: break;
    }
    return graceOver(now) ? State::missing : State::linking;
}

std::optional<Supervision::Alert> Supervision::settle(const std::string& mac, Watched& unit, Clock::time_point now)
{
    const auto was = unit.state;
    unit.state = next(unit, now);
    if (unit.state == was)
        return std::nullopt;
    ++changes;
    // Either side of the change can make it an alert: missing to present is told as the unit being
    // back, while linking to present passes silently.
    if (! (alerts(unit.state) || alerts(was)))
        return std::nullopt;
    return Alert { mac, unit.role, unit.lastIp, unit.state, was, now, {} };
}

std::vector<Supervision::Alert> Supervision::update(const std::string& mac, const Facts& facts, Clock::time_point now)
{
    auto found = units.find(mac);
    if (found == units.end())
    {
        if (! facts.listed)
            return {};
        found = units.emplace(mac, Watched {}).first;
        // Set to unexpected already, so settle below finds no change and the new unit is counted
        // once.
        found->second.state = State::unexpected;
        ++changes;
    }
    auto& unit = found->second;
    unit.facts = facts;
    // An empty address does not replace the last one, so an alert for a unit that left the list
    // can still carry it.
    if (! facts.ip.empty())
        unit.lastIp = facts.ip;
    // An expected unit that left the list stays, since settle must still be able to report it
    // missing.
    if (! unit.expected && ! facts.listed)
    {
        units.erase(found); // an unexpected unit that left the list
        ++changes;
        return {};
    }
    std::vector<Alert> told;
    if (auto alert = settle(mac, unit, now))
        told.push_back(std::move(*alert));
    return told;
}

std::vector<Supervision::Alert> Supervision::check(Clock::time_point now)
{
    std::vector<Alert> told;
    for (const auto& mac : order)
        if (auto alert = settle(mac, units.at(mac), now))
            told.push_back(std::move(*alert));
    return told;
}

std::optional<Supervision::Clock::time_point> Supervision::nextCheck() const
{
    if (! scanEnded)
        return std::nullopt;
    // With the scan ended at 10 s, this gives 15 s while an expected unit is linking. graceOver
    // includes that very moment, so a check then leaves no unit linking and the next call returns
    // nothing. For a unit named after the grace, the time returned is already past, so its check
    // is due at once.
    const bool anyLinking = std::any_of(units.begin(), units.end(), [](const auto& entry) {
        return entry.second.expected && entry.second.state == State::linking;
    });
    return anyLinking ? std::optional<Clock::time_point>(*scanEnded + missingGrace) : std::nullopt;
}

std::vector<Supervision::Row> Supervision::rows() const
{
    std::vector<Row> all;
    for (const auto& mac : order)
    {
        const auto& unit = units.at(mac);
        all.push_back({ mac, unit.role, unit.lastIp, unit.state });
    }
    // The map is sorted by MAC, which gives the unexpected units their order.
    for (const auto& [mac, unit] : units)
        if (! unit.expected)
            all.push_back({ mac, {}, unit.lastIp, unit.state });
    return all;
}

std::optional<Supervision::State> Supervision::stateOf(const std::string& mac) const
{
    const auto found = units.find(mac);
    return found == units.end() ? std::nullopt : std::optional<State>(found->second.state);
}
