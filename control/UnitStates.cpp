#include "UnitStates.h"

#include "ListingRules.h"

#include <algorithm>
#include <functional>

namespace
{
    using Controls = UnitStates::ControlFlags;
    constexpr size_t attenuationControl = ControlState::maxChannels;

    Controls controlsChanged(const ControlState& from, const ControlState& to)
    {
        Controls changed {};
        for (int channel = 1; channel <= ControlState::maxChannels; ++channel)
            changed[static_cast<size_t>(channel - 1)] = from.isMuted(channel) != to.isMuted(channel);
        changed[attenuationControl] = from.attenuationCode != to.attenuationCode;
        return changed;
    }

    Controls both(const Controls& a, const Controls& b)
    {
        Controls result {};
        for (size_t i = 0; i < result.size(); ++i)
            result[i] = a[i] && b[i];
        return result;
    }

    bool any(const Controls& controls)
    {
        return std::any_of(controls.begin(), controls.end(), [](bool set) { return set; });
    }

    Controls either(const Controls& a, const Controls& b)
    {
        Controls result {};
        for (size_t i = 0; i < result.size(); ++i)
            result[i] = a[i] || b[i];
        return result;
    }

    Controls without(const Controls& a, const Controls& b)
    {
        Controls result {};
        for (size_t i = 0; i < result.size(); ++i)
            result[i] = a[i] && ! b[i];
        return result;
    }

    void tell(const std::vector<std::pair<ChangeDone, ChangeOutcome>>& outcomes)
    {
        for (const auto& [done, outcome] : outcomes)
            if (done)
                done(outcome);
    }

    void addOutcomes(std::vector<std::pair<ChangeDone, ChangeOutcome>>& into, std::vector<ChangeDone> done,
                     ChangeOutcome outcome)
    {
        for (auto& entry : done)
            into.emplace_back(std::move(entry), outcome);
    }

    // `onto` with the controls `which` taken from `from`.
    ControlState withControlsOf(ControlState onto, const ControlState& from, const Controls& which)
    {
        for (int channel = 1; channel <= ControlState::maxChannels; ++channel)
            if (which[static_cast<size_t>(channel - 1)])
                onto = onto.withMute(channel, from.isMuted(channel));
        if (which[attenuationControl])
            onto.attenuationCode = from.attenuationCode;
        return onto;
    }

    // "channels 3, 5 and the attenuation"
    std::string describeControls(const Controls& which)
    {
        std::string channels;
        for (int channel = 1; channel <= ControlState::maxChannels; ++channel)
            if (which[static_cast<size_t>(channel - 1)])
                channels += (channels.empty() ? "" : ", ") + std::to_string(channel);
        std::string text;
        if (! channels.empty())
            text = (channels.find(',') == std::string::npos ? "channel " : "channels ") + channels;
        if (which[attenuationControl])
            text += (text.empty() ? "" : " and ") + std::string("the attenuation");
        return text;
    }

    std::string describeUnit(const Unit& unit)
    {
        const auto& record = unit.record();
        return ListingRules::textFromNetwork(record.userName()).toStdString() + " (" + ipToString(record.ip()) + ")";
    }

    // `state` as the unit holds it: its channel count, and channels beyond it never muted.
    ControlState forUnit(const ControlState& state, const Unit& unit)
    {
        return state.limitedTo(channelCountForDeviceType(unit.record().deviceType()));
    }
}

UnitStates::UnitStates(Host& owner, StateTimings sync, std::shared_ptr<ReportGate> reportGate)
    : host(owner), timings(sync), gate(std::move(reportGate))
{
}

std::optional<ChangeOutcome> UnitStates::refusal(const Unit* unit) const
{
    if (unit == nullptr)
        return ChangeOutcome::notListed;
    if (! host.canReach(*unit))
        return ChangeOutcome::notLinked;
    return std::nullopt;
}

// ---- changes ----

void UnitStates::replace(const std::string& unitId, const ControlState& state, ChangeDone done)
{
    // Told at once (a recall reports every unit in one go): its write's confirmation still undoes
    // a crossing write once, and what does not take is sent again when the unit answers again.
    auto* unit = host.listedUnit(unitId);
    auto outcome = refusal(unit).value_or(ChangeOutcome::sent);
    if (outcome == ChangeOutcome::sent && ! write(*unit, state, unit->known.value_or(state), true, {}))
        outcome = ChangeOutcome::notLinked;
    else if (outcome == ChangeOutcome::sent && ! unit->isAnswering())
        outcome = ChangeOutcome::notConfirmed;
    if (done)
        done(outcome);
}

void UnitStates::change(const std::string& unitId, StateChange stateChange, ChangeDone done)
{
    auto* unit = host.listedUnit(unitId);
    if (const auto refused = refusal(unit))
    {
        if (done)
            done(*refused);
        return;
    }
    if (unit->changes.size() >= maxPendingChanges)
    {
        if (done)
            done(ChangeOutcome::busy);
        return;
    }
    queueChange(*unit, { std::move(stateChange), std::move(done) });
}

void UnitStates::queueChange(Unit& unit, PendingChange pending)
{
    if (unit.changes.empty())
        unit.shownBefore = shown;
    unit.changes.push_back(std::move(pending));

    if (! timings.readBeforeWrite && unit.known)
    {
        writeChanges(unit, *unit.known);
        return;
    }
    if (host.isSelected(unit))
        showStateOf(unit); // the change shows at once
    if (unit.phase != Unit::ChangePhase::idle)
        return; // it joins the read in flight (or the next one, when a write is going out)

    const auto number = askStatus(unit, true);
    if (number == 0)
    {
        failChanges(unit, ChangeOutcome::notLinked);
        return;
    }
    unit.phase = Unit::ChangePhase::reading;
    unit.readAnswer = number;
    unit.readAgain = false;
    const auto serial = unit.readSerial = ++lastSerial;
    const auto unitId = unit.id();
    host.after(timings.readWait, [unitId, serial](UnitStates& self) { self.readTimedOut(unitId, serial, false); });
}

void UnitStates::readTimedOut(const std::string& unitId, uint64_t serial, bool final)
{
    auto* unit = host.listedUnit(unitId);
    if (unit == nullptr || unit->readSerial != serial || unit->phase != Unit::ChangePhase::reading)
        return;
    if (unit->known)
    {
        unitLog.log("read:" + unitId, "No status report from " + describeUnit(*unit) + " within "
                                          + std::to_string(timings.readWait.count())
                                          + " ms: the change was applied to its last known state");
        writeChanges(*unit, *unit->known);
        return;
    }
    if (! final)
    {
        host.after(stateWait - timings.readWait, [unitId, serial](UnitStates& self) { self.readTimedOut(unitId, serial, true); });
        return;
    }
    failChanges(*unit, ChangeOutcome::stateUnknown);
}

void UnitStates::writeChanges(Unit& unit, const ControlState& base)
{
    auto changes = std::move(unit.changes);
    unit.changes.clear();
    unit.readAnswer = 0;
    unit.phase = Unit::ChangePhase::writing;
    const auto from = forUnit(base, unit);
    auto state = from;
    bool onlyRetries = true, retry = false;
    std::vector<ChangeDone> done;
    for (auto& entry : changes)
    {
        state = forUnit(entry.change(state), unit);
        onlyRetries = onlyRetries && entry.retry;
        retry = retry || entry.retry;
        if (entry.done)
            done.push_back(std::move(entry.done));
    }
    if (retry)
    {
        ControlState ours;
        const auto untaken = notTaken(unit, ours);
        if (onlyRetries && ! any(untaken))
        {
            unit.phase = Unit::ChangePhase::idle;
            return; // everything took after all
        }
        state = forUnit(withControlsOf(state, ours, untaken), unit);
    }
    // A change queued while this goes out (by a caller told of it) starts a read of its own.
    unit.phase = Unit::ChangePhase::idle;
    write(unit, state, from, true, std::move(done));
}

void UnitStates::failChanges(Unit& unit, ChangeOutcome outcome)
{
    if (unit.changes.empty())
        return;
    auto changes = std::move(unit.changes);
    unit.changes.clear();
    unit.readAnswer = 0;
    unit.phase = Unit::ChangePhase::idle;
    if (host.isSelected(unit))
        showStateOf(unit); // what did not go out does not show
    for (const auto& entry : changes)
        if (entry.done)
            entry.done(outcome);
}

bool UnitStates::write(Unit& unit, ControlState state, const ControlState& base, bool mayResend,
                       std::vector<ChangeDone> done)
{
    state = forUnit(state, unit);
    Outcomes told;
    if (! host.sendToUnit(unit, LinkMessage::controlState(state)))
    {
        addOutcomes(told, std::move(done), ChangeOutcome::notLinked);
        tell(told);
        return false;
    }
    const auto id = unit.id();
    Write written;
    written.serial = ++lastSerial;
    written.left = host.now();
    // Reports to the requests queued so far show the unit before this write.
    written.requestsBefore = gate->requestsQueued(id);
    written.state = state;
    written.controls = controlsChanged(forUnit(base, unit), state);
    written.mayResend = mayResend;
    written.done = std::move(done);
    unit.setHere = either(unit.setHere, written.controls);
    unit.untaken = without(unit.untaken, written.controls);
    unit.olderThanWrite = written.requestsBefore;
    if (! unit.isAnswering())
    {
        written.overdue = true;
        addOutcomes(told, std::move(written.done), ChangeOutcome::notConfirmed);
        written.done.clear();
    }
    unit.known = state;
    const auto serial = written.serial;
    unit.writes.push_back(std::move(written));
    if (unit.writes.size() > maxUnconfirmedWrites)
    {
        // The oldest is given up: what it alone wrote counts as not taken.
        auto oldest = std::move(unit.writes.front());
        unit.writes.pop_front();
        if (! oldest.overdue)
            addOutcomes(told, std::move(oldest.done), ChangeOutcome::notConfirmed);
        auto stillOurs = oldest.controls;
        for (const auto& later : unit.writes)
            stillOurs = without(stillOurs, later.controls);
        unit.untakenValues = withControlsOf(unit.untakenValues, oldest.state, stillOurs);
        unit.untaken = either(unit.untaken, stillOurs);
    }
    host.after(timings.confirmDelay, [id, serial](UnitStates& self) { self.askConfirmation(id, serial); });
    host.after(timings.confirmWait, [id, serial](UnitStates& self) { self.confirmationDue(id, serial); });
    if (host.isSelected(unit))
        showStateOf(unit);
    host.unitStateChanged(id, false);
    tell(told);
    return true;
}

void UnitStates::askConfirmation(const std::string& unitId, uint64_t serial)
{
    auto* unit = host.listedUnit(unitId);
    if (unit == nullptr)
        return;
    const auto& writes = unit->writes;
    const auto written = std::find_if(writes.begin(), writes.end(), [serial](const Write& w) { return w.serial == serial; });
    if (written == writes.end() || written->confirmAnswer != 0)
        return; // confirmed already, or a request made late enough will confirm it
    const auto due = written->left + timings.confirmDelay;
    if (const auto now = host.now(); now < due)
    {
        // Never a request sooner: a timer may fire a little early.
        const auto rest = std::chrono::ceil<std::chrono::milliseconds>(due - now);
        host.after(rest, [unitId, serial](UnitStates& self) { self.askConfirmation(unitId, serial); });
        return;
    }
    askStatus(*unit, true);
}

void UnitStates::confirmationDue(const std::string& unitId, uint64_t serial)
{
    auto* unit = host.listedUnit(unitId);
    if (unit == nullptr)
        return;
    auto& writes = unit->writes;
    const auto written = std::find_if(writes.begin(), writes.end(), [serial](const Write& w) { return w.serial == serial; });
    if (written == writes.end())
        return;
    Outcomes told;
    giveUp(*unit, *written, told);
    tell(told);
}

void UnitStates::giveUp(const Unit& unit, Write& written, Outcomes& told)
{
    if (written.overdue)
        return;
    // A confirmation the unit answered is on its way to this thread: its report decides, by when
    // it arrived, whichever of the two comes first here.
    if (written.confirmAnswer != 0 && gate->requestsAnswered(unit.id()) >= written.confirmAnswer)
        return;
    written.overdue = true;
    addOutcomes(told, std::move(written.done), ChangeOutcome::notConfirmed);
    written.done.clear();
}

UnitStates::ControlFlags UnitStates::notTaken(const Unit& unit, ControlState& values) const
{
    auto controls = unit.untaken;
    values = unit.untakenValues;
    for (const auto& written : unit.writes)
    {
        if (! written.overdue)
            continue;
        values = withControlsOf(values, written.state, written.controls);
        controls = either(controls, written.controls);
    }
    return controls;
}

void UnitStates::showStateOf(const Unit& unit)
{
    // Without a known state the controls keep what they showed before the waiting changes.
    auto state = forUnit(unit.known.value_or(unit.shownBefore), unit);
    for (const auto& entry : unit.changes)
        state = forUnit(entry.change(state), unit);
    const bool isKnown = unit.known.has_value();
    if (state == shown && isKnown == shownKnown)
        return;
    shown = state;
    shownKnown = isKnown;
    host.shownStateChanged();
}

// ---- reports ----

uint64_t UnitStates::askStatus(Unit& unit, bool awaited, bool mayWait)
{
    // Numbered before it is queued: its report may arrive before queueing returns. A request made
    // at least `confirmDelay` after a write that waits for its confirmation is that confirmation,
    // whoever asks it: its report must come through.
    const auto now = host.now();
    std::vector<Write*> confirming;
    for (auto& written : unit.writes)
        if (written.confirmAnswer == 0 && now - written.left >= timings.confirmDelay)
            confirming.push_back(&written);
    awaited = awaited || ! confirming.empty();
    const auto number = gate->requestQueued(unit.id(), awaited);
    const auto request = mayWait && ! awaited ? LinkMessage::statusRequestThatMayWait() : LinkMessage::statusRequest();
    if (! host.sendToUnit(unit, request))
    {
        gate->requestDropped(unit.id());
        return 0;
    }
    for (auto* written : confirming)
        written->confirmAnswer = number;
    return number;
}

UnitStates::Confirmations UnitStates::confirmWrites(Unit& unit, const ReportGate::Report& report, const ControlState& truth)
{
    Confirmations confirmed;
    confirmed.ours = truth;
    auto& writes = unit.writes;
    for (auto written = writes.begin(); written != writes.end(); ++written)
    {
        if (written->confirmAnswer == 0 || report.answers < written->confirmAnswer)
            continue;
        // Its controls that a later write of ours, already applied when the unit answered, wrote
        // again are that write's to confirm.
        auto own = written->controls;
        for (auto later = std::next(written); later != writes.end(); ++later)
            if (later->requestsBefore < report.answers)
                own = without(own, later->controls);
        const auto reverted = both(controlsChanged(written->state, truth), own);
        if (! any(reverted))
        {
            if (! written->overdue)
            {
                const bool inTime = report.arrived - written->left <= timings.confirmWait;
                addOutcomes(confirmed.told, std::move(written->done),
                            inTime ? ChangeOutcome::sent : ChangeOutcome::notConfirmed);
            }
        }
        else if (written->mayResend)
        {
            // Written by another controller from an older state: ours goes out once more.
            confirmed.reverted = either(confirmed.reverted, reverted);
            confirmed.ours = withControlsOf(confirmed.ours, written->state, reverted);
            for (auto& done : written->done)
                confirmed.carried.push_back(std::move(done));
        }
        else if (written->overdue)
        {
            // It did not take while the unit did not answer: sent again when it answers again.
            unit.untaken = either(unit.untaken, reverted);
            unit.untakenValues = withControlsOf(unit.untakenValues, written->state, reverted);
        }
        else
        {
            confirmed.blamed = either(confirmed.blamed, reverted);
            addOutcomes(confirmed.told, std::move(written->done), ChangeOutcome::notConfirmed);
        }
        written->done.clear();
        written->serial = 0; // confirmed: it leaves
    }
    writes.erase(std::remove_if(writes.begin(), writes.end(), [](const Write& w) { return w.serial == 0; }), writes.end());
    return confirmed;
}

void UnitStates::reportBeforeOurWrite(Unit& unit, const ControlState& truth, Confirmations& confirmed)
{
    // What it shows reverted goes out on our last write.
    if (any(confirmed.reverted))
    {
        const auto last = unit.known.value_or(truth);
        write(unit, withControlsOf(last, confirmed.ours, confirmed.reverted), last, false, std::move(confirmed.carried));
    }
}

void UnitStates::noteOutsideChanges(Unit& unit, const ControlState& truth, const Confirmations& confirmed)
{
    if (! unit.known)
        return;
    // Not someone else's change: a control whose write waits for its confirmation (that
    // decides), one re-sent now, one of a write the unit did not confirm in time.
    ControlState unused;
    auto unconfirmed = notTaken(unit, unused);
    for (const auto& written : unit.writes)
        unconfirmed = either(unconfirmed, written.controls);
    const auto changed = both(controlsChanged(*unit.known, truth), unit.setHere);
    const auto fromOutside = either(without(changed, either(unconfirmed, confirmed.reverted)), confirmed.blamed);
    if (! any(fromOutside))
        return;
    unitLog.log("outside:" + unit.id(), "Unit " + describeUnit(unit) + ": " + describeControls(fromOutside)
                                            + " changed from outside");
    unit.setHere = without(unit.setHere, fromOutside);
}

bool UnitStates::readAnswered(Unit& unit, const ReportGate::Report& report, const ControlState& truth,
                              const std::optional<ControlState>& resend, Confirmations& confirmed)
{
    // A report that waited for this thread may no longer be the truth: the window in which
    // another controller's write gets lost is the time from the unit's answer to our write.
    const bool stale = host.now() - report.arrived > timings.staleRead;
    if (! stale || resend || unit.readAgain)
    {
        if (resend)
            write(unit, *resend, truth, false, std::move(confirmed.carried));
        writeChanges(unit, resend.value_or(truth));
        return true;
    }
    unit.readAgain = true;
    if (const auto number = askStatus(unit, true))
        unit.readAnswer = number; // the read's time-outs still count from the first request
    return false;
}

void UnitStates::reportArrived(const std::string& unitId, const ReportGate::Report& report)
{
    auto* found = host.listedUnit(unitId);
    if (found == nullptr)
        return;
    auto& unit = *found;
    const auto truth = forUnit(report.state, unit);
    auto confirmed = confirmWrites(unit, report, truth);
    if (report.answers <= unit.olderThanWrite)
    {
        reportBeforeOurWrite(unit, truth, confirmed);
        tell(confirmed.told);
        return;
    }
    const bool asked = unit.askedAnswer != 0 && report.answers >= unit.askedAnswer;
    if (asked)
        unit.askedAnswer = 0;
    std::optional<ControlState> resend;
    if (any(confirmed.reverted))
        resend = withControlsOf(truth, confirmed.ours, confirmed.reverted);

    noteOutsideChanges(unit, truth, confirmed);
    const auto previous = unit.known;
    unit.known = truth;
    const bool firstOnLink = ! unit.reportedOnLink;
    unit.reportedOnLink = true;
    if (firstOnLink || unit.reported != truth)
    {
        unit.reported = truth;
        host.unitReported(unitId, firstOnLink);
    }
    // What did not take and shows our value now took after all.
    unit.untaken = both(unit.untaken, controlsChanged(truth, unit.untakenValues));

    if (unit.phase == Unit::ChangePhase::reading && report.answers >= unit.readAnswer
        && readAnswered(unit, report, truth, resend, confirmed))
    {
        tell(confirmed.told);
        return;
    }
    if (resend)
    {
        write(unit, *resend, truth, false, std::move(confirmed.carried));
        tell(confirmed.told);
        return;
    }
    tell(confirmed.told);
    // A report someone asked for is told even when it repeats the known state.
    if (previous == truth && ! asked)
        return;
    if (host.isSelected(unit))
        showStateOf(unit);
    host.unitStateChanged(unitId, true);
}

// ---- regular reads ----

void UnitStates::setWatched(Unit& unit, bool watch)
{
    unit.watched = watch;
    if (! watch)
        return;
    const auto next = unit.nextRegularRead;
    const auto soon = host.now() + timings.watchedReadInterval;
    if (next != std::chrono::steady_clock::time_point {} && next > soon)
        planRegularRead(unit, soon); // without a plan, its first read comes with its link
}

bool UnitStates::isWatched(const Unit& unit) const
{
    return host.isSelected(unit) || unit.watched;
}

void UnitStates::planRegularRead(Unit& unit, std::chrono::steady_clock::time_point at)
{
    unit.nextRegularRead = at;
    readsDue.emplace(at, unit.id());
}

void UnitStates::scheduleRegularReads()
{
    if (! timings.regularReads)
        return;
    // Each turn wakes the owner's thread and, for the requests it sends together, the links' I/O
    // threads once: so no more than four turns a second, which keeps a watched unit's reads on
    // their interval (a read falls due at every second turn).
    const auto tick = std::clamp(timings.watchedReadInterval / 2, std::chrono::milliseconds(10),
                                 std::chrono::milliseconds(250));
    host.after(tick, [](UnitStates& self) { self.readRegularly(); });
}

void UnitStates::readRegularly()
{
    const auto now = host.now();
    while (! readsDue.empty() && readsDue.top().first <= now)
    {
        const auto [at, unitId] = readsDue.top();
        readsDue.pop();
        auto* unit = host.listedUnit(unitId);
        if (unit == nullptr || unit->nextRegularRead != at)
            continue; // replaced by a later plan, the link was lost, or the unit left
        // A unit nobody watches is read with its link's next heartbeat: its read costs no write and
        // no wake of its own, and comes up to a heartbeat interval later.
        const bool isWatchedUnit = isWatched(*unit);
        if (askStatus(*unit, false, ! isWatchedUnit) == 0)
        {
            unit->nextRegularRead = {}; // it starts again with its next link
            continue;
        }
        planRegularRead(*unit, now + (isWatchedUnit ? timings.watchedReadInterval : timings.otherReadInterval));
    }
    scheduleRegularReads();
}

// ---- the list and the links ----

void UnitStates::requestStatus(Unit& unit)
{
    // Its answer is told (unitStateChanged, reported) even when it repeats the known state.
    if (const auto number = askStatus(unit, true); number != 0)
        unit.askedAnswer = number;
}

void UnitStates::selected(Unit& unit)
{
    // The newly selected unit is asked for its status (sent only once its link is verified); its
    // last known state shows until it answers; without one, no state shows.
    if (unit.known)
        showStateOf(unit);
    else if (shownKnown)
    {
        shownKnown = false;
        host.shownStateChanged();
    }
    if (askStatus(unit) != 0 && timings.regularReads)
        planRegularRead(unit, host.now() + timings.watchedReadInterval);
}

void UnitStates::linkChanged(Unit& unit)
{
    forgetLinkState(unit);
    if (unit.isLinkVerified() && askStatus(unit) != 0 && timings.regularReads)
    {
        // Each unit's schedule starts at a point of its own within its interval, so that the
        // requests to many units spread over time.
        const auto interval = isWatched(unit) ? timings.watchedReadInterval : timings.otherReadInterval;
        const auto offset = std::hash<std::string>()(unit.id()) % static_cast<size_t>(interval.count() + 1);
        planRegularRead(unit, host.now() + std::chrono::milliseconds(offset));
    }
}

void UnitStates::linkStopped(Unit& unit)
{
    forgetLinkState(unit);
}

void UnitStates::answeringChanged(Unit& unit)
{
    if (! unit.isAnswering())
    {
        Outcomes told;
        for (auto& written : unit.writes)
            giveUp(unit, written, told);
        tell(told);
        return;
    }
    ControlState ours;
    if (! any(notTaken(unit, ours)) || refusal(&unit) || unit.changes.size() >= maxPendingChanges)
        return;
    // Read first, like any change: what the report shows taken does not go out again.
    queueChange(unit, { [](const ControlState& state) { return state; }, {}, true });
}

void UnitStates::forgetLinkState(Unit& unit)
{
    gate->reset(unit.id());
    failChanges(unit, ChangeOutcome::notLinked);
    // Our writes not confirmed went out over the lost link: whatever the unit shows of them on
    // the next link is not someone else's change.
    Outcomes told;
    ControlState unused;
    auto ours = notTaken(unit, unused);
    for (auto& written : unit.writes)
    {
        ours = either(ours, written.controls);
        if (! written.overdue)
            addOutcomes(told, std::move(written.done), ChangeOutcome::notConfirmed);
    }
    unit.setHere = without(unit.setHere, ours);
    unit.writes.clear();
    unit.untaken = {};
    unit.readAnswer = 0;
    unit.phase = Unit::ChangePhase::idle;
    unit.olderThanWrite = 0;
    unit.askedAnswer = 0;
    unit.nextRegularRead = {};
    unit.reportedOnLink = false;
    tell(told);
}
