#pragma once

#include <juce_core/juce_core.h>

#include <string>

// How rvx-remote ends. The codes are part of its interface: scripts branch on them.
enum ExitCode : int
{
    exitDone = 0,
    exitBadArguments = 2,  // the command line is wrong (including a channel the unit does not have)
    exitNoUnit = 3,        // no RVX unit answered on the discovery port (none, or one of another kind)
    exitLinkNotVerified = 4, // the unit's link did not prove the unit's identity in time
    exitNotConfirmed = 5,  // the unit did not report, or its report does not show the change
    exitPresetFile = 6,    // no preset of that name, or its file cannot be read or written
    exitPresetExists = 7,  // a preset of that name exists and was not to be replaced
    exitUnitsAbsent = 8,   // a recall reached every unit found, but some of the preset's are absent
    exitSystemFile = 9,    // the system or state file cannot be read or written, or refuses the edit
};

// A command that could not do its work: the exit code and one line saying why. Thrown by the
// steps of a command and caught once, where the command's output is written.
struct CommandFailure
{
    ExitCode code;
    std::string message;
};

// What a command prints: lines for a person, a JSON value for a program.
struct CommandResult
{
    juce::var json;
    juce::String text;
};

// A command that did part of its work before it failed (a recall that reached some units): what
// it did is printed as on success, and with --json the failure's "error" and "exitCode" join that
// document.
struct PartialFailure
{
    CommandResult done;
    CommandFailure failure;
};
