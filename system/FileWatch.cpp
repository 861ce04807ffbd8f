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
    auto hash = hashOfContent();
    // Two empty blocks (no file, then or now) are compared by their sizes alone: JUCE's comparison
    // would hand their null data to memcmp.
    const bool changed = hash.getSize() != seenHash.getSize() || (hash.getSize() != 0 && hash != seenHash);
    seen = now;
    seenHash = std::move(hash); // moved: JUCE's copy would hand an empty block's null data to memcpy
    lookIsTrusted = juce::Time::currentTimeMillis() - now.modified > untrustedForMs;
    return changed;
}
