#pragma once

#include "SystemSupervisor.h"

#include "base/AliveToken.h"
#include "base/IoThread.h"
#include "system/SystemEdit.h"
#include "system/SystemStore.h"

#include <functional>
#include <string>
#include <variant>
#include <vector>

// The running program's edits of its system, for every front end (the System window, OSC): each
// is applied to the system file under its lock (SystemStore::edit, so rvx-remote editing at the
// same time loses nothing) on a thread of its own, since that waits for the disk and the lock;
// the system that results goes to the supervisor on the owner's thread at once, not at the next
// look at the file. Edits run one after the other, in the order asked. Every call and every
// `done` on the owner's thread; `done` learns "" or why nothing changed.
class SystemEditing
{
public:
    using Done = std::function<void(const std::string& problem)>;

    SystemEditing(SystemSupervisor& supervisor, UnitController& controller, UnitController::Executor executor,
                  SystemStore store = SystemStore());
    // Waits for an edit being written (at most the lock's time-out and the write); those not
    // begun are dropped, and no `done` is told.
    ~SystemEditing();

    SystemEditing(const SystemEditing&) = delete;
    SystemEditing& operator=(const SystemEditing&) = delete;

    const SystemStore& store() const { return systemStore; }

    void edit(std::vector<SystemEdit::Edit> edits, Done done = {});
    // "Adopt the units listed now": each listed RVX16 or RVX24 not in the system joins it.
    void adoptListed(Done done = {});
    // "Use this unit as Sub L": the role of the expected unit `oldMac` (missing) goes to the
    // listed unit `newMac` (unexpected, of the same kind), which then gets the role's last known
    // state as one complete state. Refused when the units are not so.
    void replace(const std::string& oldMac, const std::string& newMac, Done done = {});
    // Save as: the system as it is now, written to `file` (the program goes on with its own).
    void saveCopy(const juce::File& file, Done done = {});
    // Open: the system in `file` becomes the program's (its system file replaced).
    void openFrom(const juce::File& file, Done done = {});

    // Why `oldMac` cannot be replaced by `newMac` now; empty when it can.
    std::string problemWithReplacing(const std::string& oldMac, const std::string& newMac) const;

private:
    using Result = std::variant<SystemModel, std::string>;
    // Runs `work` on the editing thread, then `then` with its result on the owner's thread.
    void run(std::function<Result()> work, std::function<void(SystemEditing&, const Result&)> then);
    void finish(const Result& result, const Done& done);

    SystemSupervisor& supervisor;
    UnitController& controller;
    const UnitController::Executor executor;
    const SystemStore systemStore;
    AliveToken<SystemEditing> alive { *this };
    IoThread worker { 1 };
};

// What a front end needs of the running program's system: its supervision and its edits.
struct SystemAccess
{
    SystemSupervisor& supervisor;
    SystemEditing& editing;
};
