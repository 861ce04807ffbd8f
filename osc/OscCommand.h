#pragma once

#include "OscMessage.h"

#include "protocol/AttenuationInput.h"
#include "system/SystemEdit.h"

#include <optional>
#include <string>
#include <variant>

// What a show-control message asks for, read from its address and arguments alone. A unit is
// named by the dotted IPv4 address it is listed with; whether it is listed, and how many channels
// it has, is for the caller to check.
//
//   /rvx/<ip>/mute/<ch>      one int 0/1, float 0.0/1.0 or T/F   mute or unmute channel ch (1 to 24)
//   /rvx/<ip>/mute/all       one int 0/1 (or as above)           mute or unmute all
//   /rvx/<ip>/attenuation    one float (or int), dB              -127.5 to 0
//                            or one string, typed                as the knob's value box reads it
//   /rvx/<ip>/identify       none
//   /rvx/<ip>/refresh        none
//   /rvx/scan                none
//   /rvx/units               none
//   /rvx/preset/recall       one string: the preset's name
//   /rvx/<ip>/restore        none                                the unit that came back different
//   /rvx/<ip>/keep           none                                gets its known state, or keeps its own
//   /rvx/system/state        none
//   /rvx/system/adopt        none                                the units listed now join the system
//   /rvx/system/role         string MAC, string role             "" takes the role away
//   /rvx/system/channel      string MAC, int channel, string name
//   /rvx/system/forget       string MAC
//   /rvx/system/replace      string role, string MAC             the unit MAC plays the role now
//   /rvx/system/restoreOnReturn  one int 0/1 (or as for mute)
// A MAC in any form the system takes ("00:1A:2B:3C:4D:09", "00-1a-..."); a role or a name that
// the system's rule refuses is out of range.
namespace OscCommand
{
    struct SetMute
    {
        std::string ip;
        int channel;
        bool muted;
    };
    struct SetAllMuted
    {
        std::string ip;
        bool muted;
    };
    // Understood even when its value is refused: the refusal is the sender's answer.
    struct SetAttenuation
    {
        std::string ip;
        AttenuationInput::Checked attenuation;
    };
    struct Identify
    {
        std::string ip;
    };
    struct Refresh
    {
        std::string ip;
    };
    struct Scan
    {
    };
    struct ListUnits
    {
    };
    struct RecallPreset
    {
        std::string name;
    };
    struct Restore
    {
        std::string ip;
    };
    struct Keep
    {
        std::string ip;
    };
    struct SystemState
    {
    };
    // An edit of the system, its MACs canonical.
    struct EditSystem
    {
        SystemEdit::Edit edit;
    };
    struct AdoptListed
    {
    };
    struct ReplaceUnit
    {
        std::string role;
        std::string mac;
    };
    using Command = std::variant<SetMute, SetAllMuted, SetAttenuation, Identify, Refresh, Scan, ListUnits, RecallPreset,
                                 Restore, Keep, SystemState, EditSystem, AdoptListed, ReplaceUnit>;

    // Why a message is not obeyed; each is logged at most once a minute.
    enum class Refusal
    {
        malformedDatagram,
        senderNotAllowed,
        unknownAddress,
        wrongArguments,
        outOfRange,
        unitNotListed,
    };
    const char* describe(Refusal refusal);

    struct Reading
    {
        std::optional<Command> command; // set when the message is understood
        Refusal refusal = Refusal::unknownAddress;
    };
    Reading read(const OscMessage& message);

    // The unit a command names; empty for the commands that name none.
    std::string unitAddress(const Command& command);
}
