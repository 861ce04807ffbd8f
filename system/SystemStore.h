#pragma once

#include "SystemEdit.h"
#include "SystemModel.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <string>
#include <variant>
#include <vector>

// The system file at a path: by default "system.json" in the per-user folder; "Save as..." and
// "Open..." name another. Read with the format's limits (SystemFile.h), written atomically as
// presets are (a failed save leaves the old file whole and says why). Writers hold the file's
// lock (".<name>.lock" beside it) around read, merge, write, so the program and rvx-remote edit
// at the same time without losing an edit. Any thread; no state beyond the path. A save waits for
// the disk (the file is forced to it before the rename: a few milliseconds for a system of a few
// KiB, seconds for one of a megabyte on a busy disk) and an edit also for the lock: neither
// belongs on the message thread.
class SystemStore
{
public:
    static juce::File defaultFile();
    // How long a writer waits for another to finish before it gives up and says so.
    static constexpr std::chrono::milliseconds lockTimeout { 2000 };

    explicit SystemStore(juce::File file = defaultFile());

    const juce::File& file() const { return path; }
    juce::File lockFile() const;

    // The system in the file; a missing file is the empty system (no units: no system).
    std::variant<SystemModel, std::string> load() const;
    // Replaces the file with `system` (Save as, a new system). Empty on success; else why.
    std::string save(const SystemModel& system) const;
    // Under the lock: reads the file as it is now, applies `edits` in order, writes the result.
    // All or nothing: the new system, or why not (an edit refused, the file unreadable, the
    // lock or the write failed), and then the file is as it was.
    std::variant<SystemModel, std::string> edit(const std::vector<SystemEdit::Edit>& edits) const;

private:
    std::variant<SystemModel, std::string> read() const;
    std::string write(const SystemModel& system) const;

    juce::File path;
};
