/*
 * Carries out one edit on a system in memory and answers with an empty string or the reason for
 * refusing it. apply hands the variant to an Applier, and the overload for the edit's type works
 * directly on the caller's model. The overloads that can refuse make their checks first and change
 * the model last, which is how a refused edit leaves it as it was. MACs are put into canonical
 * form before they are compared, because the model's lookups compare plain text.
 */
#include "SystemEdit.h"

#include "base/AppLog.h"

#include <algorithm>

namespace
{
    std::string notInSystem(const std::string& mac)
    {
        return "no unit " + AppLog::oneLine(mac) + " in the system";
    }

    struct Applier
    {
        SystemModel& system;

        // The pointer leads into system.units, so it holds only until that list grows, shrinks or
        // is replaced. `problem` is written only when no unit is found.
        SystemModel::Unit* unitAt(const std::string& mac, std::string& problem) const
        {
            auto* unit = system.find(SystemModel::canonicalMac(mac));
            if (unit == nullptr)
                problem = notInSystem(mac);
            return unit;
        }

        std::string operator()(const SystemEdit::SetRole& edit) const
        {
            std::string problem;
            auto* unit = unitAt(edit.mac, problem);
            if (unit == nullptr)
                return problem;
            if (problem = SystemModel::checkRole(edit.role); ! problem.empty())
                return problem;
            // A unit may be given the role it already has, as the holder is then the unit itself.
            // findByRole gives null for "", so taking a role away does not collide with other
            // units that have none.
            if (const auto* holder = system.findByRole(edit.role); holder != nullptr && holder != unit)
                return "the role \"" + edit.role + "\" is " + holder->mac + "'s";
            unit->role = edit.role;
            return {};
        }

        std::string operator()(const SystemEdit::SetChannelName& edit) const
        {
            std::string problem;
            auto* unit = unitAt(edit.mac, problem);
            if (unit == nullptr)
                return problem;
            // The limit is the channel count of the unit's kind, not the size of the array, since
            // check refuses a name beyond it. Channel 1 is index 0.
            if (edit.channel < 1 || edit.channel > unit->channels())
                return "unit " + unit->mac + " has channels 1 to " + std::to_string(unit->channels());
            if (problem = SystemModel::checkChannelName(edit.name); ! problem.empty())
                return problem;
            unit->channelNames[static_cast<size_t>(edit.channel - 1)] = edit.name;
            return {};
        }

        std::string operator()(const SystemEdit::AddUnits& edit) const
        {
            // Works on a copy that replaces the list only at the end: if the third of five entries
            // is refused, the first two are not left behind in the system.
            auto units = system.units;
            for (const auto& listed : edit.units)
            {
                const auto mac = SystemModel::canonicalMac(listed.mac);
                if (mac.empty())
                    return "\"" + AppLog::oneLine(listed.mac) + "\" is not a MAC address";
                if (! SystemModel::isSystemKind(listed.kind))
                    return "unit " + mac + " is not an RVX16 or RVX24";
                // Searching the copy means a MAC listed twice in one edit is added once. Known
                // units are skipped before the size check, so listing them again succeeds even
                // when the system is full.
                const auto known = std::find_if(units.begin(), units.end(), [&](const auto& unit) { return unit.mac == mac; });
                if (known != units.end())
                    continue;
                if (units.size() >= SystemModel::maxUnits)
                    return "a system holds at most " + std::to_string(SystemModel::maxUnits) + " units";
                SystemModel::Unit unit;
                unit.mac = mac;
                unit.kind = listed.kind;
                units.push_back(std::move(unit));
            }
            system.units = std::move(units);
            return {};
        }

        std::string operator()(const SystemEdit::ForgetUnit& edit) const
        {
            const auto mac = SystemModel::canonicalMac(edit.mac);
            auto& units = system.units;
            const auto found = std::find_if(units.begin(), units.end(), [&](const auto& unit) { return unit.mac == mac; });
            if (mac.empty() || found == units.end())
                return notInSystem(edit.mac);
            units.erase(found);
            return {};
        }

        std::string operator()(const SystemEdit::ReplaceMac& edit) const
        {
            std::string problem;
            auto* unit = unitAt(edit.oldMac, problem);
            if (unit == nullptr)
                return problem;
            const auto newMac = SystemModel::canonicalMac(edit.newMac);
            if (newMac.empty())
                return "\"" + AppLog::oneLine(edit.newMac) + "\" is not a MAC address";
            // This also refuses a swap to the unit's own MAC, since find then returns that same
            // unit.
            if (system.find(newMac) != nullptr)
                return "unit " + newMac + " is in the system already";
            if (edit.newKind != unit->kind)
                return "unit " + newMac + " is not an " + shortDeviceTypeName(unit->kind);
            unit->mac = newMac;
            return {};
        }

        std::string operator()(const SystemEdit::SetRestoreOnReturn& edit) const
        {
            system.restoreOnReturn = edit.on;
            return {};
        }
    };
}

// The visitor needs an overload for each type in Edit: adding a type there without one here does
// not compile.
std::string SystemEdit::apply(SystemModel& system, const Edit& edit)
{
    return std::visit(Applier { system }, edit);
}
