/*
 * Applies edits to the system file on a worker thread and brings the results back to the owner's
 * thread. An operation gives run() a work step, which handles the files using only what it
 * captured, and a follow-up, which touches the supervisor and the caller's `done`. A Result holds
 * either a system or a problem text, and finish() gives the first to the supervisor and logs the
 * second. Saving a copy bypasses finish(), because the running system stays the same.
 */
#include "SystemEditing.h"

#include "base/AppLog.h"
#include "system/SystemFile.h"

#include <boost/asio/post.hpp>

SystemEditing::SystemEditing(SystemSupervisor& systemSupervisor, UnitController& remote,
                             UnitController::Executor ownerExecutor, SystemStore store)
    : supervisor(systemSupervisor), controller(remote), executor(std::move(ownerExecutor)), systemStore(std::move(store))
{
}

SystemEditing::~SystemEditing()
{
    // Ended before the wait, so that a result arriving while the worker winds down no longer
    // reaches this object.
    alive.end();
    worker.stop();
    worker.join();
}

void SystemEditing::run(std::function<Result()> work, std::function<void(SystemEditing&, const Result&)> then)
{
    worker.start();
    // The guard is made here, on the owner's thread, and called only inside what `back` runs. The
    // executor is captured as a copy, so the worker does not read this object's members.
    boost::asio::post(worker.context(), [work = std::move(work), back = executor,
                                         toOwner = alive.guard<const Result&>(std::move(then))]() {
        auto result = work();
        back([toOwner, result = std::move(result)] { toOwner(result); });
    });
}

void SystemEditing::finish(const Result& result, const Done& done)
{
    // The supervisor receives the new system before `done` runs, so a callback that looks at the
    // supervisor finds the edit applied.
    if (const auto* system = std::get_if<SystemModel>(&result))
        supervisor.setSystem(*system);
    else
        AppLog::getInstance().log(AppLog::oneLine("System not changed: " + std::get<std::string>(result)).c_str());
    if (done)
        done(std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : std::string());
}

void SystemEditing::edit(std::vector<SystemEdit::Edit> edits, Done done)
{
    run([store = systemStore, edits = std::move(edits)] { return store.edit(edits); },
        [done = std::move(done)](SystemEditing& self, const Result& result) { self.finish(result, done); });
}

void SystemEditing::adoptListed(Done done)
{
    SystemEdit::AddUnits adopt;
    // The list is read at the time of the call; a unit listed while the edit waits its turn is not
    // adopted.
    for (const auto& unit : controller.units())
        if (SystemModel::isSystemKind(unit.deviceType()))
            adopt.units.push_back({ unit.deviceId(), unit.deviceType() });
    edit({ adopt }, std::move(done));
}

// The order of the checks matters: the first two also protect the pointers that the later ones
// dereference.
std::string SystemEditing::problemWithReplacing(const std::string& oldMac, const std::string& newMac) const
{
    const auto* expected = supervisor.system().find(oldMac);
    if (expected == nullptr)
        return oldMac + " is not in the system";
    const auto* unit = controller.findUnit(newMac);
    if (unit == nullptr)
        return newMac + " is not listed";
    if (supervisor.system().find(newMac) != nullptr)
        return newMac + " is in the system already";
    if (unit->deviceType() != expected->kind)
        return newMac + " is another kind of unit";
    if (supervisor.stateOf(oldMac) != Supervision::State::missing)
        return (expected->role.empty() ? oldMac : expected->role) + " is not missing";
    return {};
}

void SystemEditing::replace(const std::string& oldMac, const std::string& newMac, Done done)
{
    const auto old = SystemModel::canonicalMac(oldMac);
    const auto replacement = SystemModel::canonicalMac(newMac);
    if (const auto problem = problemWithReplacing(old, replacement); ! problem.empty())
    {
        // A refusal calls `done` before replace() returns, whereas an edit that is started reports
        // later through the executor.
        if (done)
            done(problem);
        return;
    }
    // The unit is certain to be found, as the check above has just passed for the same MAC. Its
    // kind is read here because the controller is not used on the worker.
    const auto kind = controller.findUnit(replacement)->deviceType();
    run([store = systemStore, old, replacement, kind] { return store.edit({ SystemEdit::ReplaceMac { old, replacement, kind } }); },
        [done = std::move(done), old, replacement](SystemEditing& self, const Result& result) {
            // The supervisor hears of the swap only once the edit has succeeded, and before
            // finish() hands it the resulting system.
            if (std::holds_alternative<SystemModel>(result))
                self.supervisor.replaced(old, replacement);
            self.finish(result, done);
        });
}

void SystemEditing::saveCopy(const juce::File& file, Done done)
{
    // The system is copied at the call, so edits that finish later are not in the saved file.
    // Returning it merely signals success.
    run([copy = SystemStore(file), system = supervisor.system()]() -> Result {
            if (auto problem = copy.save(system); ! problem.empty())
                return problem;
            return system;
        },
        [done = std::move(done)](SystemEditing&, const Result& result) {
            if (done)
                done(std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : std::string());
        });
}

void SystemEditing::openFrom(const juce::File& file, Done done)
{
    run([from = SystemStore(file), store = systemStore]() -> Result {
            if (! from.file().existsAsFile())
                return "there is no file " + from.file().getFullPathName().toStdString();
            auto loaded = from.load();
            if (const auto* problem = std::get_if<std::string>(&loaded))
                return *problem;
            // The program's own file is replaced only after the chosen one has loaded, so a failed
            // load leaves it untouched.
            if (auto problem = store.save(std::get<SystemModel>(loaded)); ! problem.empty())
                return problem;
            return loaded;
        },
        [done = std::move(done)](SystemEditing& self, const Result& result) { self.finish(result, done); });
}
