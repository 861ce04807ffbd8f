#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The program's settings: one file in the per-user folder, beside the log
// ("VantrelRVXRemote.settings", JUCE's properties file format). Each part of the program reads
// and writes its own keys. Used on one thread.
class UserSettings
{
public:
    static juce::File defaultFile();

    explicit UserSettings(const juce::File& file = defaultFile());

    juce::PropertySet& values() { return *properties; }
    const juce::File& file() const { return properties->getFile(); }

    // Writes the file now; false when it could not be written.
    bool save();

private:
    std::unique_ptr<juce::PropertiesFile> properties;
};
