#pragma once

#include <juce_core/juce_core.h>

// File-system services of the program. Used without an instance.
class ZYLFileSystem
{
public:
    virtual ~ZYLFileSystem() = default;

    // The per-user application support folder: "Vexa/VantrelRVXRemote" inside the user's
    // (roaming) application data folder, created with its parents when missing. Whether the
    // creation worked is not reported: the folder is returned either way.
    static juce::File getApplicationSupportDirectory();
};
