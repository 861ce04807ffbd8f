#include "UnitStates.h"

#include "UnitList.h"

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

    std::string describeUnit(const DiscoveredUnit& unit)
    {
        return UnitList::textFromNetwork(unit.userName()).toStdString() + " (" + ipToString(unit.ip()) + ")";
    }

    // `state` as the unit holds it: its channel count, and channels beyond it never muted.
    ControlState forUnit(const ControlState& state, const DiscoveredUnit& unit)
    {
        return state.limitedTo(channelCountForDeviceType(unit.deviceType()));
    }
}

UnitStates::UnitStates(Host& owner, UnitStateSync sync, std::shared_ptr<ReportGate> reportGate)
    : host(owner), stateSync(sync), gate(std::move(reportGate))
{
}

std::optional<ControlState> UnitStates::knownState(const std::string& unitId) const
{
    const auto found = known.find(unitId);
    return found == known.end() ? std::nullopt : std::optional<ControlState>(found->second);
}

bool UnitStates::awaitsConfirmation(const std::string& unitId) const
{
    const auto found = syncs.find(unitId);
    return found != syncs.end() && ! found->second.writes.empty();
}

// ---- changes ----

void UnitStates::replace(const std::string& unitId, const ControlState& state, ChangeDone done)
{
    // Told at once (a recall reports every unit in one go): its write's confirmation still undoes
    // a crossing write once, and what does not take is sent again when the unit answers again.
    const auto* unit = host.findUnit(unitId);
    auto outcome = host.refusalFor(unit);
    if (outcome == ChangeOutcome::sent && ! write(*unit, state, knownState(unitId).value_or(state), true, {}))
        outcome = ChangeOutcome::notLinked;
    else if (outcome == ChangeOutcome::sent && ! host.isAnswering(*unit))
        outcome = ChangeOutcome::notConfirmed;
    if (done)
        done(outcome);
}

void UnitStates::change(const std::string& unitId, StateChange stateChange, ChangeDone done)
{
    const auto* unit = host.findUnit(unitId);
    const auto refusal = host.refusalFor(unit);
    if (refusal != ChangeOutcome::sent)
    {
        if (done)
            done(refusal);
        return;
    }
    if (syncs[unitId].changes.size() >= maxPendingChanges)
    {
        if (done)
            done(ChangeOutcome::busy);
        return;
    }
    queueChange(*unit, { std::move(stateChange), std::move(done) });
}

void UnitStates::queueChange(const DiscoveredUnit& unit, PendingChange pending)
{
    const auto unitId = unit.deviceId();
    auto& waiting = syncs[unitId];
    if (waiting.changes.empty())
        waiting.shownBefore = shown;
    waiting.changes.push_back(std::move(pending));

    if (! stateSync.readBeforeWrite)
    {
        if (const auto state = knownState(unitId))
        {
            writeChanges(unit, *state);
            return;
        }
    }
    if (host.isSelected(unit))
        showStateOf(unit); // the change shows at once
    if (syncs[unitId].readAnswer != 0)
        return; // it joins the read in flight

    const auto number = askStatus(unit, true);
    if (number == 0)
    {
        failChanges(unitId, ChangeOutcome::notLinked);
        return;
    }
    auto& sync = syncs[unitId];
    sync.readAnswer = number;
    sync.readAgain = false;
    const auto serial = ++sync.readSerial;
    host.after(stateSync.readWait, [unitId, serial](UnitStates& self) { self.readTimedOut(unitId, serial, false); });
}

void UnitStates::readTimedOut(const std::string& unitId, uint64_t serial, bool final)
{
    const auto found = syncs.find(unitId);
    const auto* unit = host.findUnit(unitId);
    if (found == syncs.end() || found->second.readSerial != serial || found->second.readAnswer == 0 || unit == nullptr)
        return;
    if (const auto state = knownState(unitId))
    {
        unitLog.log("read:" + unitId, "No status report from " + describeUnit(*unit) + " within "
                                          + std::to_string(stateSync.readWait.count())
                                          + " ms: the change was applied to its last known state");
        writeChanges(*unit, *state);
        return;
    }
    if (! final)
    {
        host.after(stateWait - stateSync.readWait, [unitId, serial](UnitStates& self) { self.readTimedOut(unitId, serial, true); });
        return;
    }
    failChanges(unitId, ChangeOutcome::stateUnknown);
}

void UnitStates::writeChanges(const DiscoveredUnit& unit, const ControlState& base)
{
    auto& sync = syncs[unit.deviceId()];
    auto changes = std::move(sync.changes);
    sync.changes.clear();
    sync.readAnswer = 0;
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
        const auto untaken = notTaken(sync, ours);
        if (onlyRetries && ! any(untaken))
            return; // everything took after all
        state = forUnit(withControlsOf(state, ours, untaken), unit);
    }
    write(unit, state, from, true, std::move(done));
}

void UnitStates::failChanges(const std::string& unitId, ChangeOutcome outcome)
{
    const auto found = syncs.find(unitId);
    if (found == syncs.end() || found->second.changes.empty())
        return;
    auto changes = std::move(found->second.changes);
    found->second.changes.clear();
    found->second.readAnswer = 0;
    if (const auto* unit = host.findUnit(unitId); unit != nullptr && host.isSelected(*unit))
        showStateOf(*unit); // what did not go out does not show
    for (const auto& entry : changes)
        if (entry.done)
            entry.done(outcome);
}

bool UnitStates::write(const DiscoveredUnit& unit, ControlState state, const ControlState& base, bool mayResend,
                       std::vector<ChangeDone> done)
{
    state = forUnit(state, unit);
    const auto id = unit.deviceId();
    if (! host.sendToUnit(unit, LinkMessage::controlState(state)))
    {
        Outcomes told;
        addOutcomes(told, std::move(done), ChangeOutcome::notLinked);
        tell(told);
        return false;
    }
    Outcomes told;
    {
        auto& sync = syncs[id];
        Write written;
        written.serial = ++sync.writeSerial;
        written.left = std::chrono::steady_clock::now();
        // Reports to the requests queued so far show the unit before this write.
        written.requestsBefore = gate->requestsQueued(id);
        written.state = state;
        written.controls = controlsChanged(forUnit(base, unit), state);
        written.mayResend = mayResend;
        written.done = std::move(done);
        sync.setHere = either(sync.setHere, written.controls);
        sync.untaken = without(sync.untaken, written.controls);
        sync.olderThanWrite = written.requestsBefore;
        if (! host.isAnswering(unit))
        {
            written.overdue = true;
            addOutcomes(told, std::move(written.done), ChangeOutcome::notConfirmed);
            written.done.clear();
        }
        known[id] = state;
        const auto serial = written.serial;
        sync.writes.push_back(std::move(written));
        if (sync.writes.size() > maxUnconfirmedWrites)
        {
            // The oldest is given up: what it alone wrote counts as not taken.
            auto oldest = std::move(sync.writes.front());
            sync.writes.pop_front();
            if (! oldest.overdue)
                addOutcomes(told, std::move(oldest.done), ChangeOutcome::notConfirmed);
            auto stillOurs = oldest.controls;
            for (const auto& later : sync.writes)
                stillOurs = without(stillOurs, later.controls);
            sync.untakenValues = withControlsOf(sync.untakenValues, oldest.state, stillOurs);
            sync.untaken = either(sync.untaken, stillOurs);
        }
        host.after(stateSync.confirmDelay, [id, serial](UnitStates& self) { self.askConfirmation(id, serial); });
        host.after(stateSync.confirmWait, [id, serial](UnitStates& self) { self.confirmationDue(id, serial); });
    }
    if (host.isSelected(unit))
        showStateOf(unit);
    host.unitStateChanged(id, false);
    tell(told);
    return true;
}

void UnitStates::askConfirmation(const std::string& unitId, uint64_t serial)
{
    const auto found = syncs.find(unitId);
    const auto* unit = host.findUnit(unitId);
    if (found == syncs.end() || unit == nullptr)
        return;
    const auto& writes = found->second.writes;
    const auto written = std::find_if(writes.begin(), writes.end(), [serial](const Write& w) { return w.serial == serial; });
    if (written == writes.end() || written->confirmAnswer != 0)
        return; // confirmed already, or a request made late enough will confirm it
    const auto due = written->left + stateSync.confirmDelay;
    if (const auto now = std::chrono::steady_clock::now(); now < due)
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
    const auto found = syncs.find(unitId);
    if (found == syncs.end())
        return;
    auto& writes = found->second.writes;
    const auto written = std::find_if(writes.begin(), writes.end(), [serial](const Write& w) { return w.serial == serial; });
    if (written == writes.end())
        return;
    Outcomes told;
    giveUp(unitId, *written, told);
    tell(told);
}

void UnitStates::giveUp(const std::string& unitId, Write& written, Outcomes& told)
{
    if (written.overdue)
        return;
    // A confirmation the unit answered is on its way to this thread: its report decides, by when
    // it arrived, whichever of the two comes first here.
    if (written.confirmAnswer != 0 && gate->requestsAnswered(unitId) >= written.confirmAnswer)
        return;
    written.overdue = true;
    addOutcomes(told, std::move(written.done), ChangeOutcome::notConfirmed);
    written.done.clear();
}

UnitStates::ControlFlags UnitStates::notTaken(const UnitSync& sync, ControlState& values) const
{
    auto controls = sync.untaken;
    values = sync.untakenValues;
    for (const auto& written : sync.writes)
    {
        if (! written.overdue)
            continue;
        values = withControlsOf(values, written.state, written.controls);
        controls = either(controls, written.controls);
    }
    return controls;
}

void UnitStates::showStateOf(const DiscoveredUnit& unit)
{
    // Without a known state the controls keep what they showed before the waiting changes.
    const auto id = unit.deviceId();
    const auto found = syncs.find(id);
    const auto& before = found != syncs.end() ? found->second.shownBefore : shown;
    auto state = forUnit(knownState(id).value_or(before), unit);
    if (found != syncs.end())
        for (const auto& entry : found->second.changes)
            state = forUnit(entry.change(state), unit);
    const bool isKnown = knownState(id).has_value();
    if (state == shown && isKnown == shownKnown)
        return;
    shown = state;
    shownKnown = isKnown;
    host.shownStateChanged();
}

// ---- reports ----

uint64_t UnitStates::askStatus(const DiscoveredUnit& unit, bool awaited, bool mayWait)
{
    // Numbered before it is queued: its report may arrive before queueing returns. While a write
    // waits for its confirmation, any report may be the one that confirms it: it must come through.
    // A request made at least `confirmDelay` after a write that waits for its confirmation is
    // that confirmation, whoever asks it: its report must come through.
    const auto found = syncs.find(unit.deviceId());
    const auto now = std::chrono::steady_clock::now();
    std::vector<Write*> confirming;
    if (found != syncs.end())
        for (auto& written : found->second.writes)
            if (written.confirmAnswer == 0 && now - written.left >= stateSync.confirmDelay)
                confirming.push_back(&written);
    awaited = awaited || ! confirming.empty();
    const auto number = gate->requestQueued(unit.deviceId(), awaited);
    const auto request = mayWait && ! awaited ? LinkMessage::statusRequestThatMayWait() : LinkMessage::statusRequest();
    if (! host.sendToUnit(unit, request))
    {
        gate->requestDropped(unit.deviceId());
        return 0;
    }
    for (auto* written : confirming)
        written->confirmAnswer = number;
    return number;
}

UnitStates::ControlFlags UnitStates::confirmWrites(UnitSync& sync, const ReportGate::Report& report,
                                                   const ControlState& truth, ControlState& values,
                                                   std::vector<ChangeDone>& carried, ControlFlags& blamed,
                                                   Outcomes& told)
{
    Controls resend {};
    auto& writes = sync.writes;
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
                const bool inTime = report.arrived - written->left <= stateSync.confirmWait;
                addOutcomes(told, std::move(written->done), inTime ? ChangeOutcome::sent : ChangeOutcome::notConfirmed);
            }
        }
        else if (written->mayResend)
        {
            // Written by another controller from an older state: ours goes out once more.
            resend = either(resend, reverted);
            values = withControlsOf(values, written->state, reverted);
            for (auto& done : written->done)
                carried.push_back(std::move(done));
        }
        else if (written->overdue)
        {
            // It did not take while the unit did not answer: sent again when it answers again.
            sync.untaken = either(sync.untaken, reverted);
            sync.untakenValues = withControlsOf(sync.untakenValues, written->state, reverted);
        }
        else
        {
            blamed = either(blamed, reverted);
            addOutcomes(told, std::move(written->done), ChangeOutcome::notConfirmed);
        }
        written->done.clear();
        written->serial = 0; // confirmed: it leaves
    }
    writes.erase(std::remove_if(writes.begin(), writes.end(), [](const Write& w) { return w.serial == 0; }), writes.end());
    return resend;
}

void UnitStates::reportArrived(const std::string& unitId, const ReportGate::Report& report)
{
    const auto* unit = host.findUnit(unitId);
    if (unit == nullptr)
        return;
    auto& sync = syncs[unitId];
    const auto truth = forUnit(report.state, *unit);
    Outcomes told;
    std::vector<ChangeDone> carried;
    ControlState ours = truth;
    Controls blamed {};
    const auto reverted = confirmWrites(sync, report, truth, ours, carried, blamed, told);

    if (report.answers <= sync.olderThanWrite)
    {
        // It shows the unit before our last write: it confirms earlier writes, nothing more. What
        // it shows reverted goes out on our last write.
        if (any(reverted))
        {
            const auto last = knownState(unitId).value_or(truth);
            write(*unit, withControlsOf(last, ours, reverted), last, false, std::move(carried));
        }
        tell(told);
        return;
    }
    const bool asked = sync.askedAnswer != 0 && report.answers >= sync.askedAnswer;
    if (asked)
        sync.askedAnswer = 0;
    std::optional<ControlState> resend;
    if (any(reverted))
        resend = withControlsOf(truth, ours, reverted);

    const auto previous = knownState(unitId);
    if (previous)
    {
        // Not someone else's change: a control whose write waits for its confirmation (that
        // decides), one re-sent now, one of a write the unit did not confirm in time.
        ControlState unused;
        auto unconfirmed = notTaken(sync, unused);
        for (const auto& written : sync.writes)
            unconfirmed = either(unconfirmed, written.controls);
        const auto changed = both(controlsChanged(*previous, truth), sync.setHere);
        const auto fromOutside = either(without(changed, either(unconfirmed, reverted)), blamed);
        if (any(fromOutside))
        {
            unitLog.log("outside:" + unitId, "Unit " + describeUnit(*unit) + ": " + describeControls(fromOutside)
                                                 + " changed from outside");
            sync.setHere = without(sync.setHere, fromOutside);
        }
    }
    known[unitId] = truth;
    // What did not take and shows our value now took after all.
    sync.untaken = both(sync.untaken, controlsChanged(truth, sync.untakenValues));

    if (sync.readAnswer != 0 && report.answers >= sync.readAnswer)
    {
        // A report that waited for this thread may no longer be the truth: the window in which
        // another controller's write gets lost is the time from the unit's answer to our write.
        const bool stale = std::chrono::steady_clock::now() - report.arrived > stateSync.staleRead;
        if (! stale || resend || sync.readAgain)
        {
            if (resend)
                write(*unit, *resend, truth, false, std::move(carried));
            writeChanges(*unit, resend.value_or(truth));
            tell(told);
            return;
        }
        sync.readAgain = true;
        if (const auto number = askStatus(*unit, true))
            sync.readAnswer = number; // the read's time-outs still count from the first request
    }
    if (resend)
    {
        write(*unit, *resend, truth, false, std::move(carried));
        tell(told);
        return;
    }
    tell(told);
    // A report someone asked for is told even when it repeats the known state.
    if (previous == truth && ! asked)
        return;
    if (host.isSelected(*unit))
        showStateOf(*unit);
    host.unitStateChanged(unitId, true);
}

// ---- regular reads ----

void UnitStates::setWatched(const std::string& unitId, bool watch)
{
    if (! watch)
    {
        watched.erase(unitId);
        return;
    }
    watched.insert(unitId);
    const auto next = syncs[unitId].nextRegularRead;
    const auto soon = std::chrono::steady_clock::now() + stateSync.watchedReadInterval;
    if (next != std::chrono::steady_clock::time_point {} && next > soon)
        planRegularRead(unitId, soon); // without a plan, its first read comes with its link
}

bool UnitStates::isWatched(const DiscoveredUnit& unit) const
{
    return host.isSelected(unit) || watched.count(unit.deviceId()) != 0;
}

void UnitStates::planRegularRead(const std::string& unitId, std::chrono::steady_clock::time_point at)
{
    syncs[unitId].nextRegularRead = at;
    readsDue.emplace(at, unitId);
}

void UnitStates::scheduleRegularReads()
{
    if (! stateSync.regularReads)
        return;
    // Each turn wakes the owner's thread and, for the requests it sends together, the links' I/O
    // threads once: so no more than four turns a second, which keeps a watched unit's reads on
    // their interval (a read falls due at every second turn).
    const auto tick = std::clamp(stateSync.watchedReadInterval / 2, std::chrono::milliseconds(10),
                                 std::chrono::milliseconds(250));
    host.after(tick, [](UnitStates& self) { self.readRegularly(); });
}

void UnitStates::readRegularly()
{
    const auto now = std::chrono::steady_clock::now();
    while (! readsDue.empty() && readsDue.top().first <= now)
    {
        const auto [at, unitId] = readsDue.top();
        readsDue.pop();
        const auto sync = syncs.find(unitId);
        if (sync == syncs.end() || sync->second.nextRegularRead != at)
            continue; // replaced by a later plan, or the link was lost
        // A unit nobody watches is read with its link's next heartbeat: its read costs no write and
        // no wake of its own, and comes up to a heartbeat interval later.
        const auto* unit = host.findUnit(unitId);
        const bool isWatchedUnit = unit != nullptr && isWatched(*unit);
        if (unit == nullptr || askStatus(*unit, false, ! isWatchedUnit) == 0)
        {
            sync->second.nextRegularRead = {}; // it starts again with its next link
            continue;
        }
        planRegularRead(unitId, now + (isWatchedUnit ? stateSync.watchedReadInterval : stateSync.otherReadInterval));
    }
    scheduleRegularReads();
}

// ---- the list and the links ----

void UnitStates::requestStatus(const DiscoveredUnit& unit)
{
    // Its answer is told (unitStateChanged, reported) even when it repeats the known state.
    if (const auto number = askStatus(unit, true); number != 0)
        syncs[unit.deviceId()].askedAnswer = number;
}

void UnitStates::selected(const DiscoveredUnit& unit)
{
    // The newly selected unit is asked for its status (sent only once its link is verified); its
    // last known state shows until it answers; without one, no state shows.
    if (knownState(unit.deviceId()))
        showStateOf(unit);
    else if (shownKnown)
    {
        shownKnown = false;
        host.shownStateChanged();
    }
    if (askStatus(unit) != 0 && stateSync.regularReads)
        planRegularRead(unit.deviceId(), std::chrono::steady_clock::now() + stateSync.watchedReadInterval);
}

void UnitStates::linkChanged(const DiscoveredUnit& unit, bool verified)
{
    const auto unitId = unit.deviceId();
    forgetLinkState(unitId);
    if (verified && askStatus(unit) != 0 && stateSync.regularReads)
    {
        // Each unit's schedule starts at a point of its own within its interval, so that the
        // requests to many units spread over time.
        const auto interval = isWatched(unit) ? stateSync.watchedReadInterval : stateSync.otherReadInterval;
        const auto offset = std::hash<std::string>()(unitId) % static_cast<size_t>(interval.count() + 1);
        planRegularRead(unitId, std::chrono::steady_clock::now() + std::chrono::milliseconds(offset));
    }
}

void UnitStates::linkStopped(const std::string& unitId)
{
    forgetLinkState(unitId);
}

void UnitStates::answeringChanged(const DiscoveredUnit& unit, bool answering)
{
    const auto unitId = unit.deviceId();
    const auto found = syncs.find(unitId);
    if (found == syncs.end())
        return;
    if (! answering)
    {
        Outcomes told;
        for (auto& written : found->second.writes)
            giveUp(unitId, written, told);
        tell(told);
        return;
    }
    ControlState ours;
    if (! any(notTaken(found->second, ours)) || host.refusalFor(&unit) != ChangeOutcome::sent
        || found->second.changes.size() >= maxPendingChanges)
        return;
    // Read first, like any change: what the report shows taken does not go out again.
    queueChange(unit, { [](const ControlState& state) { return state; }, {}, true });
}

void UnitStates::forgetLinkState(const std::string& unitId)
{
    gate->reset(unitId);
    failChanges(unitId, ChangeOutcome::notLinked);
    const auto found = syncs.find(unitId);
    if (found == syncs.end())
        return;
    auto& sync = found->second;
    // Our writes not confirmed went out over the lost link: whatever the unit shows of them on
    // the next link is not someone else's change.
    Outcomes told;
    ControlState unused;
    auto ours = notTaken(sync, unused);
    for (auto& written : sync.writes)
    {
        ours = either(ours, written.controls);
        if (! written.overdue)
            addOutcomes(told, std::move(written.done), ChangeOutcome::notConfirmed);
    }
    sync.setHere = without(sync.setHere, ours);
    sync.writes.clear();
    sync.untaken = {};
    sync.readAnswer = 0;
    sync.olderThanWrite = 0;
    sync.askedAnswer = 0;
    sync.nextRegularRead = {};
    tell(told);
}
