/*
 * Keeps a system in a file that several writers may change in turn. save and edit both make the
 * folder, take the lock and then call write; edit also reads under that lock, so its changes go
 * onto the file's latest content. read and write take no lock themselves, so a writer must hold it
 * before calling them, while load reads without it.
 */
#include "SystemStore.h"

#include "FileLock.h"
#include "JsonFile.h"
#include "SystemFile.h"

#include "base/AppFolders.h"

juce::File SystemStore::defaultFile()
{
    return AppFolders::supportDirectory().getChildFile("system.json");
}

SystemStore::SystemStore(juce::File file) : path(std::move(file))
{
}

juce::File SystemStore::lockFile() const
{
    return FileLock::lockFileFor(path);
}

std::variant<SystemModel, std::string> SystemStore::read() const
{
    const auto read = JsonFile::read(path, SystemFile::maxFileBytes, SystemFile::maxNestingDepth);
    // Since a missing file is no error, the first edit starts from an empty system and creates the
    // file.
    if (! read.exists)
        return SystemModel {};
    if (! read.isRead())
        return read.problem;
    return SystemFile::fromJson(read.document);
}

std::string SystemStore::write(const SystemModel& system) const
{
    // toJson does not check the model, and fromJson would refuse to read back a file that breaks
    // these rules.
    if (const auto problem = system.check(); ! problem.empty())
        return problem;
    if (const auto problem = JsonFile::write(path, SystemFile::toJson(system)); ! problem.empty())
        return "cannot write the system file: " + problem;
    return {};
}

std::variant<SystemModel, std::string> SystemStore::load() const
{
    return read();
}

std::string SystemStore::save(const SystemModel& system) const
{
    // The folder has to exist before the lock is taken, because the lock file lies in it too.
    if (const auto made = path.getParentDirectory().createDirectory(); made.failed())
        return "cannot make " + path.getParentDirectory().getFullPathName().toStdString() + ": "
               + made.getErrorMessage().toStdString();
    const FileLock lock(lockFile(), lockTimeout);
    if (! lock.isHeld())
        return "the system file is not saved: " + lock.problem();
    return write(system);
}

std::variant<SystemModel, std::string> SystemStore::edit(const std::vector<SystemEdit::Edit>& edits) const
{
    if (const auto made = path.getParentDirectory().createDirectory(); made.failed())
        return "cannot make " + path.getParentDirectory().getFullPathName().toStdString() + ": "
               + made.getErrorMessage().toStdString();
    const FileLock lock(lockFile(), lockTimeout);
    if (! lock.isHeld())
        return "the system is not changed: " + lock.problem();
    auto current = read();
    auto* system = std::get_if<SystemModel>(&current);
    if (system == nullptr)
        return "the system file is not changed: " + std::get<std::string>(current);
    // The edits change only the copy in `current`, so a refusal midway returns before anything is
    // written. Each edit sees the ones before it: a role taken from one unit can go to another in
    // the same call.
    for (const auto& edit : edits)
        if (const auto problem = SystemEdit::apply(*system, edit); ! problem.empty())
            return problem;
    if (const auto problem = write(*system); ! problem.empty())
        return problem;
    return *system;
}
