#include "PresetScreens.h"

#include "ControlStyles.h"
#include "DialogStyles.h"

#include <algorithm>

namespace
{
    constexpr int focusDelayMs = 10;

    void placeButtons(juce::Component& parent, juce::TextButton& ok, juce::TextButton& cancel, int y)
    {
        const std::pair<juce::TextButton*, juce::Rectangle<int>> buttons[] = {
            { &ok, { 41, y, 152, 27 } },
            { &cancel, { parent.getWidth() - 41 - 152, y, 152, 27 } },
        };
        for (const auto& [button, bounds] : buttons)
        {
            parent.addAndMakeVisible(*button);
            styleTextButton(*button);
            button->setBounds(bounds);
        }
    }

    size_t countLinked(const std::vector<PresetActions::PlannedUnit>& plan)
    {
        return static_cast<size_t>(std::count_if(plan.begin(), plan.end(), [](const PresetActions::PlannedUnit& unit) {
            return unit.presence == PresetActions::Presence::linked;
        }));
    }
}

// ---- PresetNameScreen ----

PresetNameScreen::PresetNameScreen() : font(DialogStyles::font())
{
    setSize(442, 181);
    addAndMakeVisible(heading);
    DialogStyles::styleHeading(heading, font.withHeight(17.0f));
    heading.setBounds(39, 19, 370, 24);

    addAndMakeVisible(nameEdit);
    DialogStyles::styleField(nameEdit, font);
    nameEdit.addListener(this);
    nameEdit.setInputRestrictions(Preset::maxNameLength, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-.");
    nameEdit.setTooltip("At most 40 letters, digits, spaces, '_', '-' and '.'");
    nameEdit.setBounds(43, 50, 357, 29);

    addAndMakeVisible(problem);
    DialogStyles::styleMessage(problem, font);
    problem.setBounds(39, 84, 370, 42);

    placeButtons(*this, okButton, cancelButton, 144);
    okButton.onClick = [this] { accept(); };
    cancelButton.onClick = [this] { cancel(); };
    startTimer(focusDelayMs);
}

PresetNameScreen::~PresetNameScreen()
{
    stopTimer();
}

void PresetNameScreen::paint(juce::Graphics& g)
{
    g.fillAll(Palette::background);
}

void PresetNameScreen::timerCallback()
{
    stopTimer();
    if (nameEdit.isShowing())
        nameEdit.grabKeyboardFocus();
}

void PresetNameScreen::textEditorTextChanged(juce::TextEditor&)
{
    problem.setText({}, juce::dontSendNotification);
}

void PresetNameScreen::accept()
{
    if (const auto why = Preset::checkName(getName().toStdString()); ! why.empty())
    {
        problem.setText(juce::String(why).replaceSection(0, 1, juce::String(why).substring(0, 1).toUpperCase()),
                        juce::dontSendNotification);
        return;
    }
    if (auto* window = getTopLevelComponent())
        window->exitModalState(1);
}

void PresetNameScreen::cancel()
{
    if (auto* window = getTopLevelComponent())
        window->exitModalState(0);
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

    placeButtons(*this, recallButton, cancelButton, 290);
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
        lines.add(juce::String(shortDeviceTypeName(unit.stored.type)) + "  " + juce::String(juce::CharPointer_UTF8(unit.stored.name.c_str()))
                  + "  " + juce::String(unit.stored.mac) + ":  " + PresetActions::describe(unit.presence));
    if (plan.empty())
        lines.add("The preset holds no unit.");
    return lines.joinIntoString("\n");
}

void PresetRecallScreen::choose(const std::string& name)
{
    showConfirmation(false);
    chosen = name;
    const auto index = std::find(names.begin(), names.end(), name);
    if (index != names.end())
        presetList.setSelectedId(static_cast<int>(index - names.begin()) + 1, juce::dontSendNotification);

    auto loaded = store.load(name);
    if (const auto* reason = std::get_if<std::string>(&loaded))
    {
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
    presetList.setEnabled(! show);
}

void PresetRecallScreen::recall()
{
    if (! plan || countLinked(*plan) == 0)
        return;
    if (! confirming)
    {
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
