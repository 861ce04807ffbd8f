#pragma once

#include "protocol/ControlState.h"
#include "protocol/VexaDeviceTypes.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <map>
#include <string>
#include <variant>

// The last state each unit reported or confirmed, by MAC: what a unit that comes back is compared
// with, kept between runs in the state file beside the system file. Its format: JSON, UTF-8.
//   {
//     "format": "vantrel-rvx-remote-states",
//     "version": 1,
//     "units": [
//       { "mac": "00:1a:2b:3c:4d:09", "type": "RVX16",
//         "mutes": [true, false, ... 24 in all, channel 1 first], "attenuationDb": -12.0 }
//     ]
//   }
// A reader refuses, as a whole, another format name or version, a field of the wrong type, a
// MAC given twice and more than maxUnits units.
struct KnownStates
{
    static constexpr const char* formatName = "vantrel-rvx-remote-states";
    static constexpr int formatVersion = 1;
    static constexpr size_t maxUnits = 1024;
    static constexpr size_t maxFileBytes = 1024 * 1024;
    static constexpr int maxNestingDepth = 8;

    struct Known
    {
        VexaDeviceTypes kind = VantrelRVX16;
        ControlState state; // its channel count the kind's

        bool operator==(const Known& other) const { return kind == other.kind && state == other.state; }
        bool operator!=(const Known& other) const { return ! (*this == other); }
    };

    std::map<std::string, Known> units; // by MAC as macToString writes it

    juce::var toJson() const;
    static std::variant<KnownStates, std::string> fromJson(const juce::var& document);
};
