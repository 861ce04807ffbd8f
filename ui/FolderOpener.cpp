#include "FolderOpener.h"

#if JUCE_LINUX || JUCE_BSD
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace
{
    // Often enough that a failure shows at once; an opener ends within a moment.
    constexpr int checkIntervalMs = 100;

#if JUCE_LINUX || JUCE_BSD
    // The opener, in a session of its own and with none of the program's descriptors but the
    // standard three: a file manager it leaves running must not keep the program's sockets (the
    // web remote's port) after the program ends. (JUCE's File::startAsProcess hands them on, and
    // reports only that a shell was forked.) 0 when it could not be started.
    int startOpener(const juce::File& folder)
    {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        if (posix_spawn_file_actions_init(&actions) != 0)
            return 0;
        pid_t process = 0;
        if (posix_spawnattr_init(&attributes) == 0)
        {
            const juce::String path = folder.getFullPathName();
            char program[] = "xdg-open";
            char* const arguments[] = { program, const_cast<char*>(path.toRawUTF8()), nullptr };
            if (posix_spawn_file_actions_addclosefrom_np(&actions, 3) != 0
                || posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID) != 0
                || posix_spawnp(&process, program, &actions, &attributes, arguments, environ) != 0)
                process = 0;
            posix_spawnattr_destroy(&attributes);
        }
        posix_spawn_file_actions_destroy(&actions);
        return process;
    }

    // Whether the opener has ended; `succeeded` says how.
    bool hasEnded(int process, bool& succeeded)
    {
        int status = 0;
        const auto ended = waitpid(process, &status, WNOHANG);
        if (ended == 0)
            return false;
        succeeded = ended == process && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return true;
    }
#endif
}

FolderOpener::~FolderOpener()
{
    stopTimer();
}

void FolderOpener::open(const juce::File& folder, std::function<void()> failed)
{
#if JUCE_LINUX || JUCE_BSD
    openings.push_back({ startOpener(folder), std::move(failed) });
#else
    if (folder.startAsProcess())
        return;
    openings.push_back({ 0, std::move(failed) }); // told from the message loop, as on Linux
#endif
    startTimer(checkIntervalMs);
}

void FolderOpener::timerCallback()
{
    std::vector<std::function<void()>> failures;
    for (auto it = openings.begin(); it != openings.end();)
    {
        bool succeeded = it->process != 0;
#if JUCE_LINUX || JUCE_BSD
        if (it->process != 0 && ! hasEnded(it->process, succeeded))
        {
            ++it;
            continue;
        }
#endif
        if (! succeeded)
            failures.push_back(std::move(it->failed));
        it = openings.erase(it);
    }
    if (openings.empty())
        stopTimer();
    for (auto& failed : failures)
        failed(); // last: it may open the folder again
}
