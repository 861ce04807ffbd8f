/*
 * Reads and writes whole JSON documents, with size, encoding and nesting checked in that order
 * before the parser sees the text. Failures come back as text for the user, not as exceptions.
 */
#include "JsonFile.h"

#include "base/ParseLimits.h"
#include "base/SafeFiles.h"

JsonFile::Read JsonFile::read(const juce::File& file, size_t maxBytes, int maxDepth)
{
    Read result;
    const auto small = SafeFiles::readSmallFile(file, maxBytes);
    result.exists = small.exists;
    // A missing file is not a problem: `exists` is false and `problem` stays empty, so callers
    // must look at both.
    if (! small.exists)
        return result;
    if (! small.isRead())
    {
        result.problem = "the file " + small.problem;
        return result;
    }
    const auto* data = static_cast<const char*>(small.bytes.getData());
    if (! juce::CharPointer_UTF8::isValidString(data, static_cast<int>(small.bytes.getSize())))
    {
        result.problem = "not JSON (not UTF-8 text)";
        return result;
    }
    const auto text = small.bytes.toString();
    // Checked before parsing, because the parser goes one call deeper with each level of nesting.
    if (const auto problem = ParseLimits::checkJson(text, maxDepth); ! problem.empty())
    {
        result.problem = "not JSON the program reads (" + problem + ")";
        return result;
    }
    if (const auto parsed = juce::JSON::parse(text, result.document); parsed.failed())
        result.problem = "not JSON (" + parsed.getErrorMessage().toStdString() + ")";
    return result;
}

std::string JsonFile::write(const juce::File& file, const juce::var& document)
{
    const auto folder = file.getParentDirectory();
    if (const auto made = folder.createDirectory(); made.failed())
        return "cannot make " + folder.getFullPathName().toStdString() + ": " + made.getErrorMessage().toStdString();
    // Line ends are made "\n" so that the file has the same bytes on each platform.
    return SafeFiles::replaceAtomically(file, juce::JSON::toString(document).replace("\r\n", "\n") + "\n");
}

// Joins surrogate pairs that arrive as two characters and refuses a half without its partner;
// `out` is written only on success.
bool JsonFile::readText(const juce::var& value, std::string& out)
{
    if (! value.isString())
        return false;
    const auto text = value.toString();
    juce::String joined;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        if (c >= 0xdc00 && c <= 0xdfff)
            return false;
        if (c >= 0xd800 && c <= 0xdbff)
        {
            // At the end of the text this reads the terminator, 0, which is refused as well.
            const auto low = p.getAndAdvance();
            if (low < 0xdc00 || low > 0xdfff)
                return false;
            // For 0xd83d and 0xde00: 0x10000 + 0xf400 + 0x200 = 0x1f600.
            c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
        }
        joined += juce::String::charToString(c);
    }
    out = joined.toStdString();
    return true;
}
