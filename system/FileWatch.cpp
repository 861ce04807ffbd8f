#include "FileWatch.h"

#include "base/SafeFiles.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
    // Coarser than any file system's clock the program meets (FAT keeps 2 s), with room for a
    // clock that steps.
    constexpr juce::int64 untrustedForMs = 3000;
}

FileWatch::FileWatch(juce::File watched, size_t limit) : file(std::move(watched)), maxBytes(limit)
{
    poll();
}

FileWatch::Look FileWatch::look() const
{
    Look now;
    now.exists = file.existsAsFile();
    if (now.exists)
    {
        now.modified = file.getLastModificationTime().toMilliseconds();
        now.size = file.getSize();
    }
    return now;
}

juce::MemoryBlock FileWatch::hashOfContent() const
{
    const auto read = SafeFiles::readSmallFile(file, maxBytes);
    if (! read.exists)
        return {};
    if (! read.isRead())
        return juce::MemoryBlock("unreadable", 10);
    return juce::SHA256(read.bytes).getRawData();
}

bool FileWatch::poll()
{
    const auto now = look();
    if (lookIsTrusted && now == seen)
        return false;
    const auto hash = hashOfContent();
    const bool changed = hash != seenHash;
    seen = now;
    seenHash = hash;
    lookIsTrusted = juce::Time::currentTimeMillis() - now.modified > untrustedForMs;
    return changed;
}
