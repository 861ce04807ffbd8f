#pragma once

#include <string>

// How rvx-remote ends. The codes are part of its interface: scripts branch on them.
enum ExitCode : int
{
    exitDone = 0,
    exitBadArguments = 2,  // the command line is wrong (including a channel the unit does not have)
    exitNoUnit = 3,        // no RVX unit answered on the discovery port (none, or one of another kind)
    exitLinkNotVerified = 4, // the unit's link did not prove the unit's identity in time
    exitNotConfirmed = 5,  // the unit did not report, or its report does not show the change
};

// A command that could not do its work: the exit code and one line saying why. Thrown by the
// steps of a command and caught once, where the command's output is written.
struct CommandFailure
{
    ExitCode code;
    std::string message;
};
