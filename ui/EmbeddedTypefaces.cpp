/*
 * Makes the two faces from embedded data on first use and shares them through one function-local
 * static, so the getters work whether or not `load` was called first.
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
}

void EmbeddedTypefaces::release()
{
    // Drops only these references: a font still holding a face keeps it alive, and a later getter
    // would load both again.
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

void EmbeddedTypefaces::makeRobotoTheDefault()
{
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface(robotoRegular());
}
