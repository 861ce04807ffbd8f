#include "ProgramStart.h"

#include "ProgramOptions.h"
#include "VexaRemoteAppApplication.h"

#include "base/AppIdentity.h"

#include <cstdio>

#if JUCE_WINDOWS
#include <windows.h>
#endif

namespace
{
#if JUCE_WINDOWS
    // Whether the caller sent the stream to a file or a pipe.
    bool isRedirected(DWORD which)
    {
        const auto handle = GetStdHandle(which);
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
            return false;
        const auto type = GetFileType(handle);
        return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
    }

    // A GUI program started from a console is not attached to it, and its streams lead nowhere:
    // attached to the console of the program that started it, they reach it. Streams redirected
    // to a file or a pipe stay as they are. Only done before the program ends: a program attached
    // to a console is ended with it.
    void reachStartingConsole()
    {
        const bool out = isRedirected(STD_OUTPUT_HANDLE);
        const bool err = isRedirected(STD_ERROR_HANDLE);
        if ((out && err) || AttachConsole(ATTACH_PARENT_PROCESS) == 0)
            return;
        if (! out)
            std::freopen("CONOUT$", "w", stdout);
        if (! err)
            std::freopen("CONOUT$", "w", stderr);
    }
#else
    void reachStartingConsole() {}
#endif

    void print(std::FILE* stream, const std::string& text)
    {
        reachStartingConsole();
        std::fputs(text.c_str(), stream);
        std::fflush(stream);
    }
}

int ProgramStart::run(const juce::StringArray& arguments, const std::function<int()>& runApplication)
{
    const std::string name = AppIdentity::applicationName;
    const auto options = ProgramOptions::read(arguments);
    switch (options.action)
    {
        case ProgramOptions::Action::showHelp:
            print(stdout, ProgramOptions::helpText());
            return 0;
        case ProgramOptions::Action::showVersion:
            print(stdout, ProgramOptions::versionText());
            return 0;
        case ProgramOptions::Action::refuse:
            print(stderr, name + ": " + options.problem + "\nTry '" + name + " --help' for the options.\n");
            return ProgramOptions::exitBadOption;
        case ProgramOptions::Action::run:
            break;
    }

    const auto exitCode = runApplication();
    if (! VexaRemoteAppApplication::hasStarted())
        print(stderr, name + ": the program is already running; this start ends\n");
    return exitCode;
}
