#pragma once

#include "base/ThrottledLog.h"
#include "control/ReportGate.h"
#include "control/StateChange.h"
#include "devicelink/UnitLink.h"
#include "protocol/DiscoveryProtocol.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <vector>

// How the controller keeps each unit's state current (see UnitStates).
struct UnitStateSync
{
    std::chrono::milliseconds watchedReadInterval { 500 }; // the selected and watched units
    std::chrono::milliseconds otherReadInterval { 4000 };  // every other linked unit
    std::chrono::milliseconds readWait { 250 };            // for the read before a change
    // A read's report that reaches the owner's thread later than this after it arrived is taken
    // again (once per change): another controller may have written in between.
    std::chrono::milliseconds staleRead { 5 };
    // How long after a write the unit is asked to confirm it: a write of another controller that
    // started from a state older than ours and lands within it is still seen, and undone once.
    std::chrono::milliseconds confirmDelay { 50 };
    bool regularReads = true;
    bool readBeforeWrite = true; // off only to measure what it prevents
};

// Each linked unit's state, kept current because other controllers may change it too, and the
// changes the front ends ask for.
//
// The watched units (the selected one and those a front end watches) are asked for their status
// every `UnitStateSync::watchedReadInterval`, every other linked unit every `otherReadInterval`,
// each on a schedule of its own so that the requests spread over time; the other units' requests
// leave with their links' next heartbeats, so up to a heartbeat interval later. A report that
// repeats the last one costs nothing beyond its decoding (see ReportGate); one that differs
// updates the unit's known state and, for the selected unit, the shown state.
//
// A change starts from the truth: the unit is asked for its status, the change is applied to its
// report and the complete state goes out. Changes made while that read is in flight are applied
// together and leave as one control state. A report that waited longer than `staleRead` for the
// owner's thread is read once more before the write. Without a report within `readWait` the
// changes are applied to the unit's last known state (logged once per unit and minute); without
// any known state they wait up to `stateWait` and are then refused. The shown state takes a change
// of the selected unit at once, and a report that answers the read is shown with the waiting
// changes applied, so nothing flickers back. Two controllers can still cross within one round
// trip: the first report after each of our writes (asked `confirmDelay` after it, regular reads
// waiting meanwhile) may cause one re-send, of the controls we wrote that it shows reverted; every
// later report is the truth. A report that shows a control this instance set changed by someone
// else is logged, once per unit and minute. When the selection moves to a unit whose state is
// not known yet, the shown state is not known either (isShownStateKnown, told as a change of the
// shown state) until that unit reports or is sent a state; meanwhile its value is no unit's.
//
// Owned by the controller and used on its owner's thread only; what it needs of the list, the
// links, the owner's timers and the listeners it asks of its Host.
class UnitStates
{
public:
    struct Host
    {
        virtual ~Host() = default;
        virtual const DiscoveredUnit* findUnit(const std::string& unitId) const = 0;
        virtual bool isSelected(const DiscoveredUnit& unit) const = 0;
        // ChangeOutcome::sent when the unit is listed and linked, otherwise why not.
        virtual ChangeOutcome refusalFor(const DiscoveredUnit* unit) const = 0;
        // Queues `message` when the unit's link is verified; false when dropped.
        virtual bool sendToUnit(const DiscoveredUnit& unit, const LinkMessage& message) = 0;
        // Runs `work` on the owner's thread after `delay`, unless the states are gone by then.
        virtual void after(std::chrono::milliseconds delay, std::function<void(UnitStates&)> work) = 0;
        virtual void shownStateChanged() = 0;
        virtual void unitStateChanged(const std::string& unitId, bool reported) = 0;
    };

    static constexpr std::chrono::milliseconds stateWait { 2000 };
    // Changes that may wait for one unit's report; more are refused (busy).
    static constexpr size_t maxPendingChanges = 32;

    UnitStates(Host& host, UnitStateSync sync, std::shared_ptr<ReportGate> gate);

    UnitStates(const UnitStates&) = delete;
    UnitStates& operator=(const UnitStates&) = delete;

    // The state the operator's controls hold.
    const ControlState& shownState() const { return shown; }
    // Whether the shown state is the selected unit's known state (with its waiting changes).
    bool isShownStateKnown() const { return shownKnown; }
    // The last state the unit reported or was sent, if any.
    std::optional<ControlState> knownState(const std::string& unitId) const;

    // Applies `change` to the unit's state as just read and sends the result; `done` (optional)
    // says what happened, at once or once the read is over.
    void change(const std::string& unitId, StateChange change, ChangeDone done);
    // Sends the unit `state` as a whole, known state or not; `done` (optional) at once.
    void replace(const std::string& unitId, const ControlState& state, ChangeDone done);
    // Asks the unit for its status; its answer is told (unitStateChanged, reported) even when it
    // repeats the known state.
    void requestStatus(const DiscoveredUnit& unit);
    // A watched unit's state is read as often as the selected unit's.
    void setWatched(const std::string& unitId, bool watched);

    // The selection moved to `unit`: its known state shows, and it is asked for its status.
    void selected(const DiscoveredUnit& unit);
    // The unit's link became verified or was lost: whatever was asked or written over the link
    // before is lost with it; a verified link's unit is asked for its status.
    void linkChanged(const DiscoveredUnit& unit, bool verified);
    // The unit's link was stopped.
    void linkStopped(const std::string& unitId);
    // A report the gate let through.
    void reportArrived(const std::string& unitId, const ReportGate::Report& report);
    // Starts the regular reads (when the sync has them).
    void scheduleRegularReads();

private:
    struct PendingChange
    {
        StateChange change;
        ChangeDone done;
    };
    // What the controller knows of its dealings with one unit's state.
    struct UnitSync
    {
        std::vector<PendingChange> changes; // waiting for the read before they are written
        uint64_t readAnswer = 0;            // the request whose report they wait for (0: none)
        uint64_t readSerial = 0;            // tells the read's time-outs apart
        bool readAgain = false;             // the read was taken again, its report being stale
        uint64_t olderThanWrite = 0;        // reports answering requests up to this predate our last write
        uint64_t confirmAnswer = 0;         // the request whose report first follows our last write (0: none)
        uint64_t writeSerial = 0;           // tells the writes' confirmations apart
        uint64_t askedAnswer = 0;           // the last request a front end made (requestStatus), its answer told
        bool mayResend = false;             // that report may cause one re-send
        ControlState written;               // our last write
        std::array<bool, ControlState::bodySize> writtenControls {}; // what it changed: channels, then the attenuation
        std::array<bool, ControlState::bodySize> setHere {};         // what this instance set and nobody changed since
        std::chrono::steady_clock::time_point nextRegularRead {};
        ControlState shownBefore;           // the shown state before the first waiting change
    };

    // Asks the unit for its status; the request's number, 0 when it could not be queued. An
    // awaited request's report reaches reportArrived whatever it holds. A request that `mayWait`
    // (and is not awaited) leaves with the link's next write, at the latest its next heartbeat.
    uint64_t askStatus(const DiscoveredUnit& unit, bool awaited = false, bool mayWait = false);
    void readTimedOut(const std::string& unitId, uint64_t serial, bool final);
    // Writes the waiting changes onto `base` as one state, and tells their callers.
    void writeChanges(const DiscoveredUnit& unit, const ControlState& base);
    void failChanges(const std::string& unitId, ChangeOutcome outcome);
    // Sends `state` (what it changes from `base` counts as written here) and asks for the report
    // that confirms it; false when it could not be queued.
    bool write(const DiscoveredUnit& unit, ControlState state, const ControlState& base, bool mayResend);
    // The shown state: the selected unit's known state with its waiting changes applied.
    void showStateOf(const DiscoveredUnit& unit);
    // Asks the unit to confirm write `serial`, unless a later write or another request came first.
    void askConfirmation(const std::string& unitId, uint64_t serial);
    void readRegularly();
    // The unit's next regular read at `at` (an earlier plan for it is dropped).
    void planRegularRead(const std::string& unitId, std::chrono::steady_clock::time_point at);
    bool isWatched(const DiscoveredUnit& unit) const;
    void forgetLinkState(const std::string& unitId);

    Host& host;
    const UnitStateSync stateSync;
    const std::shared_ptr<ReportGate> gate; // shared with the links' state-report callback
    ControlState shown;
    bool shownKnown = false;
    std::map<std::string, ControlState> known;
    std::map<std::string, UnitSync> syncs; // by unit
    std::set<std::string> watched;
    // The regular reads to come, earliest first, so that a turn looks at the units due and no
    // others; an entry whose time is no longer its unit's nextRegularRead was replaced.
    using ReadDue = std::pair<std::chrono::steady_clock::time_point, std::string>;
    std::priority_queue<ReadDue, std::vector<ReadDue>, std::greater<ReadDue>> readsDue;
    ThrottledLog unitLog; // per unit: read time-outs and outside changes
};
