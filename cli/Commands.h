#pragma once

// rvx-remote's commands: scan, status, mute, unmute, attenuate, identify, rename, preset list,
// preset save, preset recall and help, each with --help and --json. Runs the command that `argv`
// names and returns its exit code (CommandFailure.h). With --json, standard output holds exactly
// one JSON document (Output.h) for every outcome but bad arguments, which print nothing there;
// errors go to standard error.
namespace Commands
{
    int run(int argc, char* argv[]);
}
