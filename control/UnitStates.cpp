#include "UnitStates.h"

#include "UnitList.h"

#include <algorithm>
#include <functional>

namespace
{
    // One flag per control of a state: channels 1 to 24, then the attenuation.
    using Controls = std::array<bool, ControlState::bodySize>;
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
    ControlState forUnit(ControlState state, const DiscoveredUnit& unit)
    {
        state.channels = channelCountForDeviceType(unit.deviceType());
        for (int channel = state.channels + 1; channel <= ControlState::maxChannels; ++channel)
            state = state.withMute(channel, false);
        return state;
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

// ---- changes ----

void UnitStates::replace(const std::string& unitId, const ControlState& state, ChangeDone done)
{
    const auto* unit = host.findUnit(unitId);
    auto outcome = host.refusalFor(unit);
    if (outcome == ChangeOutcome::sent && ! write(*unit, state, knownState(unitId).value_or(state), true))
        outcome = ChangeOutcome::notLinked;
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
    auto& waiting = syncs[unitId];
    if (waiting.changes.empty())
        waiting.shownBefore = shown;
    waiting.changes.push_back({ std::move(stateChange), std::move(done) });

    if (! stateSync.readBeforeWrite)
    {
        if (const auto state = knownState(unitId))
        {
            writeChanges(*unit, *state);
            return;
        }
    }
    if (host.isSelected(*unit))
        showStateOf(*unit); // the change shows at once
    if (syncs[unitId].readAnswer != 0)
        return; // it joins the read in flight

    const auto number = askStatus(*unit, true);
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
    for (const auto& entry : changes)
        state = forUnit(entry.change(state), unit);
    const auto outcome = write(unit, state, from, true) ? ChangeOutcome::sent : ChangeOutcome::notLinked;
    for (const auto& entry : changes)
        if (entry.done)
            entry.done(outcome);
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

bool UnitStates::write(const DiscoveredUnit& unit, ControlState state, const ControlState& base, bool mayResend)
{
    state = forUnit(state, unit);
    const auto id = unit.deviceId();
    if (! host.sendToUnit(unit, LinkMessage::controlState(state)))
        return false;
    {
        auto& sync = syncs[id];
        sync.written = state;
        sync.writtenControls = controlsChanged(forUnit(base, unit), state);
        for (size_t i = 0; i < sync.setHere.size(); ++i)
            sync.setHere[i] = sync.setHere[i] || sync.writtenControls[i];
        sync.mayResend = mayResend;
        // Reports to the requests asked so far show the unit before this write; the next request
        // queued, whoever asks it, is the one whose report confirms it.
        sync.olderThanWrite = gate->requestsQueued(id);
        sync.confirmAnswer = sync.olderThanWrite + 1;
        known[id] = state;
        const auto serial = ++sync.writeSerial;
        host.after(stateSync.confirmDelay, [id, serial](UnitStates& self) { self.askConfirmation(id, serial); });
    }
    if (host.isSelected(unit))
        showStateOf(unit);
    host.unitStateChanged(id, false);
    return true;
}

void UnitStates::askConfirmation(const std::string& unitId, uint64_t serial)
{
    const auto found = syncs.find(unitId);
    const auto* unit = host.findUnit(unitId);
    if (found == syncs.end() || unit == nullptr || found->second.writeSerial != serial || found->second.confirmAnswer == 0)
        return;
    if (gate->requestsQueued(unitId) < found->second.confirmAnswer)
        askStatus(*unit, true);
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
    const auto found = syncs.find(unit.deviceId());
    awaited = awaited || (found != syncs.end() && found->second.confirmAnswer != 0);
    const auto number = gate->requestQueued(unit.deviceId(), awaited);
    const auto request = mayWait && ! awaited ? LinkMessage::statusRequestThatMayWait() : LinkMessage::statusRequest();
    if (host.sendToUnit(unit, request))
        return number;
    gate->requestDropped(unit.deviceId());
    return 0;
}

void UnitStates::reportArrived(const std::string& unitId, const ReportGate::Report& report)
{
    const auto* unit = host.findUnit(unitId);
    if (unit == nullptr)
        return;
    auto& sync = syncs[unitId];
    if (report.answers <= sync.olderThanWrite)
        return; // it shows the unit before our last write
    const auto truth = forUnit(report.state, *unit);
    const bool asked = sync.askedAnswer != 0 && report.answers >= sync.askedAnswer;
    if (asked)
        sync.askedAnswer = 0;

    // The first report after our write: controls we wrote that it shows reverted were written by
    // another controller from an older state; they go out once more, and no more than once.
    std::optional<ControlState> resend;
    Controls reverted {};
    if (sync.confirmAnswer != 0 && report.answers >= sync.confirmAnswer)
    {
        sync.confirmAnswer = 0;
        reverted = both(controlsChanged(sync.written, truth), sync.writtenControls);
        if (sync.mayResend && any(reverted))
            resend = withControlsOf(truth, sync.written, reverted);
        else
            reverted = {};
    }

    const auto previous = knownState(unitId);
    if (previous)
    {
        Controls fromOutside = both(controlsChanged(*previous, truth), sync.setHere);
        for (size_t i = 0; i < fromOutside.size(); ++i)
            fromOutside[i] = fromOutside[i] && ! reverted[i];
        if (any(fromOutside))
        {
            unitLog.log("outside:" + unitId, "Unit " + describeUnit(*unit) + ": " + describeControls(fromOutside)
                                                 + " changed from outside");
            for (size_t i = 0; i < fromOutside.size(); ++i)
                sync.setHere[i] = sync.setHere[i] && ! fromOutside[i];
        }
    }
    known[unitId] = truth;

    if (sync.readAnswer != 0 && report.answers >= sync.readAnswer)
    {
        // A report that waited for this thread may no longer be the truth: the window in which
        // another controller's write gets lost is the time from the unit's answer to our write.
        const bool stale = std::chrono::steady_clock::now() - report.arrived > stateSync.staleRead;
        if (! stale || resend || sync.readAgain)
        {
            writeChanges(*unit, resend.value_or(truth));
            return;
        }
        sync.readAgain = true;
        if (const auto number = askStatus(*unit, true))
            sync.readAnswer = number; // the read's time-outs still count from the first request
    }
    if (resend)
    {
        write(*unit, *resend, truth, false);
        return;
    }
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
        if (sync->second.confirmAnswer != 0 && gate->requestsQueued(unitId) < sync->second.confirmAnswer)
        {
            planRegularRead(unitId, now + stateSync.confirmDelay); // the confirmation reads it soon
            continue;
        }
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

void UnitStates::forgetLinkState(const std::string& unitId)
{
    gate->reset(unitId);
    failChanges(unitId, ChangeOutcome::notLinked);
    const auto found = syncs.find(unitId);
    if (found == syncs.end())
        return;
    auto& sync = found->second;
    sync.readAnswer = 0;
    sync.olderThanWrite = 0;
    sync.confirmAnswer = 0;
    sync.askedAnswer = 0;
    sync.nextRegularRead = {};
}
