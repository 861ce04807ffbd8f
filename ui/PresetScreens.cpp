/*
 * Builds the message dialog and the recall dialog as components that end the modal state of the
 * window they sit in. In the recall dialog, choosing a preset loads it, has the planner turn it
 * into a plan and shows that plan; recall() then takes two calls, the first to ask and the second
 * to finish. choose() updates the shown text, the recall button and the stored plan together, so
 * the plan the operator confirms is the one getPlan() returns.
 */
#include "PresetScreens.h"

#include "DialogStyles.h"
#include "UnitPresentation.h"

#include <algorithm>

namespace
{
    constexpr int focusDelayMs = 10;

    size_t countLinked(const std::vector<PresetActions::PlannedUnit>& plan)
    {
        return static_cast<size_t>(std::count_if(plan.begin(), plan.end(), [](const PresetActions::PlannedUnit& unit) {
            return unit.presence == PresetActions::Presence::linked;
        }));
    }
}

// ---- MessageScreen ----

MessageScreen::MessageScreen(const juce::String& message, const juce::String& okText, const juce::String& cancelText)
    : font(DialogStyles::font()), okButton(okText), cancelButton(cancelText)
{
    setSize(442, 200);
    setWantsKeyboardFocus(true);
    addAndMakeVisible(text);
    DialogStyles::styleHeading(text, font.withHeight(16.0f));
    text.setJustificationType(juce::Justification::topLeft);
    text.setText(message, juce::dontSendNotification);
    text.setBounds(39, 19, 370, 110);
    DialogStyles::placeButtonRow(*this, okButton, cancelButton, 156);
    // An empty cancel text hides the button, but Escape still ends the dialog with 0.
    cancelButton.setVisible(cancelText.isNotEmpty());
    okButton.onClick = [this] { accept(); };
    cancelButton.onClick = [this] { cancel(); };
}

void MessageScreen::paint(juce::Graphics& g)
{
    g.fillAll(Palette::background);
}

void MessageScreen::accept()
{
    if (auto* window = getTopLevelComponent())
        window->exitModalState(1);
}

void MessageScreen::cancel()
{
    if (auto* window = getTopLevelComponent())
        window->exitModalState(0);
}

bool MessageScreen::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
        cancel();
    else if (key == juce::KeyPress::returnKey)
        accept();
    else
        return false;
    // Claims Escape and Return; other keys return false above, so JUCE offers them to the parent
    // components.
    return true;
}

// ---- PresetRecallScreen ----

PresetRecallScreen::PresetRecallScreen(const PresetStore& presetStore, Planner planner)
    : store(presetStore), planFor(std::move(planner)), font(DialogStyles::font())
{
    setSize(520, 330);
    setWantsKeyboardFocus(true);
    addAndMakeVisible(heading);
    DialogStyles::styleHeading(heading, font);
    heading.setBounds(39, 15, 440, 24);

    addAndMakeVisible(presetList);
    presetList.setBounds(41, 46, 438, 27);
    presetList.setTextWhenNoChoicesAvailable("No presets saved yet");
    presetList.setTextWhenNothingSelected("Choose a preset");
    names = store.names();
    // Item ids are the index plus one, because a ComboBox uses id 0 for "nothing selected":
    // names[0] gets id 1.
    for (size_t i = 0; i < names.size(); ++i)
        presetList.addItem(juce::String(names[i]), static_cast<int>(i) + 1);
    presetList.onChange = [this] {
        const int index = presetList.getSelectedId() - 1;
        if (index >= 0 && static_cast<size_t>(index) < names.size())
            choose(names[static_cast<size_t>(index)]);
    };

    addAndMakeVisible(details);
    DialogStyles::styleField(details, font.withHeight(15.0f));
    details.setMultiLine(true);
    details.setReadOnly(true);
    details.setCaretVisible(false);
    details.setSelectAllWhenFocused(false);
    details.setBounds(41, 84, 438, 188);

    DialogStyles::placeButtonRow(*this, recallButton, cancelButton, 290);
    recallButton.setEnabled(false);
    recallButton.onClick = [this] { recall(); };
    cancelButton.onClick = [this] { cancel(); };
}

void PresetRecallScreen::paint(juce::Graphics& g)
{
    g.fillAll(Palette::background);
}

juce::String PresetRecallScreen::describePlan(const std::vector<PresetActions::PlannedUnit>& plan)
{
    juce::StringArray lines;
    for (const auto& unit : plan)
        lines.add(juce::String(shortDeviceTypeName(unit.stored.type)) + "  " + UnitPresentation::shownName(unit.stored.name)
                  + "  " + juce::String(unit.stored.mac) + ":  " + PresetActions::describe(unit.presence));
    // Without this line an empty plan would leave the details blank.
    if (plan.empty())
        lines.add("The preset holds no unit.");
    return lines.joinIntoString("\n");
}

void PresetRecallScreen::choose(const std::string& name)
{
    // Leaves the confirming state first, so a newly chosen preset has to be confirmed itself.
    showConfirmation(false);
    chosen = name;
    const auto index = std::find(names.begin(), names.end(), name);
    // Selects silently, since a notification would run onChange and call choose() again. A name
    // that is not in the list leaves the selection alone and is still loaded below.
    if (index != names.end())
        presetList.setSelectedId(static_cast<int>(index - names.begin()) + 1, juce::dontSendNotification);

    auto loaded = store.load(name);
    if (const auto* reason = std::get_if<std::string>(&loaded))
    {
        // Drops the previous preset's plan, so that neither recall() nor getPlan() can use it
        // under the new name.
        plan.reset();
        details.setText("This preset cannot be read: " + juce::String(*reason) + "\nNothing will be sent.", false);
        recallButton.setEnabled(false);
        return;
    }
    plan = planFor(std::get<Preset>(loaded));
    details.setText(describePlan(*plan), false);
    recallButton.setEnabled(countLinked(*plan) > 0);
}

void PresetRecallScreen::showConfirmation(bool show)
{
    confirming = show;
    recallButton.setButtonText(show ? "Recall now" : "Recall...");
    cancelButton.setButtonText(show ? "Back" : "Cancel");
    // The list is locked while the question stands, so the preset cannot be swapped between the
    // two presses.
    presetList.setEnabled(! show);
}

void PresetRecallScreen::recall()
{
    // recall() is public and can be called while the button is disabled, so it checks the same
    // condition again.
    if (! plan || countLinked(*plan) == 0)
        return;
    if (! confirming)
    {
        // The first press only asks. For a plan of three units with two linked, the text lists the
        // three and says that 2 get their stored state.
        showConfirmation(true);
        details.setText(describePlan(*plan) + "\n\nThis sends " + juce::String(countLinked(*plan))
                            + " linked unit(s) their stored mutes and attenuation now: live audio changes.",
                        false);
        return;
    }
    if (auto* window = getTopLevelComponent())
        window->exitModalState(1);
}

void PresetRecallScreen::cancel()
{
    if (confirming)
    {
        // choose() also clears `confirming`, so a second cancel closes the dialog.
        choose(chosen); // back to the plan as it is now
        return;
    }
    if (auto* window = getTopLevelComponent())
        window->exitModalState(0);
}

bool PresetRecallScreen::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        cancel();
        return true;
    }
    return false;
}
