#pragma once

#include "control/StateChange.h"
#include "control/UnitRequests.h"
#include "protocol/ControlState.h"
#include "protocol/DiscoveryProtocol.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One listed unit, as the controller knows it: its record, its link as the links told it, its
// known state and our dealings with that state (run by UnitStates), whether a front end watches
// it, and its identify and rename in flight. The controller makes one when the unit is listed and
// destroys it when the unit leaves the list; nothing of it outlives the unit's listing.
//
// Our dealings with its state are two machines. The change: idle; reading (changes wait for the
// report of the read before them, or for its time-outs); writing (the waiting changes are applied
// to the state read and go out as one). The confirmation: none, or awaited while writes of ours
// wait for the report that confirms them. A new change's read may run while the last write
// awaits its confirmation.
class Unit
{
public:
    explicit Unit(DiscoveredUnit record);

    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    const DiscoveredUnit& record() const { return listedRecord; }
    const std::string& id() const { return unitId; }
    // The unit answered with a newer record (same unit: same id).
    void updateRecord(const DiscoveredUnit& record) { listedRecord = record; }

    // ---- its link, as the links told it, in order ----
    bool isLinkVerified() const { return linkVerified; }
    // False only while its verified link's unit does not answer on it.
    bool isAnswering() const { return answering; }
    // A link verified anew answers; one lost is not answering on no link.
    void linkChanged(bool verified)
    {
        linkVerified = verified;
        answering = true;
    }
    // False when nothing changed (or there is no verified link to answer on).
    bool answeringChanged(bool answers)
    {
        if (! linkVerified || answers == answering)
            return false;
        answering = answers;
        return true;
    }

    // ---- its state ----
    // The last state it reported or was sent, if any.
    const std::optional<ControlState>& knownState() const { return known; }
    // The last state it reported (a write of ours counts once a report shows it), if any; kept
    // when its link is lost.
    const std::optional<ControlState>& reportedState() const { return reported; }
    enum class ChangePhase { idle, reading, writing };
    ChangePhase changePhase() const { return phase; }
    enum class Confirmation { none, awaited };
    Confirmation confirmation() const { return writes.empty() ? Confirmation::none : Confirmation::awaited; }
    // A watched unit's state is read as often as the selected unit's.
    bool isWatched() const { return watched; }

    // ---- the identify and the rename in flight ----
    // The callers of the identify in flight (null: none); shared with the request, which tells
    // them even when the unit has left meanwhile.
    std::shared_ptr<std::vector<RequestDone>> identifyCallers;
    bool renaming = false;

    // One flag per control of a state: channels 1 to 24, then the attenuation.
    using ControlFlags = std::array<bool, ControlState::bodySize>;

private:
    friend class UnitStates;

    struct PendingChange
    {
        StateChange change;
        ChangeDone done;
        bool retry = false; // also writes what did not take (answering again)
    };
    // One of our writes, until a report confirms it.
    struct Write
    {
        uint64_t serial = 0;
        std::chrono::steady_clock::time_point left {};
        uint64_t requestsBefore = 0; // reports answering later requests show it
        uint64_t confirmAnswer = 0;  // the request whose report confirms it (0: not asked yet)
        ControlState state;
        ControlFlags controls {};    // what it changed
        bool mayResend = false;      // its confirmation may send it once more
        bool overdue = false;        // not confirmed in time: its callers were told so
        std::vector<ChangeDone> done;
    };

    DiscoveredUnit listedRecord;
    const std::string unitId;
    bool linkVerified = false;
    bool answering = true;
    bool watched = false;
    std::optional<ControlState> known;
    std::optional<ControlState> reported;
    bool reportedOnLink = false; // a report arrived on its link since it was verified

    // The change.
    ChangePhase phase = ChangePhase::idle;
    std::vector<PendingChange> changes; // waiting for the read before they are written
    uint64_t readAnswer = 0;            // reading: the request whose report they wait for
    uint64_t readSerial = 0;            // tells the reads' time-outs apart
    bool readAgain = false;             // the read was taken again, its report being stale
    ControlState shownBefore;           // the shown state before the first waiting change

    // The confirmation.
    std::deque<Write> writes;           // ours, not confirmed yet, oldest first
    uint64_t writeSerial = 0;           // tells the writes apart
    uint64_t olderThanWrite = 0;        // reports answering requests up to this predate our last write

    // What our writes left behind.
    ControlFlags untaken {};            // ours, confirmed late, not shown: for answering again
    ControlState untakenValues;         // their values
    ControlFlags setHere {};            // what this instance set and nobody changed since

    uint64_t askedAnswer = 0;           // the last request a front end made, its answer told
    std::chrono::steady_clock::time_point nextRegularRead {};
};
