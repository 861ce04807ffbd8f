#pragma once

#include "Preset.h"
#include "PresetStore.h"

#include "control/UnitController.h"
#include "system/SystemModel.h"

#include <functional>
#include <string>
#include <vector>

// Saving and recalling presets through the controller, under its rules.
namespace PresetActions
{
    // Every listed unit whose state is known, with that state, and its role in `system` if any.
    Preset capture(const UnitController& controller, const std::string& name, const SystemModel* system = nullptr);

    enum class Presence
    {
        linked,    // listed, link verified: the recall sends it its state
        notLinked, // listed, no verified link: nothing sent
        absent,    // not listed
    };
    const char* describe(Presence presence);

    struct PlannedUnit
    {
        Preset::Unit stored;
        Presence presence = Presence::absent;
        std::string unitId; // the listed unit's id (its MAC), when listed
    };
    // Which of the preset's units are here, matched by MAC (a renamed or re-addressed unit still
    // matches), then by role: a stored unit not listed whose role `system` gives to a listed unit
    // of the same type (a swap since the save) stands for that unit, unless the preset holds that
    // unit itself.
    std::vector<PlannedUnit> plan(const Preset& preset, const UnitController& controller,
                                  const SystemModel* system = nullptr);

    struct Result
    {
        PlannedUnit unit;
        bool sent = false;
        std::string outcome; // "sent", or why not
    };
    // Sends each linked unit of the plan its stored state; one result per unit of the preset.
    std::vector<Result> recall(const std::vector<PlannedUnit>& plan, UnitController& controller);
    size_t countSent(const std::vector<Result>& results);
    // Why a recall sent no unit its state: "none of its 3 units is here and linked (1 not
    // linked, 2 absent)", "it holds no units", or the controller's refusal of a linked unit.
    std::string whyNothingSent(const std::vector<Result>& results);

    // A recall by the preset's name alone, as a show-control front end asks for it (OSC, the web
    // remote): the preset read from `store`, each of its linked units sent its state, and the log
    // told how many were ("Preset "Doors" recalled FROM: 2 of 3 units sent their state", `from`
    // being "over OSC" or "from the web remote").
    struct NamedRecall
    {
        // Why no unit was sent its state ("preset "Doors": nothing sent: ..."), or the preset not
        // read; empty when one was.
        std::string error;
        size_t sent = 0;
        size_t units = 0; // the preset's
    };
    NamedRecall recallNamed(const PresetStore& store, const std::string& name, UnitController& controller,
                            const std::string& from, const SystemModel* system = nullptr);
}
