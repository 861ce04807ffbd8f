#pragma once

#include "presets/PresetActions.h"
#include "presets/PresetStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The contents of the preset dialogs (the name dialog is a TextFieldScreen, TextFieldScreens.h),
// in the style of the program's other dialogs. Each is shown as the not-owned content of a modal dialog window and ends its modal state: 1 when the
// operator went ahead, 0 on Cancel or Escape. Neither sends anything itself.

// A question or a message with one or two buttons: ends with 1 for `okText`, 0 for Cancel or
// Escape (no Cancel button when `cancelText` is empty).
class MessageScreen : public juce::Component
{
public:
    MessageScreen(const juce::String& message, const juce::String& okText, const juce::String& cancelText);
    void paint(juce::Graphics& g) override;
    void accept();
    void cancel();

private:
    bool keyPressed(const juce::KeyPress& key) override;

    juce::Font font;
    juce::Label text { "message" };
    juce::TextButton okButton;
    juce::TextButton cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MessageScreen)
};

// "Recall preset": the stored presets; for the chosen one, which of its units are here and
// linked, here but not linked, or absent (or why the file cannot be read). Recall asks once more
// (a recall changes live audio) before the dialog ends with 1.
class PresetRecallScreen : public juce::Component
{
public:
    // `planFor` makes the plan of a loaded preset against the units listed now.
    using Planner = std::function<std::vector<PresetActions::PlannedUnit>(const Preset&)>;

    PresetRecallScreen(const PresetStore& store, Planner planFor);

    void paint(juce::Graphics& g) override;

    // Shows the preset named `name` and its plan.
    void choose(const std::string& name);

    // The chosen preset's plan as shown, when it is readable: what a confirmed recall sends
    // (the file is not read again).
    const std::optional<std::vector<PresetActions::PlannedUnit>>& getPlan() const { return plan; }
    std::string getChosenName() const { return chosen; }
    juce::String getDetails() const { return details.getText(); }
    bool canRecall() const { return recallButton.isEnabled(); }
    bool isConfirming() const { return confirming; }

    // Recall (first press: asks to confirm; second: ends with 1), Cancel or Back.
    void recall();
    void cancel();

    // The text shown for a plan, one line per unit.
    static juce::String describePlan(const std::vector<PresetActions::PlannedUnit>& plan);

private:
    bool keyPressed(const juce::KeyPress& key) override;
    void showConfirmation(bool show);

    const PresetStore& store;
    const Planner planFor;
    juce::Font font;
    juce::Label heading { "heading", "Recall a preset" };
    juce::ComboBox presetList { "presetList" };
    juce::TextEditor details { "details" };
    juce::TextButton recallButton { "Recall..." };
    juce::TextButton cancelButton { "Cancel" };
    std::vector<std::string> names;
    std::string chosen;
    std::optional<std::vector<PresetActions::PlannedUnit>> plan;
    bool confirming = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetRecallScreen)
};
