/*
 * Takes the listed units' known states into a preset and later sends them back through the
 * controller. A recall runs in two steps: plan decides, without sending anything, which listed
 * unit stands for each stored one, and recall then sends to those that are linked. Both keep one
 * entry per stored unit, in the preset's order, so the results can be counted and explained
 * afterwards. recallNamed runs the whole chain from the stored file to the log line.
 */
#include "PresetActions.h"

#include "base/AppLog.h"
#include "control/ListingRules.h"

#include <algorithm>

namespace PresetActions
{
    Preset capture(const UnitController& controller, const std::string& name, const SystemModel* system)
    {
        Preset preset;
        preset.name = name;
        for (const auto& listed : controller.units())
        {
            // A unit whose state is not known is left out, so a recall never sends it an invented
            // one.
            const auto state = controller.knownState(listed.deviceId());
            if (! state)
                continue;
            Preset::Unit unit;
            unit.mac = listed.deviceId();
            unit.type = listed.deviceType();
            unit.name = ListingRules::textFromNetwork(listed.userName()).toStdString();
            unit.ip = ipToString(listed.ip());
            // Without a system, or for a unit the system does not hold, the role stays empty and
            // the unit can later be matched by MAC only.
            if (const auto* expected = system != nullptr ? system->find(unit.mac) : nullptr)
                unit.role = expected->role;
            unit.state = state->limitedTo(channelCountForDeviceType(unit.type));
            preset.units.push_back(unit);
        }
        return preset;
    }

    const char* describe(Presence presence)
    {
        switch (presence)
        {
            case Presence::linked: return "here and linked";
            case Presence::notLinked: return "here, not linked";
            case Presence::absent: return "absent";
        }
        // Reached only by a value outside the enumeration; the switch has no default, so a
        // compiler can warn when a new enumerator lacks a case.
        return "absent";
    }

    std::vector<PlannedUnit> plan(const Preset& preset, const UnitController& controller, const SystemModel* system)
    {
        const auto inPreset = [&preset](const std::string& mac) {
            return std::any_of(preset.units.begin(), preset.units.end(), [&mac](const auto& u) { return u.mac == mac; });
        };
        // The unit that stands for `stored`: itself, or the one playing its role now.
        const auto standIn = [&](const Preset::Unit& stored) -> const DiscoveredUnit* {
            // The MAC wins: the role is tried only when the stored unit itself is not listed.
            if (const auto* listed = controller.findUnit(stored.mac))
                return listed;
            // An empty role means none, so it is never looked up.
            const auto* role = system != nullptr && ! stored.role.empty() ? system->findByRole(stored.role) : nullptr;
            // Keeps one unit from standing for two. If the preset holds A as "Sub L" and B as "Sub
            // R", and B plays "Sub L" now that A is gone, B gets only its own stored state and A
            // is absent.
            if (role == nullptr || inPreset(role->mac))
                return nullptr;
            return controller.findUnit(role->mac);
        };
        std::vector<PlannedUnit> planned;
        for (const auto& stored : preset.units)
        {
            PlannedUnit entry { stored, Presence::absent, {} };
            // The type must match even when the MAC does; a unit of another type leaves the entry
            // absent, with no unit id.
            if (const auto* listed = standIn(stored); listed != nullptr && listed->deviceType() == stored.type)
            {
                // The id of the unit found, which differs from stored.mac when another unit stands
                // in. recall sends to this one.
                entry.unitId = listed->deviceId();
                entry.presence = controller.isLinkVerified(entry.unitId) ? Presence::linked : Presence::notLinked;
            }
            planned.push_back(entry);
        }
        return planned;
    }

    std::vector<Result> recall(const std::vector<PlannedUnit>& plan, UnitController& controller)
    {
        std::vector<Result> results;
        for (const auto& entry : plan)
        {
            // The outcome starts as the presence text and stays so for a unit that is sent
            // nothing.
            Result result { entry, false, describe(entry.presence) };
            if (entry.presence == Presence::linked)
            {
                // Checked again: the link may have gone since the plan was shown.
                // Told at once (a whole state).
                controller.carryOut(entry.unitId, UnitCommand::wholeState(entry.stored.state), [&](const CommandOutcome& outcome) {
                    // Writes into this pass's local result by reference, which relies on the
                    // callback running before carryOut returns. A later call would miss the copy
                    // stored below and write to a dead object.
                    result.sent = outcome.isSent();
                    result.outcome = UnitController::describe(outcome.change);
                });
            }
            results.push_back(result);
        }
        return results;
    }

    size_t countSent(const std::vector<Result>& results)
    {
        return static_cast<size_t>(std::count_if(results.begin(), results.end(), [](const Result& r) { return r.sent; }));
    }

    // Meant for results in which nothing was sent: it does not look at `sent`, so a linked unit
    // that did get its state would be reported as refused.
    std::string whyNothingSent(const std::vector<Result>& results)
    {
        if (results.empty())
            return "it holds no units";
        size_t notLinked = 0, absent = 0;
        // Holds the first refusal only; later ones are dropped.
        std::string refused;
        for (const auto& result : results)
        {
            if (result.unit.presence == Presence::notLinked)
                ++notLinked;
            else if (result.unit.presence == Presence::absent)
                ++absent;
            else if (refused.empty())
                refused = result.outcome;
        }
        // A refusal outranks the counts: with one linked unit refused and two absent, only the
        // refusal is told.
        if (! refused.empty())
            return "its units here and linked were refused (" + refused + ")";
        // For a single absent unit this reads "none of its 1 unit is here and linked (0 not
        // linked, 1 absent)".
        return "none of its " + std::to_string(results.size()) + (results.size() == 1 ? " unit" : " units")
               + " is here and linked (" + std::to_string(notLinked) + " not linked, " + std::to_string(absent)
               + " absent)";
    }

    NamedRecall recallNamed(const PresetStore& store, const std::string& name, UnitController& controller,
                            const std::string& from, const SystemModel* system)
    {
        auto loaded = store.load(name);
        // A preset that could not be loaded ends here, with no log line and a unit count of 0.
        if (const auto* reason = std::get_if<std::string>(&loaded))
            return { "preset \"" + name + "\": " + *reason, 0, 0 };
        const auto results = recall(plan(std::get<Preset>(loaded), controller, system), controller);
        const auto sent = countSent(results);
        AppLog::getInstance().log(("Preset \"" + name + "\" recalled " + from + ": " + std::to_string(sent) + " of "
                                   + std::to_string(results.size()) + " units sent their state")
                                      .c_str());
        // A partial recall counts as success: one of three units sent gives an empty error, sent 1
        // and units 3.
        if (sent == 0)
            return { "preset \"" + name + "\": nothing sent: " + whyNothingSent(results), 0, results.size() };
        return { {}, sent, results.size() };
    }
}
