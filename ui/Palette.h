#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours of the interface (ARGB). Brighter shades come from juce::Colour::brighter, whose rule
// turns each of red, green and blue c into 255 - (255 - c) / (1 + k).
namespace Palette
{
    inline const juce::Colour background { 0xff232326 };
    inline const juce::Colour buttonFace { 0xff1c4d7f };
    inline const juce::Colour white { 0xffffffff };
    inline const juce::Colour whiteSmoke { 0xfff5f5f5 };
    inline const juce::Colour lightGrey { 0xffd3d3d3 };
    inline const juce::Colour grey { 0xff808080 };
    inline const juce::Colour connected { 0xff32cd32 };
    inline const juce::Colour notConnected { 0xffff8c00 };

    inline const juce::Colour listBase { 0xff282c31 };
    // 0xff44474b: the unit list's background and the group outlines.
    inline const juce::Colour listBackground = listBase.brighter(0.15f);
    // 0xff5f6266: the unit list's outline.
    inline const juce::Colour listOutline = listBase.brighter(0.35f);
}
