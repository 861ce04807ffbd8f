/*
 * Draws a slider as a ring with a value arc and a needle, and places its value box. No per-knob
 * state is held here: the blank mark is kept in the slider's own properties, so one instance can
 * serve several knobs. setBlank writes the mark and asks for a repaint, and the next
 * drawRotarySlider reads it back through isBlank.
 */
#include "AttenuationKnobLookAndFeel.h"

namespace
{
    const juce::Identifier blankProperty { "rvxBlank" };
}

void AttenuationKnobLookAndFeel::setBlank(juce::Slider& knob, bool blank)
{
    // A knob that was never marked counts as not blank, so repeated or redundant calls neither
    // store anything nor cost a repaint.
    if (isBlank(knob) == blank)
        return;
    knob.getProperties().set(blankProperty, blank);
    knob.repaint();
}

bool AttenuationKnobLookAndFeel::isBlank(const juce::Slider& knob)
{
    return static_cast<bool>(knob.getProperties().getWithDefault(blankProperty, false));
}

void AttenuationKnobLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                                  float sliderPosition, float rotaryStartAngle,
                                                  float rotaryEndAngle, juce::Slider& slider)
{
    const bool enabled = slider.isEnabled();
    const auto outline = enabled ? slider.findColour(juce::Slider::rotarySliderOutlineColourId) : juce::Colour(disabledColour);
    const auto fill = enabled ? slider.findColour(juce::Slider::rotarySliderFillColourId) : juce::Colour(disabledColour);

    const auto inner = juce::Rectangle<int>(x, y, width, height).toFloat().reduced(margin);
    const float centreX = inner.getX() + inner.getWidth() * 0.5f;
    const float centreY = inner.getY() + inner.getHeight() * 0.5f;
    // For a 100 by 100 knob the shrunk area is 80 by 80 and the radius 80 / 1.7, about 47: the
    // ring reaches into the margin but stays inside the knob.
    const float radius = juce::jmin(inner.getWidth(), inner.getHeight()) / radiusDivisor;
    // The slider position runs from 0 to 1 and angles run clockwise from the top: from 1.2 pi to
    // 2.8 pi, position 0.5 gives 2 pi, straight up.
    const float toAngle = rotaryStartAngle + sliderPosition * (rotaryEndAngle - rotaryStartAngle);
    // From radius 16 upwards the line stays 2.4 wide; below that it thins with the knob, to 1.5 at
    // radius 10.
    const float lineW = juce::jmin(radius * 0.5f, 8.0f) * 0.3f;
    // The stroke is centred on its path, so moving the path in by half a line puts the outer edge
    // on the radius.
    const float arcRadius = radius - lineW * 0.5f;
    const juce::PathStrokeType stroke(lineW, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path ring;
    ring.addCentredArc(centreX, centreY, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour(outline);
    g.strokePath(ring, stroke);
    if (isBlank(slider))
        return;

    juce::Path valueArc;
    valueArc.addCentredArc(centreX, centreY, arcRadius, arcRadius, 0.0f, rotaryStartAngle, toAngle, true);
    // This colour also fills the needle and the centre dot below.
    g.setColour(fill);
    g.strokePath(valueArc, stroke);

    // The needle lies along the diagonal before rotation; it turns about the centre of the whole
    // knob area, not of the shrunk one.
    juce::Path pointer;
    const float tip = pointerLengthFactor * radius;
    // Shaft and head have the same width, so the needle is a bar that narrows to a point.
    pointer.addArrow({ 0.0f, 0.0f, tip, tip }, pointerThickness, pointerThickness, radius);
    // With y pointing down, the diagonal lies 3/4 pi clockwise from the top, which the offset
    // takes off again. Rotation must come before translation, as the needle starts at the origin.
    pointer.applyTransform(juce::AffineTransform::rotation(toAngle - pointerRotationOffset)
                               .translated(static_cast<float>(x) + static_cast<float>(width) * 0.5f,
                                           static_cast<float>(y) + static_cast<float>(height) * 0.5f));
    g.fillPath(pointer);

    g.fillEllipse(centreX - lineW, centreY - lineW, lineW * 2.0f, lineW * 2.0f);
}

juce::Label* AttenuationKnobLookAndFeel::createSliderTextBox(juce::Slider& slider)
{
    auto* label = LookAndFeel_V4::createSliderTextBox(slider);
    label->setJustificationType(juce::Justification::centred);
    label->setKeyboardType(juce::TextInputTarget::decimalKeyboard);

    const auto text = slider.findColour(juce::Slider::textBoxTextColourId);
    const auto background = slider.findColour(juce::Slider::textBoxBackgroundColourId);
    const auto outline = slider.findColour(juce::Slider::textBoxOutlineColourId);
    const auto highlight = slider.findColour(juce::Slider::textBoxHighlightColourId);
    label->setColour(juce::Label::textColourId, text);
    label->setColour(juce::Label::backgroundColourId, background);
    label->setColour(juce::Label::outlineColourId, outline);
    // The label passes its explicit colours on to the editor it opens for typing, so the editor's
    // colours are set here as well.
    label->setColour(juce::TextEditor::textColourId, text);
    label->setColour(juce::TextEditor::backgroundColourId, background);
    label->setColour(juce::TextEditor::outlineColourId, outline);
    label->setColour(juce::TextEditor::highlightColourId, highlight);
    label->setColour(juce::TextEditor::focusedOutlineColourId, highlight.brighter(0.2f));
    return label;
}

juce::Slider::SliderLayout AttenuationKnobLookAndFeel::getSliderLayout(juce::Slider& slider)
{
    const int width = slider.getWidth();
    const int height = slider.getHeight();
    const int boxWidth = slider.getTextBoxWidth();
    const int boxHeight = slider.getTextBoxHeight();

    juce::Slider::SliderLayout layout;
    // A box taller than the whole component leaves the knob a height of 0, not a negative one.
    // With 100 by 120 and a box of 60 by 20, the knob gets 100 by 100 and the box starts at (20,
    // 100).
    layout.sliderBounds = { 0, 0, width, height - juce::jmin(height, boxHeight) };
    layout.textBoxBounds = { (width - boxWidth) / 2, height - boxHeight, boxWidth, boxHeight };
    return layout;
}
