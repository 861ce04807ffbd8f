#pragma once

#include "supervision/SystemEditing.h"
#include "supervision/SystemSupervisor.h"
#include "system/FileWatch.h"
#include "system/KnownStateStore.h"
#include "system/SystemStore.h"

#include <juce_events/juce_events.h>

#include <string>

// The system the program runs with: the system file (by default system.json in the per-user
// folder) read when made and again whenever it changed on disk (rvx-remote edited it; looked at
// every second, so an edit is taken up within 2 s), and handed to the supervisor. A file that
// cannot be read leaves the last system read in effect (none at the start), with one log entry
// per problem. The same for the state file beside it (the units' last known states): read at the
// start as an earlier run's, taken up when rvx-remote changed it, and written with what the
// supervisor learns (KnownStateWriter: at most every 5 s; what is left when this goes). The
// front ends edit the system through its SystemEditing. On the message thread.
class SystemControl : private juce::Timer, private SystemSupervisor::Listener
{
public:
    SystemControl(SystemSupervisor& supervisor, UnitController& controller, UnitController::Executor executor,
                  SystemStore store = SystemStore(), KnownStateStore states = KnownStateStore());
    ~SystemControl() override;

    SystemControl(const SystemControl&) = delete;
    SystemControl& operator=(const SystemControl&) = delete;

    const SystemStore& store() const { return systemStore; }
    SystemAccess access() { return { supervisor, editing }; }
    // Why the file could not be read the last time it changed; empty when it was.
    const std::string& readProblem() const { return problem; }

private:
    void timerCallback() override;
    void knownStateChanged(const std::string& mac, const KnownStates::Known& known) override;
    void load();
    void loadStates(bool atStart);
    void tellOnce(std::string& last, const std::string& why, const juce::File& file);

    SystemSupervisor& supervisor;
    SystemStore systemStore;
    FileWatch watch;
    std::string problem;
    KnownStateStore stateStore;
    FileWatch stateWatch;
    KnownStateWriter stateWriter;
    std::string stateProblem;
    std::string writeProblem;
    SystemEditing editing;
};
