/*
 * Takes an exclusive lock on a small file by trying without blocking, sleeping briefly and trying
 * again until a deadline. The constructor does all the waiting and reports through isHeld() and
 * problem(), so a caller must check isHeld() before it writes. The destructor gives the lock back.
 */
#include "FileLock.h"

#include <system_error>
#include <thread>

#if defined(_WIN32)
    #ifndef NOMINMAX
        #define NOMINMAX
    #endif
    #include <windows.h>
#else
    #include <cerrno>
    #include <fcntl.h>
    #include <sys/file.h>
    #include <unistd.h>
#endif

namespace
{
    // How often a waiting writer tries again: edits are rare and short.
    constexpr auto retryEvery = std::chrono::milliseconds(5);
}

juce::File FileLock::lockFileFor(const juce::File& guarded)
{
    // A separate file, because the guarded one is replaced on writing and a lock on it would stay
    // with the old file. "a.json" gets ".a.json.lock".
    return guarded.getSiblingFile("." + guarded.getFileName() + ".lock");
}

FileLock::FileLock(const juce::File& lockFile, std::chrono::milliseconds timeout)
{
    // The deadline is looked at only after a failed try, so a timeout of 0 still tries once.
    const auto until = std::chrono::steady_clock::now() + timeout;
#if defined(_WIN32)
    handle = ::CreateFileW(lockFile.getFullPathName().toWideCharPointer(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
    {
        // The destructor tests for nullptr, which INVALID_HANDLE_VALUE is not.
        handle = nullptr;
        why = "cannot open the lock file (error " + std::to_string(::GetLastError()) + ")";
        return;
    }
    for (;;)
    {
        OVERLAPPED whole {};
        // One byte at offset 0 stands for the whole file; the destructor must unlock the same
        // range.
        if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole))
        {
            held = true;
            return;
        }
        const auto error = ::GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING)
        {
            why = "cannot lock the lock file (error " + std::to_string(error) + ")";
            return;
        }
        if (std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(retryEvery);
    }
#else
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, which would hold
    // the lock on after this one is closed.
    fd = ::open(lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        why = "cannot open the lock file: " + std::generic_category().message(errno);
        return;
    }
    for (;;)
    {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        {
            held = true;
            return;
        }
        // Copied at once, as later calls may overwrite errno. A try broken off by a signal (EINTR)
        // is simply repeated.
        const auto error = errno;
        if (error != EWOULDBLOCK && error != EINTR)
        {
            why = "cannot lock the lock file: " + std::generic_category().message(error);
            return;
        }
        if (std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(retryEvery);
    }
#endif
    // Reached only when the time ran out; the other failures have returned with their own reason.
    why = "another program holds the lock on " + lockFile.getFileName().toStdString();
}

// The file may be open without the lock being held, so it is closed either way. It is left on
// disk: removing it could let two writers lock two different files of the same name.
FileLock::~FileLock()
{
#if defined(_WIN32)
    if (handle != nullptr)
    {
        if (held)
        {
            OVERLAPPED whole {};
            ::UnlockFileEx(handle, 0, 1, 0, &whole);
        }
        ::CloseHandle(handle);
    }
#else
    if (fd >= 0)
        ::close(fd); // drops the lock
#endif
}
