/*
 * Sets the fixed look and basic behaviour of the window's controls, one function per kind of
 * control. Each function only changes properties of the control it is given, so the functions can
 * be called in any order. Colours come from Palette, while the knob also takes its range and step
 * from ControlState and its text box size from Bounds.
 */
#include "MainWindowLook.h"

#include "Palette.h"

#include "protocol/ControlState.h"

namespace MainWindowLook
{
    void styleGroup(juce::GroupComponent& group)
    {
        group.setTextLabelPosition(juce::Justification::left);
        group.setColour(juce::GroupComponent::outlineColourId, Palette::listBackground);
        group.setColour(juce::GroupComponent::textColourId, Palette::whiteSmoke);
    }

    void styleLabel(juce::Label& label, const juce::Font& font, juce::Justification justification, juce::Colour text)
    {
        label.setFont(font);
        label.setJustificationType(justification);
        // Neither a single nor a double click opens an editor on the label.
        label.setEditable(false, false, false);
        label.setColour(juce::Label::textColourId, text);
        label.setColour(juce::Label::backgroundColourId, Palette::background);
    }

    void styleUnitList(juce::ComboBox& list)
    {
        list.setEditableText(false);
        list.setJustificationType(juce::Justification::centred);
        list.setTextWhenNothingSelected({});
        // A ComboBox shows this text inside its opened list when it has no items, not in the
        // closed box.
        list.setTextWhenNoChoicesAvailable("No RVX units found. Click Scan Network to begin");
        list.setColour(juce::ComboBox::backgroundColourId, Palette::listBackground);
        list.setColour(juce::ComboBox::outlineColourId, Palette::listOutline);
        list.setColour(juce::ComboBox::arrowColourId, Palette::lightGrey);
    }

    void styleMuteToggle(juce::ToggleButton& toggle)
    {
        toggle.setColour(juce::ToggleButton::textColourId, Palette::white);
        toggle.setColour(juce::ToggleButton::tickColourId, Palette::white);
        toggle.setColour(juce::ToggleButton::tickDisabledColourId, Palette::grey);
    }

    void styleKnob(juce::Slider& knob, juce::LookAndFeel& lookAndFeel)
    {
        knob.setLookAndFeel(&lookAndFeel);
        knob.setSliderStyle(juce::Slider::Rotary);
        // 0 dB is the top of the range and attenuation runs downwards from it; the slider snaps
        // values to steps counted from the lowest attenuation.
        knob.setRange(ControlState::lowestAttenuationDb, 0.0, ControlState::attenuationStepDb);
        // A skew of 1 is linear: equal turns change the level by equal amounts of dB.
        knob.setSkewFactor(1.0, false);
        // Listeners are not told, so this starting value cannot pass for a change made by the
        // operator.
        knob.setValue(0.0, juce::dontSendNotification);
        // " dB" is written here rather than as the slider's suffix: the slider would strip a
        // suffix from typed text before reading it, and "-20 dB dB" would pass as -20 dB.
        knob.textFromValueFunction = [](double decibels) { return juce::String(decibels, 1) + " dB"; };
        // The text function already fixes its own decimal, turning -20 into "-20.0 dB"; this count
        // matters where the slider formats a value itself.
        knob.setNumDecimalPlacesToDisplay(1);
        knob.setColour(juce::Slider::backgroundColourId, Palette::background);
        knob.setColour(juce::Slider::thumbColourId, Palette::whiteSmoke);
        knob.setColour(juce::Slider::rotarySliderFillColourId, Palette::whiteSmoke);
        knob.setColour(juce::Slider::rotarySliderOutlineColourId, Palette::whiteSmoke);
        knob.setColour(juce::Slider::textBoxTextColourId, Palette::white);
        knob.setColour(juce::Slider::textBoxBackgroundColourId, Palette::background);
        knob.setColour(juce::Slider::textBoxOutlineColourId, Palette::background);
        knob.setColour(juce::Slider::textBoxHighlightColourId, Palette::buttonFace);
        // The box is 65 wide and 27 high, which leaves 55 of the knob's 82 pixels of height for
        // the dial. The false keeps the box editable.
        knob.setTextBoxStyle(juce::Slider::TextBoxBelow, false, Bounds::knob.getWidth(), Bounds::scan.getHeight());
    }
}
