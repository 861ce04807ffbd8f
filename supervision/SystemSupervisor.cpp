/*
 * Turns what the controller reports about its units into a state for each unit and alerts for the
 * listeners. Controller callbacks and timers feed facts to `rules`; the alerts that come back go
 * through tell(), which logs, numbers and keeps them and then looks for missing units to ask. A
 * second path runs from unitReported() through `returns`, which compares a report with the last
 * known state and holds a difference until a choice is made. rows() and stateOf() join the two
 * results. Planned timers carry a number, so that one replaced by a later plan does nothing when
 * it fires.
 */
#include "SystemSupervisor.h"

#include "base/AppLog.h"
#include "protocol/DiscoveryProtocol.h"
#include "system/StateDifference.h"

#include <algorithm>

namespace
{
    using Clock = Supervision::Clock;
}

SystemSupervisor::SystemSupervisor(UnitController& remote, UnitController::Scheduler ownerScheduler)
    : controller(remote), scheduler(std::move(ownerScheduler))
{
    // The controller is kept by reference and called again in the destructor, so it must outlive
    // this object.
    controller.addListener(this);
}

SystemSupervisor::~SystemSupervisor()
{
    // Ended before anything else, as timers and asks handed out through alive.guard() may still be
    // pending when the object goes.
    alive.end();
    controller.removeListener(this);
}

void SystemSupervisor::addListener(Listener* listener)
{
    // A listener added twice is still called once per event, and one removeListener() is enough.
    // The pointer is not owned: it must be removed before its object is destroyed.
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void SystemSupervisor::removeListener(Listener* listener)
{
    // May be called from inside a listener call, since notify() walks a copy of this list. An
    // unknown listener changes nothing.
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

// The rules get the new system before the units are looked at, so that each is judged against it;
// the check then applies what depends on time and plans the next one. The alerts raised so far and
// the known states in `returns` stay.
void SystemSupervisor::setSystem(const SystemModel& system)
{
    expected = system;
    rules.setSystem(system);
    lookAtAll();
    checkNow();
}

bool SystemSupervisor::acknowledge(uint64_t number)
{
    // An alert acknowledged earlier still gives true, but the listeners are told only when the
    // flag really changes.
    for (auto& alert : raised)
    {
        if (alert.number != number)
            continue;
        if (! alert.acknowledged)
        {
            alert.acknowledged = true;
            changed();
        }
        return true;
    }
    return false;
}

std::string SystemSupervisor::summary() const
{
    std::vector<std::string> missing;
    std::vector<std::string> silent;
    std::vector<std::string> different;
    for (const auto& row : rows())
    {
        const auto& name = row.role.empty() ? row.mac : row.role;
        if (row.state == Supervision::State::missing)
            missing.push_back(name);
        else if (row.state == Supervision::State::notAnswering)
            silent.push_back(name);
        else if (row.state == Supervision::State::different)
            different.push_back(name);
    }
    const auto part = [](const std::vector<std::string>& names, const char* what) {
        std::string text = std::to_string(names.size()) + " " + what + ": ";
        for (size_t i = 0; i < names.size(); ++i)
            text += (i == 0 ? "" : ", ") + names[i];
        return text;
    };
    std::string text;
    if (! missing.empty())
        text = part(missing, "missing");
    // The separator depends on the text so far, so the first group present has none before it:
    // with nothing missing and one silent unit the text starts at "1 not answering: ".
    if (! silent.empty())
        text += (text.empty() ? "" : "; ") + part(silent, "not answering");
    if (! different.empty())
        text += (text.empty() ? "" : "; ") + part(different, "different");
    return text;
}

// ---- what the controller tells ----

void SystemSupervisor::scanFinished()
{
    rules.firstScanEnded(Clock::now()); // only the first counts
    lookAtAll();
    planCheck();
    // Called here as well because tell(), reached through lookAtAll(), returns before its own
    // askMissing() when nothing changed.
    askMissing(); // the units the scan removed
}

void SystemSupervisor::unitsChanged()
{
    lookAtAll();
    askMissing(); // a unit that left the list may be asked for now
}

void SystemSupervisor::unitLeft(const DiscoveredUnit& unit)
{
    // Told before the unit is out of the list: it counts as gone already, and is asked for at
    // its address once it is out (the list changes after this).
    tell(rules.update(unit.deviceId(), {}, Clock::now()));
}

void SystemSupervisor::linkChanged(const std::string& unitId, bool)
{
    // The flag is not used: factsOf() reads the link's state from the controller, together with
    // the rest.
    look(unitId);
}

// ---- the rules ----

Supervision::Facts SystemSupervisor::factsOf(const std::string& unitId) const
{
    // A unit that is not listed keeps the default facts, the same `{}` that unitLeft() and
    // lookAtAll() pass for a unit that is gone.
    Supervision::Facts facts;
    const auto* unit = controller.findUnit(unitId);
    if (unit == nullptr)
        return facts;
    facts.listed = true;
    facts.ip = ipToString(unit->ip());
    facts.linkVerified = controller.isLinkVerified(unitId);
    facts.answering = ! controller.isNotAnswering(unitId);
    return facts;
}

void SystemSupervisor::look(const std::string& unitId)
{
    tell(rules.update(unitId, factsOf(unitId), Clock::now()));
}

void SystemSupervisor::lookAtAll()
{
    // Alerts are gathered first and told in one go: no listener runs while the controller's list
    // is being walked, and the whole round ends in a single supervisionChanged().
    std::vector<Supervision::Alert> alerts;
    for (const auto& unit : controller.units())
        for (auto& alert : rules.update(unit.deviceId(), factsOf(unit.deviceId()), Clock::now()))
            alerts.push_back(std::move(alert));
    // The expected units not listed (their last facts may say otherwise: a unit that left).
    for (const auto& unit : expected.units)
        if (controller.findUnit(unit.mac) == nullptr)
            for (auto& alert : rules.update(unit.mac, {}, Clock::now()))
                alerts.push_back(std::move(alert));
    tell(std::move(alerts));
}

void SystemSupervisor::checkNow()
{
    tell(rules.check(Clock::now()));
    planCheck();
}

void SystemSupervisor::planCheck()
{
    const auto due = rules.nextCheck();
    if (! due)
        return;
    // Taking a new number makes an earlier timer stale, so repeated calls do not build up parallel
    // chains of checks.
    const auto plan = ++checkPlan;
    // Rounded up so that the timer does not fire before the check is due: with 0.4 ms left it
    // waits 1 ms. A time already past gives 0, not a negative delay.
    const auto delay = std::max(std::chrono::milliseconds(0),
                                std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()));
    scheduler(delay, alive.guard<>([plan](SystemSupervisor& self) {
        if (plan == self.checkPlan)
            self.checkNow();
    }));
}

void SystemSupervisor::tell(std::vector<Supervision::Alert> alerts)
{
    // An alert from unitReported() does not come from the rules and may leave their version as it
    // was, so either a new version or an alert is enough to go on.
    if (alerts.empty() && rules.version() == toldVersion)
        return;
    // Noted before the listeners are called, so that a call back into tell() from one of them does
    // not take the same version for news.
    toldVersion = rules.version();
    for (auto& alert : alerts)
    {
        AppLog::getInstance().log(AppLog::oneLine(alert.text()).c_str());
        // Nothing is erased from `raised`, so size + 1 is a unique number: the first alert gets 1,
        // and alert n sits at index n - 1.
        raised.push_back({ raised.size() + 1, std::move(alert), std::chrono::system_clock::now(), false });
        // The alert is in alerts() by the time a listener hears of it. The reference points into a
        // vector that grows, so a listener must copy what it wants to keep.
        notify([this](Listener& l) { l.alertRaised(raised.back()); });
    }
    changed();
    askMissing();
}

// Runs after each change and each finished ask, and on its own timer, so it must bear being called
// at any time: asks in flight, units asked too recently and listed units are passed over.
void SystemSupervisor::askMissing()
{
    if (! controller.findsUnitsByItself())
        return;
    const auto now = Clock::now();
    std::optional<Clock::time_point> nextDue;
    for (const auto& row : rules.rows())
    {
        if (row.state != Supervision::State::missing || row.ip.empty() || controller.findUnit(row.mac) != nullptr
            || asking.count(row.mac) != 0)
            continue;
        const auto last = lastAsked.find(row.mac);
        // The interval counts from the start of the last ask. A unit asked at 0 ms is due at 5000
        // ms; a call at 2000 ms leaves it alone and plans a turn 3000 ms ahead. A unit not asked
        // before is due now.
        const auto due = last == lastAsked.end() ? now : last->second + missingAskInterval;
        // Only a unit that is not due yet needs a timer. One that is due but finds all 16 places
        // taken is picked up when an ask ends.
        if (due > now || asking.size() >= maxMissingAsks)
        {
            // One in turn once an ask in flight ends (askMissing runs again then).
            if (due > now && (! nextDue || due < *nextDue))
                nextDue = due;
            continue;
        }
        // Both are noted before the ask goes out, so that an answer given at once finds its entry
        // to erase and a nested call does not ask the same unit again.
        lastAsked[row.mac] = now;
        asking.insert(row.mac);
        controller.askInBackground(row.ip, alive.guard<bool>([mac = row.mac](SystemSupervisor& self, bool) {
            self.asking.erase(mac);
            self.askMissing();
        }));
    }
    // A turn planned for the same time or earlier is left standing, since it will plan the later
    // ones itself. Only an earlier need replaces it.
    if (! nextDue || (askPlannedFor && *askPlannedFor <= *nextDue))
        return;
    askPlannedFor = nextDue;
    const auto plan = ++askPlan;
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(*nextDue - now);
    scheduler(delay, alive.guard<>([plan](SystemSupervisor& self) {
        if (plan != self.askPlan)
            return;
        // Cleared before the next round, or the time just reached would keep askMissing() from
        // planning a new turn.
        self.askPlannedFor.reset();
        self.askMissing();
    }));
}

// ---- the units that came back ----

void SystemSupervisor::unitReported(const std::string& unitId, bool firstOnLink)
{
    // Known states are kept for expected units only; a report from another unit, or one without a
    // state to read, is dropped here.
    const auto* expectedUnit = expected.find(unitId);
    const auto* unit = controller.findUnit(unitId);
    const auto state = controller.reportedState(unitId);
    if (expectedUnit == nullptr || unit == nullptr || ! state)
        return;
    switch (returns.reported(unitId, unit->deviceType(), *state, firstOnLink))
    {
        case ReturnCheck::Outcome::unchanged: return;
        case ReturnCheck::Outcome::recorded:
        {
            const auto known = *returns.known(unitId);
            notify([&](Listener& l) { l.knownStateChanged(unitId, known); });
            return;
        }
        // The unit shows its known state again, for example after a restore, so its open alerts
        // are settled without the operator.
        case ReturnCheck::Outcome::endedWait:
            AppLog::getInstance().log(AppLog::oneLine(nameOf(unitId) + " shows its last known state again").c_str());
            decided(unitId);
            return;
        case ReturnCheck::Outcome::cameBackDifferent: break;
    }
    // The alert is built by hand because the rules see only the list and the links, not the
    // content of a report.
    const auto& different = returns.awaiting().at(unitId);
    Supervision::Alert alert;
    alert.mac = unitId;
    alert.role = expectedUnit->role;
    alert.ip = ipToString(unit->ip());
    alert.state = Supervision::State::different;
    alert.was = Supervision::State::present;
    alert.at = Clock::now();
    alert.detail = describeStateDifference(different.known.state, different.found);
    tell({ alert });
    // Restored on the owner's next turn: the controller is taking the report in now.
    if (expected.restoreOnReturn && ! different.sinceEarlierRun)
        scheduler(std::chrono::milliseconds(0), alive.guard<>([unitId](SystemSupervisor& self) {
            // A choice may have been made before this turn comes; when restore() has nothing to
            // hand back, nothing is sent.
            if (const auto known = self.returns.restore(unitId))
                self.sendKnown(unitId, *known, "restored at once, as the system restores a unit that comes back");
        }));
}

void SystemSupervisor::takeEarlierStates(const KnownStates& states)
{
    returns.takeEarlierStates(states);
}

void SystemSupervisor::takeStatesFromFile(const KnownStates& states, const std::vector<std::string>& except)
{
    // ReturnCheck has no access to the controller, so the current reports of the waiting units are
    // collected for it. A waiting unit without a report is left out of the map.
    std::map<std::string, ControlState> reported;
    for (const auto& [mac, waiting] : returns.awaiting())
        if (const auto state = controller.reportedState(mac))
            reported.emplace(mac, *state);
    // Unlike keep(), this does not call knownStateChanged(): the states come from the file that
    // call serves to update.
    for (const auto& mac : returns.takeStatesFromFile(states, except, reported))
    {
        AppLog::getInstance().log(AppLog::oneLine(nameOf(mac) + ": its state kept as the known one").c_str());
        decided(mac);
    }
}

bool SystemSupervisor::restore(const std::string& mac)
{
    // Asked before `returns` is touched, so that a unit off the list goes on waiting for its
    // choice.
    if (controller.findUnit(mac) == nullptr)
        return false;
    const auto known = returns.restore(mac);
    if (! known)
        return false;
    // True means that the state was handed to the controller, not that the unit took it;
    // sendKnown() logs a failure. The alert stays open until unitReported() sees the known state
    // again or keep() is chosen.
    sendKnown(mac, *known, "restored");
    return true;
}

bool SystemSupervisor::keep(const std::string& mac)
{
    // The state kept is the one reported now, which may differ from the one that raised the alert.
    const auto state = controller.reportedState(mac);
    if (! state || ! returns.keep(mac, *state))
        return false;
    AppLog::getInstance().log(AppLog::oneLine(nameOf(mac) + ": its state kept as the known one").c_str());
    const auto known = *returns.known(mac);
    notify([&](Listener& l) { l.knownStateChanged(mac, known); });
    decided(mac);
    return true;
}

size_t SystemSupervisor::restoreAll()
{
    size_t count = 0;
    const auto waiting = returns.awaiting(); // a copy: a restore may end a wait at once
    // Counts the units sent to, not those waiting: with three waiting and one of them off the list
    // the result is 2.
    for (const auto& [mac, different] : waiting)
        count += restore(mac) ? 1 : 0;
    return count;
}

size_t SystemSupervisor::keepAll()
{
    size_t count = 0;
    // A copy, because keep() works on the very map that would be walked.
    const auto waiting = returns.awaiting();
    for (const auto& [mac, different] : waiting)
        count += keep(mac) ? 1 : 0;
    return count;
}

void SystemSupervisor::replaced(const std::string& oldMac, const std::string& newMac)
{
    // The name is taken from the old MAC and passed on. While `expected` still holds the old
    // system, nameOf(newMac) would find no role and give the bare MAC.
    const auto name = nameOf(oldMac);
    AppLog::getInstance().log(AppLog::oneLine(name + " is the unit " + newMac + " now (was " + oldMac + ")").c_str());
    returns.moveKnown(oldMac, newMac);
    if (const auto known = returns.known(newMac))
        sendKnown(newMac, name, *known, "sent to its new unit");
}

std::string SystemSupervisor::macAt(const std::string& ip) const
{
    for (const auto& unit : controller.units())
        if (ipToString(unit.ip()) == ip)
            return unit.deviceId();
    return {};
}

void SystemSupervisor::sendKnown(const std::string& mac, const KnownStates::Known& known, const char* how)
{
    sendKnown(mac, nameOf(mac), known, how);
}

void SystemSupervisor::sendKnown(const std::string& mac, const std::string& name, const KnownStates::Known& known,
                                 const char* how)
{
    AppLog::getInstance().log(AppLog::oneLine(name + ": its last known state " + how).c_str());
    // The callback holds its own copy of the name and nothing of this object, so it needs no guard
    // and may run after the supervisor is gone.
    controller.carryOut(mac, UnitCommand::wholeState(known.state),
                        [name](const CommandOutcome& outcome) {
                            if (! outcome.isSent())
                                AppLog::getInstance().log(AppLog::oneLine(name + ": its last known state did not take ("
                                                                          + UnitController::describe(outcome.change) + ")")
                                                              .c_str());
                        });
}

void SystemSupervisor::decided(const std::string& mac)
{
    // Settles every "different" alert of the unit, earlier ones too; its missing or not answering
    // alerts still need acknowledge(). Listeners are told even when no alert matched, because the
    // end of a wait changes rows().
    for (auto& alert : raised)
        if (alert.alert.mac == mac && alert.alert.state == Supervision::State::different)
            alert.acknowledged = true;
    changed();
}

void SystemSupervisor::changed()
{
    notify([](Listener& l) { l.supervisionChanged(); });
}

std::string SystemSupervisor::nameOf(const std::string& mac) const
{
    const auto* unit = expected.find(mac);
    return unit == nullptr || unit->role.empty() ? mac : unit->role;
}

std::vector<Supervision::Row> SystemSupervisor::rows() const
{
    auto all = rules.rows();
    // Only a present unit is shown as different: one that waits for a choice and then goes missing
    // counts as missing. stateOf() applies the same rule, so change both together.
    for (auto& row : all)
        if (row.state == Supervision::State::present && returns.awaiting().count(row.mac) != 0)
            row.state = Supervision::State::different;
    return all;
}

std::optional<Supervision::State> SystemSupervisor::stateOf(const std::string& mac) const
{
    const auto state = rules.stateOf(mac);
    if (state == Supervision::State::present && returns.awaiting().count(mac) != 0)
        return Supervision::State::different;
    return state;
}
