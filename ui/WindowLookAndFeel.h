#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look and feel of every window of the program (the main window makes it JUCE's default, so
// its dialogs, pop-ups and tooltips have it too): JUCE's own, Roboto Regular as its default face,
// and for each text drawn in a label, a pop-up menu entry or a tooltip, a typeface that has the
// text's characters (TypefaceChoice.h). Only the drawing changes; the texts stay as they are.
class WindowLookAndFeel : public juce::LookAndFeel_V4
{
public:
    WindowLookAndFeel();

    juce::Font getLabelFont(juce::Label& label) override;

    juce::Font getPopupMenuFont() override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;

    // As JUCE's own tooltip, in the typeface chosen for its text.
    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;

private:
    juce::TextLayout layOutTooltip(const juce::String& text, juce::Colour colour);

    // The text of the pop-up menu entry being drawn or measured: JUCE asks getPopupMenuFont for
    // the entry's font without it.
    const juce::String* entryText = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WindowLookAndFeel)
};
