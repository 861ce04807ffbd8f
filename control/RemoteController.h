#pragma once

#include "control/RememberedAddresses.h"
#include "control/ReportGate.h"
#include "control/UnitRoster.h"
#include "base/ThrottledLog.h"
#include "devicelink/UnitLinkManager.h"
#include "protocol/ControlState.h"
#include "discovery/NetworkDiscovery.h"

#include <chrono>
#include <functional>
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <vector>

// How the controller keeps each unit's state current (see RemoteController).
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

// The operator's rules, free of any window: it owns discovery and the links, holds the listed
// units (RVX16 and RVX24 only, sorted by kind, then address), the selected one, each unit's last
// known control state, and whether a scan runs, and it turns the operator's actions into link
// items and discovery requests:
// - a scan keeps the list, the links and the selection: each unit that answers joins the list in
//   its sorted place (or is updated in place) and gets its link at once. At its end the units
//   found in neither pass are removed and their links stopped; if that removes the selected unit,
//   the first entry is selected. Every scan also probes the remembered addresses (units beyond
//   the swept networks);
// - the selection is the first entry of the list until the operator picks a unit or holds the
//   selection, or the first scan that lists a unit ends: until then it follows the first entry as
//   units join, so which unit is selected never depends on which one answered first;
// - selecting a unit asks it for its status; so does any unit's link becoming verified, so that
//   every linked unit's state becomes known;
// - items go out only over a verified link, scan or no scan; anything else is dropped;
// - identify, rename and adding a unit by its address exchange with the unit off the owner's
//   thread (up to 2.5 s, rename 5 s) and report their outcome on it.
//
// Each linked unit's state is kept current, because other controllers may change it too: the
// watched units (the selected one and those a front end watches) are asked for their status
// every `StateSync::watchedReadInterval`, every other linked unit every `otherReadInterval`, each
// on a schedule of its own so that the requests spread over time. A report that repeats the last
// one costs nothing beyond its decoding (see ReportGate); one that differs updates the unit's
// known state and, for the selected unit, the shown state.
//
// A change, from whichever front end, starts from the truth: the unit is asked for its status,
// the change is applied to its report and the complete state goes out. Changes made while that
// read is in flight are applied together and leave as one control state. A report that waited
// longer than `staleRead` for the owner's thread is read once more before the write. Without a
// report within `readWait` the changes are applied to the unit's last known state (logged once
// per unit and minute); without any known state they wait up to `stateWait` and are then refused.
// The shown state takes a change of the selected unit at once, and a report that answers the read
// is shown with the waiting changes applied, so nothing flickers back. Two controllers can still
// cross within one round trip: the first report after each of our writes (asked `confirmDelay`
// after it, regular reads waiting meanwhile) may cause one re-send, of the controls we wrote that
// it shows reverted; every later report is the truth. A report that shows a control this instance
// set changed by someone else is logged, once per unit and minute.
// The shown state keeps its value when the selection moves to a unit whose state is not known
// yet, until that unit reports.
//
// Every public call and every listener call happens on the owner's thread. Work that arrives on
// other threads (a link's status or data, the end of a scan) is handed to `executor`, which must
// run each task later on the owner's thread; `scheduler` does the same after a delay. Tasks that
// run after the controller is gone do nothing.
class RemoteController
{
public:
    using Task = std::function<void()>;
    using Executor = std::function<void(Task)>;
    using Scheduler = std::function<void(std::chrono::milliseconds, Task)>;

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void scanStarted() {}
        // The list, the selection and the shown state may all have changed.
        virtual void scanFinished() {}
        // The list changed (a unit answered a scan, was renamed or added); the selection may have
        // moved too.
        virtual void unitsChanged() {}
        // The remembered addresses changed (to be kept for the next run).
        virtual void rememberedAddressesChanged() {}
        // The operator selected another entry.
        virtual void selectionChanged() {}
        // The shown state changed by a report of the selected unit.
        virtual void shownStateChanged() {}
        // A unit's link became verified (true) or was lost (false).
        virtual void linkChanged(const std::string& /*unitId*/, bool /*verified*/) {}
        // A unit's known state changed: it reported (`reported`) or was sent a change.
        virtual void unitStateChanged(const std::string& /*unitId*/, bool /*reported*/) {}
    };

    // Why a remote change was not sent.
    enum class ChangeOutcome
    {
        sent,
        notListed,
        notLinked,
        scanRunning, // a scan was asked for while one runs
        stateUnknown, // the unit did not report within `stateWait`
        busy,         // `maxPendingChanges` already wait for the unit's report
    };
    static const char* describe(ChangeOutcome outcome);
    using StateChange = std::function<ControlState(const ControlState&)>;
    using ChangeDone = std::function<void(ChangeOutcome)>;

    enum class AddOutcome
    {
        added,
        noAnswer,
        notRvx,
    };
    using AddDone = std::function<void(AddOutcome)>;
    // Whether the unit answered (identify: whether the request was written).
    using RequestDone = std::function<void(bool answered)>;

    static constexpr std::chrono::milliseconds stateWait { 2000 };

    using StateSync = UnitStateSync;
    // Changes that may wait for one unit's report; more are refused (busy).
    static constexpr size_t maxPendingChanges = 32;

    // `discovery` defaults to sweeping the computer's own networks; `timings` are the links'.
    RemoteController(Executor executor, Scheduler scheduler, std::shared_ptr<NetworkDiscovery> discovery = nullptr,
                     LinkTimings timings = {}, StateSync sync = {});
    // Ends every exchange with a unit at once (a running scan, identify, rename, adding), then
    // stops every link: it never waits for a silent unit.
    ~RemoteController();

    RemoteController(const RemoteController&) = delete;
    RemoteController& operator=(const RemoteController&) = delete;

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    // ---- what the controller holds ----
    const std::vector<DiscoveredUnit>& units() const { return roster.units(); }
    std::optional<size_t> selectedIndex() const { return roster.selectedIndex(); }
    const DiscoveredUnit* selectedUnit() const { return roster.selectedUnit(); }
    const DiscoveredUnit* findUnit(const std::string& unitId) const { return roster.find(unitId); }
    bool isScanning() const { return scanning; }
    // How far the running scan is, 0 to 1, following its shape (pass, pause, pass); it only grows
    // during a scan, from 0 before the first pass begins; 1 when none runs.
    double scanProgress() const;
    // The listable units that answered the running scan so far.
    size_t unitsFoundThisScan() const { return foundThisScan.size(); }
    // Whether the unit's link is verified now.
    bool isLinkVerified(const std::string& unitId) const;
    // The state the operator's controls hold.
    const ControlState& shownState() const { return shown; }
    // The last state the unit reported or was sent, if any.
    std::optional<ControlState> knownState(const std::string& unitId) const;

    // ---- the operator's actions ----
    // Starts a scan unless one runs; false when one runs.
    bool scan();
    // The operator picks the entry at `index` (ignored when out of range): it is selected for good
    // and asked for its status.
    void select(size_t index);
    // The same for the unit `unitId`; false (nothing changes) when it is not listed.
    bool selectUnit(const std::string& unitId);
    // The operator acts on the selected unit: the selection stays where it is from now on, even
    // while the first scan runs (with nothing selected there is nothing to hold).
    void holdSelection() { roster.hold(); }
    bool isSelectionFollowingFirst() const { return roster.followsFirst(); }
    // Asks the unit for its status (Refresh); its answer is told as a report (unitStateChanged,
    // reported) even when it repeats the known state.
    void requestStatus(const std::string& unitId);
    // Channels count from 1.
    void setMute(const std::string& unitId, int channel, bool muted);
    void setAllMuted(const std::string& unitId, bool muted);
    void setAttenuationDb(const std::string& unitId, double decibels);
    // Off the owner's thread; `done` (on it) learns whether the request was written. False at
    // once for a unit not listed. A request while one for the same unit waits joins it: one
    // request reaches the unit and every caller learns its outcome.
    void identify(const std::string& unitId, RequestDone done = {});
    // An empty or unchanged name is ignored (false at once), and so is a rename while one for the
    // same unit waits. Off the owner's thread; `done` learns whether the unit answered with its
    // new record, which the list then shows.
    void rename(const std::string& unitId, const std::string& newName, RequestDone done = {});

    // ---- remote front ends ----
    // Applies `change` to the unit's state as just read and sends the result over its verified
    // link; `done` (optional) says what happened, at once or once the read is over.
    void changeUnitState(const std::string& unitId, StateChange change, ChangeDone done = {});
    // A watched unit's state is read as often as the selected unit's.
    void setWatched(const std::string& unitId, bool watched);
    // Sends the unit `state` as a whole (channels beyond the unit's count unmuted), known state
    // or not; `done` (optional) at once.
    void replaceUnitState(const std::string& unitId, const ControlState& state, ChangeDone done = {});
    // Asks `address` for its record as a sweep does (blocks for up to 5 s; not on discovery's
    // I/O thread). An RVX16 or RVX24
    // that answers joins the list in its sorted place and gets its link; the selection is kept
    // (or the first entry selected when there was none).
    AddOutcome addUnitAt(const std::string& address);
    // The same off the owner's thread; `done` on it.
    void addUnitAt(const std::string& address, AddDone done);

    // ---- units beyond the sweep ----
    // Empty when `text` may be asked for a unit record by addUnitAt; otherwise one sentence for
    // the operator saying why not (this computer's own addresses are those the sweeps use).
    std::string problemWithAddress(const std::string& text) const;
    // Addresses every scan probes directly, as kept between runs.
    void setRememberedAddresses(std::vector<std::string> addresses);
    const std::vector<std::string>& rememberedAddresses() const { return remembered.addresses(); }
    void remember(const std::string& address);
    bool isRemembered(const std::string& unitId) const;
    // Stops probing the unit's address in later scans; the unit stays listed until then.
    void forget(const std::string& unitId);

    // The discovery in use (for tests and direct requests).
    NetworkDiscovery& getDiscovery() { return *discovery; }

private:
    // A task for the executor: calls `work` unless the controller is gone by the time it runs.
    static Task whileAlive(std::weak_ptr<RemoteController*> weak, std::function<void(RemoteController&)> work);
    void finishScan();
    void unitAnswered(const DiscoveredUnit& record);
    // Lists `record` in its sorted place or updates it in place (UnitRoster), (re)starting its
    // link when it is new or moved; false when it is not listable.
    bool listUnit(const DiscoveredUnit& record);
    void stopLink(const DiscoveredUnit& unit);
    // The selection moved to another unit: its known state shows, and it is asked for its status.
    void selectionMoved();
    AddOutcome addAnsweredUnit(const std::optional<DiscoveredUnit>& record);
    // Hands work from any thread to the owner's thread; the work is dropped once the controller
    // is gone. For the outcomes of discovery's requests, which arrive on its I/O thread.
    using HandOff = std::function<void(std::function<void(RemoteController&)>)>;
    HandOff handOff() const;
    void handleLinkStatus(VexaDeviceTypes kind, const std::string& unitId, bool verified);
    ChangeOutcome refusalFor(const DiscoveredUnit* unit) const;

    // ---- each unit's state (RemoteControllerStates.cpp) ----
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
    // A report the gate let through, on the owner's thread.
    void reportArrived(const std::string& unitId, const ReportGate::Report& report);
    void change(const std::string& unitId, StateChange change, ChangeDone done);
    // Asks the unit for its status; the request's number, 0 when it could not be queued. An
    // awaited request's report reaches reportArrived whatever it holds.
    uint64_t askStatus(const DiscoveredUnit& unit, bool awaited = false);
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
    void scheduleRegularReads();
    void readRegularly();
    // The unit's next regular read at `at` (an earlier plan for it is dropped).
    void planRegularRead(const std::string& unitId, std::chrono::steady_clock::time_point at);
    bool isWatched(const DiscoveredUnit& unit) const;
    void forgetLinkState(const std::string& unitId);
    void startLink(const DiscoveredUnit& unit);
    // Queues `message` when the unit's link is verified; false when dropped.
    bool sendToUnit(const DiscoveredUnit& unit, const LinkMessage& message);
    bool isSelected(const DiscoveredUnit& unit) const { return roster.isSelected(unit); }
    // Calls `call` on every listener; one removed during the round is skipped.
    template <typename Call>
    void notify(Call&& call)
    {
        const auto round = listeners;
        for (auto* listener : round)
            if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
                call(*listener);
    }

    const Executor executor;
    const Scheduler scheduler;
    // Tasks handed to the executor hold this weakly: once it is gone, they do nothing.
    std::shared_ptr<RemoteController*> alive;
    std::shared_ptr<NetworkDiscovery> discovery;
    std::shared_ptr<UnitLinkManager> links;

    UnitRoster roster;
    bool scanning = false;
    std::set<std::string> foundThisScan; // unit ids
    RememberedAddressList remembered;
    ControlState shown;
    std::map<std::string, ControlState> known;

    const StateSync stateSync;
    std::shared_ptr<ReportGate> gate; // shared with the links' state-report callback
    std::map<std::string, UnitSync> syncs; // by unit
    std::set<std::string> watched;
    // The regular reads to come, earliest first, so that a turn looks at the units due and no
    // others; an entry whose time is no longer its unit's nextRegularRead was replaced.
    using ReadDue = std::pair<std::chrono::steady_clock::time_point, std::string>;
    std::priority_queue<ReadDue, std::vector<ReadDue>, std::greater<ReadDue>> readsDue;
    ThrottledLog unitLog; // per unit: read time-outs and outside changes
    std::map<std::string, std::vector<RequestDone>> identifying; // by unit: the callers of the one in flight
    std::set<std::string> renaming;                              // units with a rename in flight
    std::vector<Listener*> listeners;
};
