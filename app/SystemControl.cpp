/*
 * Carries the system file and the state file to the supervisor, at the start and then from a
 * one-second timer that polls a watch on each. States the supervisor reports go the other way,
 * through knownStateChanged() into a writer that the same timer drives. Problems with reading and
 * writing are kept apart, so that one does not hide another.
 */
#include "SystemControl.h"

#include "base/AppLog.h"
#include "system/SystemFile.h"

SystemControl::SystemControl(SystemSupervisor& systemSupervisor, UnitController& controller,
                             UnitController::Executor executor, SystemStore store, KnownStateStore states)
    : supervisor(systemSupervisor),
      systemStore(std::move(store)),
      watch(systemStore.file(), SystemFile::maxFileBytes),
      stateStore(states),
      stateWatch(stateStore.file(), KnownStates::maxFileBytes),
      stateWriter(std::move(states)),
      editing(supervisor, controller, std::move(executor), systemStore)
{
    // Both loads come before addListener(), so that nothing reported during them is recorded for
    // writing.
    loadStates(true);
    load();
    supervisor.addListener(this);
    startTimer(1000);
}

SystemControl::~SystemControl()
{
    // Timer and listener go first, so that nothing is recorded after the last flush.
    stopTimer();
    supervisor.removeListener(this);
    tellOnce(writeProblem, stateWriter.flush(), stateStore.file());
}

void SystemControl::timerCallback()
{
    if (watch.poll())
        load();
    // poll() says nothing while it waits to write: only a write's outcome counts.
    if (auto why = stateWriter.poll(); ! why.empty() || ! stateWriter.hasPending())
        tellOnce(writeProblem, why, stateStore.file());
    if (stateWatch.poll())
        loadStates(false);
}

void SystemControl::knownStateChanged(const std::string& mac, const KnownStates::Known& known)
{
    stateWriter.record(mac, known);
}

void SystemControl::loadStates(bool atStart)
{
    auto loaded = stateStore.load();
    if (auto* why = std::get_if<std::string>(&loaded))
        return tellOnce(stateProblem, *why, stateStore.file());
    // Forgotten after a good read, so that the same problem is logged again if it returns.
    stateProblem.clear();
    if (atStart)
        supervisor.takeEarlierStates(std::get<KnownStates>(loaded));
    else
        supervisor.takeStatesFromFile(std::get<KnownStates>(loaded), stateWriter.pendingMacs());
}

void SystemControl::tellOnce(std::string& last, const std::string& why, const juce::File& file)
{
    if (! why.empty() && why != last)
        AppLog::getInstance().log(
            AppLog::oneLine("File " + file.getFullPathName().toStdString() + " not read or written: " + why).c_str());
    // Also set when empty: the same reason twice in a row gives one entry, but with a success in
    // between it gives two.
    last = why;
}

void SystemControl::load()
{
    auto loaded = systemStore.load();
    if (auto* why = std::get_if<std::string>(&loaded))
    {
        if (*why != problem)
            AppLog::getInstance().log(AppLog::oneLine("System file " + systemStore.file().getFullPathName().toStdString()
                                                      + " not read: " + *why).c_str());
        problem = *why;
        // Returns before setSystem(), so the supervisor keeps the system it has.
        return;
    }
    problem.clear();
    supervisor.setSystem(std::get<SystemModel>(loaded));
}
