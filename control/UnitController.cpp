/*
 * Keeps the unit list, the links and the unit states in step on the owner's thread, and carries
 * out what front ends ask. Answers from discovery and the links are posted to the owner's executor
 * through a guard tied to the controller's lifetime, so the maps, flags and counters here are used
 * without a lock. Records enter through listUnit, where the roster decides what a record changes
 * and whether a link must stop or start. The operator's scans and the program's own sweeps share
 * one counter, by which a late completion is recognised, but only the operator's scan removes
 * units it did not find.
 */
#include "UnitController.h"

#include "ScanProgress.h"
#include "UnitAddress.h"
#include "ListingRules.h"

#include "base/AppLog.h"
#include "devicelink/UnitLinkManager.h"
#include "discovery/NetworkDiscovery.h"

#include <algorithm>
#include <future>

UnitController::UnitController(Executor ownerExecutor, Scheduler ownerScheduler,
                               std::shared_ptr<NetworkDiscovery> unitFinder, LinkTimings timings, StateTimings sync,
                               RecordTimings recordTimings)
    : executor(std::move(ownerExecutor)),
      scheduler(std::move(ownerScheduler)),
      discovery(unitFinder != nullptr ? std::move(unitFinder) : std::make_shared<NetworkDiscovery>()),
      links(std::make_shared<UnitLinkManager>(timings)),
      gate(std::make_shared<ReportGate>()),
      states(*this, sync, gate),
      records(
          recordTimings, [this](const std::string& unitId) { readRecordOf(unitId); },
          [this](std::chrono::milliseconds delay, std::function<void(UnitRecordReads&)> work) {
              scheduler(delay, alive.guard<>([work = std::move(work)](UnitController& self) { work(self.records); }));
          })
{
    // The callbacks below hold a weak reference and a copy of the executor, not `this`, because
    // they may be called on other threads while the controller is going away.
    const auto weak = alive.weak();
    const auto run = executor;
    discovery->setUnitFoundCallback([weak, run](const DiscoveredUnit& record) {
        run(weak.guard<>([record](UnitController& self) { self.unitAnswered(record); }));
    });
    links->setLinkStatusCallback([weak, run](VexaDeviceTypes kind, const std::string& id, bool verified) {
        run(weak.guard<>([kind, id, verified](UnitController& self) { self.handleLinkStatus(kind, id, verified); }));
    });
    links->setAnsweringCallback([weak, run](VexaDeviceTypes kind, const std::string& id, bool answering) {
        run(weak.guard<>([kind, id, answering](UnitController& self) { self.handleAnswering(kind, id, answering); }));
    });
    // Only what the gate lets through reaches the owner.
    links->setStateReportCallback([weak, run, reports = gate](VexaDeviceTypes, const std::string& id, const ControlState& state) {
        // The gate is held by shared pointer so that it can be asked right here, on the reporting
        // thread, without touching the controller. A report it stops costs the owner no posted
        // work.
        if (const auto report = reports->admit(id, state))
            run(weak.guard<>([id, report = *report](UnitController& self) { self.states.reportArrived(id, report); }));
    });
    states.scheduleRegularReads();
    // The line as the program's log has always had it (log readers look for it), though the
    // manager is now the controller's links.
    AppLog::getInstance().log("App Initialisation: TCP communication manager started");
}

UnitController::~UnitController()
{
    discovery->shutdown();
    // Guarded work is ended before the links shut down, so a status they may report while closing
    // is not carried out on a controller that is being destroyed.
    alive.end();
    links->shutdown();
    links.reset();
    discovery.reset();
}

void UnitController::addListener(Listener* listener)
{
    // A listener added twice is held once, so it hears each event once and a single removal is
    // enough.
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void UnitController::removeListener(Listener* listener)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

// ---- what the controller holds ----

Unit* UnitController::listedUnit(const std::string& unitId)
{
    const auto found = listedUnits.find(unitId);
    return found == listedUnits.end() ? nullptr : found->second.get();
}

const Unit* UnitController::listedUnit(const std::string& unitId) const
{
    const auto found = listedUnits.find(unitId);
    return found == listedUnits.end() ? nullptr : found->second.get();
}

// Asks the links directly. The unit's own flag follows only when the owner has run the posted
// status, so it can lag behind.
bool UnitController::isLinkVerified(const std::string& unitId) const
{
    const auto* unit = listedUnit(unitId);
    return unit != nullptr && canReach(*unit);
}

bool UnitController::isConnected(const std::string& unitId) const
{
    // What the links told, and the link as it is now: a report on its way never shows a link
    // connected that is not.
    const auto* unit = listedUnit(unitId);
    return unit != nullptr && unit->isLinkVerified() && unit->isAnswering() && canReach(*unit);
}

// This is not the opposite of isConnected: it is false for a unit that is not listed, and also for
// one without a link, since linkChanged sets the answering flag again.
bool UnitController::isNotAnswering(const std::string& unitId) const
{
    const auto* unit = listedUnit(unitId);
    return unit != nullptr && ! unit->isAnswering();
}

std::optional<ControlState> UnitController::knownState(const std::string& unitId) const
{
    const auto* unit = listedUnit(unitId);
    return unit != nullptr ? unit->knownState() : std::nullopt;
}

std::optional<ControlState> UnitController::reportedState(const std::string& unitId) const
{
    const auto* unit = listedUnit(unitId);
    return unit != nullptr ? unit->reportedState() : std::nullopt;
}

bool UnitController::awaitsConfirmation(const std::string& unitId) const
{
    const auto* unit = listedUnit(unitId);
    return unit != nullptr && unit->confirmation() == Unit::Confirmation::awaited;
}

// ---- scanning and the list ----

bool UnitController::scan()
{
    // A sweep of the program's own never refuses the operator's: it ends, and the scan starts.
    const bool replacing = autoSweeping;
    // Discovery being busy refuses the scan only when the work is not an automatic sweep, since
    // such a sweep can be replaced.
    if (scanning || (! replacing && ! discovery->isIdle()))
        return false;

    scanning = true;
    // Cleared before startDiscoveryScan, which reads it to decide whether linked units are
    // skipped. `replacing` keeps the old value, which still decides between a restart and a plain
    // start.
    autoSweeping = false;
    foundThisScan.clear();
    records.scanStarted();
    notify([](Listener& l) { l.scanStarted(); });

    // The completion carries this number. If automatic sweep 4 is replaced by scan 5, the
    // completion of 4 may still reach the owner later, and finishScan then drops it instead of
    // ending scan 5 early.
    const auto sweep = ++sweepNumber;
    sweepStarted();
    // A scan that could not start (discovery shut down, or a scan of its own still ending) ends
    // at once, so nothing waits for it.
    if (! startDiscoveryScan(sweep, replacing))
        finishScan(sweep);
    return true;
}

bool UnitController::startDiscoveryScan(uint64_t sweep, bool replacing)
{
    discovery->setDirectAddresses(remembered.addresses());
    // A sweep of the program's own looks for units it does not have: a unit whose link is
    // verified is there, and is not asked again (its record is read again by itself). The
    // operator's scan asks everyone, as its end removes the units it did not find.
    std::vector<std::string> linked;
    if (autoSweeping)
        for (const auto& [unitId, unit] : listedUnits)
            if (unit->isLinkVerified())
                linked.push_back(ipToString(unit->record().ip()));
    // Set for every sweep, with an empty list for the operator's scan. Otherwise the addresses
    // skipped by an earlier automatic sweep would stay skipped, and finishScan would remove their
    // units as not found.
    discovery->setSkippedAddresses(std::move(linked));
    auto done = [weak = alive.weak(), run = executor, sweep] {
        run(weak.guard<>([sweep](UnitController& self) { self.finishScan(sweep); }));
    };
    const bool started = replacing ? discovery->restartScan(std::move(done)) : discovery->startScan(std::move(done));
    // Remembered so that scanProgress can tell this scan's phases from those of a sweep it
    // replaced.
    if (started)
        discoveryScan = discovery->lastScanAsked();
    return started;
}

// ---- sweeps of the program's own ----

void UnitController::startAutoSweeps(SweepSchedule schedule)
{
    autoSweeps = schedule;
    autoSweepsSince = now();
    // If a sweep has already started, its start remains the reference: with `early` at 30 s and a
    // scan begun 10 s ago, the first automatic sweep is due in 20 s.
    if (sweepNumber == 0)
        lastSweepStart = autoSweepsSince; // the first one falls due `early` from now
    planAutoSweep();
}

void UnitController::askInBackground(const std::string& address, std::function<void(bool)> done)
{
    discovery->readRecord(address, NetworkDiscovery::Budget::background,
                          [toOwner = handOff(), done = std::move(done)](const std::optional<DiscoveredUnit>& record) {
                              toOwner([record, done](UnitController& self) {
                                  if (record && self.listUnitInBackground(*record))
                                      self.notify([](Listener& l) { l.unitsChanged(); });
                                  // The caller is told true whenever the unit that answered is
                                  // listed afterwards, even when its record brought nothing new
                                  // and listUnitInBackground returned false.
                                  if (done)
                                      done(record && self.findUnit(record->deviceId()) != nullptr);
                              });
                          });
}

void UnitController::sweepStarted()
{
    lastSweepStart = now();
    if (autoSweeps)
        planAutoSweep();
}

void UnitController::planAutoSweep()
{
    // Earlier timers are not cancelled. Taking a new number makes them stale, and autoSweepDue
    // returns when its number is no longer the latest, so one plan at a time can start a sweep.
    const auto plan = ++sweepPlan;
    const auto due = autoSweeps->nextAfter(autoSweepsSince, lastSweepStart);
    // Rounded up so that the timer is not set short of the due time, and held at zero when that
    // time has passed: 0.4 ms left gives 1 ms, 5 s overdue gives 0.
    const auto delay = std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(due - now()));
    scheduler(delay, alive.guard<>([plan](UnitController& self) { self.autoSweepDue(plan); }));
}

void UnitController::autoSweepDue(uint64_t plan)
{
    if (plan != sweepPlan)
        return; // a sweep started since planned the next
    // The retry keeps its plan number, so an operator's scan that starts within that second still
    // makes it stale.
    if (scanning || autoSweeping || ! discovery->isIdle())
    {
        // One still runs (or discovery ends one of its own): due again a moment later.
        scheduler(std::chrono::seconds(1), alive.guard<>([plan](UnitController& self) { self.autoSweepDue(plan); }));
        return;
    }
    // Set before startDiscoveryScan, so that linked units are skipped. Until it is cleared,
    // unitAnswered and finishScan treat what arrives as belonging to an automatic sweep.
    autoSweeping = true;
    const auto sweep = ++sweepNumber;
    sweepStarted();
    // Nothing else needs undoing when the sweep could not start: sweepStarted has already planned
    // the next one, which serves as the new attempt.
    if (! startDiscoveryScan(sweep, false))
        autoSweeping = false;
}

void UnitController::finishAutoSweep()
{
    autoSweeping = false;
    // Every record of the sweep is listed by now (each was reported before the completion).
    bool changed = false;
    // The listing call stands before the `||`, so it runs for each record even after an earlier
    // one has changed the list.
    for (const auto& record : discovery->getUnits())
        changed = listUnitInBackground(record) || changed;
    if (roster.endBackgroundSweep())
    {
        selectionMoved();
        changed = true;
    }
    if (changed)
        notify([](Listener& l) { l.unitsChanged(); });
}

double UnitController::scanProgress() const
{
    // An automatic sweep leaves `scanning` unset, so it reads as 1, like no scan at all.
    if (! scanning)
        return 1.0;
    if (discovery->scanInPhase() != discoveryScan)
        return 0.0; // a sweep this scan ended is still told
    const double inPhase = std::chrono::duration<double>(std::chrono::steady_clock::now() - discovery->phaseStarted()).count();
    return ::scanProgress(discovery->scanPhase(), inPhase, discovery->isIdle());
}

void UnitController::unitAnswered(const DiscoveredUnit& record)
{
    // Answers to an automatic sweep are not added to foundThisScan, because its end does not
    // compare the list with that set.
    if (autoSweeping)
    {
        if (listUnitInBackground(record))
            notify([](Listener& l) { l.unitsChanged(); });
        return;
    }
    // An answer that reaches the owner when no scan is running is dropped, and a record the roster
    // refuses is not counted as found.
    if (! scanning || ! listUnit(record))
        return;
    foundThisScan.insert(record.deviceId());
    notify([](Listener& l) { l.unitsChanged(); });
}

void UnitController::finishScan(uint64_t sweep)
{
    if (sweep != sweepNumber)
        return; // ended by the next one
    if (autoSweeping)
    {
        finishAutoSweep();
        return;
    }
    if (! scanning)
        return;
    // Every record of the scan is listed by now (each was reported before the completion); the
    // ones not found go.
    for (const auto& record : discovery->getUnits())
        if (listUnit(record))
            foundThisScan.insert(record.deviceId());

    // The set holds the units that answered this scan and those added by address while it ran.
    // Each unit the roster removes goes through removeUnit, which keeps listedUnits in step with
    // the roster and stops its link.
    const auto pruned = roster.endScan(foundThisScan);
    for (const auto& unit : pruned.removed)
        removeUnit(unit.deviceId());
    if (pruned.selectionMoved)
        selectionMoved();

    // Cleared only after the removals, so a listener told of a unit leaving still sees the scan
    // running, and before scanFinished, so that its listeners see it ended.
    scanning = false;
    notify([](Listener& l) { l.scanFinished(); });
}

void UnitController::startLink(Unit& unit)
{
    const auto& record = unit.record();
    const auto& id = unit.id();
    links->start(record.deviceType(), id, ipToString(record.ip()), id, ListingRules::textFromNetwork(record.userName()).toStdString());
    records.linkStarted(id);
}

void UnitController::stopLink(Unit& unit)
{
    // The stale reports of the link stopped are overtaken by the first report of the next one.
    links->stop(unit.record().deviceType(), unit.id());
    // Marked down at once instead of waiting for a status posted by the links, so the states and
    // record reads that are told next already find the unit without a link.
    unit.linkChanged(false);
    states.linkStopped(unit);
    records.linkStopped(unit.id());
}

void UnitController::removeUnit(const std::string& unitId)
{
    const auto found = listedUnits.find(unitId);
    if (found == listedUnits.end())
        return;
    // Out of the container first: what its callers are told may look the unit up.
    const auto unit = std::move(found->second);
    listedUnits.erase(found);
    stopLink(*unit);
    // The unit is destroyed when this method returns, so a listener that needs the record later
    // must keep a copy.
    notify([&unit](Listener& l) { l.unitLeft(unit->record()); });
}

bool UnitController::listUnit(const DiscoveredUnit& record, bool keepSelection)
{
    const auto change = roster.list(record, keepSelection);
    // A refused record leaves no unit and no link behind. addAnsweredUnit reports this as notRvx.
    if (! change.listed)
        return false;
    auto& unit = listedUnits[record.deviceId()];
    // The lookup creates a null entry for a new id, so null means a first listing. A known unit
    // keeps its object, and with it its state and any requests in flight.
    if (unit == nullptr)
        unit = std::make_unique<Unit>(record);
    if (change.stopLinkOf)
        stopLink(*unit); // as listed before: its old address or kind
    // Stored after stopLink, which finds the link by the old kind, and before startLink, which
    // takes the new kind and address from the stored record.
    unit->updateRecord(record);
    if (change.startLink)
        startLink(*unit);
    if (change.selectionMoved)
        selectionMoved();
    return true;
}

bool UnitController::listUnitInBackground(const DiscoveredUnit& record)
{
    const auto* listed = roster.find(record.deviceId());
    if (listed != nullptr)
    {
        if (listed->bytes == record.bytes)
            return false; // as listed: nothing to tell
        const auto* unit = listedUnit(record.deviceId());
        // A record with only a new name is listed even over a verified link, as neither address
        // nor kind differs. A new address is held back only while the old link is verified; once
        // that is lost, the next answer moves the unit.
        const bool moves = listed->ip() != record.ip() || listed->deviceType() != record.deviceType();
        if (moves && unit != nullptr && unit->isLinkVerified())
            return false; // a working link is never replaced by a sweep nobody asked for
    }
    return listUnit(record, true);
}

void UnitController::selectionMoved()
{
    if (const auto* selected = roster.selectedUnit())
        if (auto* unit = listedUnit(selected->deviceId()))
            states.selected(*unit);
}

void UnitController::select(size_t index)
{
    if (! roster.pick(index))
        return;
    selectionMoved();
    notify([](Listener& l) { l.selectionChanged(); });
}

bool UnitController::selectUnit(const std::string& unitId)
{
    const auto& listed = roster.units();
    for (size_t index = 0; index < listed.size(); ++index)
    {
        if (listed[index].deviceId() == unitId)
        {
            // The result says that the unit is listed, not that the selection changed: select may
            // find nothing to do and tell nobody.
            select(index);
            return true;
        }
    }
    return false;
}

// ---- links ----

void UnitController::handleLinkStatus(VexaDeviceTypes kind, const std::string& unitId, bool verified)
{
    auto* unit = listedUnit(unitId);
    // The kind is compared because a status can still be on its way when the unit has been listed
    // again as another kind. It then belongs to the old link and must not mark the new one.
    if (unit == nullptr || unit->record().deviceType() != kind)
        return;
    unit->linkChanged(verified);
    states.linkChanged(*unit);
    records.linkChanged(unitId, verified);
    // Asked afresh instead of passing `verified` on: the link may have been lost after this status
    // was posted, and listeners then hear false at once.
    const bool connected = isConnected(unitId);
    notify([&](Listener& l) { l.linkChanged(unitId, connected); });
}

void UnitController::handleAnswering(VexaDeviceTypes kind, const std::string& unitId, bool answering)
{
    // Only on a verified link (Unit::answeringChanged); a link's loss loses what was asked over
    // it instead (handleLinkStatus).
    auto* unit = listedUnit(unitId);
    if (unit == nullptr || unit->record().deviceType() != kind || ! unit->answeringChanged(answering))
        return;
    states.answeringChanged(*unit);
    const bool connected = isConnected(unitId);
    notify([&](Listener& l) { l.linkChanged(unitId, connected); });
}

// ---- the units' records ----

void UnitController::readRecordOf(const std::string& unitId)
{
    const auto* unit = findUnit(unitId);
    if (unit == nullptr)
        return;
    discovery->readRecord(ipToString(unit->ip()), NetworkDiscovery::Budget::background,
                          [toOwner = handOff(), unitId](const std::optional<DiscoveredUnit>& record) {
                              toOwner([unitId, record](UnitController& self) { self.recordAnswered(unitId, record); });
                          });
}

std::optional<DiscoveredUnit> UnitController::recordAnswered(const std::string& unitId,
                                                             const std::optional<DiscoveredUnit>& record)
{
    const auto* unit = findUnit(unitId);
    // A unit that moved meanwhile was asked at an address it no longer has.
    if (unit == nullptr || (record && record->ip() != unit->ip()))
        return std::nullopt;
    const auto current = records.answered(*unit, record);
    // Listed again only when the bytes differ, so an unchanged record tells nobody. `current` is
    // returned either way, since afterCheck and rename need to know that the right unit answered.
    if (current && current->bytes != unit->bytes && listUnit(*current))
        notify([](Listener& l) { l.unitsChanged(); });
    return current;
}

UnitController::RequestOutcome UnitController::whyNotAnswered(const std::string& unitId,
                                                              const std::optional<DiscoveredUnit>& record) const
{
    // anotherUnit needs both a record and a listed unit it does not match. Silence, or a unit that
    // left the list meanwhile, counts as noAnswer.
    const auto* unit = findUnit(unitId);
    return record && unit != nullptr && ! record->isSameUnitAs(*unit) ? RequestOutcome::anotherUnit : RequestOutcome::noAnswer;
}

// Reads the record at the unit's address before anything is sent there, so that a request does not
// reach a different unit that now holds the address. The unit must be listed when this is called,
// which identify and rename check first. On the owner's thread either `send` or `refused` then
// runs, not both.
void UnitController::afterCheck(const std::string& unitId,
                                std::function<void(UnitController&, const DiscoveredUnit&)> send,
                                std::function<void(UnitController&, RequestOutcome)> refused)
{
    const auto* unit = findUnit(unitId);
    const auto ip = ipToString(unit->ip());
    discovery->readRecord(ip, NetworkDiscovery::Budget::operatorRequest,
                          [toOwner = handOff(), unitId, send = std::move(send), refused = std::move(refused)](
                              const std::optional<DiscoveredUnit>& record) {
                              toOwner([unitId, record, send, refused](UnitController& self) {
                                  const auto current = self.recordAnswered(unitId, record);
                                  // Looked up again because the unit may have left while it was
                                  // asked, and recordAnswered may just have listed a newer record.
                                  // `send` works with the record as it is now.
                                  const auto* listed = self.findUnit(unitId);
                                  if (current && listed != nullptr)
                                      send(self, *listed);
                                  else
                                      refused(self, self.whyNotAnswered(unitId, record));
                              });
                          });
}

// ---- what the unit states ask of the controller ----

void UnitController::after(std::chrono::milliseconds delay, std::function<void(UnitStates&)> work)
{
    scheduler(delay, alive.guard<>([work = std::move(work)](UnitController& self) { work(self.states); }));
}

void UnitController::shownStateChanged()
{
    notify([](Listener& l) { l.shownStateChanged(); });
}

void UnitController::unitStateChanged(const std::string& unitId, bool reported)
{
    notify([&unitId, reported](Listener& l) { l.unitStateChanged(unitId, reported); });
}

void UnitController::unitReported(const std::string& unitId, bool firstOnLink)
{
    notify([&unitId, firstOnLink](Listener& l) { l.unitReported(unitId, firstOnLink); });
}

bool UnitController::canReach(const Unit& unit) const
{
    // A link the manager has no answer for counts as not verified.
    return links->linkVerified(unit.record().deviceType(), unit.id()).value_or(false);
}

// True means that the message was handed to a verified link, not that the unit received it.
bool UnitController::sendToUnit(const Unit& unit, const LinkMessage& message)
{
    if (! canReach(unit))
        return false;
    links->send(unit.record().deviceType(), unit.id(), message);
    return true;
}

// ---- the operator's actions ----

UnitController::ChangeOutcome UnitController::requestStatus(const std::string& unitId)
{
    auto* unit = listedUnit(unitId);
    if (unit == nullptr)
        return ChangeOutcome::notListed;
    if (! canReach(*unit))
        return ChangeOutcome::notLinked;
    states.requestStatus(*unit);
    // Here `sent` says only that the request was passed on. The report arrives later, through the
    // gate.
    return ChangeOutcome::sent;
}

std::string UnitController::describe(RequestOutcome outcome, const std::string& ip)
{
    switch (outcome)
    {
        case RequestOutcome::done: return {};
        case RequestOutcome::anotherUnit: return anotherUnitAnswers(ip);
        // These are named instead of left to a default, so a compiler can warn when a new outcome
        // has no text here.
        case RequestOutcome::notAsked:
        case RequestOutcome::noAnswer:
        case RequestOutcome::notTaken: break;
    }
    return "no answer";
}

UnitController::HandOff UnitController::handOff() const
{
    // The function returned holds no `this`, so a discovery answer can carry it to another thread
    // and use it even after the controller has gone.
    return [weak = alive.weak(), run = executor](std::function<void(UnitController&)> work) {
        run(weak.guard<>(std::move(work)));
    };
}

void UnitController::identify(const std::string& unitId, RequestDone done)
{
    auto* unit = listedUnit(unitId);
    if (unit == nullptr)
    {
        if (done)
            done(RequestOutcome::notAsked);
        return;
    }
    // Further calls while one is in flight send nothing: three quick calls make one request, and
    // all three callers get its outcome.
    if (unit->identifyCallers)
    {
        unit->identifyCallers->push_back(std::move(done)); // joins the request in flight
        return;
    }
    const auto callers = std::make_shared<std::vector<RequestDone>>();
    callers->push_back(std::move(done));
    unit->identifyCallers = callers;

    // Its callers learn the outcome even when the unit left the list meanwhile.
    const auto finish = [unitId, callers](UnitController& self, RequestOutcome outcome) {
        // The lists are compared because the unit may have left and been listed again with an
        // identify of its own, whose callers must stay in place.
        if (auto* listedNow = self.listedUnit(unitId); listedNow != nullptr && listedNow->identifyCallers == callers)
            listedNow->identifyCallers.reset();
        // Moved out before anyone is told, so a caller that asks for another identify starts a new
        // request and does not alter the list being walked.
        const auto told = std::move(*callers);
        callers->clear();
        for (const auto& caller : told)
            if (caller)
                caller(outcome);
    };
    afterCheck(
        unitId,
        [toOwner = handOff(), finish](UnitController& self, const DiscoveredUnit& checked) {
            self.discovery->identify(ipToString(checked.ip()), checked.deviceType(), [toOwner, finish](bool written) {
                toOwner([finish, written](UnitController& owner) {
                    // Done rests on the write alone; unlike a rename, no record is compared
                    // afterwards.
                    finish(owner, written ? RequestOutcome::done : RequestOutcome::noAnswer);
                });
            });
        },
        finish);
}

void UnitController::rename(const std::string& unitId, const std::string& newName, RequestDone done)
{
    auto* unit = listedUnit(unitId);
    // A second rename is refused while one is in flight, not joined as with identify, since the
    // two may ask for different names. The current name is compared in its converted form, the
    // same one that startLink passes to the links.
    if (unit == nullptr || newName.empty()
        || newName == ListingRules::textFromNetwork(unit->record().userName()).toStdString() || unit->renaming)
    {
        if (done)
            done(RequestOutcome::notAsked);
        return;
    }
    unit->renaming = true;
    const auto finish = [unitId, done](UnitController& self, RequestOutcome outcome) {
        if (auto* listedNow = self.listedUnit(unitId))
            listedNow->renaming = false;
        if (done)
            done(outcome);
    };
    afterCheck(
        unitId,
        [toOwner = handOff(), finish, unitId, newName](UnitController& self, const DiscoveredUnit& listed) {
            self.discovery->rename(ipToString(listed.ip()), newName, listed.deviceType(),
                                   [toOwner, finish, unitId, newName](const std::optional<DiscoveredUnit>& answered) {
                                       toOwner([answered, finish, unitId, newName](UnitController& owner) {
                                           // The answering record is listed first, so the list and
                                           // its listeners have the new name before the caller is
                                           // told. The unit's answer decides the outcome: asked
                                           // for "Stage left" and answering "Stage", it gives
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

void UnitController::carryOut(const std::string& unitId, const UnitCommand& command, CommandDone done)
{
    // A unit that is not listed is passed on as null, so a bad value is still reported before the
    // missing unit.
    if (const auto refusal = command.refusalFor(findUnit(unitId)))
    {
        if (done)
            done(*refusal);
        return;
    }
    // Plain `this` is enough in these two: UnitCommand::carryOut calls at most one of them before
    // it returns and keeps neither. The unit is passed by id, not by pointer.
    command.carryOut([this, unitId](StateChange change, ChangeDone told) { states.change(unitId, std::move(change), std::move(told)); },
                     [this, unitId](const ControlState& state, ChangeDone told) { states.replace(unitId, state, std::move(told)); },
                     std::move(done));
}

// ---- watching and adding units ----

void UnitController::setWatched(const std::string& unitId, bool watched)
{
    // The flag lives in the unit, so it is lost when the unit leaves the list and must be set
    // again after a new listing.
    if (auto* unit = listedUnit(unitId))
        states.setWatched(*unit, watched);
}

const char* UnitController::describe(ChangeOutcome outcome)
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
    // Reached only with a value outside the enumeration.
    return "unknown";
}

std::string UnitController::problemWithAddress(const std::string& text) const
{
    return UnitAddress::problemWith(text, discovery->localAddresses());
}

UnitController::AddOutcome UnitController::addUnitAt(const std::string& address)
{
    // Blocks the calling thread until the probe answers, so the answer must come on another
    // thread, and only once. The promise is shared because it cannot be copied, while
    // std::function needs a callback that can. The listing then runs on the calling thread, which
    // must be the owner's.
    auto answer = std::make_shared<std::promise<std::optional<DiscoveredUnit>>>();
    auto answered = answer->get_future();
    discovery->probe(address, [answer](const std::optional<DiscoveredUnit>& record) { answer->set_value(record); });
    return addAnsweredUnit(answered.get());
}

void UnitController::addUnitAt(const std::string& address, AddDone done)
{
    // Returns at once; the listing and `done` follow on the owner's thread when the probe has
    // answered.
    discovery->probe(address, [toOwner = handOff(), done](const std::optional<DiscoveredUnit>& answered) {
        toOwner([answered, done](UnitController& self) {
            const auto outcome = self.addAnsweredUnit(answered);
            if (done)
                done(outcome);
        });
    });
}

UnitController::AddOutcome UnitController::addAnsweredUnit(const std::optional<DiscoveredUnit>& record)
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

void UnitController::setRememberedAddresses(std::vector<std::string> addresses)
{
    // Tells no listener, unlike remember and forget. The new addresses are used from the next
    // sweep on, when startDiscoveryScan hands them to discovery.
    remembered.replace(std::move(addresses));
}

void UnitController::remember(const std::string& address)
{
    if (remembered.add(address))
        notify([](Listener& l) { l.rememberedAddressesChanged(); });
}

bool UnitController::isRemembered(const std::string& unitId) const
{
    const auto* unit = findUnit(unitId);
    // Addresses are remembered, not ids, so the answer follows the unit's present address and can
    // change when the unit moves.
    return unit != nullptr && remembered.contains(ipToString(unit->ip()));
}

void UnitController::forget(const std::string& unitId)
{
    const auto* unit = findUnit(unitId);
    // The address comes from the listed record, so this has no effect for a unit that is not
    // listed. A forgotten unit stays listed for now; only later sweeps stop asking that address
    // directly.
    if (unit != nullptr && remembered.remove(ipToString(unit->ip())))
        notify([](Listener& l) { l.rememberedAddressesChanged(); });
}
