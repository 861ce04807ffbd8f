/*
 * Draws one pop-up row by leaving tick and text to the look and feel and adding a dot in a strip
 * kept free at the left. Both callbacks run during painting, so they must be set and whatever they
 * refer to must outlive the row.
 */
#include "UnitMenuEntry.h"

#include "Palette.h"

UnitMenuEntry::UnitMenuEntry(juce::String entryText, std::function<bool()> verified, std::function<bool()> isSelected)
    : text(std::move(entryText)), linkVerified(std::move(verified)), selected(std::move(isSelected))
{
}

juce::Colour UnitMenuEntry::getDotColour() const
{
    return linkVerified() ? Palette::connected : Palette::notConnected;
}

void UnitMenuEntry::getIdealSize(int& idealWidth, int& idealHeight)
{
    getLookAndFeel().getIdealPopupMenuItemSize(text, false, height, idealWidth, idealHeight);
    // A text measured at 100 pixels asks for 122.
    idealWidth += dotSpace;
}

void UnitMenuEntry::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds();
    const bool highlighted = isItemHighlighted();
    if (highlighted)
    {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect(area.reduced(1));
    }
    // The look and feel draws the rest of the row as any other entry, tick and text.
    getLookAndFeel().drawPopupMenuItem(g, area.withTrimmedLeft(dotSpace), false, true, highlighted, selected(), false,
                                       text, {}, nullptr, nullptr);
    g.setColour(getDotColour());
    // The dot covers x 10 to 20, inside the 22-pixel strip.
    g.fillEllipse(10.0f, static_cast<float>(area.getCentreY()) - 5.0f, 10.0f, 10.0f);
}
