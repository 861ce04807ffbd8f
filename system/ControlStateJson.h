#pragma once

#include "protocol/ControlState.h"
#include "protocol/VexaDeviceTypes.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

// A unit's kind and control state in the program's JSON files, one entry per unit:
//   "type": "RVX16", "mutes": [true, false, ... 24 in all, channel 1 first], "attenuationDb": -20.5
// Attenuation runs from -127.5 to 0 dB in 0.5 dB steps; a value between two steps is refused.
namespace ControlStateJson
{
    // "RVX16" or "RVX24" (shortDeviceTypeName) as a kind; nothing for any other text.
    std::optional<VexaDeviceTypes> kindFromName(const juce::var& name);

    void write(juce::DynamicObject& entry, const ControlState& state);
    // The state in `entry` for a unit of `kind`, or nothing and why in `reason` (which starts
    // with `unitLabel`, such as "unit 00:1a:2b:3c:4d:09").
    std::optional<ControlState> read(const juce::var& entry, VexaDeviceTypes kind, const std::string& unitLabel,
                                     std::string& reason);
}
