/*
 * Turns the access gate's sessions into a small JSON file and back. Reading passes through a chain
 * of checks (size, encoding, nesting, then format and version) and gives up on the whole file at
 * the first that fails, while a bad entry costs only itself. Writing builds the same shape and
 * replaces the file in one step; ending all sessions is a write of none, with removal as the
 * fallback.
 */
#include "SessionFile.h"

#include "base/ParseLimits.h"
#include "base/SafeFiles.h"

namespace
{
    const char* const formatName = "rvx-web-sessions";
    constexpr int formatVersion = 1;

    // Lower case only: a hash spelled with A to F does not match, and its entry is left out.
    bool isHash(const juce::String& text)
    {
        return text.length() == 64 && text.containsOnly("0123456789abcdef");
    }
}

juce::File SessionFile::besideSettings(const juce::File& settingsFile)
{
    return settingsFile.withFileExtension(".sessions");
}

SessionFile::Read SessionFile::read(const juce::File& file)
{
    Read result;
    const auto read = SafeFiles::readSmallFile(file, maxFileBytes);
    // A missing file is not a problem: the list and the problem both stay empty.
    if (! read.exists)
        return result;
    if (! read.isRead())
    {
        result.problem = "the file " + read.problem;
        return result;
    }
    const auto& bytes = read.bytes;
    if (! juce::CharPointer_UTF8::isValidString(static_cast<const char*>(bytes.getData()), static_cast<int>(bytes.getSize())))
    {
        result.problem = "not UTF-8 text";
        return result;
    }
    const auto text = bytes.toString();
    if (const auto problem = ParseLimits::checkJson(text, maxNestingDepth); ! problem.empty())
    {
        result.problem = "not a sessions file (" + problem + ")";
        return result;
    }
    juce::var root;
    // The version must be a JSON integer: "1" as text or 1.0 fails isInt instead of being
    // converted.
    if (juce::JSON::parse(text, root).failed() || ! root.isObject() || root["format"].toString() != formatName
        || ! root["version"].isInt() || static_cast<int>(root["version"]) != formatVersion || ! root["sessions"].isArray())
    {
        result.problem = "not a sessions file";
        return result;
    }
    for (const auto& entry : *root["sessions"].getArray())
    {
        // An entry that is not an object gives an empty text here, so it is skipped like one with
        // a bad hash.
        const auto hash = entry["sha256"].toString();
        const auto& lastUse = entry["lastUse"];
        if (! isHash(hash) || ! (lastUse.isInt() || lastUse.isInt64()) || result.sessions.size() >= AccessGate::maxSessions)
            continue;
        const auto seconds = std::chrono::seconds(static_cast<juce::int64>(lastUse));
        result.sessions.push_back({ hash.toStdString(), AccessGate::WallClock::time_point(seconds) });
    }
    return result;
}

std::string SessionFile::endAll(const juce::File& file)
{
    auto problem = write(file, {});
    // The write's problem is reported only when the file is still there and cannot be deleted
    // either.
    if (problem.empty() || ! file.exists() || file.deleteFile())
        return {};
    return problem + "; nor can it be removed";
}

std::string SessionFile::write(const juce::File& file, const std::vector<AccessGate::Session>& sessions)
{
    juce::Array<juce::var> entries;
    for (const auto& session : sessions)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty("sha256", juce::String(session.hash));
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(session.lastUse.time_since_epoch()).count();
        entry->setProperty("lastUse", static_cast<juce::int64>(seconds));
        // The var shares ownership of the object by reference count, which is what frees it later.
        entries.add(juce::var(entry));
    }
    auto* root = new juce::DynamicObject();
    root->setProperty("format", formatName);
    root->setProperty("version", formatVersion);
    root->setProperty("sessions", entries);
    const auto text = juce::JSON::toString(juce::var(root), true) + "\n";
    return SafeFiles::replaceAtomically(file, text, SafeFiles::Readers::ownerOnly);
}
