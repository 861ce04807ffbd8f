#pragma once

#include "protocol/ControlState.h"
#include "protocol/VexaDeviceTypes.h"

#include <array>
#include <string>
#include <vector>

// The system: the units a show expects, each by MAC address and kind, with the role it plays
// ("Sub L") and a name for each of its channels, and whether a unit that comes back different
// gets its last known state at once. No units: no system.
struct SystemModel
{
    static constexpr int maxRoleLength = 29;        // characters (code points)
    static constexpr int maxChannelNameLength = 16; // characters (code points)
    static constexpr size_t maxUnits = 256;

    struct Unit
    {
        std::string mac; // as macToString writes it: "00:1a:2b:3c:4d:09"
        VexaDeviceTypes kind = VantrelRVX16;
        std::string role; // "" when the unit has none
        // Channel 1 first; "" for a channel without a name. Only the kind's channels
        // (channelCountForDeviceType) may have one.
        std::array<std::string, ControlState::maxChannels> channelNames;

        int channels() const { return channelCountForDeviceType(kind); }
    };

    std::vector<Unit> units; // in the order they were added; MACs unique, roles unique or ""
    bool restoreOnReturn = false;

    const Unit* find(const std::string& mac) const;
    Unit* find(const std::string& mac);
    const Unit* findByRole(const std::string& role) const;

    // Empty when `text` (UTF-8) may be a role: at most 29 characters, none of them a control or
    // bidirectional control character (what AppLog::oneLine would replace), not starting or
    // ending with a space (a role is told from another by its text alone); else why not.
    // "" is a valid role: none.
    static std::string checkRole(const std::string& text);
    // The same rule for a channel's name, at most 16 characters.
    static std::string checkChannelName(const std::string& text);
    // A MAC as the system keeps it ("00:1A:2B-..." becomes "00:1a:2b:..."), or "" when `text`
    // is no unit's MAC (isValidMacAddress).
    static std::string canonicalMac(const std::string& text);
    // Whether a unit of this kind may be in a system (RVX16, RVX24).
    static bool isSystemKind(VexaDeviceTypes kind);

    // Empty when the whole model keeps the rules above (the checks a file's reader and every edit
    // make); else why not.
    std::string check() const;

    bool operator==(const SystemModel& other) const;
    bool operator!=(const SystemModel& other) const { return ! (*this == other); }
};
