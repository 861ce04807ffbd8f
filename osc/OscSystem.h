#pragma once

#include "OscCommand.h"
#include "OscServer.h"

#include "base/AliveToken.h"
#include "supervision/SystemEditing.h"

// The system over show control: every alert as it is raised, the expected units' states on
// request, the system's edits, and the choices for a unit that came back different.
//
// Sent to the last obeyed sender and the feedback target:
//   /rvx/alert          role, MAC, IPv4 or "", state   an expected unit's state changed into or out
//                                                      of "not answering" or "missing" ("present"
//                                                      when it is back), or it came back "different"
//   /rvx/system/unit    role, MAC, IPv4 or "", state   one per expected unit, in answer to
//                                                      /rvx/system/state
//   /rvx/system/changed                                an edit of the system took
//   /rvx/<ip>/error     text                           a restore or keep was refused
//   /rvx/error          text                           an edit was refused or failed
// The state is Supervision::describe's: "present", "not answering", "linking", "missing",
// "different".
class OscSystem : private SystemSupervisor::Listener
{
public:
    OscSystem(SystemAccess system, OscServer& server);
    ~OscSystem() override;

    OscSystem(const OscSystem&) = delete;
    OscSystem& operator=(const OscSystem&) = delete;

    const SystemModel& model() const { return system.supervisor.system(); }

    // Obeys `command` when it is one of the system's; false when it is not.
    bool obey(const OscCommand::Command& command);

    // What a sender hears for a system command where the program runs without a system.
    static constexpr const char* noSystem = "no system here";
    static bool isSystemCommand(const OscCommand::Command& command);

private:
    void alertRaised(const SystemSupervisor::RunAlert& alert) override;
    void sendState();
    void choose(const std::string& ip, bool restore);
    void edited(const std::string& problem);

    SystemAccess system;
    OscServer& server;
    AliveToken<OscSystem> alive { *this };
};
