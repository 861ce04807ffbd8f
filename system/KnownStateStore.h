#pragma once

#include "KnownStates.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The state file at a path: by default "states.json" beside the system file. Read with the
// format's limits, written atomically under its own lock (".<name>.lock" beside it): the program
// and rvx-remote (keep) each write the units they changed into the file as they find it.
class KnownStateStore
{
public:
    static juce::File defaultFile();

    explicit KnownStateStore(juce::File file = defaultFile());

    const juce::File& file() const { return path; }

    // The states in the file; a missing file holds none.
    std::variant<KnownStates, std::string> load() const;
    // Under the lock: reads the file as it is now, sets each of `changes` in it, writes it. The
    // states now in the file, or why nothing was written (an unreadable file is left as it is).
    std::variant<KnownStates, std::string> apply(const std::map<std::string, KnownStates::Known>& changes) const;

private:
    juce::File path;
};

// Writes the states a running program records at most every 5 s while they change, the first
// change after a quiet spell at once. Its owner calls poll() from a timer of its own (this has no
// thread) and flush() when it quits. The clock is injected so a test runs it without waiting.
// Not thread-safe: one owner.
class KnownStateWriter
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds minInterval { 5 };

    explicit KnownStateWriter(KnownStateStore store, Clock clock = [] { return std::chrono::steady_clock::now(); });

    // A unit's newest known state; the newest per MAC is written. A state equal to the one this
    // writer last wrote for the unit is no change (a unit that reports the same state again and
    // again costs no write).
    void record(const std::string& mac, const KnownStates::Known& known);
    bool hasPending() const { return ! pending.empty(); }
    // The MACs recorded and not written yet.
    std::vector<std::string> pendingMacs() const;

    // Writes what was recorded since the last write when that was at least minInterval ago.
    // Empty unless a write failed; then why, and what was recorded stays for the next try, which
    // waits minInterval too.
    std::string poll();
    // Writes what is recorded now, whenever the last write was.
    std::string flush();

private:
    std::string writePending();

    KnownStateStore store;
    Clock clock;
    std::map<std::string, KnownStates::Known> pending;
    std::map<std::string, KnownStates::Known> written; // what this writer last wrote, per MAC
    std::optional<std::chrono::steady_clock::time_point> lastWrite;
};
