#pragma once

#include "protocol/DiscoveryProtocol.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

// The listed units and the selection, with the rules that move it: the list holds RVX16 and RVX24
// units only, sorted by kind, then address (ListingRules); a unit that answers again keeps its place
// or moves to its new one. The selection is the first entry until the operator picks a unit or
// holds the selection, or the first scan that lists a unit ends: until then it follows the first
// entry as units join, so which unit is selected never depends on which answered first. With
// nothing selected and something listed, the first entry is selected.
//
// Pure: each change says which links its owner must stop or start and whether the selection
// moved, and the owner acts on that (asking the newly selected unit for its status).
class UnitRoster
{
public:
    const std::vector<DiscoveredUnit>& units() const { return listed; }
    std::optional<size_t> selectedIndex() const { return selected; }
    const DiscoveredUnit* selectedUnit() const;
    const DiscoveredUnit* find(const std::string& unitId) const;
    bool isSelected(const DiscoveredUnit& unit) const;
    bool followsFirst() const { return followingFirst; }

    struct Change
    {
        bool listed = false;                      // false: the record is not listable, nothing changed
        std::optional<DiscoveredUnit> stopLinkOf; // the unit as listed before, its link to stop
        bool startLink = false;                   // the record's link to start (new, or moved)
        bool selectionMoved = false;
    };
    // Lists `record` in its sorted place, or updates it in place. With `keepSelection` (a sweep of
    // the program's own), the selection stays with its unit: it neither follows the first entry
    // nor is made when there is none.
    Change list(const DiscoveredUnit& record, bool keepSelection = false);

    struct Pruned
    {
        std::vector<DiscoveredUnit> removed; // their links to stop
        bool selectionMoved = false;
    };
    // The end of a scan: keeps the units `found` (by id) and removes the rest; the selection stays
    // with its unit, else moves to the first entry. From then on the selection stays put, unless
    // nothing is listed (the next units found are followed again).
    Pruned endScan(const std::set<std::string>& found);
    // The end of a sweep of the program's own, which removes nothing: with nothing selected and
    // something listed, the first entry is selected (true), as at a scan's end.
    bool endBackgroundSweep();

    // The operator picks the entry at `index`: it is selected for good. False when out of range.
    bool pick(size_t index);
    // The operator acts on the selection: it stays where it is from now on (with nothing
    // selected there is nothing to hold).
    void hold() { followingFirst = followingFirst && ! selected; }

private:
    // Sets the selection back onto the unit `selectedId` after the list changed; then follows the
    // first entry or selects it when nothing is. True when the selection moved to another unit.
    bool reselect(const std::string& selectedId, bool keepSelection = false);

    std::vector<DiscoveredUnit> listed;
    std::optional<size_t> selected;
    bool followingFirst = true;
};
