#include "TypefaceChoice.h"

#include "EmbeddedTypefaces.h"

namespace
{
    // A noncharacter: no typeface maps it, so every typeface answers it with its missing glyph.
    constexpr juce::juce_wchar noCharacter = 0xffff;

    struct Glyph
    {
        int number = -1;
        juce::Path outline;
    };

    Glyph glyphOf(juce::Typeface& typeface, juce::juce_wchar character)
    {
        juce::Array<int> numbers;
        juce::Array<float> offsets;
        typeface.getGlyphPositions(juce::String::charToString(character), numbers, offsets);
        Glyph glyph;
        if (! numbers.isEmpty())
        {
            glyph.number = numbers.getFirst();
            typeface.getOutlineForGlyph(glyph.number, glyph.outline);
        }
        return glyph;
    }
}

bool TypefaceChoice::hasGlyphsFor(juce::Typeface& typeface, const juce::String& text)
{
    // FreeType (Linux) loads the missing glyph as the character's own, under the character's
    // number: it is told by its outline. GDI (Windows) numbers every missing character alike.
    const auto missing = glyphOf(typeface, noCharacter);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto character = p.getAndAdvance();
        const auto glyph = glyphOf(typeface, character);
        const bool sameOutline = glyph.outline == missing.outline
                                 && (! missing.outline.isEmpty() || ! juce::CharacterFunctions::isWhitespace(character));
        if (glyph.number < 0 || glyph.number == missing.number || sameOutline)
            return false;
    }
    return true;
}

juce::Font TypefaceChoice::fontFor(const juce::Font& font, const juce::String& text)
{
    bool ascii = true;
    for (auto p = text.getCharPointer(); ascii && ! p.isEmpty();)
        ascii = p.getAndAdvance() < 0x80;
    if (ascii)
        return font;
    const auto typeface = font.getTypefacePtr();
    const auto fallback = EmbeddedTypefaces::dejaVuSans();
    if (typeface == nullptr || fallback == nullptr || typeface == fallback || hasGlyphsFor(*typeface, text))
        return font;
    return juce::Font(fallback)
        .withHeight(font.getHeight())
        .withHorizontalScale(font.getHorizontalScale())
        .withExtraKerningFactor(font.getExtraKerningFactor());
}
