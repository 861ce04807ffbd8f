#pragma once

#include "Preset.h"

#include <juce_core/juce_core.h>

#include <string>
#include <variant>
#include <vector>

// The presets of this computer: one file per preset, "<name>.json", in a folder of their own
// (by default "presets" in the per-user folder, beside the log).
//
// A save never loses a preset: it writes a hidden temporary file in the same folder, flushes it
// to disk, and only then renames it over the old file; a save that fails (disk full, no right to
// write) leaves the old file whole and says why. A file that cannot be read is reported with the
// reason and left untouched.
class PresetStore
{
public:
    static juce::File defaultFolder();

    explicit PresetStore(juce::File folder = defaultFolder());

    // The names of the stored presets, sorted, readable or not.
    std::vector<std::string> names() const;
    bool exists(const std::string& name) const;
    // The preset stored under `name`, or why there is none to use.
    std::variant<Preset, std::string> load(const std::string& name) const;
    // Empty on success; else why nothing was saved. A name already in use is replaced only with
    // `replace`.
    std::string save(const Preset& preset, bool replace) const;

    juce::File fileFor(const std::string& name) const;

private:
    juce::File folder;
};
