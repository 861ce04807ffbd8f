#pragma once

#include "OscServer.h"
#include "OscSystem.h"
#include "base/AliveToken.h"

#include "control/UnitController.h"
#include "presets/PresetStore.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

// The show-control interface on the controller, beside the window: it obeys the commands the
// server reads (on the controller's thread, under the controller's rules) and reports every
// change of a listed unit's link and state, whoever made it: the window, a sender, a unit's
// report.
//
// Sent to the last obeyed sender and the feedback target:
//   /rvx/<ip>/link          int 0/1               the unit became connected (its link verified and
//                                                 the unit answering on it), or not: its link was
//                                                 lost, it stopped answering, or it left the list
//                                                 (a scan did not find it)
//   /rvx/<ip>/mute/<ch>     int 0/1               a channel's mute changed
//   /rvx/<ip>/attenuation   float, dB             the attenuation changed
//   /rvx/<ip>/name          string                a listed unit's name changed (a rename, or its
//                                                 record read again)
//   /rvx/unit               ip, type, name, int   one per listed unit, in answer to /rvx/units; the
//                                                 int is 1 while the unit is connected
//   /rvx/<ip>/error         text                  a change or request for that unit was refused
//   /rvx/preset/recalled    name, int             a preset was recalled: its name, the units sent
//                                                 (at least one)
//   /rvx/error              text                  a scan or a preset recall was refused, or a recall
//                                                 sent no unit its state (none of the preset's units
//                                                 here and linked)
// and the system's messages (OscSystem.h) when it is given the program's system.
class OscBridge : private UnitController::Listener
{
public:
    // Starts the interface of `settings` (enabled and valid) on `controller`, whose executor
    // `executor` is; empty, with `error` set to one line, when its socket cannot be had.
    static std::unique_ptr<OscBridge> start(UnitController& controller, UnitController::Executor executor,
                                            const OscSettings& settings, std::string& error,
                                            PresetStore presets = PresetStore(),
                                            std::optional<SystemAccess> system = std::nullopt);
    ~OscBridge() override;

    OscBridge(const OscBridge&) = delete;
    OscBridge& operator=(const OscBridge&) = delete;

    uint16_t localPort() const { return server->localPort(); }

private:
    OscBridge(UnitController& controller, UnitController::Executor executor, PresetStore presets);
    void recallPreset(const std::string& name);

    void obey(const OscCommand::Command& command);
    // Hands `command` for the unit at `ip` to the controller and tells its refusal or failure as
    // the error replies below say.
    void commandUnit(const std::string& ip, const UnitCommand& command);
    void tellOutcome(const std::string& ip, const CommandOutcome& outcome);
    void requestForUnit(const std::string& ip, bool identify);
    void sendUnits();
    void sendError(const std::string& ip, const std::string& text);
    const DiscoveredUnit* unitAt(const std::string& ip) const;

    // UnitController::Listener
    void linkChanged(const std::string& unitId, bool connected) override;
    void unitStateChanged(const std::string& unitId, bool reported) override;
    void scanFinished() override;
    void unitLeft(const DiscoveredUnit& unit) override;
    void reportLink(const DiscoveredUnit& unit, bool connected);
    void unitsChanged() override;

    UnitController& controller;
    const UnitController::Executor executor;
    const PresetStore presets;
    // Commands handed to the executor hold this weakly: once the bridge is gone, they do nothing.
    AliveToken<OscBridge> alive { *this };
    std::unique_ptr<OscServer> server;
    std::unique_ptr<OscSystem> systemMessages; // none without a system
    // The state last reported to the targets, per unit, so that only changes go out.
    std::map<std::string, ControlState> reported;
    struct LinkReport
    {
        std::string ip;
        bool connected = false;
    };
    std::map<std::string, LinkReport> reportedLinks;
    // Each listed unit's name as last seen, so that only a change goes out.
    std::map<std::string, std::string> reportedNames;
};
