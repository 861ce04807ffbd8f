#pragma once

#include "presets/PresetActions.h"
#include "presets/PresetStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The contents of the two preset dialogs, in the style of the program's other dialogs. Each is
// shown as the not-owned content of a modal dialog window and ends its modal state: 1 when the
// operator went ahead, 0 on Cancel or Escape. Neither sends anything itself.

// "Save preset": a name (the preset name rule, checked as it is typed and on Return or OK).
class PresetNameScreen : public juce::Component,
                         private juce::TextEditor::Listener,
                         private juce::Timer
{
public:
    PresetNameScreen();
    ~PresetNameScreen() override;

    void paint(juce::Graphics& g) override;

    juce::String getName() const { return nameEdit.getText(); }
    juce::String getProblem() const { return problem.getText(); }

    void accept();
    void cancel();

    juce::TextEditor nameEdit { "presetNameEdit" };

private:
    void textEditorReturnKeyPressed(juce::TextEditor&) override { accept(); }
    void textEditorEscapeKeyPressed(juce::TextEditor&) override { cancel(); }
    void textEditorTextChanged(juce::TextEditor&) override;
    void timerCallback() override;

    juce::Font font;
    juce::Label heading { "heading", "Save the state of every unit as a preset named:" };
    juce::Label problem { "problem" };
    juce::TextButton okButton { "Save" };
    juce::TextButton cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetNameScreen)
};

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

// The two preset flows from the window, each a sequence of dialogs run by `runDialog` (content,
// title; returns how the dialog ended). They return the text for the status line, empty when the
// operator cancelled.
namespace PresetFlows
{
    using DialogRunner = std::function<int(juce::Component& content, const juce::String& title)>;

    // Asks for a name (and before replacing a preset of that name), saves every listed unit whose
    // state is known, and tells the operator when the save failed. With no unit whose state is
    // known it saves nothing and says so; units whose state is unknown are left out and named in
    // the outcome.
    juce::String save(const RemoteController& controller, const PresetStore& store, const DialogRunner& runDialog);
    // Shows the presets and the chosen one's plan, asks to confirm, recalls the plan that was
    // confirmed (the preset as it was read for the dialog), and shows what happened to each unit.
    juce::String recall(RemoteController& controller, const PresetStore& store, const DialogRunner& runDialog);
}
