#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The main window's one layout (690 x 415, fixed) and the look of its controls.
namespace MainWindowLook
{
    namespace Bounds
    {
        const juce::Rectangle<int> heading { 35, 15, 250, 32 };
        const juce::Rectangle<int> version { 528, 15, 125, 32 };
        const juce::Rectangle<int> more { 417, 65, 110, 27 };
        const juce::Rectangle<int> scan { 538, 65, 110, 27 };
        const juce::Rectangle<int> list { 40, 103, 608, 29 };
        const juce::Rectangle<int> status { 35, 143, 360, 27 };
        const juce::Rectangle<int> statusTall { 35, 143, 360, 54 };
        const juce::Rectangle<int> scanBar { 39, 172, 352, 4 }; // under the status text, while a scan runs
        const juce::Rectangle<int> identify { 538, 143, 110, 27 };
        const juce::Rectangle<int> rename { 417, 143, 110, 27 };
        const juce::Rectangle<int> mutesGroup { 38, 195, 499, 152 };
        const juce::Rectangle<int> attenuationGroup { 552, 195, 99, 152 };
        const juce::Rectangle<int> knob { 569, 232, 65, 82 };
        const juce::Rectangle<int> muteAll { 40, 358, 110, 27 };
        const juce::Rectangle<int> unmuteAll { 161, 358, 110, 27 };
        const juce::Rectangle<int> refresh { 538, 358, 110, 27 };

        // Eight toggles a row, three rows.
        inline juce::Rectangle<int> toggle(int index) { return { 55 + 60 * (index % 8), 225 + 39 * (index / 8), 45, 20 }; }
    }

    void styleGroup(juce::GroupComponent& group);
    void styleLabel(juce::Label& label, const juce::Font& font, juce::Justification justification, juce::Colour text);
    void styleUnitList(juce::ComboBox& list);
    void styleMuteToggle(juce::ToggleButton& toggle);
    // The attenuation knob: its range and steps (the control state's), " dB" with one decimal,
    // its text box below it; `lookAndFeel` outlives it. What is typed into the box is read by
    // the knob's owner (MainComponent: the one rule for a typed attenuation).
    void styleKnob(juce::Slider& knob, juce::LookAndFeel& lookAndFeel);
}
