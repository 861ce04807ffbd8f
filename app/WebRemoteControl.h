#pragma once

#include "ServiceControl.h"

#include "web/WebRemote.h"

#include <array>
#include <string>
#include <vector>

// What the web remote is of a network service (ServiceControl.h). The first time it is on, an
// access code is made and saved with the settings; the operator's settings get one when none is
// usable yet, saved with the rest.
struct WebRemoteFamily
{
    using Settings = WebSettings;
    using Server = WebRemote;

    static constexpr const char* name = "Web remote";
    static constexpr const char* offWhenSaved = "the web remote";
    static constexpr const char* startFailurePrefix = "Web remote off: ";
    static constexpr std::array<const char*, 2> fieldKeys { WebSettings::portKey, WebSettings::bindKey };

    static void prepareToStart(WebSettings& inEffect, UserSettings& file);
    static void prepareChosen(WebSettings& chosen);
    static std::unique_ptr<WebRemote> start(UnitController& controller, UnitController::Executor executor,
                                            const WebSettings& settings, const UserSettings& file,
                                            const std::optional<SystemAccess>& system, std::string& error);
};

// The program's web remote, on when the stored settings or the program's options turn it on, set
// up and changed as every network service of the program is (ServiceControl.h); the access code
// stays when the dialog's settings are applied. The code is kept in the settings file (a file only
// its owner may read) and never written to the log. The pages' sessions are kept beside the
// settings file (SessionFile), so that they outlive a restart; a new code ends them there too,
// whether the web remote is on or off.
class WebRemoteControl : public ServiceControl<WebRemoteFamily>
{
public:
    using ServiceControl::ServiceControl;

    // Makes, saves and applies a new access code: every page's session ends. Empty when done;
    // else why not (nothing changed).
    std::string makeNewAccessCode();

    // The pages to open and the access code, grouped; no pages while off. Asks the system for this
    // computer's addresses when it listens on all of them.
    WebRemoteServing serving() const;

    // "http://A.B.C.D:PORT/" for each address a page is reached at: the bound address, or, bound
    // to 0.0.0.0, each of `localAddresses` (this computer's own, 127.0.0.1 when it has none).
    static std::vector<std::string> pageAddresses(const std::string& bindAddress, uint16_t port,
                                                  const std::vector<std::string>& localAddresses);
};
