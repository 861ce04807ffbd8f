#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

// The content of the "Add unit by address" dialog: a heading, a one-line field for an IPv4
// address, a line for what is wrong with it, OK and Cancel. It asks nothing itself: Return or OK
// checks the text with `check`; a problem shows in the dialog, which stays open, and an accepted
// address ends the dialog window's modal state with 1. Escape or Cancel ends it with 0.
//
// The caller shows the screen as the not-owned content of a modal dialog window and reads
// getAddress() afterwards.
class AddressScreen : public juce::Component,
                      private juce::TextEditor::Listener,
                      private juce::Timer
{
public:
    // What is wrong with a typed text; empty when it may be asked.
    using Check = std::function<std::string(const std::string&)>;

    explicit AddressScreen(Check check);
    ~AddressScreen() override;

    void paint(juce::Graphics& g) override;

    juce::String getAddress() const { return addressEdit.getText().trim(); }
    juce::String getProblem() const { return problem.getText(); }

    // Return and OK, Escape and Cancel.
    void accept();
    void cancel();
    void textEditorReturnKeyPressed(juce::TextEditor&) override { accept(); }
    void textEditorEscapeKeyPressed(juce::TextEditor&) override { cancel(); }

    juce::TextEditor addressEdit { "addressEdit" };

private:
    void textEditorTextChanged(juce::TextEditor&) override { problem.setText({}, juce::dontSendNotification); }
    void timerCallback() override;

    const Check check;
    juce::Font font;
    juce::Label heading { "heading", "Add RVX Unit by IPv4 Address" };
    juce::Label problem { "problem" };
    juce::TextButton okButton { "OK" };
    juce::TextButton cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AddressScreen)
};
