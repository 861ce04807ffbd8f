#pragma once

#include "base/ThrottledLog.h"
#include "control/ReportGate.h"
#include "control/StateChange.h"
#include "control/Unit.h"
#include "protocol/LinkMessage.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <utility>
#include <vector>

// How the controller keeps each unit's state current (see UnitStates).
struct StateTimings
{
    std::chrono::milliseconds watchedReadInterval { 500 }; // the selected and watched units
    std::chrono::milliseconds otherReadInterval { 4000 };  // every other linked unit
    std::chrono::milliseconds readWait { 250 };            // for the read before a change
    // A read's report that reaches the owner's thread later than this after it arrived is taken
    // again (once per change): another controller may have written in between.
    std::chrono::milliseconds staleRead { 5 };
    // A write's confirmation is the report to a request made at least this long after the write
    // left: a write of another controller that started from a state older than ours and lands
    // within it is still seen, and undone once. Requests queued sooner are answered as usual.
    std::chrono::milliseconds confirmDelay { 50 };
    // A change is done when its confirmation shows it within this time of the write.
    std::chrono::milliseconds confirmWait { 1000 };
    bool regularReads = true;
    bool readBeforeWrite = true; // off only to measure what it prevents
};

// Each linked unit's state, kept current because other controllers may change it too, and the
// changes the front ends ask for.
//
// The watched units (the selected one and those a front end watches) are asked for their status
// every `StateTimings::watchedReadInterval`, every other linked unit every `otherReadInterval`,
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
// changes applied, so nothing flickers back.
//
// Each write is confirmed by the report to a request made at least `confirmDelay` after it left
// (asked then, unless another request comes first); requests queued sooner (a second change's
// read, a Refresh, a regular read) are answered as usual. Two controllers can still cross within
// one round trip: a confirmation that shows controls of that write reverted (and not written
// again by us since) sends them once more, on the state it shows; the re-send's own confirmation
// and every later report are the truth. A change is done (`sent`) when its write's confirmation
// shows it within `confirmWait` of the write; otherwise, and at once for a write to a unit not
// answering (Unit::isAnswering), it is `notConfirmed`. What such a write did not make the unit
// show goes out once more when the unit answers again on the same link (answeringChanged), read
// first like any change. A report that shows a control this instance set changed by someone else
// is logged, once per unit and minute; a control of ours not yet confirmed, or not confirmed in
// time, is never taken for someone else's change. When the selection moves to a unit whose
// state is not known yet, the shown state is not known either (isShownStateKnown, told as a change
// of the shown state) until that unit reports or is sent a state; meanwhile its value is no unit's.
//
// Used on the controller's owner thread only. Each unit's part lives in its Unit; what this
// needs of the list, the links, the owner's timers and clock, and the listeners it asks of its
// Host.
class UnitStates
{
public:
    struct Host
    {
        virtual ~Host() = default;
        // The listed unit, if it is.
        virtual Unit* listedUnit(const std::string& unitId) = 0;
        virtual bool isSelected(const Unit& unit) const = 0;
        // Whether what is queued to the unit goes out now: its link is verified.
        virtual bool canReach(const Unit& unit) const = 0;
        // Queues `message` when the unit's link is verified; false when dropped.
        virtual bool sendToUnit(const Unit& unit, const LinkMessage& message) = 0;
        // Runs `work` on the owner's thread after `delay`, unless the states are gone by then.
        virtual void after(std::chrono::milliseconds delay, std::function<void(UnitStates&)> work) = 0;
        // The clock the delays and the reports' arrival times count on.
        virtual std::chrono::steady_clock::time_point now() const = 0;
        virtual void shownStateChanged() = 0;
        virtual void unitStateChanged(const std::string& unitId, bool reported) = 0;
        // The unit's reported state changed, or it is the first report on a link verified anew.
        virtual void unitReported(const std::string& /*unitId*/, bool /*firstOnLink*/) {}
    };

    static constexpr std::chrono::milliseconds stateWait { 2000 };
    // Changes that may wait for one unit's report; more are refused (busy).
    static constexpr size_t maxPendingChanges = 32;
    // Writes that may wait for their confirmation; beyond, the oldest counts as not confirmed.
    static constexpr size_t maxUnconfirmedWrites = 32;

    UnitStates(Host& host, StateTimings sync, std::shared_ptr<ReportGate> gate);

    UnitStates(const UnitStates&) = delete;
    UnitStates& operator=(const UnitStates&) = delete;

    // The state the operator's controls hold.
    const ControlState& shownState() const { return shown; }
    // Whether the shown state is the selected unit's known state (with its waiting changes).
    bool isShownStateKnown() const { return shownKnown; }

    // Applies `change` to the unit's state as just read and sends the result; `done` (optional)
    // says what happened: a refusal at once or once the read is over, `sent` or `notConfirmed`
    // once the write is confirmed or not.
    void change(const std::string& unitId, StateChange change, ChangeDone done);
    // Sends the unit `state` as a whole, known state or not; `done` (optional) at once: `sent`
    // when it was written to a unit that answers (its confirmation is not awaited, though a
    // crossing write is still undone once), `notConfirmed` when the unit does not answer.
    void replace(const std::string& unitId, const ControlState& state, ChangeDone done);
    // Asks the unit for its status; its answer is told (unitStateChanged, reported) even when it
    // repeats the known state.
    void requestStatus(Unit& unit);
    void setWatched(Unit& unit, bool watched);

    // The selection moved to `unit`: its known state shows, and it is asked for its status.
    void selected(Unit& unit);
    // The unit's link became verified or was lost (Unit::linkChanged told already): whatever was
    // asked or written over the link before is lost with it; a verified link's unit is asked for
    // its status.
    void linkChanged(Unit& unit);
    // The unit's link was stopped, or the unit leaves the list: what waited for it is told.
    void linkStopped(Unit& unit);
    // The unit stopped answering on its link, or answers again (Unit::answeringChanged told
    // already). Stopping, its writes waiting for their confirmation are not confirmed; answering
    // again on the same link, the controls of our writes that were not confirmed and that it does
    // not show go out once more (read first).
    void answeringChanged(Unit& unit);
    // A report the gate let through.
    void reportArrived(const std::string& unitId, const ReportGate::Report& report);
    // Starts the regular reads (when the sync has them).
    void scheduleRegularReads();

    using ControlFlags = Unit::ControlFlags;

private:
    using PendingChange = Unit::PendingChange;
    using Write = Unit::Write;
    using Outcomes = std::vector<std::pair<ChangeDone, ChangeOutcome>>;
    // What a report's confirmations brought: what they show reverted and may go out again (with
    // our values), the callers that go with it, our controls taken for someone else's change, and
    // the callers to tell.
    struct Confirmations
    {
        ControlFlags reverted {};
        ControlState ours;
        std::vector<ChangeDone> carried;
        ControlFlags blamed {};
        Outcomes told;
    };

    // Asks the unit for its status; the request's number, 0 when it could not be queued. An
    // awaited request's report reaches reportArrived whatever it holds. A request that `mayWait`
    // (and is not awaited) leaves with the link's next write, at the latest its next heartbeat.
    uint64_t askStatus(Unit& unit, bool awaited = false, bool mayWait = false);
    // Why a change cannot go to the unit now, if it cannot.
    std::optional<ChangeOutcome> refusal(const Unit* unit) const;
    void readTimedOut(const std::string& unitId, uint64_t serial, bool final);
    // Writes the waiting changes onto `base` as one state, and tells their callers.
    void writeChanges(Unit& unit, const ControlState& base);
    void failChanges(Unit& unit, ChangeOutcome outcome);
    // Queues one change (the read first, unless one is in flight).
    void queueChange(Unit& unit, PendingChange pending);
    // Sends `state` (what it changes from `base` counts as written here) and asks for the report
    // that confirms it, whose outcome `done` learns; false (`done` told notLinked) when it could
    // not be queued.
    bool write(Unit& unit, ControlState state, const ControlState& base, bool mayResend, std::vector<ChangeDone> done);
    // The writes `report` confirms leave the unit's list; what their confirmations brought.
    Confirmations confirmWrites(Unit& unit, const ReportGate::Report& report, const ControlState& truth);
    // A report that shows the unit before our last write: it confirms earlier writes, nothing more.
    void reportBeforeOurWrite(Unit& unit, const ControlState& truth, Confirmations& confirmed);
    // Logs the controls of ours that `truth` shows changed by someone else, who keeps them.
    void noteOutsideChanges(Unit& unit, const ControlState& truth, const Confirmations& confirmed);
    // The report answers the read before the waiting changes: true when they were written (or
    // `resend` was), false when the read goes again, its report being stale.
    bool readAnswered(Unit& unit, const ReportGate::Report& report, const ControlState& truth,
                      const std::optional<ControlState>& resend, Confirmations& confirmed);
    // Our controls that no report confirmed (in time), with our values.
    ControlFlags notTaken(const Unit& unit, ControlState& values) const;
    // The write `serial` is not confirmed in time, unless its confirmation is already on its way.
    void confirmationDue(const std::string& unitId, uint64_t serial);
    void giveUp(const Unit& unit, Write& write, Outcomes& told);
    // The shown state: the selected unit's known state with its waiting changes applied.
    void showStateOf(const Unit& unit);
    // Asks the unit to confirm write `serial`, unless another request did.
    void askConfirmation(const std::string& unitId, uint64_t serial);
    void readRegularly();
    // The unit's next regular read at `at` (an earlier plan for it is dropped).
    void planRegularRead(Unit& unit, std::chrono::steady_clock::time_point at);
    bool isWatched(const Unit& unit) const;
    void forgetLinkState(Unit& unit);

    Host& host;
    const StateTimings timings;
    const std::shared_ptr<ReportGate> gate; // shared with the links' state-report callback
    ControlState shown;
    bool shownKnown = false;
    // Numbers the reads and the writes of every unit, so that a timer of a unit that left never
    // matches the reads or writes of the unit listed again under its id.
    uint64_t lastSerial = 0;
    // The regular reads to come, earliest first, so that a turn looks at the units due and no
    // others; an entry whose time is no longer its unit's nextRegularRead was replaced.
    using ReadDue = std::pair<std::chrono::steady_clock::time_point, std::string>;
    std::priority_queue<ReadDue, std::vector<ReadDue>, std::greater<ReadDue>> readsDue;
    ThrottledLog unitLog; // per unit: read time-outs and outside changes
};
