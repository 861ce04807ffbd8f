#pragma once

#include "CommandFailure.h"

#include "presets/PresetStore.h"

#include <string>

// rvx-remote's preset commands, on the presets of `store` (PresetStore.h: one file per preset).
// Each returns what it prints, or throws CommandFailure (PartialFailure when a recall reached some
// units but not all it had to).
//   list    every stored preset: readable (with its unit count) or not (with the reason)
//   save    sweeps, waits for every listed unit's link and state, saves the states known; the
//           units left out are named on standard error. exitPresetExists for a name in use
//           without `replace`, exitPresetFile when the file cannot be written; nothing known:
//           exitLinkNotVerified (no link verified) or exitNotConfirmed (no report)
//   recall  reads the preset (exitPresetFile, nothing sent, when it cannot), sweeps, waits for its
//           units' links and states, sends each linked unit its stored state and confirms it with
//           a status request. exitNoUnit when none of its units is here; exitLinkNotVerified when
//           a unit here was not sent its state; else exitNotConfirmed when a report does not
//           show the state sent; else exitUnitsAbsent when some of its units are absent
// A name that cannot name a preset is a bad argument.
namespace PresetCommands
{
    CommandResult list(const PresetStore& store, const juce::File& folder);
    CommandResult save(const PresetStore& store, const std::string& name, bool replace);
    CommandResult recall(const PresetStore& store, const std::string& name);
}
