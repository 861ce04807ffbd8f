#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Notices that a small file changed on disk (rvx-remote edited the system while the program
// runs), cheaply enough to ask every second: a look at the file's modification time and size,
// and only when they differ, or when the last change was too recent for them to be trusted (two
// writes within one tick of the file system's clock can leave both as they were), a read of at
// most `maxBytes` and a hash of the content. The file is replaced by a rename, so a reader never
// sees it half written. Not thread-safe: one owner polls.
class FileWatch
{
public:
    // Takes the file as it is now as seen.
    FileWatch(juce::File file, size_t maxBytes);

    // Whether the content differs from what the last call (or the constructor) saw; a file that
    // appears, vanishes or becomes unreadable counts as changed.
    bool poll();

private:
    struct Look
    {
        bool exists = false;
        juce::int64 modified = 0; // ms since 1970
        juce::int64 size = 0;
        bool operator==(const Look& other) const
        {
            return exists == other.exists && modified == other.modified && size == other.size;
        }
    };

    Look look() const;
    juce::MemoryBlock hashOfContent() const;

    juce::File file;
    size_t maxBytes;
    Look seen;
    juce::MemoryBlock seenHash;
    bool lookIsTrusted = false;
};
