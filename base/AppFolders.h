#pragma once

#include <juce_core/juce_core.h>

// The program's folders on the file system.
namespace AppFolders
{
    // The per-user application support folder: "Vexa/VantrelRVXRemote" inside the user's
    // (roaming) application data folder, created with its parents when missing. Whether the
    // creation worked is not reported: the folder is returned either way.
    juce::File supportDirectory();
}
