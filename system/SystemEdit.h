#pragma once

#include "SystemModel.h"

#include <string>
#include <variant>
#include <vector>

// An edit of the system, as an operation rather than a new whole: each writer (the window, OSC,
// rvx-remote) applies its edits to the file as it finds it, under the file's lock
// (SystemStore::edit), so two writers at the same time never undo each other's edits.
namespace SystemEdit
{
    struct SetRole
    {
        std::string mac;
        std::string role; // "" takes the role away
    };
    struct SetChannelName
    {
        std::string mac;
        int channel = 1; // from 1
        std::string name; // "" takes the name away
    };
    // Adopting the units listed now: each unit not yet in the system joins it, without a role; a
    // MAC already there is left as it is.
    struct AddUnits
    {
        struct Listed
        {
            std::string mac;
            VexaDeviceTypes kind = VantrelRVX16;
        };
        std::vector<Listed> units;
    };
    struct ForgetUnit
    {
        std::string mac;
    };
    // A swap: the unit at `oldMac` becomes the unit at `newMac`, keeping its role and channel
    // names. The new unit is of the same kind and not in the system yet.
    struct ReplaceMac
    {
        std::string oldMac;
        std::string newMac;
        VexaDeviceTypes newKind = VantrelRVX16;
    };
    struct SetRestoreOnReturn
    {
        bool on = false;
    };

    using Edit = std::variant<SetRole, SetChannelName, AddUnits, ForgetUnit, ReplaceMac, SetRestoreOnReturn>;

    // Applies `edit` to `system`; empty on success, else why not, and then `system` is as it was.
    // MACs may come in any form canonicalMac takes.
    std::string apply(SystemModel& system, const Edit& edit);
}
