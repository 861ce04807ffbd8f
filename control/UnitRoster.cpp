/*
 * Holds the listed units in order and keeps the selection, an index into them, on the right unit
 * as they change. Adding a record or ending a scan notes the selected unit's id, rebuilds the list
 * and lets reselect find the new index. The unit pointers handed out point into the list, so they
 * last only until it next changes.
 */
#include "UnitRoster.h"

#include "ListingRules.h"

#include <algorithm>

const DiscoveredUnit* UnitRoster::selectedUnit() const
{
    return selected && *selected < listed.size() ? &listed[*selected] : nullptr;
}

const DiscoveredUnit* UnitRoster::find(const std::string& unitId) const
{
    // By the MAC's bytes: no text is made per listed unit.
    MacBytes mac {};
    // Only the exact spelling macToString produces is accepted; another spelling of the same MAC
    // finds nothing.
    if (! parseMacAddress(unitId, mac) || macToString(mac) != unitId)
        return nullptr;
    for (const auto& unit : listed)
        if (unit.mac() == mac)
            return &unit;
    return nullptr;
}

bool UnitRoster::isSelected(const DiscoveredUnit& unit) const
{
    const auto* current = selectedUnit();
    return current != nullptr && current->deviceType() == unit.deviceType() && current->deviceId() == unit.deviceId();
}

UnitRoster::Change UnitRoster::list(const DiscoveredUnit& record, bool keepSelection)
{
    Change change;
    if (ListingRules::listableUnits({ record }).empty())
        return change;
    change.listed = true;
    const auto id = record.deviceId();
    const auto* current = selectedUnit();
    // Copied as text, since `current` points into the list that is replaced below.
    const auto selectedId = current != nullptr ? current->deviceId() : std::string();

    const auto* before = find(id);
    const bool sameLink = before != nullptr && before->ip() == record.ip() && before->deviceType() == record.deviceType();
    if (before != nullptr && ! sameLink)
        change.stopLinkOf = *before;
    // A new unit, or one whose address or type changed, needs a link started; a mere rename keeps
    // the running one.
    change.startLink = ! sameLink;

    auto records = listed;
    records.erase(std::remove_if(records.begin(), records.end(), [&](const DiscoveredUnit& unit) { return unit.deviceId() == id; }),
                  records.end());
    records.push_back(record);
    listed = ListingRules::listableUnits(std::move(records));
    change.selectionMoved = reselect(selectedId, keepSelection);
    return change;
}

UnitRoster::Pruned UnitRoster::endScan(const std::set<std::string>& found)
{
    Pruned pruned;
    const auto* current = selectedUnit();
    const auto selectedId = current != nullptr ? current->deviceId() : std::string();
    std::vector<DiscoveredUnit> kept;
    for (const auto& unit : listed)
        (found.count(unit.deviceId()) != 0 ? kept : pruned.removed).push_back(unit);
    listed = std::move(kept);
    pruned.selectionMoved = reselect(selectedId);
    // Set after reselect, so that the selection can still follow the first entry one last time.
    followingFirst = listed.empty();
    return pruned;
}

bool UnitRoster::endBackgroundSweep()
{
    followingFirst = listed.empty();
    if (selected || listed.empty())
        return false; // a selection never moves here
    selected = 0;
    return true;
}

bool UnitRoster::pick(size_t index)
{
    if (index >= listed.size())
        return false;
    followingFirst = false;
    selected = index;
    return true;
}

bool UnitRoster::reselect(const std::string& selectedId, bool keepSelection)
{
    selected.reset();
    for (size_t index = 0; index < listed.size(); ++index)
        if (listed[index].deviceId() == selectedId)
            selected = index;
    if (keepSelection)
        return false;
    // Say B is selected at index 0 and A joins ahead of it, putting B at 1: while following, the
    // selection moves to A at 0 and the result is true; after a pick it stays on B at 1 and the
    // result is false.
    const bool toFirst = (followingFirst && ! listed.empty() && selected != std::optional<size_t>(0))
                      || (! selected && ! listed.empty());
    if (toFirst)
        selected = 0;
    return toFirst;
}
