#pragma once

#include "supervision/SystemSupervisor.h"
#include "system/FileWatch.h"
#include "system/SystemStore.h"

#include <juce_events/juce_events.h>

#include <string>

// The system the program runs with: the system file (by default system.json in the per-user
// folder) read when made and again whenever it changed on disk (rvx-remote edited it; looked at
// every second, so an edit is taken up within 2 s), and handed to the supervisor. A file that
// cannot be read leaves the last system read in effect (none at the start), with one log entry
// per problem. On the message thread.
class SystemControl : private juce::Timer
{
public:
    explicit SystemControl(SystemSupervisor& supervisor, SystemStore store = SystemStore());
    ~SystemControl() override;

    SystemControl(const SystemControl&) = delete;
    SystemControl& operator=(const SystemControl&) = delete;

    const SystemStore& store() const { return systemStore; }
    // Why the file could not be read the last time it changed; empty when it was.
    const std::string& readProblem() const { return problem; }

private:
    void timerCallback() override;
    void load();

    SystemSupervisor& supervisor;
    SystemStore systemStore;
    FileWatch watch;
    std::string problem;
};
