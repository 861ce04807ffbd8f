/*
 * Builds the options of three one-field text dialogs and returns each set by value, so nothing is
 * shared between calls. The limits and texts are plain data; the judgement is in `check`, which
 * takes the text and returns the sentence to show, or an empty string when the text is accepted.
 * Two of the dialogs take their rules from UnitName and Preset, while the address dialog gets its
 * rule from the caller.
 */
#include "TextFieldScreens.h"

#include "control/UnitName.h"
#include "presets/Preset.h"

namespace TextFieldScreens
{
    TextFieldScreen::Options unitName(const juce::String& currentName)
    {
        TextFieldScreen::Options options;
        options.heading = "Rename RVX Unit";
        options.initialText = currentName;
        options.maxLength = UnitName::maxLength;
        options.allowedCharacters = UnitName::allowedCharacters;
        options.tooltip = "Rename RVX Unit (max " + juce::String(UnitName::maxLength)
                          + " alpha-numeric, underscore, hyphen, period, and space characters only)";
        // Typing and pasting keep only what a name may hold; the problem line says so.
        options.refusedNote = "A unit name takes only A-Z, a-z, 0-9, space, _ - and .";
        options.fullNote = juce::String(UnitName::maxLength) + " characters: a unit name holds no more.";
        // Tests the length alone. With a limit of 29, a text of 29 characters gives an empty
        // string and one of 30 gives the sentence.
        options.check = [](const juce::String& text) {
            return text.length() > UnitName::maxLength ? "A unit name holds at most " + juce::String(UnitName::maxLength) + " characters."
                                                       : juce::String();
        };
        return options;
    }

    TextFieldScreen::Options unitAddress(std::function<std::string(const std::string&)> problemWithAddress)
    {
        TextFieldScreen::Options options;
        options.heading = "Add RVX Unit by IPv4 Address";
        options.maxLength = 40;
        options.tooltip = "The unit's IPv4 address, for a unit on another network than this computer's";
        // The rule is moved into the lambda, so it lives as long as the options or a copy of them.
        // It must be callable, since calling an empty std::function throws. Spaces around a pasted
        // address are dropped before the rule sees it.
        options.check = [problemWithAddress = std::move(problemWithAddress)](const juce::String& text) {
            return juce::String(problemWithAddress(text.trim().toStdString()));
        };
        return options;
    }

    TextFieldScreen::Options presetName()
    {
        TextFieldScreen::Options options;
        options.heading = "Save the state of every unit as a preset named:";
        options.headingHeight = 17.0f;
        options.maxLength = Preset::maxNameLength;
        options.allowedCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-.";
        options.tooltip = "At most 40 letters, digits, spaces, '_', '-' and '.'";
        options.goAheadText = "Save";
        // An empty reason means the name is accepted and goes back unchanged; otherwise its first
        // letter alone is raised, so "too long" becomes "Too long".
        options.check = [](const juce::String& text) {
            const juce::String why(Preset::checkName(text.toStdString()));
            // The rule's reason begins a sentence here.
            return why.isEmpty() ? why : why.substring(0, 1).toUpperCase() + why.substring(1);
        };
        return options;
    }
}
