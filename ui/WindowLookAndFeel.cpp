/*
 * Picks a font for each text in a label, a pop-up menu entry or a tooltip, by passing the font
 * JUCE would use and the text to TypefaceChoice::fontFor. A label hands over its own text. For
 * menu entries, drawing and measuring put a pointer to the text in entryText, which
 * getPopupMenuFont reads when the base class calls back. Tooltips are laid out by one function for
 * both size and drawing, so the two agree.
 */
#include "WindowLookAndFeel.h"

#include "EmbeddedTypefaces.h"
#include "TypefaceChoice.h"

namespace
{
    // JUCE's own tooltip: 13 px bold, centred, lines balanced within 400 px.
    constexpr float tooltipFontHeight = 13.0f;
    constexpr float tooltipMaxWidth = 400.0f;

    // Sets `slot` to `text` for the scope, as the entry whose font is asked for.
    struct EntryInScope
    {
        // The pointer is borrowed, not copied, so `text` must outlive this object. The destructor
        // sets null rather than the earlier value, so scopes on one slot must not be nested.
        EntryInScope(const juce::String*& entrySlot, const juce::String& text) : slot(entrySlot) { slot = &text; }
        ~EntryInScope() { slot = nullptr; }
        const juce::String*& slot;
    };
}

WindowLookAndFeel::WindowLookAndFeel()
{
    setDefaultSansSerifTypeface(EmbeddedTypefaces::robotoRegular());
}

juce::Font WindowLookAndFeel::getLabelFont(juce::Label& label)
{
    return TypefaceChoice::fontFor(LookAndFeel_V4::getLabelFont(label), label.getText());
}

juce::Font WindowLookAndFeel::getPopupMenuFont()
{
    const auto font = LookAndFeel_V4::getPopupMenuFont();
    // Null means the font is asked for outside the drawing or measuring of an entry: there is no
    // text to choose by, and JUCE's own font stands.
    return entryText != nullptr ? TypefaceChoice::fontFor(font, *entryText) : font;
}

void WindowLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                          bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                          const juce::String& text, const juce::String& shortcutKeyText,
                                          const juce::Drawable* icon, const juce::Colour* textColour)
{
    const EntryInScope entry(entryText, text);
    LookAndFeel_V4::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                      shortcutKeyText, icon, textColour);
}

void WindowLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                  int& idealWidth, int& idealHeight)
{
    // Measured in the same font as it is drawn in, or the width could be too small for the text.
    const EntryInScope entry(entryText, text);
    LookAndFeel_V4::getIdealPopupMenuItemSize(text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
}

juce::TextLayout WindowLookAndFeel::layOutTooltip(const juce::String& text, juce::Colour colour)
{
    juce::AttributedString string;
    string.setJustification(juce::Justification::centred);
    string.append(text, TypefaceChoice::fontFor(juce::Font(tooltipFontHeight, juce::Font::bold), text), colour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(string, tooltipMaxWidth);
    return layout;
}

juce::Rectangle<int> WindowLookAndFeel::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                                         juce::Rectangle<int> parentArea)
{
    const auto layout = layOutTooltip(tipText, juce::Colours::black);
    const auto w = static_cast<int>(layout.getWidth() + 14.0f);
    const auto h = static_cast<int>(layout.getHeight() + 6.0f);
    // The tooltip goes to the side of the pointer that faces the middle of the area. In an area
    // 1920 wide that starts at 0, with w = 114, a pointer at x = 1000 gives 1000 - 126 = 874, so
    // the right edge lies 12 px left of it; at x = 500 the left edge is 524.
    return juce::Rectangle<int>(screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin(parentArea);
}

void WindowLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<int> bounds(width, height);
    constexpr float cornerSize = 5.0f;
    g.setColour(findColour(juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle(bounds.toFloat(), cornerSize);
    g.setColour(findColour(juce::TooltipWindow::outlineColourId));
    // Half a pixel in, the 1 px line falls inside the bounds instead of being half cut off.
    g.drawRoundedRectangle(bounds.toFloat().reduced(0.5f, 0.5f), cornerSize, 1.0f);
    layOutTooltip(text, findColour(juce::TooltipWindow::textColourId))
        .draw(g, { static_cast<float>(width), static_cast<float>(height) });
}
