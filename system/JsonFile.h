#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

// The system's files as JSON documents: read within limits before JUCE's parser sees a byte,
// written atomically (base/SafeFiles), as presets are.
namespace JsonFile
{
    struct Read
    {
        bool exists = false; // false: nothing at that path (and `problem` is empty)
        std::string problem; // why the file holds no document to use; "" when `document` is it
        juce::var document;

        bool isRead() const { return exists && problem.empty(); }
    };

    // A file of at most `maxBytes` of UTF-8 text nested at most `maxDepth` deep, parsed.
    Read read(const juce::File& file, size_t maxBytes, int maxDepth);

    // The text of a string value as UTF-8; false when `value` is no string or holds half of a
    // UTF-16 surrogate pair. JUCE's writer escapes a character beyond U+FFFF as a pair
    // ("\ud83c\udf9b") but its reader takes each half for a character of its own, which no UTF-8
    // text holds: the halves are joined here.
    bool readText(const juce::var& value, std::string& out);

    // Writes `document` (UTF-8, "\n" line ends) over `file`, making its folder when missing.
    // Empty on success; else why, and the old file is whole.
    std::string write(const juce::File& file, const juce::var& document);
}
