#include "RemoteController.h"

#include "UnitList.h"

#include "base/ZylLog.h"

#include <algorithm>

RemoteController::RemoteController(Executor ownerExecutor, Scheduler ownerScheduler,
                                   std::shared_ptr<NetworkDiscovery> unitFinder, LinkTimings timings)
    : executor(std::move(ownerExecutor)),
      scheduler(std::move(ownerScheduler)),
      alive(std::make_shared<RemoteController*>(this)),
      discovery(unitFinder != nullptr ? std::move(unitFinder) : std::make_shared<NetworkDiscovery>()),
      links(std::make_shared<CommunicationThreadManager>(timings))
{
    const std::weak_ptr<RemoteController*> weak = alive;
    const auto run = executor;
    links->setConnectionStatusCallback([weak, run](VexaDeviceTypes kind, const std::string& id, bool verified) {
        run(whileAlive(weak, [kind, id, verified](RemoteController& self) { self.handleLinkStatus(kind, id, verified); }));
    });
    // The packet itself waits in the link's queue; the callback only says where to look.
    links->setDataCallback([weak, run](VexaDeviceTypes kind, const std::string& id, const std::vector<uint8_t>&) {
        run(whileAlive(weak, [kind, id](RemoteController& self) { self.drainReceived(kind, id); }));
    });
    ZylLog::getInstance().log("App Initialisation: TCP communication manager started");
}

RemoteController::~RemoteController()
{
    alive.reset();
    links->shutdownCommunication();
    links.reset();
    discovery.reset();
}

void RemoteController::addListener(Listener* listener)
{
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void RemoteController::removeListener(Listener* listener)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

template <typename Call>
void RemoteController::notify(Call&& call)
{
    const auto round = listeners;
    for (auto* listener : round)
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
            call(*listener);
}

RemoteController::Task RemoteController::whileAlive(std::weak_ptr<RemoteController*> weak,
                                                   std::function<void(RemoteController&)> work)
{
    return [weak = std::move(weak), work = std::move(work)] {
        if (const auto self = weak.lock())
            work(**self);
    };
}

// ---- what the controller holds ----

const DiscoveredUnit* RemoteController::selectedUnit() const
{
    return selected && *selected < listed.size() ? &listed[*selected] : nullptr;
}

const DiscoveredUnit* RemoteController::findUnit(const std::string& unitId) const
{
    for (const auto& unit : listed)
        if (unit.deviceId() == unitId)
            return &unit;
    return nullptr;
}

bool RemoteController::isLinkVerified(const std::string& unitId) const
{
    const auto* unit = findUnit(unitId);
    return unit != nullptr && links->getDeviceConnectionStatus(unit->deviceType(), unitId).value_or(false);
}

std::optional<ControlState> RemoteController::knownState(const std::string& unitId) const
{
    const auto found = known.find(unitId);
    return found == known.end() ? std::nullopt : std::optional<ControlState>(found->second);
}

bool RemoteController::isSelected(const DiscoveredUnit& unit) const
{
    const auto* current = selectedUnit();
    return current != nullptr && current->deviceType() == unit.deviceType() && current->deviceId() == unit.deviceId();
}

// ---- scanning and the list ----

bool RemoteController::scan()
{
    if (scanning || ! discovery->isIdle())
        return false;

    for (const auto& unit : listed)
        links->manageCommunicationThread(unit.deviceType(), unit.deviceId(), {}, {}, Stop);
    scanning = true;
    failPendingChanges(ChangeOutcome::scanRunning);
    notify([](Listener& l) { l.scanStarted(); });

    const std::weak_ptr<RemoteController*> weak = alive;
    const auto run = executor;
    const bool started = discovery->startScan({}, {}, [weak, run] {
        run(whileAlive(weak, [](RemoteController& self) { self.finishScan(); }));
    });
    // A scan that could not start (no thread to be had) ends at once, so nothing waits for it.
    if (! started)
        finishScan();
    return true;
}

void RemoteController::finishScan()
{
    if (! scanning)
        return;
    showUnits(discovery->getUnits());
    for (const auto& unit : listed)
        startLink(unit);
    scanning = false;
    notify([](Listener& l) { l.scanFinished(); });
}

void RemoteController::startLink(const DiscoveredUnit& unit)
{
    const auto id = unit.deviceId();
    links->manageCommunicationThread(unit.deviceType(), id, ipToString(unit.ip()), id, Start,
                                     UnitList::textFromNetwork(unit.userName()).toStdString());
}

void RemoteController::showUnits(std::vector<DiscoveredUnit> records)
{
    const auto* previous = selectedUnit();
    const auto previousIp = previous != nullptr ? std::optional<Ipv4Bytes>(previous->ip()) : std::nullopt;

    listed = UnitList::listableUnits(std::move(records));
    selected.reset();
    for (size_t index = 0; index < listed.size() && previousIp; ++index)
        if (listed[index].ip() == *previousIp)
            selected = index;

    // A unit that is no longer selected, or a new first entry, is selected as if picked: it is
    // asked for its status (sent only once its link is verified).
    if (! selected && ! listed.empty())
    {
        selected = 0;
        requestStatus(listed.front().deviceId());
    }
}

void RemoteController::select(size_t index)
{
    if (index >= listed.size())
        return;
    selected = index;
    requestStatus(listed[index].deviceId());
    notify([](Listener& l) { l.selectionChanged(); });
}

// ---- links ----

void RemoteController::handleLinkStatus(VexaDeviceTypes kind, const std::string& unitId, bool verified)
{
    const auto* unit = findUnit(unitId);
    if (unit == nullptr || unit->deviceType() != kind)
        return;
    if (verified)
        requestStatus(unitId);
    notify([&](Listener& l) { l.linkChanged(unitId, verified); });
}

void RemoteController::drainReceived(VexaDeviceTypes kind, const std::string& unitId)
{
    const auto* unit = findUnit(unitId);
    if (unit == nullptr || unit->deviceType() != kind)
        return;
    CommunicationThread::RawRxPacket packet {};
    while (links->popRawRxPacketFromDevice(kind, unitId, packet))
    {
        if (scanning)
            continue;
        const auto state = readControlStatePacket(packet.data, static_cast<size_t>(packet.length), kind);
        if (! state)
            continue;
        known[unitId] = *state;
        if (isSelected(*unit))
        {
            shown = *state;
            notify([](Listener& l) { l.shownStateChanged(); });
        }
        notify([&](Listener& l) { l.unitStateChanged(unitId, true); });
    }
    applyPendingChanges(unitId);
}

bool RemoteController::queueForUnit(const DiscoveredUnit& unit, const RVXPacketTxItem& item)
{
    if (scanning || ! discovery->isIdle())
        return false;
    const auto type = unit.deviceType();
    const auto id = unit.deviceId();
    if (! links->getDeviceConnectionStatus(type, id).value_or(false))
        return false;
    links->queueRVXPacketTxItemToDevice(type, id, item);
    return true;
}

// ---- the operator's actions ----

void RemoteController::requestStatus(const std::string& unitId)
{
    if (const auto* unit = findUnit(unitId))
        queueForUnit(*unit, makeStatusRequestItem());
}

ControlState RemoteController::baseStateFor(const DiscoveredUnit& unit) const
{
    auto base = isSelected(unit) ? shown : knownState(unit.deviceId()).value_or(ControlState {});
    base.channels = channelCountForDeviceType(unit.deviceType());
    return base;
}

void RemoteController::applyChange(const DiscoveredUnit& unit, const ControlState& changed)
{
    if (isSelected(unit))
        shown = changed;
    if (queueForUnit(unit, makeControlStateItem(changed)))
    {
        known[unit.deviceId()] = changed;
        notify([id = unit.deviceId()](Listener& l) { l.unitStateChanged(id, false); });
    }
}

void RemoteController::setMute(const std::string& unitId, int channel, bool muted)
{
    if (const auto* unit = findUnit(unitId))
        applyChange(*unit, baseStateFor(*unit).withMute(channel, muted));
}

void RemoteController::setAllMuted(const std::string& unitId, bool muted)
{
    if (const auto* unit = findUnit(unitId))
        applyChange(*unit, baseStateFor(*unit).withAllMuted(muted));
}

void RemoteController::setAttenuationDb(const std::string& unitId, double decibels)
{
    if (const auto* unit = findUnit(unitId))
        applyChange(*unit, baseStateFor(*unit).withAttenuationDb(decibels));
}

bool RemoteController::identify(const std::string& unitId)
{
    const auto* unit = findUnit(unitId);
    if (unit == nullptr || scanning || ! discovery->isIdle())
        return false;
    return discovery->Identify(ipToString(unit->ip()), unit->deviceType());
}

bool RemoteController::rename(const std::string& unitId, const std::string& newName)
{
    const auto* unit = findUnit(unitId);
    if (unit == nullptr || scanning || ! discovery->isIdle())
        return false;
    if (newName.empty() || newName == UnitList::textFromNetwork(unit->userName()).toStdString())
        return false;
    const bool renamed = discovery->setUserName(ipToString(unit->ip()), newName, unit->deviceType());
    showUnits(discovery->getUnits());
    notify([](Listener& l) { l.unitsChanged(); });
    return renamed;
}

// ---- remote front ends ----

const char* RemoteController::describe(ChangeOutcome outcome)
{
    switch (outcome)
    {
        case ChangeOutcome::sent: return "sent";
        case ChangeOutcome::notListed: return "unit not listed";
        case ChangeOutcome::notLinked: return "unit not linked";
        case ChangeOutcome::scanRunning: return "scan running";
        case ChangeOutcome::stateUnknown: return "unit state unknown";
    }
    return "unknown";
}

RemoteController::ChangeOutcome RemoteController::refusalFor(const DiscoveredUnit* unit) const
{
    if (unit == nullptr)
        return ChangeOutcome::notListed;
    if (scanning || ! discovery->isIdle())
        return ChangeOutcome::scanRunning;
    if (! links->getDeviceConnectionStatus(unit->deviceType(), unit->deviceId()).value_or(false))
        return ChangeOutcome::notLinked;
    return ChangeOutcome::sent;
}

void RemoteController::changeUnitState(const std::string& unitId, StateChange change, ChangeDone done)
{
    const auto* unit = findUnit(unitId);
    const auto refusal = refusalFor(unit);
    if (refusal != ChangeOutcome::sent)
    {
        if (done)
            done(refusal);
        return;
    }
    if (known.count(unitId) != 0)
    {
        sendRemoteChange(*unit, change);
        if (done)
            done(ChangeOutcome::sent);
        return;
    }

    // Its state is not known yet: ask for it, and apply the change to the report.
    const auto serial = ++pendingSerial;
    pending[unitId].push_back({ serial, std::move(change), std::move(done) });
    requestStatus(unitId);
    scheduler(stateWait, whileAlive(alive, [unitId, serial](RemoteController& self) {
        self.expirePendingChange(unitId, serial);
    }));
}

void RemoteController::sendRemoteChange(const DiscoveredUnit& unit, const StateChange& change)
{
    auto base = known.at(unit.deviceId());
    base.channels = channelCountForDeviceType(unit.deviceType());
    const auto changed = change(base);
    if (isSelected(unit))
    {
        shown = changed;
        notify([](Listener& l) { l.shownStateChanged(); });
    }
    if (queueForUnit(unit, makeControlStateItem(changed)))
    {
        known[unit.deviceId()] = changed;
        notify([id = unit.deviceId()](Listener& l) { l.unitStateChanged(id, false); });
    }
}

void RemoteController::applyPendingChanges(const std::string& unitId)
{
    const auto waiting = pending.find(unitId);
    if (waiting == pending.end() || known.count(unitId) == 0)
        return;
    auto changes = std::move(waiting->second);
    pending.erase(waiting);
    for (auto& entry : changes)
    {
        // Each step may notify listeners, which may change the list: look the unit up again.
        const auto* unit = findUnit(unitId);
        const auto refusal = refusalFor(unit);
        if (refusal == ChangeOutcome::sent)
            sendRemoteChange(*unit, entry.change);
        if (entry.done)
            entry.done(refusal);
    }
}

void RemoteController::expirePendingChange(const std::string& unitId, uint64_t serial)
{
    const auto waiting = pending.find(unitId);
    if (waiting == pending.end())
        return;
    auto& changes = waiting->second;
    const auto entry = std::find_if(changes.begin(), changes.end(), [serial](const PendingChange& c) { return c.serial == serial; });
    if (entry == changes.end())
        return;
    auto done = std::move(entry->done);
    changes.erase(entry);
    if (changes.empty())
        pending.erase(waiting);
    if (done)
        done(ChangeOutcome::stateUnknown);
}

void RemoteController::failPendingChanges(ChangeOutcome outcome)
{
    auto all = std::move(pending);
    pending.clear();
    for (auto& [unitId, changes] : all)
        for (auto& entry : changes)
            if (entry.done)
                entry.done(outcome);
}

RemoteController::AddOutcome RemoteController::addUnitAt(const std::string& address)
{
    if (scanning || ! discovery->isIdle())
        return AddOutcome::scanRunning;
    if (! discovery->discoverDevice(address))
        return AddOutcome::noAnswer;

    std::optional<DiscoveredUnit> answered;
    for (const auto& record : discovery->getUnits())
        if (ipToString(record.ip()) == address)
            answered = record;
    if (! answered || UnitList::listableUnits({ *answered }).empty())
        return AddOutcome::notRvx;

    const auto id = answered->deviceId();
    const auto* before = findUnit(id);
    const bool sameLink = before != nullptr && before->ip() == answered->ip();
    if (before != nullptr && ! sameLink)
        links->manageCommunicationThread(before->deviceType(), id, {}, {}, Stop);
    auto records = listed;
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&](const DiscoveredUnit& unit) { return unit.deviceId() == id; }),
                  records.end());
    records.push_back(*answered);
    showUnits(std::move(records));
    if (! sameLink)
        startLink(*answered);
    notify([](Listener& l) { l.unitsChanged(); });
    return AddOutcome::added;
}
