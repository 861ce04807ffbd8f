/*
 * Keeps the listed units together with their links, states and records, and tells listeners what
 * changed. Answers from discovery and events from the links are passed through the executor, and
 * are dropped there once the controller is gone. Listed records go through the roster, whose
 * verdict starts and stops links; link events then maintain the two sets from which a unit's
 * connection is judged. Identify and rename first read the unit's record again and go on only if
 * the listed unit still answers at its address.
 */
#include "RemoteController.h"

#include "ScanProgress.h"
#include "UnitAddress.h"
#include "UnitList.h"

#include "base/AppLog.h"
#include "devicelink/UnitLinkManager.h"
#include "discovery/NetworkDiscovery.h"

#include <algorithm>
#include <future>

// A null finder is replaced by a NetworkDiscovery made here. The callbacks set below capture a
// weak pointer and a copy of the executor rather than the controller, so one that arrives late
// cannot reach a destroyed object.
RemoteController::RemoteController(Executor ownerExecutor, Scheduler ownerScheduler,
                                   std::shared_ptr<NetworkDiscovery> unitFinder, LinkTimings timings, StateSync sync,
                                   RecordSync recordSync)
    : executor(std::move(ownerExecutor)),
      scheduler(std::move(ownerScheduler)),
      alive(std::make_shared<RemoteController*>(this)),
      discovery(unitFinder != nullptr ? std::move(unitFinder) : std::make_shared<NetworkDiscovery>()),
      links(std::make_shared<UnitLinkManager>(timings)),
      gate(std::make_shared<ReportGate>()),
      states(*this, sync, gate),
      records(
          recordSync, [this](const std::string& unitId) { readRecordOf(unitId); },
          [this](std::chrono::milliseconds delay, std::function<void(UnitRecordReads&)> work) {
              // The delay may outlast the controller, so the work is wrapped and then does
              // nothing.
              scheduler(delay, whileAlive(alive, [work = std::move(work)](RemoteController& self) { work(self.records); }));
          })
{
    const std::weak_ptr<RemoteController*> weak = alive;
    const auto run = executor;
    discovery->setUnitFoundCallback([weak, run](const DiscoveredUnit& record) {
        run(whileAlive(weak, [record](RemoteController& self) { self.unitAnswered(record); }));
    });
    links->setLinkStatusCallback([weak, run](VexaDeviceTypes kind, const std::string& id, bool verified) {
        run(whileAlive(weak, [kind, id, verified](RemoteController& self) { self.handleLinkStatus(kind, id, verified); }));
    });
    links->setAnsweringCallback([weak, run](VexaDeviceTypes kind, const std::string& id, bool answering) {
        run(whileAlive(weak, [kind, id, answering](RemoteController& self) { self.handleAnswering(kind, id, answering); }));
    });
    // Only what the gate lets through reaches the owner.
    links->setStateReportCallback([weak, run, reports = gate](VexaDeviceTypes, const std::string& id, const ControlState& state) {
        // The gate is held by shared pointer and asked before anything is queued, so a report it
        // refuses costs the owner no task, and the callback needs no living controller to ask it.
        if (const auto report = reports->admit(id, state))
            run(whileAlive(weak, [id, report = *report](RemoteController& self) { self.states.reportArrived(id, report); }));
    });
    states.scheduleRegularReads();
    AppLog::getInstance().log("App Initialisation: TCP communication manager started");
}

// The order matters: discovery is shut down first, then resetting `alive` turns tasks still queued
// into no-ops, and after that the links are shut down and both objects released. Destruction must
// not overlap a task the executor is running, because the task's lock keeps only the pointer cell
// alive, not the controller.
RemoteController::~RemoteController()
{
    discovery->shutdown();
    alive.reset();
    links->shutdown();
    links.reset();
    discovery.reset();
}

// Listeners are kept as plain pointers and not owned, so each must be removed before it is
// destroyed. Adding one twice has no effect, and neither does removing one that was not added.
void RemoteController::addListener(Listener* listener)
{
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void RemoteController::removeListener(Listener* listener)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

// Wraps work so that it runs only while `alive` exists. The lock yields a pointer to the
// controller's address, hence the double dereference; the test is made when the task runs, not
// when it is queued.
RemoteController::Task RemoteController::whileAlive(std::weak_ptr<RemoteController*> weak,
                                                   std::function<void(RemoteController&)> work)
{
    return [weak = std::move(weak), work = std::move(work)] {
        if (const auto self = weak.lock())
            work(**self);
    };
}

// ---- what the controller holds ----

bool RemoteController::isLinkVerified(const std::string& unitId) const
{
    // An empty answer from the link manager counts as not verified, as does a unit that is not
    // listed.
    const auto* unit = findUnit(unitId);
    return unit != nullptr && links->linkVerified(unit->deviceType(), unitId).value_or(false);
}

bool RemoteController::isConnected(const std::string& unitId) const
{
    // What the links told, and the link as it is now: a report on its way never shows a link
    // connected that is not.
    return verifiedLinks.count(unitId) != 0 && notAnswering.count(unitId) == 0 && isLinkVerified(unitId);
}

bool RemoteController::isNotAnswering(const std::string& unitId) const
{
    return notAnswering.count(unitId) != 0 && findUnit(unitId) != nullptr;
}

// ---- scanning and the list ----

bool RemoteController::scan()
{
    // Refused while an earlier scan has not reached finishScan or discovery is not idle; nothing
    // has been changed or announced by then.
    if (scanning || ! discovery->isIdle())
        return false;

    // The flag must be up before discovery starts: unitAnswered drops records while it is down,
    // and finishScan returns without pruning or telling anyone.
    scanning = true;
    foundThisScan.clear();
    records.scanStarted();
    discovery->setDirectAddresses(remembered.addresses());
    notify([](Listener& l) { l.scanStarted(); });

    const std::weak_ptr<RemoteController*> weak = alive;
    const auto run = executor;
    const bool started = discovery->startScan([weak, run] {
        run(whileAlive(weak, [](RemoteController& self) { self.finishScan(); }));
    });
    // A scan that could not start (no thread to be had) ends at once, so nothing waits for it.
    if (! started)
        finishScan();
    // True even when discovery could not start; listeners have then had both scanStarted and
    // scanFinished before the caller sees the result.
    return true;
}

double RemoteController::scanProgress() const
{
    if (! scanning)
        return 1.0;
    const double inPhase = std::chrono::duration<double>(std::chrono::steady_clock::now() - discovery->phaseStarted()).count();
    // The leading :: selects the free function; the member of the same name would otherwise hide
    // it.
    return ::scanProgress(discovery->scanPhase(), inPhase, discovery->isIdle());
}

void RemoteController::unitAnswered(const DiscoveredUnit& record)
{
    // A report that reaches the owner after the scan has ended is ignored. One the roster does not
    // list is neither counted as found nor announced.
    if (! scanning || ! listUnit(record))
        return;
    foundThisScan.insert(record.deviceId());
    notify([](Listener& l) { l.unitsChanged(); });
}

void RemoteController::finishScan()
{
    // Makes a repeated completion harmless: the first call lowers the flag, and a later one finds
    // nothing to finish.
    if (! scanning)
        return;
    // Every record of the scan is listed by now (each was reported before the completion); the
    // ones not found go.
    for (const auto& record : discovery->getUnits())
        if (listUnit(record))
            foundThisScan.insert(record.deviceId());

    // Ids missing from foundThisScan are what the roster prunes by, so the loop above must come
    // first; otherwise a unit whose record was not yet counted could lose its place and its link.
    const auto pruned = roster.endScan(foundThisScan);
    for (const auto& unit : pruned.removed)
        stopLink(unit);
    if (pruned.selectionMoved)
        selectionMoved();

    // Lowered before the listeners are told, so one that asks for the progress or a new scan from
    // scanFinished no longer meets the old scan's flag.
    scanning = false;
    notify([](Listener& l) { l.scanFinished(); });
}

void RemoteController::startLink(const DiscoveredUnit& unit)
{
    const auto id = unit.deviceId();
    links->start(unit.deviceType(), id, ipToString(unit.ip()), id, UnitList::textFromNetwork(unit.userName()).toStdString());
    records.linkStarted(id);
}

// Clears what is held under the unit's id along with the link. Left in the sets, the id would make
// a unit listed again later start out with the old link's verdict.
void RemoteController::stopLink(const DiscoveredUnit& unit)
{
    links->stop(unit.deviceType(), unit.deviceId());
    verifiedLinks.erase(unit.deviceId());
    notAnswering.erase(unit.deviceId());
    states.linkStopped(unit.deviceId());
    records.linkStopped(unit.deviceId());
}

// Carries out the roster's verdict on one record and returns whether it is listed; telling
// listeners is left to the callers. The stop precedes the start because both can concern the same
// id: in the other order, stopping would end the new link and wipe what was noted for it.
bool RemoteController::listUnit(const DiscoveredUnit& record)
{
    const auto change = roster.list(record);
    if (change.stopLinkOf)
        stopLink(*change.stopLinkOf);
    if (change.startLink)
        startLink(record);
    if (change.selectionMoved)
        selectionMoved();
    return change.listed;
}

// Passes the newly selected unit to the states; with nothing selected it does nothing. Listeners
// are told by the callers.
void RemoteController::selectionMoved()
{
    if (const auto* unit = roster.selectedUnit())
        states.selected(*unit);
}

void RemoteController::select(size_t index)
{
    if (! roster.pick(index))
        return;
    selectionMoved();
    notify([](Listener& l) { l.selectionChanged(); });
}

// Finds the unit's index and goes through select. True means the unit is listed, even if the
// roster declined the pick and no selectionChanged was sent.
bool RemoteController::selectUnit(const std::string& unitId)
{
    const auto& listed = roster.units();
    for (size_t index = 0; index < listed.size(); ++index)
    {
        if (listed[index].deviceId() == unitId)
        {
            select(index);
            return true;
        }
    }
    return false;
}

// ---- links ----

void RemoteController::handleLinkStatus(VexaDeviceTypes kind, const std::string& unitId, bool verified)
{
    // The event waited in the executor's queue, so the unit may have left the list, or be listed
    // under another type, by now; such an event is dropped.
    const auto* unit = findUnit(unitId);
    if (unit == nullptr || unit->deviceType() != kind)
        return;
    // A link verified anew answers; one lost is not answering on no link.
    notAnswering.erase(unitId);
    if (verified)
        verifiedLinks.insert(unitId);
    else
        verifiedLinks.erase(unitId);
    states.linkChanged(*unit, verified);
    records.linkChanged(unitId, verified);
    // Worked out after the sets are updated, and isConnected asks the link afresh: listeners can
    // hear false for an event that said verified, if the link was lost before this ran.
    const bool connected = isConnected(unitId);
    notify([&](Listener& l) { l.linkChanged(unitId, connected); });
}

void RemoteController::handleAnswering(VexaDeviceTypes kind, const std::string& unitId, bool answering)
{
    // Besides the test for a stale event, the unit must be in verifiedLinks: silence is noted only
    // against a link that was reported verified.
    const auto* unit = findUnit(unitId);
    if (unit == nullptr || unit->deviceType() != kind || verifiedLinks.count(unitId) == 0)
        return;
    answeringChanged(*unit, answering);
}

void RemoteController::answeringChanged(const DiscoveredUnit& unit, bool answering)
{
    const auto unitId = unit.deviceId();
    // Equal sides mean nothing changed. With the id absent from the set, answering true gives true
    // == true and returns; answering false gives false == true, so the id is inserted and the
    // change told.
    if (answering == (notAnswering.count(unitId) == 0))
        return;
    if (answering)
        notAnswering.erase(unitId);
    else
        notAnswering.insert(unitId);
    states.answeringChanged(unit, answering);
    const bool connected = isConnected(unitId);
    notify([&](Listener& l) { l.linkChanged(unitId, connected); });
}

// ---- the units' records ----

void RemoteController::readRecordOf(const std::string& unitId)
{
    const auto* unit = findUnit(unitId);
    if (unit == nullptr)
        return;
    // The callback carries the id rather than the unit pointer, since the list may change before
    // the answer comes, and hands off so that recordAnswered runs through the executor.
    discovery->readRecord(ipToString(unit->ip()), NetworkDiscovery::Budget::background,
                          [toOwner = handOff(), unitId](const std::optional<DiscoveredUnit>& record) {
                              toOwner([unitId, record](RemoteController& self) { self.recordAnswered(unitId, record); });
                          });
}

// Gives an answer, or its absence, to the records and returns what they take as the unit's current
// record. Empty means the unit has left the list, has changed address, or the records accepted
// nothing.
std::optional<DiscoveredUnit> RemoteController::recordAnswered(const std::string& unitId,
                                                              const std::optional<DiscoveredUnit>& record)
{
    const auto* unit = findUnit(unitId);
    // A unit that moved meanwhile was asked at an address it no longer has.
    if (unit == nullptr || (record && record->ip() != unit->ip()))
        return std::nullopt;
    const auto current = records.answered(*unit, record);
    // Comparing the bytes first keeps an unchanged record from being listed again and from
    // announcing a change that did not happen.
    if (current && current->bytes != unit->bytes && listUnit(*current))
        notify([](Listener& l) { l.unitsChanged(); });
    return current;
}

// Tells a wrong answer from none: anotherUnit needs both a record and a listed unit it does not
// match. A unit that has left the list meanwhile reads as noAnswer.
RemoteController::RequestOutcome RemoteController::whyNotAnswered(const std::string& unitId,
                                                                 const std::optional<DiscoveredUnit>& record) const
{
    const auto* unit = findUnit(unitId);
    return record && unit != nullptr && ! record->isSameUnitAs(*unit) ? RequestOutcome::anotherUnit : RequestOutcome::noAnswer;
}

// Reads the record at the unit's address before anything is sent, since another unit may hold that
// address by now. The unit must be listed when this is called, as the pointer is used unchecked.
// Once the answer is in, either `send` or `refused` runs through the executor; if the controller
// has gone, neither does.
void RemoteController::afterCheck(const std::string& unitId,
                                  std::function<void(RemoteController&, const DiscoveredUnit&)> send,
                                  std::function<void(RemoteController&, RequestOutcome)> refused)
{
    const auto* unit = findUnit(unitId);
    const auto ip = ipToString(unit->ip());
    discovery->readRecord(ip, NetworkDiscovery::Budget::operatorRequest,
                          [toOwner = handOff(), unitId, send = std::move(send), refused = std::move(refused)](
                              const std::optional<DiscoveredUnit>& record) {
                              toOwner([unitId, record, send, refused](RemoteController& self) {
                                  const auto current = self.recordAnswered(unitId, record);
                                  // Looked up again because recordAnswered may have relisted the
                                  // unit, so a pointer taken earlier could be stale.
                                  const auto* listed = self.findUnit(unitId);
                                  if (current && listed != nullptr)
                                      send(self, *listed);
                                  else
                                      refused(self, self.whyNotAnswered(unitId, record));
                              });
                          });
}

// ---- what the unit states ask of the controller ----

void RemoteController::after(std::chrono::milliseconds delay, std::function<void(UnitStates&)> work)
{
    scheduler(delay, whileAlive(alive, [work = std::move(work)](RemoteController& self) { work(self.states); }));
}

void RemoteController::shownStateChanged()
{
    notify([](Listener& l) { l.shownStateChanged(); });
}

void RemoteController::unitStateChanged(const std::string& unitId, bool reported)
{
    notify([&unitId, reported](Listener& l) { l.unitStateChanged(unitId, reported); });
}

// True means the link was verified and the message handed to it, not that the unit has received
// it.
bool RemoteController::sendToUnit(const DiscoveredUnit& unit, const LinkMessage& message)
{
    const auto type = unit.deviceType();
    const auto id = unit.deviceId();
    if (! links->linkVerified(type, id).value_or(false))
        return false;
    links->send(type, id, message);
    return true;
}

// ---- the operator's actions ----

void RemoteController::requestStatus(const std::string& unitId)
{
    if (const auto* unit = findUnit(unitId))
        states.requestStatus(*unit);
}

// Makes the bridge back from a discovery callback. It holds a weak pointer and a copy of the
// executor, so the callback may outlive the controller.
RemoteController::HandOff RemoteController::handOff() const
{
    return [weak = std::weak_ptr<RemoteController*>(alive), run = executor](std::function<void(RemoteController&)> work) {
        run(whileAlive(weak, std::move(work)));
    };
}

void RemoteController::identify(const std::string& unitId, RequestDone done)
{
    if (findUnit(unitId) == nullptr)
    {
        if (done)
            done(RequestOutcome::notAsked);
        return;
    }
    // Requests for one unit share a single exchange: the first caller makes the size 1 and sends,
    // a second makes it 2 and just waits for the same outcome. An empty callback is queued as
    // well, because the size is what marks a request as in flight.
    auto& waiting = identifying[unitId];
    waiting.push_back(std::move(done));
    if (waiting.size() > 1)
        return; // joins the request in flight

    const auto finish = [unitId](RemoteController& self, RequestOutcome outcome) {
        // Taken out and erased before any caller is told, so a caller that identifies again from
        // its callback starts a new request instead of joining the finished one.
        const auto callers = std::move(self.identifying[unitId]);
        self.identifying.erase(unitId);
        for (const auto& caller : callers)
            if (caller)
                caller(outcome);
    };
    afterCheck(
        unitId,
        [toOwner = handOff(), finish](RemoteController& self, const DiscoveredUnit& unit) {
            self.discovery->identify(ipToString(unit.ip()), unit.deviceType(), [toOwner, finish](bool written) {
                toOwner([finish, written](RemoteController& owner) {
                    finish(owner, written ? RequestOutcome::done : RequestOutcome::noAnswer);
                });
            });
        },
        finish);
}

void RemoteController::rename(const std::string& unitId, const std::string& newName, RequestDone done)
{
    const auto* unit = findUnit(unitId);
    // The insert stands last so that the earlier refusals leave no mark behind. It fails while a
    // rename of this unit is in flight: a second one is refused, not joined as with identify.
    if (unit == nullptr || newName.empty() || newName == UnitList::textFromNetwork(unit->userName()).toStdString()
        || ! renaming.insert(unitId).second)
    {
        if (done)
            done(RequestOutcome::notAsked);
        return;
    }
    const auto finish = [unitId, done](RemoteController& self, RequestOutcome outcome) {
        // Unmarked before the caller is told, so that its callback can rename again; every path
        // after the insert has to end here, or the unit would refuse further renames.
        self.renaming.erase(unitId);
        if (done)
            done(outcome);
    };
    afterCheck(
        unitId,
        [toOwner = handOff(), finish, unitId, newName](RemoteController& self, const DiscoveredUnit& listed) {
            self.discovery->rename(ipToString(listed.ip()), newName, listed.deviceType(),
                                   [toOwner, finish, unitId, newName](const std::optional<DiscoveredUnit>& answered) {
                                       toOwner([answered, finish, unitId, newName](RemoteController& owner) {
                                           // Success is judged by the name in the record that came
                                           // back, not by the write: if "Stage left" was asked for
                                           // and the unit now reports "Stage", the outcome is
                                           // notTaken.
                                           const auto current = owner.recordAnswered(unitId, answered);
                                           if (! current)
                                               finish(owner, owner.whyNotAnswered(unitId, answered));
                                           else
                                               finish(owner, current->userName() == newName ? RequestOutcome::done
                                                                                            : RequestOutcome::notTaken);
                                       });
                                   });
        },
        finish);
}

// ---- every front end's commands ----

void RemoteController::carryOut(const std::string& unitId, const UnitCommand& command, CommandDone done)
{
    // A refusal is answered at once, before this returns. Otherwise `done` goes to the command,
    // which is given two ways to act: change the unit's state, or replace it whole.
    if (const auto refusal = command.refusalFor(findUnit(unitId)))
    {
        if (done)
            done(*refusal);
        return;
    }
    command.carryOut([this, unitId](StateChange change, ChangeDone told) { states.change(unitId, std::move(change), std::move(told)); },
                     [this, unitId](const ControlState& state, ChangeDone told) { states.replace(unitId, state, std::move(told)); },
                     std::move(done));
}

// ---- remote front ends ----

void RemoteController::setWatched(const std::string& unitId, bool watched)
{
    states.setWatched(unitId, watched);
}

const char* RemoteController::describe(ChangeOutcome outcome)
{
    switch (outcome)
    {
        case ChangeOutcome::sent: return "sent";
        case ChangeOutcome::notConfirmed: return "sent, not confirmed";
        case ChangeOutcome::notListed: return "unit not listed";
        case ChangeOutcome::notLinked: return "unit not linked";
        case ChangeOutcome::stateUnknown: return "unit state unknown";
        case ChangeOutcome::busy: return "unit busy";
    }
    // Reached only by a value outside the cases above.
    return "unknown";
}

// Here `sent` means that nothing stands in the way; no message has gone out. An unlisted unit is
// reported before an unverified link.
RemoteController::ChangeOutcome RemoteController::refusalFor(const DiscoveredUnit* unit) const
{
    if (unit == nullptr)
        return ChangeOutcome::notListed;
    if (! links->linkVerified(unit->deviceType(), unit->deviceId()).value_or(false))
        return ChangeOutcome::notLinked;
    return ChangeOutcome::sent;
}

// Only a noted silence makes this false: a unit that is not listed, or has no verified link, reads
// as answering.
bool RemoteController::isAnswering(const DiscoveredUnit& unit) const
{
    return ! isNotAnswering(unit.deviceId());
}

std::string RemoteController::problemWithAddress(const std::string& text) const
{
    return UnitAddress::problemWith(text, discovery->localAddresses());
}

// Blocks the caller until the probe has answered. The callback fulfils the promise directly rather
// than through the executor, because an owner waiting here could not run the queued task. It must
// therefore be called on another thread, or before probe returns.
RemoteController::AddOutcome RemoteController::addUnitAt(const std::string& address)
{
    auto answer = std::make_shared<std::promise<std::optional<DiscoveredUnit>>>();
    auto answered = answer->get_future();
    discovery->probe(address, [answer](const std::optional<DiscoveredUnit>& record) { answer->set_value(record); });
    return addAnsweredUnit(answered.get());
}

// The same without blocking: the list is updated through the executor and `done` is called there
// afterwards, or not at all if the controller has gone.
void RemoteController::addUnitAt(const std::string& address, AddDone done)
{
    discovery->probe(address, [toOwner = handOff(), done](const std::optional<DiscoveredUnit>& answered) {
        toOwner([answered, done](RemoteController& self) {
            const auto outcome = self.addAnsweredUnit(answered);
            if (done)
                done(outcome);
        });
    });
}

// The common end of both addUnitAt calls. Listing a unit does not remember its address; that takes
// a separate call of remember.
RemoteController::AddOutcome RemoteController::addAnsweredUnit(const std::optional<DiscoveredUnit>& record)
{
    if (! record)
        return AddOutcome::noAnswer;
    if (! listUnit(*record))
        return AddOutcome::notRvx;
    if (scanning)
        foundThisScan.insert(record->deviceId()); // it answered during this scan: keep it
    notify([](Listener& l) { l.unitsChanged(); });
    return AddOutcome::added;
}

// ---- units beyond the sweep ----

void RemoteController::setRememberedAddresses(std::vector<std::string> addresses)
{
    // Replaces the list without telling listeners, unlike remember and forget, which tell them
    // when the list really changed.
    remembered.replace(std::move(addresses));
}

// Addresses are compared as exact text, so this one must be spelt as ipToString spells it, or
// isRemembered and forget will not find it.
void RemoteController::remember(const std::string& address)
{
    if (remembered.add(address))
        notify([](Listener& l) { l.rememberedAddressesChanged(); });
}

bool RemoteController::isRemembered(const std::string& unitId) const
{
    const auto* unit = findUnit(unitId);
    return unit != nullptr && remembered.contains(ipToString(unit->ip()));
}

// Drops the address from what later scans ask; the unit stays listed and its link stays up. A unit
// no longer listed has no address to look up, so nothing is removed.
void RemoteController::forget(const std::string& unitId)
{
    const auto* unit = findUnit(unitId);
    if (unit != nullptr && remembered.remove(ipToString(unit->ip())))
        notify([](Listener& l) { l.rememberedAddressesChanged(); });
}
