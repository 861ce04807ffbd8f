#pragma once

#include "settings/UserSettings.h"
#include "web/WebRemote.h"

#include <memory>
#include <string>

// The program's web remote: on when the stored settings or the program's options turn it on. The
// first time it is on, an access code is made and saved with the settings (a file only its owner
// may read); the code is never written to the log. A bad value or an address that cannot be had
// leaves it off, with one log entry saying why; the rest of the program runs either way.
class WebRemoteControl
{
public:
    WebRemoteControl(RemoteController& controller, RemoteController::Executor executor, UserSettings& settings,
                     const juce::StringArray& arguments);
    ~WebRemoteControl();

    WebRemoteControl(const WebRemoteControl&) = delete;
    WebRemoteControl& operator=(const WebRemoteControl&) = delete;

    const WebSettings& settingsInEffect() const { return inEffect; }
    // The port listened on; 0 when off.
    uint16_t listeningPort() const { return remote != nullptr ? remote->localPort() : 0; }

    // Makes, saves and applies a new access code: every page's session ends. Empty when done;
    // else why not (nothing changed).
    std::string makeNewAccessCode();

private:
    void start();

    RemoteController& controller;
    const RemoteController::Executor executor;
    UserSettings& settings;
    WebSettings inEffect;
    std::unique_ptr<WebRemote> remote;
};
