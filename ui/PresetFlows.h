#pragma once

#include "presets/PresetStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class UnitController;
struct SystemModel;

// The two preset flows from the window, each a sequence of dialogs shown by `showDialog`. A flow
// goes on from each dialog's end, and ends by calling `done` with the text for the status line
// (empty when the operator cancelled). The controller and the store outlive the flow.
namespace PresetFlows
{
    // Shows `content` in a dialog titled `title`, then calls `ended` once with how it ended (1 when
    // the operator went ahead, else 0) and the content, still alive. Calls nothing when the dialog
    // goes without ending (its window closed): the flow then ends there.
    using DialogRunner = std::function<void(std::unique_ptr<juce::Component> content, const juce::String& title,
                                            std::function<void(int result, juce::Component& content)> ended)>;
    using Done = std::function<void(const juce::String& outcome)>;

    // Asks for a name (and before replacing a preset of that name), saves every listed unit whose
    // state is known, and tells the operator when the save failed. With no unit whose state is
    // known it saves nothing and says so; units whose state is unknown are left out and named in
    // the outcome.
    // `system` (none: null), which outlives the flow, gives each unit's role: a preset keeps it and
    // a recall matches by it too (PresetActions::plan).
    void save(const UnitController& controller, const PresetStore& store, const SystemModel* system,
              const DialogRunner& showDialog, Done done);
    // Shows the presets and the chosen one's plan, asks to confirm, recalls the plan that was
    // confirmed (the preset as it was read for the dialog), and shows what happened to each unit.
    void recall(UnitController& controller, const PresetStore& store, const SystemModel* system,
                const DialogRunner& showDialog, Done done);
}
