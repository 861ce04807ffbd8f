#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

// Reading and writing the program's small files (presets, the settings file) so that a file
// others can write cannot hurt and a failed write cannot lose the file it was to replace.
//
// Neither goes through JUCE's file streams: FileInputStream reports a failed read as the end of
// the file (the error only shows in its status), File::loadFileAsData reads a file of any size,
// opening a FIFO for reading blocks until a writer comes; FileOutputStream::flush ignores a
// short write, and File::replaceFileIn falls back to deleting the target and copying when the
// rename fails. These functions call the system directly and check every result.
namespace SafeFiles
{
    // The whole of a file of at most `maxBytes`, or why it cannot be had.
    struct SmallFile
    {
        bool exists = false;     // false: nothing at that path (and `problem` is empty)
        std::string problem;     // empty when `bytes` hold the whole file; else it follows "the file "
        juce::MemoryBlock bytes;

        bool isRead() const { return exists && problem.empty(); }
    };

    // Reads `file` when it is a regular file of at most `maxBytes`; never blocks on a FIFO or a
    // device, never reads more than `maxBytes` + 1 bytes.
    SmallFile readSmallFile(const juce::File& file, size_t maxBytes);

    // Replaces `target` with `size` bytes from `data`, atomically: writes them to a new hidden
    // file in the same folder (".<name>.<random>.tmp"), checking every write, forces it to disk,
    // checks that it holds exactly `size` bytes, and only then renames it over `target`. Empty
    // on success; else why, and then `target` is as it was (or still missing) and the temporary
    // file is gone. The folder must exist.
    // `readers` says who may read the new file (ownerOnly: a file that holds a secret; on Windows
    // the per-user folder already keeps others out).
    enum class Readers
    {
        everyone,
        ownerOnly,
    };
    std::string replaceAtomically(const juce::File& target, const void* data, size_t size,
                                  Readers readers = Readers::everyone);
    std::string replaceAtomically(const juce::File& target, const juce::String& utf8Text,
                                  Readers readers = Readers::everyone);

    // "1 MiB", "256 KiB", "900 bytes": a size limit as people read it.
    std::string describeSize(size_t bytes);
}
