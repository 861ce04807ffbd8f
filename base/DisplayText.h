#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Text from outside (a unit's name, above all) as every display shows it: the window, the web
// remote's page, rvx-remote's lines for a person and the log. The bidirectional controls, U+061C,
// U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069, each show as '?': a name holding one
// cannot reverse itself or the text around it, so it cannot be made to read as another unit's
// name. Letters of right-to-left scripts stay as they are. JSON documents and OSC messages carry
// the text unchanged. Pure.
namespace DisplayText
{
    bool isBidiControl(juce::juce_wchar character);

    // `text` (UTF-8) with each bidirectional control as '?'; every other byte stays, malformed
    // UTF-8 included.
    std::string withBidiControlsShown(const std::string& text);
    juce::String withBidiControlsShown(const juce::String& text);
}
