#pragma once

#include "CommandFailure.h"

#include "protocol/ControlState.h"
#include "protocol/DiscoveryProtocol.h"

#include "presets/Preset.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// What rvx-remote prints: each result as lines for a person and as a JSON value for a program.
//   unit    {"type": "RVX16", "name": "Stage-Left", "ip": "10.77.0.9", "mac": "00:1a:2b:3c:4d:09",
//            "needsUpdate": false}
//   state   {"unit": unit, "channels": 16, "muted": [1, 3], "attenuationDb": -30.0}
//   failure {"error": "one line", "exitCode": 5}
//   preset unit {"type": "RVX16", "name": "Stage-Left", "ip": "10.77.0.9", "mac": "00:1a:2b:3c:4d:09",
//            "channels": 16, "muted": [1, 3], "attenuationDb": -30.0}
// Text that came from a unit or a file (names, addresses, reasons) reaches the lines for a person
// only through textLine, the log's own filter: a name holding a line break cannot forge a line,
// nor one holding a right-to-left override reverse it.
// JSON holds such text as it is (the document escapes it). Pure functions.
namespace Output
{
    juce::var unitJson(const DiscoveredUnit& unit);
    // "RVX16  10.77.0.9        00:1a:2b:3c:4d:09  ok      Stage-Left": the name last, as it
    // may hold spaces; "update" in place of "ok" when the unit needs an update.
    juce::String unitLine(const DiscoveredUnit& unit);

    juce::var stateJson(const DiscoveredUnit& unit, const ControlState& state);
    // The unit's line, then "muted: 1 3 16" (or "muted: none") and "attenuation: -30.0 dB".
    juce::String stateText(const DiscoveredUnit& unit, const ControlState& state);
    // stateText's two state lines as one, for a state that follows another of the same unit:
    // "muted: 1 3 16  attenuation: -30.0 dB".
    juce::String stateLine(const ControlState& state);
    // One line for messages: "muted 1 3, attenuation -30.0 dB".
    std::string describe(const ControlState& state);

    juce::var failureJson(const CommandFailure& failure);

    // A unit as a preset holds it, with its stored state.
    juce::var presetUnitJson(const Preset::Unit& unit);
    // "RVX16  10.77.0.9        00:1a:2b:3c:4d:09  Stage-Left": unitLine's columns, without the
    // update flag, which a preset does not keep.
    juce::String presetUnitLine(const Preset::Unit& unit);

    // `text` from a unit or a file as part of one printed line: every control character and every
    // bidirectional control as '?' (AppLog::oneLine).
    juce::String textLine(const juce::String& text);
    std::string textLine(const std::string& text);

    // One JSON document, with its line end.
    juce::String document(const juce::var& value);
    // The same document on one line, for output that holds one per line (watch).
    juce::String documentLine(const juce::var& value);
}
