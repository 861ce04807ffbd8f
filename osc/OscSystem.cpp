/*
 * Carries out show-control commands on the system and sends what came of them through the OSC
 * server. obey sorts a command by type: restore and keep go through choose, a state request is
 * answered at once by sendState, and the edits go to the editor with a callback that ends in
 * edited. Alerts take the other direction, from the supervisor, with which this object is
 * registered for its whole life.
 */
#include "OscSystem.h"

#include "protocol/DiscoveryProtocol.h"

OscSystem::OscSystem(SystemAccess access, OscServer& socket)
    : system(access), server(socket)
{
    system.supervisor.addListener(this);
}

OscSystem::~OscSystem()
{
    // The token ends first, because callbacks that obey handed to the editor reach this object
    // through it.
    alive.end();
    system.supervisor.removeListener(this);
}

// Answers by type alone and does nothing. Its list must match the branches of obey: a command
// added to one belongs in the other.
bool OscSystem::isSystemCommand(const OscCommand::Command& command)
{
    using namespace OscCommand;
    return std::holds_alternative<Restore>(command) || std::holds_alternative<Keep>(command)
           || std::holds_alternative<SystemState>(command) || std::holds_alternative<EditSystem>(command)
           || std::holds_alternative<AdoptListed>(command) || std::holds_alternative<ReplaceUnit>(command);
}

bool OscSystem::obey(const OscCommand::Command& command)
{
    using namespace OscCommand;
    // Shared by the three edits; an empty problem means the edit took.
    const auto done = alive.guard<const std::string&>([](OscSystem& self, const std::string& problem) { self.edited(problem); });
    if (const auto* restore = std::get_if<Restore>(&command))
        choose(restore->ip, true);
    else if (const auto* keep = std::get_if<Keep>(&command))
        choose(keep->ip, false);
    else if (std::holds_alternative<SystemState>(command))
        sendState();
    else if (const auto* edit = std::get_if<EditSystem>(&command))
        system.editing.edit({ edit->edit }, done);
    else if (std::holds_alternative<AdoptListed>(command))
        system.editing.adoptListed(done);
    else if (const auto* replace = std::get_if<ReplaceUnit>(&command))
    {
        // The editor works on MAC addresses, so the role is looked up first. An unknown role "Sub
        // L" is answered with "system not changed: no unit plays the role Sub L".
        const auto* expected = system.supervisor.system().findByRole(replace->role);
        if (expected == nullptr)
            edited("no unit plays the role " + replace->role);
        else
            system.editing.replace(expected->mac, replace->mac, done);
    }
    else
        return false;
    // True means the command was recognised, even if it was refused.
    return true;
}

void OscSystem::choose(const std::string& ip, bool restore)
{
    const auto mac = system.supervisor.macAt(ip);
    if (mac.empty())
    {
        server.send({ "/rvx/" + ip + "/error", { std::string(UnitController::describe(ChangeOutcome::notListed)) } });
        return;
    }
    // Restore and keep are a choice only for a unit in this set, so others are refused before the
    // supervisor is asked.
    if (system.supervisor.cameBackDifferent().count(mac) == 0)
    {
        server.send({ "/rvx/" + ip + "/error", { std::string("it did not come back different") } });
        return;
    }
    // Success sends nothing from here; only a refusal is answered.
    if (! (restore ? system.supervisor.restore(mac) : system.supervisor.keep(mac)))
        server.send({ "/rvx/" + ip + "/error", { std::string(restore ? "not restored" : "not kept") } });
}

void OscSystem::sendState()
{
    for (const auto& row : system.supervisor.rows())
        if (row.state != Supervision::State::unexpected)
            server.send({ "/rvx/system/unit", { row.role, row.mac, row.ip, std::string(Supervision::describe(row.state)) } });
}

void OscSystem::edited(const std::string& problem)
{
    if (problem.empty())
        server.send({ "/rvx/system/changed", {} });
    else
        server.send({ "/rvx/error", { "system not changed: " + problem } });
}

void OscSystem::alertRaised(const SystemSupervisor::RunAlert& raised)
{
    const auto& alert = raised.alert;
    server.send({ "/rvx/alert", { alert.role, alert.mac, alert.ip, std::string(Supervision::describe(alert.state)) } });
}
