#pragma once

#include "base/AliveToken.h"
#include "control/RememberedAddresses.h"
#include "control/ReportGate.h"
#include "control/UnitRecordReads.h"
#include "control/Unit.h"
#include "control/UnitRequests.h"
#include "control/UnitRoster.h"
#include "control/UnitCommand.h"
#include "control/UnitStates.h"
#include "control/SweepSchedule.h"
#include "devicelink/LinkTimings.h"
#include "protocol/ControlState.h"
#include "protocol/DiscoveryProtocol.h"
#include "protocol/LinkMessage.h"
#include "protocol/VexaDeviceTypes.h"

#include <chrono>
#include <functional>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Held by pointer, so that this header, and the front ends that include it, need no Asio.
class NetworkDiscovery;
class UnitLinkManager;

// The operator's rules, free of any window: it owns discovery and the links, holds one Unit per
// listed unit (RVX16 and RVX24 only, sorted by kind, then address; a unit that leaves the list is
// destroyed, and its listeners told unitLeft), the selected one, and whether a scan runs, and it
// turns the operator's commands (carryOut, one entry for every front end) and requests into link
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
//   thread (up to 5 s each; identify and rename after a discover of up to 5 s) and
//   report their outcome on it. Identify and rename go out only after a discover request to the
//   unit's address answered with the listed unit's MAC: a unit that took the address of a listed
//   one is never identified or renamed in its place;
// - each listed unit's record is read again regularly and when its link is verified again (see
//   UnitRecordReads), in the background: a name given elsewhere shows in the list
//   (unitsChanged), and a read answered by another unit changes nothing.
//
// Each linked unit's state is kept current, and every change starts from the unit's truth: see
// UnitStates, which runs that logic over the Units behind this front.
//
// Every public call and every listener call happens on the owner's thread. Work that arrives on
// other threads (a link's status or data, the end of a scan) is handed to `executor`, which must
// run each task later on the owner's thread; `scheduler` does the same after a delay. Tasks that
// run after the controller is gone do nothing.
class UnitController : private UnitStates::Host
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
        // The unit left the list (at the end of a scan that did not find it); its link is stopped,
        // and what a front end keeps of it can go. Told before the scan's end.
        virtual void unitLeft(const DiscoveredUnit& /*unit*/) {}
        // The remembered addresses changed (to be kept for the next run).
        virtual void rememberedAddressesChanged() {}
        // The operator selected another entry.
        virtual void selectionChanged() {}
        // The shown state changed by a report of the selected unit.
        virtual void shownStateChanged() {}
        // A unit's link or its answering on it changed: whether it is connected now (isConnected).
        // Told at least whenever that changes, and again at each report of a link that is down.
        virtual void linkChanged(const std::string& /*unitId*/, bool /*connected*/) {}
        // A unit's known state changed: it reported (`reported`) or was sent a change.
        virtual void unitStateChanged(const std::string& /*unitId*/, bool /*reported*/) {}
        // The unit's reported state (reportedState) changed, or `firstOnLink`: it is the first
        // report since its link was verified, changed or not. Told while the report is taken in:
        // a listener reads, and asks nothing of the controller before its next turn.
        virtual void unitReported(const std::string& /*unitId*/, bool /*firstOnLink*/) {}
    };

    // What became of a remote change: `sent` once a report shows it; notConfirmed: written, but no
    // report showed it within `StateTimings::confirmWait` (or the unit does not answer); stateUnknown:
    // no report within `stateWait`; busy: `maxPendingChanges` already wait for the unit's report.
    using ChangeOutcome = ::ChangeOutcome;
    static const char* describe(ChangeOutcome outcome);

    enum class AddOutcome
    {
        added,
        noAnswer,
        notRvx,
    };
    using AddDone = std::function<void(AddOutcome)>;
    using RequestOutcome = ::RequestOutcome;
    using RequestDone = ::RequestDone;
    // "Another unit answers at A.B.C.D", as every front end says it.
    static std::string anotherUnitAnswers(const std::string& ip) { return UnitRecordReads::anotherUnitAnswers(ip); }
    // What a front end answers when an identify of the unit at `ip` did not reach it: "no
    // answer", or anotherUnitAnswers (empty for `done`).
    static std::string describe(RequestOutcome outcome, const std::string& ip);

    static constexpr std::chrono::milliseconds stateWait = UnitStates::stateWait;

    using StateTimings = ::StateTimings;
    using RecordTimings = ::RecordReadTimings;
    // Changes that may wait for one unit's report; more are refused (busy).
    static constexpr size_t maxPendingChanges = UnitStates::maxPendingChanges;

    // `discovery` defaults to sweeping the computer's own networks; `timings` are the links'.
    UnitController(Executor executor, Scheduler scheduler, std::shared_ptr<NetworkDiscovery> discovery = nullptr,
                   LinkTimings timings = {}, StateTimings sync = {}, RecordTimings recordTimings = {});
    // Ends every exchange with a unit at once (a running scan, identify, rename, adding), then
    // stops every link: it never waits for a silent unit.
    ~UnitController() override;

    UnitController(const UnitController&) = delete;
    UnitController& operator=(const UnitController&) = delete;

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
    // Whether the unit's link is verified now (whether or not the unit answers on it).
    bool isLinkVerified(const std::string& unitId) const;
    // Connected: the unit's link is verified and the unit is not "not answering" on it. What every
    // front end shows as the unit's link.
    bool isConnected(const std::string& unitId) const;
    // The unit's link is verified, but the unit stopped answering on it (UnitLink's answering
    // callback): it is not connected until its next reply, or until its link is lost.
    bool isNotAnswering(const std::string& unitId) const;
    // The state the operator's controls hold.
    const ControlState& shownState() const { return states.shownState(); }
    // Whether that is the selected unit's known state; otherwise the controls show none.
    bool isShownStateKnown() const { return states.isShownStateKnown(); }
    // The last state the unit reported or was sent, if any.
    std::optional<ControlState> knownState(const std::string& unitId) const;
    // The last state the unit reported (a write shows there once a report confirms it), if any;
    // kept while it is listed, its link lost or not.
    std::optional<ControlState> reportedState(const std::string& unitId) const;
    // Whether a change written to the unit waits for the report that confirms it (once not, no
    // request of the controller's own is in flight to the unit, unless it reads regularly).
    bool awaitsConfirmation(const std::string& unitId) const;

    // ---- the operator's actions ----
    // Starts a scan unless one runs; false when one runs.
    bool scan();
    // Why scan() refused, as every front end says it.
    static constexpr const char* scanRunning = "scan running";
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
    // `sent` once asked; notListed or notLinked (nothing asked) when it cannot be.
    ChangeOutcome requestStatus(const std::string& unitId);
    // Off the owner's thread, after the discover that checks who answers at the unit's address;
    // `done` (on it) learns the outcome (done: the request was written). notAsked at once for a
    // unit not listed. A request while one for the same unit waits joins it: one request reaches
    // the unit and every caller learns its outcome.
    void identify(const std::string& unitId, RequestDone done = {});
    // An empty or unchanged name is ignored (notAsked at once), and so is a rename while one for
    // the same unit waits. Off the owner's thread, after the same check as identify; `done` learns
    // the outcome (done: the unit answered with its record carrying the new name), and the list
    // shows the record the unit answered with.
    void rename(const std::string& unitId, const std::string& newName, RequestDone done = {});

    // ---- every front end's commands ----
    // The one entry for a command to a unit's controls (the window, OSC, the page, rvx-remote and
    // presets alike). Checked first (UnitCommand::refusalFor): its value, the unit listed, its
    // channels against the unit's own count; a refusal is told at once and nothing goes out.
    // Then carried out through the unit's change path (UnitStates): a change applies to the
    // unit's state as just read and goes out over its verified link (notLinked or busy at once;
    // otherwise `done` learns a refusal once the read is over, or `sent` or notConfirmed
    // once the write's confirmation shows it or not); SetState sends the state as a whole (channels
    // beyond the unit's count unmuted), known state or not, and is told at once: `sent` when
    // written to a unit that answers, notConfirmed when it does not. `done` is optional.
    void carryOut(const std::string& unitId, const UnitCommand& command, CommandDone done = {});

    // ---- sweeps of the program's own ----
    // From now on, sweeps the networks by itself on `schedule` (none until this is called). Such a
    // sweep asks every address but those of units whose link is verified (they are there), adds
    // and updates units and removes none; it never moves the selection (with nothing
    // selected, the first entry is selected at its end, as at a scan's end), never stops or moves a
    // verified link, and is no scan to the front ends: isScanning() stays false and no listener
    // hears scanStarted or scanFinished, only unitsChanged when the list changed. An operator's
    // scan asked during one ends it and starts at once.
    void startAutoSweeps(SweepSchedule schedule = {});
    bool isAutoSweeping() const { return autoSweeping; }
    // Whether startAutoSweeps was called: the program finds units by itself.
    bool findsUnitsByItself() const { return autoSweeps.has_value(); }
    // Asks `address` for its record on discovery's background budget, as such a sweep would: an
    // RVX16 or RVX24 that answers is listed or updated as a sweep of the program's own lists it
    // (the selection and a verified link stay). `done`, on the owner's thread, learns whether a
    // listable unit answered; it is not called once the controller is gone.
    void askInBackground(const std::string& address, std::function<void(bool answered)> done);

    // ---- watching and adding units ----
    // A watched unit's state is read as often as the selected unit's. The watch is the listed
    // unit's: ignored for a unit not listed, and gone with the unit when it leaves the list.
    void setWatched(const std::string& unitId, bool watched);
    // Asks `address` for its record as a sweep does (blocks for up to 5 s; not on discovery's
    // I/O thread). An RVX16 or RVX24 that answers joins the list in its sorted place and gets its
    // link; the selection is kept (or the first entry selected when there was none).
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
    // The end of the sweep numbered `sweep`: ignored for one that a later sweep ended.
    void finishScan(uint64_t sweep);
    void finishAutoSweep();
    void unitAnswered(const DiscoveredUnit& record);
    // Lists `record` in its sorted place or updates it in place (UnitRoster), (re)starting its
    // link when it is new or moved; false when it is not listable. `keepSelection` as for
    // UnitRoster::list.
    bool listUnit(const DiscoveredUnit& record, bool keepSelection = false);
    // The same for a sweep of the program's own: the selection stays, and a unit whose link is
    // verified keeps its address and kind as listed. True when the list changed.
    bool listUnitInBackground(const DiscoveredUnit& record);
    // A sweep of either kind started now: the next automatic one is planned from it.
    void sweepStarted();
    void planAutoSweep();
    void autoSweepDue(uint64_t plan);
    // Starts discovery's scan for the sweep numbered `sweep` (restarting a sweep of the program's
    // own); false when it could not start.
    bool startDiscoveryScan(uint64_t sweep, bool replacing);
    void stopLink(Unit& unit);
    // The unit leaves the list: its link stops, what waited for it is told, and it is gone.
    void removeUnit(const std::string& unitId);
    // The selection moved to another unit: its known state shows, and it is asked for its status.
    void selectionMoved();
    AddOutcome addAnsweredUnit(const std::optional<DiscoveredUnit>& record);
    // Hands work from any thread to the owner's thread; the work is dropped once the controller
    // is gone. For the outcomes of discovery's requests, which arrive on its I/O thread.
    using HandOff = std::function<void(std::function<void(UnitController&)>)>;
    HandOff handOff() const;
    void handleLinkStatus(VexaDeviceTypes kind, const std::string& unitId, bool verified);
    void handleAnswering(VexaDeviceTypes kind, const std::string& unitId, bool answering);
    void startLink(Unit& unit);
    // Reads the unit's record again in the background (UnitRecordReads).
    void readRecordOf(const std::string& unitId);
    // What a discover to the listed unit's address answered: the unit's record when it carries
    // the unit's MAC (the list then shows it), otherwise nothing (UnitRecordReads::answered).
    std::optional<DiscoveredUnit> recordAnswered(const std::string& unitId, const std::optional<DiscoveredUnit>& record);
    // Why a discover or a rename that `record` answered did not reach the listed unit: another
    // unit answered, or none did.
    RequestOutcome whyNotAnswered(const std::string& unitId, const std::optional<DiscoveredUnit>& record) const;
    // For a listed unit: asks its address who answers, on the operator's budget; `send` runs when the listed
    // unit does (with the unit, on the owner's thread), `refused` otherwise (noAnswer or
    // anotherUnit).
    void afterCheck(const std::string& unitId, std::function<void(UnitController&, const DiscoveredUnit&)> send,
                    std::function<void(UnitController&, RequestOutcome)> refused);

    // UnitStates::Host
    Unit* listedUnit(const std::string& unitId) override;
    const Unit* listedUnit(const std::string& unitId) const;
    bool isSelected(const Unit& unit) const override { return roster.isSelected(unit.record()); }
    bool canReach(const Unit& unit) const override;
    bool sendToUnit(const Unit& unit, const LinkMessage& message) override;
    void after(std::chrono::milliseconds delay, std::function<void(UnitStates&)> work) override;
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
    void shownStateChanged() override;
    void unitStateChanged(const std::string& unitId, bool reported) override;
    void unitReported(const std::string& unitId, bool firstOnLink) override;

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
    AliveToken<UnitController> alive { *this };
    std::shared_ptr<NetworkDiscovery> discovery;
    std::shared_ptr<UnitLinkManager> links;

    UnitRoster roster;
    // One per listed unit, by id: what the controller knows of it and deals with it.
    std::map<std::string, std::unique_ptr<Unit>> listedUnits;
    bool scanning = false;
    bool autoSweeping = false;
    uint64_t sweepNumber = 0; // counts the sweeps of both kinds started
    uint64_t discoveryScan = 0; // discovery's number for the latest
    std::optional<SweepSchedule> autoSweeps;
    std::chrono::steady_clock::time_point autoSweepsSince {};
    std::chrono::steady_clock::time_point lastSweepStart {};
    uint64_t sweepPlan = 0; // the planned automatic sweep's number; an earlier plan's timer is ignored
    std::set<std::string> foundThisScan; // unit ids
    RememberedAddressList remembered;
    std::shared_ptr<ReportGate> gate; // shared with the links' state-report callback
    UnitStates states;
    UnitRecordReads records;
    std::vector<Listener*> listeners;
};
