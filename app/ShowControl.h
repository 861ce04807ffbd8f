#pragma once

#include "osc/OscBridge.h"
#include "settings/UserSettings.h"
#include "ui/ShowControlScreen.h"

#include <memory>

// The program's show control: the OSC interface, on when the stored settings or the program's
// options turn it on. The options come checked (ProgramOptions); a bad value in the settings file
// or a socket that cannot be had leaves it off, with one log entry saying why; the rest of the
// program runs either way.
//
// The window's dialog shows the settings in effect and hands back the operator's: those are
// checked, saved to the settings file and applied at once. From then on the file alone decides:
// the options of this run no longer apply.
class ShowControl
{
public:
    ShowControl(RemoteController& controller, RemoteController::Executor executor, UserSettings& settings,
                const juce::StringArray& arguments);
    ~ShowControl();

    ShowControl(const ShowControl&) = delete;
    ShowControl& operator=(const ShowControl&) = delete;

    ShowControlScreen::Values values() const;
    // Empty when `values` were saved and applied; else one sentence (a bad value, or a settings
    // file that cannot be written: nothing saved, nothing changed; a socket that cannot be had:
    // saved, show control off).
    juce::String apply(const ShowControlScreen::Values& values);

private:
    // Starts the bridge for `inEffect` when it is on and valid; else the reason it is off.
    std::string start();

    RemoteController& controller;
    const RemoteController::Executor executor;
    UserSettings& settings;
    OscSettings inEffect;
    std::unique_ptr<OscBridge> bridge;
};
