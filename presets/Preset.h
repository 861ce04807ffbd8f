#pragma once

#include "protocol/ControlState.h"
#include "protocol/DeviceIdentity.h"
#include "protocol/VexaDeviceTypes.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// A preset: the state of every unit of a show at one moment, to bring back later. Units are
// matched by MAC address, then by the role they played in the system (a unit swapped since);
// type, name and address are kept for the reader.
//
// The file is JSON, UTF-8:
//   {
//     "format": "vantrel-rvx-remote-preset",
//     "version": 1,
//     "name": "Doors",
//     "units": [
//       { "mac": "00:1a:2b:3c:4d:09", "type": "RVX16", "name": "Stage-Left", "ip": "10.77.0.9",
//         "role": "Sub L", "mutes": [true, false, ... 24 in all, channel 1 first],
//         "attenuationDb": -20.5 }
//     ]
//   }
// Attenuation runs from -127.5 to 0 dB in 0.5 dB steps. A reader refuses another format name,
// another version, and any value out of range, as a whole. "role" is left out for a unit that had
// none (and in files written before roles were kept); one that is there must be a role.
struct Preset
{
    static constexpr const char* formatName = "vantrel-rvx-remote-preset";
    static constexpr int formatVersion = 1;
    static constexpr int maxNameLength = 40;
    // A preset file is a few KiB; more, or deeper nesting than the format's four levels by far,
    // is not one, and is never handed to the JSON parser.
    static constexpr size_t maxFileBytes = 1024 * 1024;
    static constexpr int maxNestingDepth = 32;

    struct Unit
    {
        std::string mac; // "00:1a:2b:3c:4d:09"
        VexaDeviceTypes type = VantrelRVX16;
        std::string name;
        std::string ip;
        std::string role; // the unit's role in the system when the preset was saved; "" for none
        ControlState state;
    };

    std::string name;
    std::vector<Unit> units;

    // Empty when `name` may name a preset: 1 to 40 letters, digits, spaces, '_', '-' and '.',
    // not starting with a space or a dot, not ending with a space; else why not.
    static std::string checkName(const std::string& name);

    juce::String toJson() const;
    // The preset a file's text holds, or why it holds none (nested deeper than maxNestingDepth
    // is refused before it is parsed).
    static std::variant<Preset, std::string> fromJson(const juce::String& text);
};
