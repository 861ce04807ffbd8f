#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The attenuation knob's drawing: a thin ring with a value arc, a needle and a centre dot, all grey
// while the knob is disabled, and the value box always centred below the knob. A knob marked blank
// (no value to show) draws its ring alone. Everything else is LookAndFeel_V4's.
class AttenuationKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    AttenuationKnobLookAndFeel() = default;

    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosition,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    juce::Label* createSliderTextBox(juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout(juce::Slider& slider) override;

    // Marks the knob blank (or not) and repaints it; its value box is the owner's to empty.
    static void setBlank(juce::Slider& knob, bool blank);
    static bool isBlank(const juce::Slider& knob);

    static constexpr float margin = 10.0f;
    static constexpr float radiusDivisor = 1.7f;
    static constexpr float pointerLengthFactor = 0.6f;
    static constexpr float pointerThickness = 6.0f;
    // Subtracted from the value angle to turn the diagonal needle: 90.3 rad, about 1.2 degrees
    // short of 3/4 pi modulo 2 pi, so the needle sits a little clockwise of the value.
    static constexpr float pointerRotationOffset = 90.3f;
    static constexpr juce::uint32 disabledColour = 0xff808080;
};
