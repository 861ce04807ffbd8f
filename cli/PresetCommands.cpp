/*
 * Lists, saves and recalls presets, giving each result as JSON and as text together. Saving sweeps
 * the network, waits for states, captures them and writes the file; recalling reads the file
 * first, then sweeps, plans, sends, and compares each unit's report with what it was sent. Both
 * make the LoopController before the SweepSession, so the session stops listening before its
 * controller is destroyed. Errors leave as exceptions, and a recall that got as far as its units
 * throws its finished result along with the failure.
 */
#include "PresetCommands.h"

#include "Output.h"
#include "SweepSession.h"

#include "control/ListingRules.h"
#include "presets/PresetActions.h"
#include "system/SystemStore.h"

#include <algorithm>
#include <iostream>
#include <variant>

namespace
{
    juce::String quoted(const std::string& name)
    {
        return "\"" + juce::String(juce::CharPointer_UTF8(name.c_str())) + "\"";
    }

    // An empty text from Preset::checkName means the name is good. Save and recall call this
    // first, so a bad name ends the command before a file is looked at or a sweep is started.
    void checkName(const std::string& name)
    {
        if (const auto problem = Preset::checkName(name); ! problem.empty())
            throw CommandFailure { exitBadArguments, "'" + name + "' cannot name a preset: " + problem };
    }

    // The program's system, for the roles a preset keeps and matches; none when its file cannot
    // be read (the presets work without it).
    SystemModel systemOnFile()
    {
        auto system = SystemStore().load();
        return std::holds_alternative<SystemModel>(system) ? std::get<SystemModel>(system) : SystemModel {};
    }

    juce::var withProperties(juce::var json, std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        // A var shares its object instead of copying it, so the properties are also set on the
        // object the caller holds. The json must hold an object, as getDynamicObject gives null
        // for anything else.
        for (const auto& [name, value] : properties)
            json.getDynamicObject()->setProperty(name, value);
        return json;
    }

    juce::String unitCount(size_t count)
    {
        return juce::String(static_cast<int>(count)) + (count == 1 ? " unit" : " units");
    }

    // A listed unit as a preset names it, without its state.
    Preset::Unit describedUnit(const DiscoveredUnit& listed)
    {
        // The state keeps its default value, so the result suits presetUnitLine, which does not
        // read it, and not presetUnitJson.
        Preset::Unit unit;
        unit.mac = listed.deviceId();
        unit.type = listed.deviceType();
        unit.name = ListingRules::textFromNetwork(listed.userName()).toStdString();
        unit.ip = ipToString(listed.ip());
        return unit;
    }

    // What the controller sends for `state`: the kind's channel count, no channel beyond it muted.
    ControlState fitted(const ControlState& state, VexaDeviceTypes type)
    {
        // Recall compares the unit's report with this and not with the stored state: a stored mute
        // on a channel the kind does not have could never show up in a report, and the unit would
        // never count as confirmed.
        return state.limitedTo(channelCountForDeviceType(type));
    }

    // One recalled unit as it is printed.
    struct Recalled
    {
        PresetActions::Result result;
        // True only when a report came after the request and equals the state sent; it stays false
        // for a unit that was sent nothing.
        bool confirmed = false;
        std::string reason; // when here and not sent and confirmed
    };

    const char* presenceName(PresetActions::Presence presence)
    {
        switch (presence)
        {
            case PresetActions::Presence::linked: return "linked";
            case PresetActions::Presence::notLinked: return "notLinked";
            case PresetActions::Presence::absent: return "absent";
        }
        // Reached only by a value outside the three enumerators.
        return "absent";
    }

    juce::String recalledText(const Recalled& unit)
    {
        // Gives two lines: the unit's columns, then, indented, its presence and what happened to
        // it, for example "sent muted 1 3, attenuation -30.0 dB, confirmed". The reason goes
        // through textLine, as it can hold text from outside.
        const auto& result = unit.result;
        juce::String line = juce::String(PresetActions::describe(result.unit.presence)) + ": ";
        if (result.sent)
            line << "sent " << Output::describe(result.unit.stored.state) << ", "
                 << (unit.confirmed ? "confirmed" : "not confirmed: " + Output::textLine(unit.reason));
        else
            line << "nothing sent" << (unit.reason.empty() ? "" : " (" + Output::textLine(unit.reason) + ")");
        return Output::presetUnitLine(result.unit.stored) + "\n  " + line;
    }

    juce::var recalledJson(const Recalled& unit)
    {
        const auto& result = unit.result;
        auto json = withProperties(Output::presetUnitJson(result.unit.stored),
                                   { { "presence", presenceName(result.unit.presence) },
                                     { "sent", result.sent },
                                     { "confirmed", unit.confirmed } });
        // The key is left out when there is no reason, as for a confirmed or an absent unit, so a
        // program reading this must treat it as optional.
        if (! unit.reason.empty())
            json.getDynamicObject()->setProperty("reason", juce::String(unit.reason));
        return json;
    }
}

namespace PresetCommands
{
    CommandResult list(const PresetStore& store, const juce::File& folder)
    {
        juce::Array<juce::var> presets;
        juce::StringArray lines;
        for (const auto& name : store.names())
        {
            // Each preset is loaded in full to learn whether it can be read. One that cannot
            // becomes an entry with its reason and does not stop the listing.
            const auto loaded = store.load(name);
            auto* entry = new juce::DynamicObject();
            entry->setProperty("name", juce::String(juce::CharPointer_UTF8(name.c_str())));
            entry->setProperty("readable", std::holds_alternative<Preset>(loaded));
            // A file's name and the reason it cannot be read are outside text.
            auto line = Output::textLine(juce::String(juce::CharPointer_UTF8(name.c_str())))
                            .paddedRight(' ', Preset::maxNameLength + 2);
            if (const auto* preset = std::get_if<Preset>(&loaded))
            {
                entry->setProperty("unitCount", static_cast<int>(preset->units.size()));
                line << unitCount(preset->units.size());
            }
            else
            {
                // The load result holds either a preset or the reason as a string, so this get
                // cannot fail in the else branch. An entry therefore has either "unitCount" or
                // "reason", not both.
                const auto& reason = std::get<std::string>(loaded);
                entry->setProperty("reason", juce::String(reason));
                line << "unreadable: " << Output::textLine(juce::String(reason));
            }
            presets.add(juce::var(entry));
            lines.add(line);
        }
        auto* json = new juce::DynamicObject();
        json->setProperty("folder", folder.getFullPathName());
        json->setProperty("presets", presets);
        // Only the text gets this line; in the JSON an empty folder shows as an empty "presets"
        // array.
        if (lines.isEmpty())
            lines.add("no presets in " + folder.getFullPathName());
        return { juce::var(json), lines.joinIntoString("\n") };
    }

    CommandResult save(const PresetStore& store, const std::string& name, bool replace)
    {
        checkName(name);
        // Made in one place because a name in use can come to light twice: here before the sweep,
        // and again when the file is written.
        const auto exists = [&] {
            return CommandFailure { exitPresetExists, "a preset named " + quoted(name).toStdString()
                                                          + " exists (--replace replaces it)" };
        };
        // Remembered from before the write, since afterwards the name exists either way; it
        // decides between "saved" and "replaced" in the output.
        const bool existed = store.exists(name);
        if (existed && ! replace)
            throw exists();

        LoopController remote;
        SweepSession session(remote.controller, remote.loop);
        session.sweep();
        std::vector<std::string> ids;
        for (const auto& unit : remote.controller.units())
            ids.push_back(unit.deviceId());
        // Returns after at most about 8 s (5 s for links, 3 s for reports) even if some units stay
        // silent. That is no error here: the loop below asks whyUnknown about each unit.
        session.awaitStates(ids);

        const auto system = systemOnFile();
        const auto preset = PresetActions::capture(remote.controller, name, &system);
        juce::Array<juce::var> leftOut;
        juce::StringArray leftOutLines;
        for (const auto& listed : remote.controller.units())
        {
            // An empty reason means the unit's state is known. The others are only collected here,
            // because they are printed as warnings after a successful save but become part of the
            // error text when nothing can be saved.
            const auto reason = session.whyUnknown(listed.deviceId());
            if (reason.empty())
                continue;
            leftOut.add(withProperties(Output::unitJson(listed), { { "reason", juce::String(reason) } }));
            // A unit without a name would leave the padding of the address column at the end of
            // the line; trimEnd removes it before the colon.
            leftOutLines.add(Output::presetUnitLine(describedUnit(listed)).trimEnd() + ": " + reason);
        }
        if (preset.units.empty())
        {
            // One verified link is enough to change the exit code. With three units found and one
            // of them linked but silent, the failure is exitNotConfirmed; with none linked it is
            // exitLinkNotVerified.
            const bool anyLinked = std::any_of(ids.begin(), ids.end(), [&](const auto& id) {
                return remote.controller.isLinkVerified(id);
            });
            throw CommandFailure { anyLinked ? exitNotConfirmed : exitLinkNotVerified,
                                   "nothing saved: the state of none of the " + unitCount(ids.size()).toStdString()
                                       + " found is known (" + leftOutLines.joinIntoString("; ").toStdString() + ")" };
        }

        // An empty text means the file was written.
        if (const auto problem = store.save(preset, replace); ! problem.empty())
        {
            // The name was free before the sweep, so if it exists now the preset appeared in the
            // meantime. That is reported as a name in use, not as a file error.
            if (! replace && store.exists(name))
                throw exists();
            throw CommandFailure { exitPresetFile, "preset " + quoted(name).toStdString() + " not saved: " + problem };
        }
        // Standard error keeps these lines out of the result, so JSON on standard output stays one
        // document. They come only after the save has succeeded.
        for (const auto& line : leftOutLines)
            std::cerr << "rvx-remote: left out of the preset: " << line << std::endl;

        const auto file = store.fileFor(name).getFullPathName();
        juce::Array<juce::var> units;
        juce::StringArray lines;
        lines.add((existed ? "replaced " : "saved ") + quoted(name) + ": " + unitCount(preset.units.size()) + " in "
                  + file);
        // Lists the units from the captured preset and not from the controller, so the output
        // shows what was handed to the store.
        for (const auto& unit : preset.units)
        {
            units.add(Output::presetUnitJson(unit));
            lines.add(Output::presetUnitLine(unit) + "\n  " + Output::describe(unit.state));
        }
        auto* json = new juce::DynamicObject();
        json->setProperty("preset", juce::String(juce::CharPointer_UTF8(name.c_str())));
        json->setProperty("file", file);
        json->setProperty("replaced", existed);
        json->setProperty("units", units);
        json->setProperty("leftOut", leftOut);
        return { juce::var(json), lines.joinIntoString("\n") };
    }

    CommandResult recall(const PresetStore& store, const std::string& name)
    {
        checkName(name);
        // Loading comes before the sweep, so an unreadable preset fails without any contact with
        // the units.
        const auto loaded = store.load(name);
        if (const auto* reason = std::get_if<std::string>(&loaded))
            throw CommandFailure { exitPresetFile, store.exists(name) ? "preset " + quoted(name).toStdString()
                                                                            + " cannot be read: " + *reason
                                                                      : *reason };
        // Refers into the loaded variant, which must therefore live until the end of the recall.
        const auto& preset = std::get<Preset>(loaded);

        LoopController remote;
        SweepSession session(remote.controller, remote.loop);
        session.sweep();
        std::vector<std::string> here;
        const auto system = systemOnFile();
        // This first plan only finds out which units to wait for. Absent ones are left out, so
        // that the wait is not spent on units the sweep did not find.
        for (const auto& planned : PresetActions::plan(preset, remote.controller, &system))
            if (planned.presence != PresetActions::Presence::absent)
                here.push_back(planned.unitId);
        session.awaitStates(here);

        // The plan as it stands after the wait; each listed unit is shown where it answered.
        auto plan = PresetActions::plan(preset, remote.controller, &system);
        // Changes the address in the plan's own copy only; the preset and its file keep the stored
        // one. The output and the failure texts then show where the unit is now.
        for (auto& planned : plan)
            if (const auto* listed = remote.controller.findUnit(planned.unitId))
                planned.stored.ip = ipToString(listed->ip());
        const auto results = PresetActions::recall(plan, remote.controller);

        std::vector<std::string> sentIds;
        std::map<std::string, ControlState> sentStates;
        for (const auto& result : results)
            if (result.sent)
            {
                sentIds.push_back(result.unit.unitId);
                // Keeps what each unit is expected to report, under the same id that is used to
                // ask for the report.
                sentStates[result.unit.unitId] = fitted(result.unit.stored.state, result.unit.stored.type);
            }
        // Must follow the recall: the request goes out after the states, so the answer tells what
        // the unit made of them. Units that were sent nothing are not asked.
        const auto reports = session.reports(sentIds);

        std::vector<Recalled> recalled;
        for (const auto& result : results)
        {
            Recalled unit { result, false, {} };
            const auto& id = result.unit.unitId;
            // A sent unit ends in one of three ways: no report, a report that differs, or a match,
            // which leaves the reason empty. For a differing report the reason quotes it, such as
            // "reports muted none, attenuation -20.0 dB". An absent unit gets no reason, since its
            // presence already says it.
            if (result.sent)
            {
                const auto report = reports.find(id);
                unit.confirmed = report != reports.end() && report->second == sentStates[id];
                if (report == reports.end())
                    unit.reason = SweepSession::noReport();
                else if (! unit.confirmed)
                    unit.reason = "reports " + Output::describe(report->second);
            }
            else if (result.unit.presence == PresetActions::Presence::notLinked)
                unit.reason = SweepSession::noLink();
            else if (result.unit.presence == PresetActions::Presence::linked)
                unit.reason = result.outcome;
            recalled.push_back(unit);
        }

        const auto count = [&](auto&& holds) { return std::count_if(recalled.begin(), recalled.end(), holds); };
        const auto confirmed = count([](const Recalled& u) { return u.confirmed; });
        juce::Array<juce::var> units;
        juce::StringArray lines;
        // The total counts every unit of the plan, absent ones too: with three units, one of them
        // absent and the others confirmed, it reads "2 of 3 units".
        lines.add("recalled " + quoted(name) + ": " + juce::String(static_cast<int>(confirmed)) + " of "
                  + unitCount(recalled.size()) + " sent and confirmed");
        for (const auto& unit : recalled)
        {
            units.add(recalledJson(unit));
            lines.add(recalledText(unit));
        }
        auto* json = new juce::DynamicObject();
        json->setProperty("preset", juce::String(juce::CharPointer_UTF8(name.c_str())));
        json->setProperty("units", units);
        // Complete before any check below, so every PartialFailure can carry the whole result and
        // the user still sees what happened to each unit.
        const CommandResult done { juce::var(json), lines.joinIntoString("\n") };

        // The first unit that makes the recall fail names the failure; the count says if there are more.
        const auto fail = [&](ExitCode code, auto&& failed, const std::string& what) {
            // At least one unit must match, because the iterator is used without a test; both
            // callers check the count first. With three matches the text names the first and adds
            // "(and 2 more)".
            const auto first = std::find_if(recalled.begin(), recalled.end(), failed);
            const auto more = count(failed) - 1;
            throw PartialFailure { done, { code, first->result.unit.stored.ip + " (" + first->result.unit.stored.mac
                                                     + ") " + what + ": " + first->reason
                                                     + (more > 0 ? " (and " + std::to_string(more) + " more)" : "") } };
        };
        const auto isHere = [](const Recalled& u) { return u.result.unit.presence != PresetActions::Presence::absent; };
        // The checks run in a fixed order and the first that applies sets the exit code: nobody
        // here, not sent, not confirmed, absent. A recall with both an unsent and an absent unit
        // therefore ends as exitLinkNotVerified.
        if (count(isHere) == 0)
            throw PartialFailure { done, { exitNoUnit, "none of the " + unitCount(recalled.size()).toStdString()
                                                           + " of preset " + quoted(name).toStdString()
                                                           + " answered the sweep; nothing sent" } };
        const auto notSent = [&](const Recalled& u) { return isHere(u) && ! u.result.sent; };
        if (count(notSent) > 0)
            fail(exitLinkNotVerified, notSent, "was not sent its state");
        // From here on every unit that is here was sent its state, so a failure can only be a
        // missing or a differing report.
        const auto notConfirmed = [](const Recalled& u) { return u.result.sent && ! u.confirmed; };
        if (count(notConfirmed) > 0)
            fail(exitNotConfirmed, notConfirmed, "does not confirm its state");
        // Everything here went well, but the show is not whole: a script must be able to tell.
        const auto absent = [&](const Recalled& u) { return ! isHere(u); };
        if (count(absent) > 0)
        {
            // The text may say that every unit found confirms its state only because the two
            // checks above have passed; moving this one up would make it untrue.
            const auto first = std::find_if(recalled.begin(), recalled.end(), absent);
            const auto more = count(absent) - 1;
            throw PartialFailure { done, { exitUnitsAbsent,
                                           first->result.unit.stored.mac + " (stored at " + first->result.unit.stored.ip
                                               + ") is absent: it did not answer the sweep"
                                               + (more > 0 ? " (and " + std::to_string(more) + " more)" : "")
                                               + "; every unit found was sent its state and confirms it" } };
        }
        // Reached only when every unit of the plan was here, was sent its state and confirmed it.
        return done;
    }
}
