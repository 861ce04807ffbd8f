/*
 * Compares each report with the unit's known state and sets a unit waiting when its first report
 * on a new link differs. Maps keyed by MAC hold the known states, the marks for those from an
 * earlier run, and the waits. A wait is opened by reported() and closed by keep, by a report or
 * file state that matches, or when the unit is forgotten or takes over another's state. While it
 * lasts, reports leave the known state alone.
 */
#include "ReturnCheck.h"

#include <algorithm>

void ReturnCheck::takeEarlierStates(const KnownStates& states)
{
    // emplace does not overwrite, so only a unit with no known state yet gets the file's state and
    // the mark.
    for (const auto& [mac, known] : states.units)
        if (knownStates.emplace(mac, known).second)
            fromEarlierRun[mac] = true;
}

std::vector<std::string> ReturnCheck::takeStatesFromFile(const KnownStates& states, const std::vector<std::string>& except,
                                                         const std::map<std::string, ControlState>& reported)
{
    std::vector<std::string> ended;
    for (const auto& [mac, known] : states.units)
    {
        if (std::find(except.begin(), except.end(), mac) != except.end())
            continue;
        knownStates[mac] = known;
        fromEarlierRun.erase(mac);
        const auto shown = reported.find(mac);
        // With a unit waiting while it shows B, a file that now says B ends the wait; one that
        // says C leaves it waiting, with C as the state to restore.
        if (waiting.count(mac) != 0 && shown != reported.end() && shown->second == known.state)
        {
            waiting.erase(mac);
            ended.push_back(mac);
        }
        else if (auto wait = waiting.find(mac); wait != waiting.end())
            wait->second.known = known;
    }
    return ended;
}

ReturnCheck::Outcome ReturnCheck::reported(const std::string& mac, VexaDeviceTypes kind, const ControlState& state,
                                           bool firstOnLink)
{
    const KnownStates::Known now { kind, state };
    auto wait = waiting.find(mac);
    if (wait != waiting.end())
    {
        if (state == wait->second.known.state)
        {
            waiting.erase(wait);
            return Outcome::endedWait;
        }
        // Only the found state follows the unit here; the known one stays what restore would
        // return.
        wait->second.found = state;
        return Outcome::unchanged;
    }
    const auto found = knownStates.find(mac);
    // A known state of another kind is another unit's: nothing to compare.
    if (found == knownStates.end() || found->second.kind != kind)
    {
        knownStates[mac] = now;
        fromEarlierRun.erase(mac);
        return Outcome::recorded;
    }
    if (found->second == now)
    {
        fromEarlierRun.erase(mac);
        return Outcome::unchanged;
    }
    // A change on a link whose first report was already handled is ordinary use, so it becomes the
    // known state without a choice.
    if (! firstOnLink)
    {
        found->second = now;
        fromEarlierRun.erase(mac);
        return Outcome::recorded;
    }
    waiting[mac] = Different { mac, found->second, state, fromEarlierRun.count(mac) != 0 };
    return Outcome::cameBackDifferent;
}

std::optional<KnownStates::Known> ReturnCheck::restore(const std::string& mac)
{
    const auto wait = waiting.find(mac);
    if (wait == waiting.end())
        return std::nullopt;
    return wait->second.known;
}

bool ReturnCheck::keep(const std::string& mac, const ControlState& now)
{
    const auto wait = waiting.find(mac);
    if (wait == waiting.end())
        return false;
    knownStates[mac] = { wait->second.known.kind, now };
    fromEarlierRun.erase(mac);
    waiting.erase(wait);
    return true;
}

void ReturnCheck::moveKnown(const std::string& oldMac, const std::string& newMac)
{
    const auto found = knownStates.find(oldMac);
    if (found == knownStates.end())
        return;
    // Copied before forget(oldMac), which erases the entry `found` points to.
    knownStates[newMac] = found->second;
    fromEarlierRun.erase(newMac);
    waiting.erase(newMac);
    forget(oldMac);
}

void ReturnCheck::forget(const std::string& mac)
{
    knownStates.erase(mac);
    fromEarlierRun.erase(mac);
    waiting.erase(mac);
}

std::optional<KnownStates::Known> ReturnCheck::known(const std::string& mac) const
{
    const auto found = knownStates.find(mac);
    return found == knownStates.end() ? std::nullopt : std::optional<KnownStates::Known>(found->second);
}
