#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <string>

// The program's settings: one file in the per-user folder, beside the log
// ("VantrelRVXRemote.settings", JUCE's properties file format as XML:
// <PROPERTIES><VALUE name="..." val="..."/>...</PROPERTIES>). Each part of the program reads and
// writes its own keys. Only its owner may read it (it holds the web remote's access code). Used on
// one thread.
//
// The file is read once, when made, and only when it is small (maxFileBytes) and shallow
// (maxNestingDepth) enough for JUCE's XML parser. A file that cannot be read leaves the defaults
// (no values) in effect, with one log entry saying why, and is left as it is: nothing writes the
// file but save(), which the program calls only when the operator changes a setting. That save
// first keeps the unreadable file as "<file>.unreadable" (replacing an older one), so nothing the
// operator wrote by hand is lost.
class UserSettings
{
public:
    // A settings file holds a handful of short values: a few hundred bytes, a few KiB with many
    // remembered units. Its own two levels, and values that hold XML, stay far below the depth.
    static constexpr size_t maxFileBytes = 256 * 1024;
    static constexpr int maxNestingDepth = 32;

    static juce::File defaultFile();

    explicit UserSettings(const juce::File& file = defaultFile());

    juce::PropertySet& values() { return properties; }
    const juce::File& file() const { return settingsFile; }

    // Why the file could not be read when made; empty when it was read or did not exist.
    const std::string& readProblem() const { return unreadable; }

    // Writes every value to the file now, atomically. Empty when written; else why not, and the
    // file is as it was.
    std::string save();
    // Applies `change` to the values and saves them. When the save fails the values are put back
    // as they were, so that a later save of other keys does not write what never took effect.
    // Empty when saved; else why not.
    std::string saveChange(const std::function<void(juce::PropertySet&)>& change);

private:
    void load();

    juce::File settingsFile;
    juce::PropertySet properties;
    std::string unreadable;
};
