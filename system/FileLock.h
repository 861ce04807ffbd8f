#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <string>

// An exclusive lock held on a file of its own, taken by one FileLock at a time across processes
// and threads alike: the system's writers (the program, rvx-remote) hold it around read, merge,
// write. The system asks the system for it (flock on Linux, LockFileEx on Windows), so the lock
// ends with the process that held it, however that ends. juce::InterProcessLock is not used: on
// Linux it locks a machine-wide file in /var/tmp by name with fcntl, whose locks belong to the
// process (a second thread is let through, and closing any descriptor of the file drops the lock).
class FileLock
{
public:
    // The lock file of `guarded`: ".<name>.lock" beside it.
    static juce::File lockFileFor(const juce::File& guarded);

    // Waits at most `timeout` for the lock on `lockFile`, which is made when missing (its folder
    // must exist). Never waits without end: a writer that hangs while holding it costs others
    // a refusal, not a frozen window.
    FileLock(const juce::File& lockFile, std::chrono::milliseconds timeout);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isHeld() const { return held; }
    // Why the lock is not held ("" when it is).
    const std::string& problem() const { return why; }

private:
    bool held = false;
    std::string why;
#if defined(_WIN32)
    void* handle = nullptr;
#else
    int fd = -1;
#endif
};
