/*
 * Runs the controller's event loop step by step for commands that work on the units of a sweep.
 * The sweep comes first, as it fills the controller's unit list; only it throws. The later waits
 * simply run out, and callers learn who is missing from whyUnknown or from a gap in the reports
 * map. Listening to the controller throughout lets it tell a new report from a state already
 * known.
 */
#include "SweepSession.h"

#include "control/RememberedAddresses.h"
#include "settings/UserSettings.h"

#include <algorithm>

namespace
{
    // The addresses the program remembers, from its own settings file. The file is only read:
    // nothing is set on the settings object, so it never writes the file back.
    std::vector<std::string> rememberedAddresses()
    {
        UserSettings settings;
        return RememberedAddresses::fromText(settings.values().getValue(RememberedAddresses::key));
    }

    std::string seconds(std::chrono::milliseconds wait)
    {
        // Whole seconds only: 5000 ms gives "5 s", and 3500 ms would give "3 s".
        return std::to_string(wait.count() / 1000) + " s";
    }
}

SweepSession::SweepSession(UnitController& remote, EventLoop& tasks) : controller(remote), loop(tasks)
{
    controller.addListener(this);
}

SweepSession::~SweepSession()
{
    // The controller must outlive the session, and must not call it once it is gone.
    controller.removeListener(this);
}

void SweepSession::unitStateChanged(const std::string& unitId, bool reported)
{
    if (reported)
        ++reportCounts[unitId];
}

void SweepSession::sweep()
{
    controller.setRememberedAddresses(rememberedAddresses());
    controller.scan();
    // The sweep ends by itself: about 1 s on an empty network, some 6 s on a show network.
    loop.runUntil([this] { return ! controller.isScanning(); }, std::chrono::minutes(1));
    // The wait also returns when its minute is over, so the scan is asked again.
    if (controller.isScanning())
        throw CommandFailure { exitNoUnit, "the scan did not end within a minute" };
    if (controller.units().empty())
        throw CommandFailure { exitNoUnit, "no RVX unit answered on the computer's networks or at the remembered addresses" };
}

void SweepSession::awaitStates(const std::vector<std::string>& unitIds)
{
    const auto all = [&](auto&& holds) { return std::all_of(unitIds.begin(), unitIds.end(), holds); };
    loop.runUntil([&] { return all([this](const auto& id) { return controller.isLinkVerified(id); }); }, linkWait);
    loop.runUntil(
        [&] {
            // A unit without a link counts as done here, so it does not hold up the others.
            return all([this](const auto& id) {
                return ! controller.isLinkVerified(id) || controller.knownState(id).has_value();
            });
        },
        reportWait);
}

std::string SweepSession::whyUnknown(const std::string& unitId) const
{
    if (controller.knownState(unitId))
        return {};
    return controller.isLinkVerified(unitId) ? noReport() : noLink();
}

std::string SweepSession::noLink()
{
    return "link not verified within " + seconds(linkWait);
}

std::string SweepSession::noReport()
{
    return "no status report within " + seconds(reportWait);
}

std::map<std::string, ControlState> SweepSession::reports(const std::vector<std::string>& unitIds)
{
    std::map<std::string, size_t> before;
    for (const auto& id : unitIds)
    {
        // The count is taken before the request: at 1 now, only a second report makes it 2 and
        // counts as the answer.
        before[id] = reportCounts[id];
        controller.requestStatus(id);
    }
    const auto reported = [&](const std::string& id) { return reportCounts[id] > before[id]; };
    loop.runUntil([&] { return std::all_of(unitIds.begin(), unitIds.end(), reported); }, reportWait);

    std::map<std::string, ControlState> answers;
    // A known state alone may be older than the request, so the new report is required too.
    for (const auto& id : unitIds)
        if (const auto state = controller.knownState(id); reported(id) && state)
            answers[id] = *state;
    return answers;
}
