#pragma once

#include "AccessGate.h"
#include "WebMessages.h"
#include "WebServer.h"
#include "WebSettings.h"
#include "base/AliveToken.h"

#include "control/UnitController.h"
#include "supervision/SystemEditing.h"
#include "presets/PresetStore.h"

#include <map>
#include <memory>
#include <string>

// The web remote on the controller, beside the window: pages that hold a session see the units
// as the window lists them and the state of the unit each has chosen, live, whoever changed it
// (the window, OSC, another page, the unit's report), and act on units under the controller's
// rules. A page's choice of unit is its own: it moves neither the window's selection nor another
// page's. Everything here happens on the controller's thread; the server's events are handed to
// the executor. Sessions are kept in `sessionsFile` (SessionFile), when given, so that a page's
// token resumes its session after the program restarts.
class WebRemote : private UnitController::Listener, private SystemSupervisor::Listener
{
public:
    // Starts the web remote of `settings` (enabled and valid) on `controller`, whose executor
    // `executor` is; empty, with `error` set to one line, when its address cannot be had. A
    // sessions file that cannot be read leaves no session from before, with a log entry.
    static std::unique_ptr<WebRemote> start(UnitController& controller, UnitController::Executor executor,
                                            const WebSettings& settings, std::string& error,
                                            PresetStore presets = PresetStore(), WebServer::Limits limits = {},
                                            juce::File sessionsFile = {},
                                            std::optional<SystemAccess> system = std::nullopt);
    ~WebRemote() override;

    WebRemote(const WebRemote&) = delete;
    WebRemote& operator=(const WebRemote&) = delete;

    uint16_t localPort() const { return server->localPort(); }
    // A new access code: every page's session ends, and each is asked for the code again.
    void setAccessCode(const std::string& code);

private:
    WebRemote(UnitController& controller, UnitController::Executor executor, const WebSettings& settings,
              PresetStore presets, juce::File sessionsFile, std::optional<SystemAccess> system);

    struct Page
    {
        std::string peer;
        bool admitted = false;
        std::string token;                       // its session's, while admitted
        std::string watched;                     // unit id; empty: none
        std::optional<ControlState> lastPushed;  // of the watched unit
        bool stateAsked = false;                 // a refresh waits for the unit's report
        bool overview = false;                   // the system's overview is pushed to it
    };

    void opened(WebServer::ConnectionId connection, const std::string& peer);
    void received(WebServer::ConnectionId connection, const std::string& text);
    void closed(WebServer::ConnectionId connection);

    void admit(WebServer::ConnectionId connection, Page& page, const AccessGate::Outcome& outcome);
    void keepSessions();
    void obey(WebServer::ConnectionId connection, Page& page, const WebMessages::Request& request);
    void watch(Page& page, const std::string& unitId);
    // Hands `command` to the controller; the page learns done, or the refusal's reason.
    void commandUnit(WebServer::ConnectionId connection, const std::string& unitId, const UnitCommand& command,
                     const WebMessages::Ref& ref);
    void recall(WebServer::ConnectionId connection, const std::string& name, const WebMessages::Ref& ref);
    void pushState(WebServer::ConnectionId connection, Page& page, bool always);
    void pushUnits(bool toEveryPage);
    // The list may have changed: the pages learn it, and a unit listed anew that a page watches
    // is watched again (a watch is the listed unit's, gone when it left the list).
    void listChanged();
    std::string unitsMessage() const;

    // The system: the banner's alerts to every page, the overview to those that show it, each
    // sent once per turn of the owner's loop after a change, and only when it differs.
    void systemChanged();
    void pushSystem();
    std::string alertsMessage() const;
    std::string overviewMessage() const;
    void choose(WebServer::ConnectionId connection, const std::string& unitId, bool restore, const WebMessages::Ref& ref);

    // UnitController::Listener
    void unitsChanged() override { listChanged(); systemChanged(); }
    void scanFinished() override { listChanged(); }
    void linkChanged(const std::string& unitId, bool connected) override;
    void unitStateChanged(const std::string& unitId, bool reported) override;
    // SystemSupervisor::Listener
    void supervisionChanged() override { systemChanged(); }

    UnitController& controller;
    const UnitController::Executor executor;
    const PresetStore presets;
    const juce::File sessionsFile;
    AccessGate gate;
    // Tasks handed to the executor hold this weakly: once the remote is gone, they do nothing.
    AliveToken<WebRemote> alive { *this };
    std::map<WebServer::ConnectionId, Page> pages;
    std::map<std::string, int> watchers; // pages watching each unit
    std::string lastUnits;               // the list as last sent
    const std::optional<SystemAccess> system;
    bool systemPushPlanned = false;
    std::string lastAlerts;              // as last sent to every page
    std::string lastOverview;            // as last sent to the pages that show it
    std::unique_ptr<WebServer> server;   // last: it goes first, so no event comes in while the rest goes
};
