#pragma once

#include "settings/UserSettings.h"
#include "ui/WebRemoteScreen.h"
#include "web/WebRemote.h"

#include <memory>
#include <string>
#include <vector>

// The program's web remote: on when the stored settings or the program's options turn it on. The
// first time it is on, an access code is made and saved with the settings (a file only its owner
// may read); the code is never written to the log. The pages' sessions are kept beside the
// settings file (SessionFile), so that they outlive a restart; a new code ends them there too,
// whether the web remote is on or off. The options come checked (ProgramOptions); a bad value in
// the settings file or an address that cannot be had leaves it off, with one log entry saying
// why; the rest of the program runs either way.
//
// The window's dialog shows the settings in effect and what is served, and hands back the
// operator's settings: those are checked, saved to the settings file and applied at once (the
// access code stays). From then on the file alone decides: the options of this run no longer apply.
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

    WebRemoteScreen::Values values() const;
    // Empty when `values` were saved and applied; else one sentence (a bad value, or a settings
    // file that cannot be written: nothing saved, nothing changed; an address that cannot be had:
    // saved, web remote off).
    juce::String apply(const WebRemoteScreen::Values& values);
    // The pages to open and the access code, grouped; no pages while off. Asks the system for this
    // computer's addresses when it listens on all of them.
    WebRemoteScreen::Serving serving() const;

    // "http://A.B.C.D:PORT/" for each address a page is reached at: the bound address, or, bound
    // to 0.0.0.0, each of `localAddresses` (this computer's own, 127.0.0.1 when it has none).
    static std::vector<std::string> pageAddresses(const std::string& bindAddress, uint16_t port,
                                                  const std::vector<std::string>& localAddresses);

private:
    // Starts the server for `inEffect` when it is on and valid; else the reason it is off.
    std::string start();

    RemoteController& controller;
    const RemoteController::Executor executor;
    UserSettings& settings;
    WebSettings inEffect;
    std::unique_ptr<WebRemote> remote;
};
