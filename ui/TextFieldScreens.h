#pragma once

#include "TextFieldScreen.h"

#include <functional>
#include <string>

// The program's one-field dialogs: their texts, limits and rules.
namespace TextFieldScreens
{
    // "Rename RVX Unit": at most 29 of the characters a unit name may hold (control/UnitName.h).
    // Its problem line says which characters it takes when typing or pasting offered another,
    // and when the 29th is reached. A current name longer than that (set elsewhere) shows as it
    // is and keeps the dialog open until shortened.
    TextFieldScreen::Options unitName(const juce::String& currentName);

    // "Add RVX Unit by IPv4 Address": up to 40 characters; `problemWithAddress` says what is
    // wrong with the text, trimmed (empty when it may be asked).
    TextFieldScreen::Options unitAddress(std::function<std::string(const std::string&)> problemWithAddress);

    // "Save preset": the preset name rule (presets/Preset.h), checked on Return or Save.
    TextFieldScreen::Options presetName();
}
