#pragma once

#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The look every text button of the interface shares: white text on the button face, outlined in
// the background colour.
inline void styleTextButton(juce::TextButton& button)
{
    button.setColour(juce::TextButton::buttonColourId, Palette::buttonFace);
    // The default button drawing outlines a button in this colour.
    button.setColour(juce::ComboBox::outlineColourId, Palette::background);
    button.setColour(juce::TextButton::textColourOffId, Palette::white);
    button.setColour(juce::TextButton::textColourOnId, Palette::white);
}
