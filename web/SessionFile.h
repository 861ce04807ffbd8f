#pragma once

#include "AccessGate.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// The web remote's sessions kept across runs: a file of their own beside the settings file
// ("VantrelRVXRemote.sessions"), only its owner may read it, written atomically. It holds each
// session's token as its SHA-256 only, with the session's last use, as JSON:
//   {"format":"rvx-web-sessions","version":1,"sessions":[{"sha256":"<64 hex>","lastUse":SECONDS}]}
// (SECONDS since 1970-01-01 UTC). Read like the program's other files: a small regular file only,
// checked before JUCE's parser sees it; an entry that is not as above is left out.
namespace SessionFile
{
    // A few hundred sessions at most (AccessGate::maxSessions), about 100 bytes each.
    constexpr size_t maxFileBytes = 64 * 1024;
    constexpr int maxNestingDepth = 8;

    juce::File besideSettings(const juce::File& settingsFile);

    struct Read
    {
        std::vector<AccessGate::Session> sessions;
        std::string problem; // empty when read or missing; else why the file was not read
    };
    Read read(const juce::File& file);

    // Empty when written; else why not (the file is then as it was).
    std::string write(const juce::File& file, const std::vector<AccessGate::Session>& sessions);
    // Ends every session kept: writes none, or, when that fails, removes the file, so that no
    // session from before a new code outlives it. Empty when done; else why not.
    std::string endAll(const juce::File& file);
}
