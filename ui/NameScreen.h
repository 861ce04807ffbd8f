#pragma once

#include "control/UnitName.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The content of the rename dialog: a heading, a one-line field that takes at most 29 of the
// characters a unit name may hold, OK and Cancel. It renames nothing itself: accepting ends the
// dialog window's modal state with 1 and leaves the text in newName; cancelling ends it with 0.
//
// The caller fills newName and newNameEdit (without notification) with the current name, shows
// the screen as the not-owned content of a modal dialog window, and deletes it afterwards.
class NameScreen : public juce::Component,
                   public juce::MultiTimer,
                   public juce::TextEditor::Listener,
                   public juce::Button::Listener
{
public:
    NameScreen();
    ~NameScreen() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void timerCallback(int timerID) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void buttonClicked(juce::Button* button) override;

    // The name rule of every front end (control/UnitName.h).
    static constexpr const char* allowedCharacters = UnitName::allowedCharacters;
    static constexpr int maxNameLength = UnitName::maxLength;

    juce::String newName;

private:
    void accept();
    void cancel();

    std::unique_ptr<juce::TextButton> okButton;
    std::unique_ptr<juce::TextButton> cancelButton;
    std::unique_ptr<juce::Label> newNameHeader;

public:
    std::unique_ptr<juce::TextEditor> newNameEdit;

private:
    std::unique_ptr<juce::Font> labelFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NameScreen)
};
