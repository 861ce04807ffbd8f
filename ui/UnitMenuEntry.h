#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// One entry of the unit list's pop-up: the unit's status dot (green while it is connected,
// orange otherwise, as the window's dot), then its text, ticked when it is the selected unit.
// It asks for the link state and the selection each time it paints, so a repaint while the
// pop-up is open shows the state of that moment.
class UnitMenuEntry : public juce::PopupMenu::CustomComponent
{
public:
    UnitMenuEntry(juce::String text, std::function<bool()> linkVerified, std::function<bool()> selected);

    juce::Colour getDotColour() const;
    const juce::String& getText() const { return text; }

    void getIdealSize(int& idealWidth, int& idealHeight) override;
    void paint(juce::Graphics& g) override;

    static constexpr int height = 29; // as the list's own row
    static constexpr int dotSpace = 22;

private:
    const juce::String text;
    const std::function<bool()> linkVerified;
    const std::function<bool()> selected;
};
