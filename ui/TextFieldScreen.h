#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// The content of a one-field dialog: a heading, a one-line field, a line for what is wrong with
// the text (when the screen has one), and the row of its two buttons. The field keeps what
// typing and pasting offer through JUCE's own length and character filter; the problem line says
// so after an edit it refused a character of, or that left the field full (the screen's notes).
// It acts on nothing itself: Return or the first button checks the text with the screen's rule; a text the rule refuses
// keeps the dialog open (its reason on the problem line), an accepted one ends the dialog
// window's modal state with 1. Escape or Cancel ends it with 0. The field takes the keyboard
// focus, its text selected, once the dialog is on the screen.
//
// The dialogs built on it, with their texts and rules, are in TextFieldScreens.h.
class TextFieldScreen : public juce::Component,
                        private juce::TextEditor::Listener,
                        private juce::Timer
{
public:
    // What is wrong with the text as typed; empty when it may be accepted.
    using Check = std::function<juce::String(const juce::String&)>;

    struct Options
    {
        juce::String heading;
        float headingHeight = 19.0f;
        juce::String initialText;  // shown as it is, even where the field's filter would refuse it
        int maxLength = 0;         // what typing and pasting keep; 0 for any length
        juce::String allowedCharacters; // the same; empty for any character
        juce::String tooltip;
        juce::String goAheadText = "OK";
        // Without it the dialog is shorter and a refused text keeps it open without a word.
        bool hasProblemLine = true;
        // What the problem line says after an edit (until the next one) that offered a character
        // not in allowedCharacters, and after one that leaves maxLength characters; empty: nothing.
        juce::String refusedNote;
        juce::String fullNote;
        Check check;
    };

    explicit TextFieldScreen(Options options);
    ~TextFieldScreen() override;

    void paint(juce::Graphics& g) override;

    // The field's text as it is now: after an end with 1, the text accepted.
    juce::String getText() const { return field.getText(); }
    // The text the operator last accepted; the initial text until then.
    juce::String getAcceptedText() const { return acceptedText; }
    juce::String getProblem() const { return problem.getText(); }

    // Return and the first button, Escape and Cancel.
    void accept();
    void cancel();
    void textEditorReturnKeyPressed(juce::TextEditor&) override { accept(); }
    void textEditorEscapeKeyPressed(juce::TextEditor&) override { cancel(); }

    juce::TextEditor field { "field" };

private:
    // Shows the notes of the edit (JUCE tells of it after the edit, from the message loop).
    void textEditorTextChanged(juce::TextEditor&) override;
    void timerCallback() override;
    // The field's filter kept `kept` of an edit, and refused a character of it or not.
    void filtered(const juce::String& kept, bool refusedOne);

    const Check check;
    const int maxLength;
    const juce::String refusedNote;
    const juce::String fullNote;
    // The field's text after the last edit its filter refused a character of; none after an edit
    // it took whole.
    std::optional<juce::String> textAfterRefusal;
    juce::String acceptedText;
    juce::Font font;
    juce::Label heading { "heading" };
    juce::Label problem { "problem" };
    juce::TextButton okButton;
    juce::TextButton cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TextFieldScreen)
};
