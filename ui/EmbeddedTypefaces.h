#pragma once

#include <juce_graphics/juce_graphics.h>

// The typefaces the program carries as data: the geometric face of the heading, Roboto Regular
// for everything else, and DejaVu Sans for a text holding characters those two lack
// (TypefaceChoice.h). They are made once, before the first window (load), and dropped
// after the last window has gone (release), while JUCE is still running: typefaces kept alive
// until static destruction would outlive JUCE's own bookkeeping. Message thread only.
namespace EmbeddedTypefaces
{
    void load();
    void release();

    juce::Typeface::Ptr heading();
    juce::Typeface::Ptr robotoRegular();
    juce::Typeface::Ptr dejaVuSans();

    // Makes Roboto Regular the default sans-serif face of the default look-and-feel, so every
    // control drawn without a font of its own uses it.
    void makeRobotoTheDefault();
}
