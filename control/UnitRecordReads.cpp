/*
 * Plans when each linked unit's record is read again and judges the answers. A link's start
 * creates its plan, and one repeating turn collects the plans that are due and calls the read
 * callback for them; a link verified again is read at once, outside that schedule. Answers come in
 * through a separate call, which passes a record on only if it belongs to the listed unit.
 */
#include "UnitRecordReads.h"

#include "base/AppLog.h"

#include <algorithm>
#include <vector>

UnitRecordReads::UnitRecordReads(RecordReadTimings sync, Read reader, After scheduler, Clock clock)
    : recordTimings(sync),
      turnInterval(std::clamp(sync.readInterval / 30, std::chrono::milliseconds(10), std::chrono::milliseconds(1000))),
      read(std::move(reader)),
      after(std::move(scheduler)),
      now(std::move(clock))
{
}

std::string UnitRecordReads::anotherUnitAnswers(const std::string& ip)
{
    return "Another unit answers at " + ip;
}

void UnitRecordReads::linkStarted(const std::string& unitId)
{
    // A fresh plan replaces an old one, so the next verification counts as the first. It exists
    // even without regular reads, because linkChanged needs it.
    auto& plan = plans[unitId] = Plan {};
    if (! recordTimings.regularReads)
        return;
    // Each unit's schedule starts at a point of its own within the interval.
    const auto interval = recordTimings.readInterval;
    const auto offset = std::hash<std::string>()(unitId) % static_cast<size_t>(interval.count() + 1);
    plan.due = now() + std::chrono::milliseconds(offset);
    keepTurning();
}

void UnitRecordReads::linkChanged(const std::string& unitId, bool verified)
{
    const auto found = plans.find(unitId);
    if (found == plans.end())
        return;
    auto& plan = found->second;
    const bool again = verified && ! plan.verified && plan.verifiedBefore;
    plan.verified = verified;
    plan.verifiedBefore = plan.verifiedBefore || verified;
    // The first verification follows the record that listed the unit; a later one may follow a
    // restart under another name.
    if (again)
        read(unitId);
}

void UnitRecordReads::linkStopped(const std::string& unitId)
{
    plans.erase(unitId);
    anotherUnitLogged.erase(unitId);
}

void UnitRecordReads::keepTurning()
{
    if (turning)
        return;
    turning = true;
    after(turnInterval, [](UnitRecordReads& self) { self.turn(); });
}

void UnitRecordReads::turn()
{
    // Cleared first, or keepTurning below would return early and the turns would end.
    turning = false;
    const auto at = now();
    // Ids are collected first, since a read may stop a link and so erase from the map being
    // walked.
    std::vector<std::string> due;
    bool planned = false;
    for (auto& [unitId, plan] : plans)
    {
        if (plan.due == std::chrono::steady_clock::time_point {})
            continue;
        planned = true;
        if (plan.due > at)
            continue;
        due.push_back(unitId);
        // On its own schedule; one that fell far behind starts again from now.
        plan.due += recordTimings.readInterval;
        // With a 30 s interval, a read due at 10 s and seen at 10.4 s is next due at 40 s; seen at
        // 75 s, it is next due at 105 s.
        if (plan.due <= at)
            plan.due = at + recordTimings.readInterval;
    }
    for (const auto& unitId : due)
        if (plans.count(unitId) != 0) // a read may have stopped another unit's link
            read(unitId);
    if (planned)
        keepTurning();
}

std::optional<DiscoveredUnit> UnitRecordReads::answered(const DiscoveredUnit& listed, const std::optional<DiscoveredUnit>& record)
{
    if (! record)
        return std::nullopt;
    if (record->isSameUnitAs(listed))
        return record;
    // The insertion succeeds only the first time, so repeats stay silent until a scan starts or
    // the link stops.
    if (anotherUnitLogged.insert(listed.deviceId()).second)
    {
        const auto entry = anotherUnitAnswers(ipToString(listed.ip())) + " (" + record->deviceId() + ", not "
                         + listed.deviceId() + ")";
        AppLog::getInstance().log(entry.c_str());
    }
    return std::nullopt;
}
