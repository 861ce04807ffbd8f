#pragma once

#include "ControlStyles.h"
#include "EmbeddedTypefaces.h"
#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The look the program's small dialogs share with the rename dialog: white text on the window's
// background, one-line fields a shade lighter when focused, problems in the not-linked orange.
namespace DialogStyles
{
    inline juce::Font font() { return juce::Font(EmbeddedTypefaces::robotoRegular()).withHeight(19.0f); }

    inline void styleHeading(juce::Label& label, const juce::Font& font)
    {
        label.setFont(font);
        label.setJustificationType(juce::Justification::centredLeft);
        label.setColour(juce::Label::backgroundColourId, Palette::background);
        label.setColour(juce::Label::textColourId, Palette::white);
        label.setWantsKeyboardFocus(false);
    }

    inline void styleMessage(juce::Label& label, const juce::Font& font)
    {
        styleHeading(label, font.withHeight(16.0f));
        label.setJustificationType(juce::Justification::topLeft);
        label.setColour(juce::Label::textColourId, Palette::notConnected);
    }

    inline void styleField(juce::TextEditor& field, const juce::Font& font)
    {
        field.setFont(font);
        field.setColour(juce::TextEditor::backgroundColourId, Palette::background);
        field.setColour(juce::TextEditor::textColourId, Palette::white);
        field.setColour(juce::TextEditor::outlineColourId, Palette::background.brighter(0.2f));
        field.setColour(juce::TextEditor::focusedOutlineColourId, Palette::background.brighter(0.4f));
        field.setColour(juce::TextEditor::highlightColourId, Palette::background.brighter(0.6f));
        field.setMultiLine(false);
        field.setReturnKeyStartsNewLine(false);
        field.setCaretVisible(true);
        field.setSelectAllWhenFocused(true);
    }

    // The row of a dialog's two buttons at height `y`: the one that goes ahead on the left, Cancel
    // (or Back) on the right, each 152 x 27, 41 px from the left edge and 42 from the right.
    inline void placeButtonRow(juce::Component& dialog, juce::TextButton& ahead, juce::TextButton& cancel, int y)
    {
        const std::pair<juce::TextButton*, juce::Rectangle<int>> buttons[] = {
            { &ahead, { 41, y, 152, 27 } },
            { &cancel, { dialog.getWidth() - 42 - 152, y, 152, 27 } },
        };
        for (const auto& [button, bounds] : buttons)
        {
            dialog.addAndMakeVisible(*button);
            styleTextButton(*button);
            button->setBounds(bounds);
        }
    }
}
