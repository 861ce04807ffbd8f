/*
 * Merges changed unit states into the state file and limits how often that happens. A recorded
 * state first goes into a pending map; poll or flush hands the whole map to the store, which takes
 * the lock, loads the file, lays the changes over it and writes the result. Because the file is
 * read again under the lock each time, units another process wrote there are carried over. After a
 * success the pending states are copied to the written map, which later records are compared with.
 */
#include "KnownStateStore.h"

#include "FileLock.h"
#include "JsonFile.h"
#include "SystemModel.h"
#include "SystemStore.h"

juce::File KnownStateStore::defaultFile()
{
    return SystemStore::defaultFile().getSiblingFile("states.json");
}

KnownStateStore::KnownStateStore(juce::File file) : path(std::move(file))
{
}

std::variant<KnownStates, std::string> KnownStateStore::load() const
{
    const auto read = JsonFile::read(path, KnownStates::maxFileBytes, KnownStates::maxNestingDepth);
    if (! read.exists)
        return KnownStates {};
    if (! read.isRead())
        return read.problem;
    return KnownStates::fromJson(read.document);
}

std::variant<KnownStates, std::string> KnownStateStore::apply(const std::map<std::string, KnownStates::Known>& changes) const
{
    const auto folder = path.getParentDirectory();
    // The folder comes first because the lock file lies beside the state file.
    if (const auto made = folder.createDirectory(); made.failed())
        return "cannot make " + folder.getFullPathName().toStdString() + ": " + made.getErrorMessage().toStdString();
    const FileLock lock(FileLock::lockFileFor(path), SystemStore::lockTimeout);
    if (! lock.isHeld())
        return "the state file is not written: " + lock.problem();
    auto current = load();
    auto* states = std::get_if<KnownStates>(&current);
    if (states == nullptr)
        return "the state file is not written: " + std::get<std::string>(current);
    for (const auto& [mac, known] : changes)
    {
        // Refused here, or the file would be one no reader takes.
        if (SystemModel::canonicalMac(mac) != mac || ! SystemModel::isSystemKind(known.kind))
            return "the state file is not written: a state for no RVX16 or RVX24 unit";
        states->units[mac] = known;
    }
    // Counted after the merge: a full file of 1024 units still takes a change to one it holds,
    // while a new unit makes 1025 and is refused.
    if (states->units.size() > KnownStates::maxUnits)
        return "a state file holds at most " + std::to_string(KnownStates::maxUnits) + " units";
    if (const auto problem = JsonFile::write(path, states->toJson()); ! problem.empty())
        return "cannot write the state file: " + problem;
    return *states;
}

KnownStateWriter::KnownStateWriter(KnownStateStore stateStore, Clock now) : store(std::move(stateStore)), clock(std::move(now))
{
}

void KnownStateWriter::record(const std::string& mac, const KnownStates::Known& known)
{
    // A unit that goes from A to B and back to A between two writes drops out of pending, as A was
    // written last.
    if (const auto last = written.find(mac); last != written.end() && last->second == known)
        pending.erase(mac);
    else
        pending[mac] = known;
}

std::string KnownStateWriter::poll()
{
    if (pending.empty() || (lastWrite && clock() - *lastWrite < minInterval))
        return {};
    return writePending();
}

std::string KnownStateWriter::flush()
{
    return pending.empty() ? std::string() : writePending();
}

std::string KnownStateWriter::writePending()
{
    // Set before the attempt, so a failed write holds poll back for minInterval as well.
    lastWrite = clock();
    const auto result = store.apply(pending);
    if (const auto* problem = std::get_if<std::string>(&result))
        return *problem;
    for (const auto& [mac, known] : pending)
        written[mac] = known;
    pending.clear();
    return {};
}

std::vector<std::string> KnownStateWriter::pendingMacs() const
{
    std::vector<std::string> macs;
    for (const auto& [mac, known] : pending)
        macs.push_back(mac);
    return macs;
}
