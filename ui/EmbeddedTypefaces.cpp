/*
 * Keeps three typefaces, built from font data compiled into the program, in one function-local
 * static. The getters call load() first, and load() creates just the faces that are still null, so
 * a getter works before any explicit load() and would build the faces again if called after
 * release().
 */
#include "EmbeddedTypefaces.h"

#include "RvxFontData.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    struct Faces
    {
        juce::Typeface::Ptr heading;
        juce::Typeface::Ptr roboto;
        juce::Typeface::Ptr dejaVu;
    };

    Faces& faces()
    {
        static Faces loaded;
        return loaded;
    }
}

void EmbeddedTypefaces::load()
{
    auto& f = faces();
    if (f.heading == nullptr)
        f.heading = juce::Typeface::createSystemTypefaceFor(RvxFonts::BetecknaGS_ttf, RvxFonts::BetecknaGS_ttfSize);
    if (f.roboto == nullptr)
        f.roboto = juce::Typeface::createSystemTypefaceFor(RvxFonts::RobotoRegular_ttf, RvxFonts::RobotoRegular_ttfSize);
    if (f.dejaVu == nullptr)
        f.dejaVu = juce::Typeface::createSystemTypefaceFor(RvxFonts::DejaVuSans_ttf, RvxFonts::DejaVuSans_ttfSize);
}

void EmbeddedTypefaces::release()
{
    // Drops the references held here; a face that some Font still refers to lives on until that
    // Font goes.
    faces() = {};
}

juce::Typeface::Ptr EmbeddedTypefaces::heading()
{
    load();
    return faces().heading;
}

juce::Typeface::Ptr EmbeddedTypefaces::robotoRegular()
{
    load();
    return faces().roboto;
}

juce::Typeface::Ptr EmbeddedTypefaces::dejaVuSans()
{
    load();
    return faces().dejaVu;
}

void EmbeddedTypefaces::makeRobotoTheDefault()
{
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface(robotoRegular());
}
