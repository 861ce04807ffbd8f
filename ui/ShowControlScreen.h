#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The content of the "Show control (OSC)" dialog: whether show control is on, the UDP port, the
// local address it listens on, the senders it obeys (a comma list) and the fixed feedback target,
// with a line for a problem, OK and Cancel. It keeps nothing itself: Return or OK hands the
// values to `apply`, which checks, saves and applies them; a problem it reports shows in the
// dialog, which stays open, and success ends the dialog window's modal state with 1. Escape or
// Cancel ends it with 0.
class ShowControlScreen : public juce::Component,
                          private juce::TextEditor::Listener
{
public:
    // The settings as the operator types them.
    struct Values
    {
        bool enabled = false;
        juce::String port;
        juce::String bindAddress;
        juce::String allowedSenders;
        juce::String feedbackTarget;
    };
    // Empty when the values were saved and applied; otherwise the sentence to show.
    using Apply = std::function<juce::String(const Values&)>;

    ShowControlScreen(const Values& current, Apply apply);

    void paint(juce::Graphics& g) override;

    Values getValues() const;
    juce::String getProblem() const { return problem.getText(); }

    // Return and OK, Escape and Cancel.
    void accept();
    void cancel();
    void textEditorReturnKeyPressed(juce::TextEditor&) override { accept(); }
    void textEditorEscapeKeyPressed(juce::TextEditor&) override { cancel(); }

    juce::ToggleButton enabledToggle { "Show control on" };
    juce::TextEditor portEdit { "portEdit" };
    juce::TextEditor bindEdit { "bindEdit" };
    juce::TextEditor allowEdit { "allowEdit" };
    juce::TextEditor feedbackEdit { "feedbackEdit" };

private:

    const Apply apply;
    juce::Font font;
    juce::Label heading { "heading", "Show Control (OSC)" };
    juce::OwnedArray<juce::Label> captions;
    juce::Label note { "note" };
    juce::Label problem { "problem" };
    juce::TextButton okButton { "OK" };
    juce::TextButton cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ShowControlScreen)
};
