#pragma once

#include "CommandFailure.h"

#include "system/KnownStateStore.h"
#include "system/SystemStore.h"

#include <string>

// rvx-remote's system commands, on the system file and the state file (by default beside it in
// the per-user folder), which the running program takes up within 2 s. Each edit reads, changes
// and writes the file under its lock, as the program does, and prints the system as it is then.
// Each returns what it prints, or throws CommandFailure: exitSystemFile when a file cannot be read
// or written or the system refuses the edit (a MAC not in it, a role in use), exitBadArguments for
// a MAC, channel, role or name that cannot be one.
//   list     the system: each unit's kind, MAC, role and channel names, and restoreOnReturn
//   adopt    sweeps as scan does; each RVX16 and RVX24 found joins the system
//   role     MAC TEXT: the unit's role ("" takes it away)
//   channel  MAC CH TEXT: the name of the unit's channel CH ("" takes it away)
//   forget   MAC: the unit leaves the system
//   replace  ROLE MAC: sweeps; the unit MAC (found, of the role's kind, not in the system) plays
//            the role from now on, in place of its unit, which must not answer (it is missing);
//            MAC gets the role's last known state, confirmed by its status (exitNotConfirmed)
//   restore  IP: sends the unit its last known state and prints the state it confirms
//            (exitSystemFile when none is known)
//   keep     IP: the unit's state as it reports it now becomes its known state
namespace SystemCommands
{
    struct Files
    {
        SystemStore system;
        KnownStateStore states;
    };

    CommandResult list(const Files& files);
    CommandResult adopt(const Files& files);
    CommandResult setRole(const Files& files, const std::string& mac, const std::string& role);
    CommandResult setChannelName(const Files& files, const std::string& mac, const std::string& channel,
                                 const std::string& name);
    CommandResult forget(const Files& files, const std::string& mac);
    CommandResult replace(const Files& files, const std::string& role, const std::string& mac);
    CommandResult restore(const Files& files, const std::string& address);
    CommandResult keep(const Files& files, const std::string& address);

    // rvx-remote watch --system: supervises the system as the program does (its own sweeps and
    // links; the system file taken up when it changes) and prints one line per alert, or one JSON
    // document per line, until SIGINT or SIGTERM. exitSystemFile when the system file cannot be
    // read or holds no unit.
    void watch(const Files& files, bool json);
}
