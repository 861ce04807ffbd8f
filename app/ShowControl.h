#pragma once

#include "osc/OscBridge.h"
#include "settings/UserSettings.h"

#include <memory>

// Starts the OSC interface when the stored settings or the program's options turn it on. A bad
// value or a socket that cannot be had leaves it off, with one log entry saying why; the rest
// of the program runs either way.
std::unique_ptr<OscBridge> startShowControl(RemoteController& controller, RemoteController::Executor executor,
                                            UserSettings& settings, const juce::StringArray& arguments);
