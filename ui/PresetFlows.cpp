/*
 * Leads the operator through saving and recalling presets as a chain of dialogs, each continuing
 * in the callback of the one before. Saving asks for a name, asks again if that name exists, then
 * captures and stores the state of the units. Recalling sends the plan confirmed on the recall
 * screen and lists what happened to each unit. A flow ends by calling done with a short outcome,
 * which is empty when the operator cancels. The controller, the store and any system model are
 * held by reference or pointer, so they must live until then.
 */
#include "PresetFlows.h"

#include "PresetScreens.h"
#include "TextFieldScreens.h"
#include "UnitPresentation.h"

#include "control/UnitController.h"
#include "presets/PresetActions.h"

namespace PresetFlows
{
    namespace
    {
        // Tells the operator `message` with one OK, then ends the flow with `outcome`.
        void tell(const DialogRunner& showDialog, const juce::String& message, const juce::String& title, const juce::String& outcome,
                  const Done& done)
        {
            // There is no second button text, and the callback ignores the result: however the
            // message is closed, the flow ends with the same outcome. done runs only after the
            // dialog ends.
            showDialog(std::make_unique<MessageScreen>(message, "OK", juce::String()), title,
                       [done, outcome](int, juce::Component&) { done(outcome); });
        }

        void refuseNothingKnown(const DialogRunner& showDialog, const Done& done)
        {
            tell(showDialog,
                 "Nothing to save: the state of no unit is known yet. A unit's state is known once its link "
                 "is verified and it has reported its status.",
                 "Preset Not Saved", "Preset not saved: no unit's state is known", done);
        }

        // The save itself, once the name is chosen (and replacing it agreed).
        void saveNamed(const UnitController& controller, const PresetStore& store, const SystemModel* system,
                       const DialogRunner& showDialog, const std::string& name, bool replace, const Done& done)
        {
            // The state is captured here, after the dialogs, so the preset holds what the units
            // report at the moment of saving rather than when the flow began.
            const auto preset = PresetActions::capture(controller, name, system);
            if (preset.units.empty()) // the units went while the dialogs were open
                return refuseNothingKnown(showDialog, done);
            // An empty error text means the preset was stored. The remark about the earlier preset
            // is added only when one was to be replaced.
            if (const auto error = store.save(preset, replace); ! error.empty())
                return tell(showDialog,
                            "The preset \"" + juce::String(name) + "\" was not saved: " + juce::String(error)
                                + (replace ? "\nThe preset saved before is unchanged." : ""),
                            "Preset Not Saved", "Preset not saved", done);
            // Units listed without a known state are named, so that a partial save does not pass
            // for a full one. With two units captured and one unknown, the outcome reads "2
            // unit(s)" followed by that unit's name and IP. This list is read after the save,
            // separately from the capture.
            juce::StringArray leftOut;
            for (const auto& listed : controller.units())
                if (! controller.knownState(listed.deviceId()))
                    leftOut.add(UnitPresentation::shownName(listed.userName()) + " (" + juce::String(ipToString(listed.ip())) + ")");
            done("Preset \"" + juce::String(name) + "\" saved: " + juce::String(preset.units.size()) + " unit(s)"
                 + (leftOut.isEmpty() ? juce::String() : "; left out, state unknown: " + leftOut.joinIntoString(", ")));
        }
    }

    void save(const UnitController& controller, const PresetStore& store, const SystemModel* system,
              const DialogRunner& showDialog, Done done)
    {
        // This capture is a trial and is discarded. It spares the operator from choosing a name
        // when there is nothing to save; saveNamed repeats the test because units can go in the
        // meantime.
        if (PresetActions::capture(controller, {}).units.empty())
            return refuseNothingKnown(showDialog, done);

        // The runner and done are captured by value, so the later steps do not depend on the
        // caller's copies.
        showDialog(std::make_unique<TextFieldScreen>(TextFieldScreens::presetName()), "Save Preset",
                   [&controller, &store, system, showDialog, done](int result, juce::Component& content) {
                       if (result != 1)
                           return done({});
                       // The cast relies on the runner passing back the same screen it was given
                       // above.
                       const auto name = static_cast<TextFieldScreen&>(content).getText().toStdString();
                       // An unused name is saved with replace false; only the operator's "Replace"
                       // answer below leads to a save with replace true.
                       if (! store.exists(name))
                           return saveNamed(controller, store, system, showDialog, name, false, done);
                       showDialog(std::make_unique<MessageScreen>("A preset named \"" + juce::String(name)
                                                                      + "\" exists. Replace it with the state of the units now?",
                                                                  "Replace", "Cancel"),
                                  "Replace Preset", [&controller, &store, system, showDialog, done, name](int answer, juce::Component&) {
                                      if (answer != 1)
                                          return done({});
                                      saveNamed(controller, store, system, showDialog, name, true, done);
                                  });
                   });
    }

    void recall(UnitController& controller, const PresetStore& store, const SystemModel* system,
                const DialogRunner& showDialog, Done done)
    {
        // The screen gets a function instead of a ready plan, so a plan can be made for whichever
        // preset is chosen, against the units as they are then.
        auto recallScreen = std::make_unique<PresetRecallScreen>(store, [&controller, system](const Preset& preset) {
            return PresetActions::plan(preset, controller, system);
        });
        showDialog(std::move(recallScreen), "Recall Preset", [&controller, showDialog, done](int result, juce::Component& content) {
            const auto& screen = static_cast<PresetRecallScreen&>(content);
            // Accepting is not enough by itself: without a plan there is nothing to send, and the
            // dereference below needs one.
            if (result != 1 || ! screen.getPlan())
                return done({});
            // The plan the operator confirmed, with the stored states it showed. Each unit's link is
            // checked again as its state goes out.
            const auto results = PresetActions::recall(*screen.getPlan(), controller);
            juce::StringArray lines;
            for (const auto& sent : results)
                lines.add(UnitPresentation::shownName(sent.unit.stored.name) + "  " + juce::String(sent.unit.stored.mac)
                          + ":  " + juce::String(sent.outcome));
            const auto name = juce::String(screen.getChosenName());
            // The dialog lists a line for each result, while the outcome gives only the number
            // countSent returns. With three results of which two count as sent, the operator reads
            // three lines and then "2 unit(s) sent".
            tell(showDialog, "Preset \"" + name + "\" recalled.\n" + lines.joinIntoString("\n"), "Preset Recalled",
                 "Preset \"" + name + "\" recalled: " + juce::String(PresetActions::countSent(results)) + " unit(s) sent", done);
        });
    }
}
