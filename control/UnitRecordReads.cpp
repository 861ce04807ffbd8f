#include "UnitRecordReads.h"

#include "base/AppLog.h"

UnitRecordReads::UnitRecordReads(RecordReadTimings sync, Read reader, After scheduler)
    : recordTimings(sync), read(std::move(reader)), after(std::move(scheduler))
{
}

std::string UnitRecordReads::anotherUnitAnswers(const std::string& ip)
{
    return "Another unit answers at " + ip;
}

void UnitRecordReads::linkStarted(const std::string& unitId)
{
    plans[unitId] = Plan {};
    if (! recordTimings.regularReads)
        return;
    // Each unit's schedule starts at a point of its own within the interval.
    const auto interval = recordTimings.readInterval;
    const auto offset = std::hash<std::string>()(unitId) % static_cast<size_t>(interval.count() + 1);
    planRead(unitId, std::chrono::milliseconds(offset));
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

void UnitRecordReads::planRead(const std::string& unitId, std::chrono::milliseconds delay)
{
    const auto serial = ++plans[unitId].serial;
    after(delay, [unitId, serial](UnitRecordReads& self) { self.readDue(unitId, serial); });
}

void UnitRecordReads::readDue(const std::string& unitId, uint64_t serial)
{
    const auto found = plans.find(unitId);
    if (found == plans.end() || found->second.serial != serial)
        return; // its link was stopped (and perhaps started again) meanwhile
    read(unitId);
    planRead(unitId, recordTimings.readInterval);
}

std::optional<DiscoveredUnit> UnitRecordReads::answered(const DiscoveredUnit& listed, const std::optional<DiscoveredUnit>& record)
{
    if (! record)
        return std::nullopt;
    if (record->isSameUnitAs(listed))
        return record;
    if (anotherUnitLogged.insert(listed.deviceId()).second)
    {
        const auto entry = anotherUnitAnswers(ipToString(listed.ip())) + " (" + record->deviceId() + ", not "
                         + listed.deviceId() + ")";
        AppLog::getInstance().log(entry.c_str());
    }
    return std::nullopt;
}
