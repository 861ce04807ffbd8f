#pragma once

#include <juce_graphics/juce_graphics.h>

// Which typeface draws a text. JUCE 7.0.5 falls back to no other typeface for a character the
// font's typeface lacks: it draws that typeface's missing-glyph box in its place. So a text (a
// unit's name in Hebrew, say) is drawn whole in DejaVu Sans when the font's typeface lacks any of
// its characters. JUCE draws the characters in the order they are stored, right-to-left scripts
// too. Message thread only (the typefaces are EmbeddedTypefaces').
namespace TypefaceChoice
{
    // True when `typeface` has a glyph of its own, not its missing-glyph box, for every character
    // of `text`.
    bool hasGlyphsFor(juce::Typeface& typeface, const juce::String& text);

    // `font` when its typeface has every character of `text` (plain ASCII always: every typeface
    // the program carries has it), otherwise DejaVu Sans at the font's height.
    juce::Font fontFor(const juce::Font& font, const juce::String& text);
}
