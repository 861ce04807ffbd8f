#pragma once

// rvx-remote's commands: scan, status, mute, unmute, attenuate, watch, identify, rename, preset
// list, preset save, preset recall, system list|adopt|role|channel|forget|replace, restore, keep
// and help, each with --help and --json. Runs the command that
// `argv` names and returns its exit code (CommandFailure.h). With --json, standard output holds
// exactly one JSON document (Output.h) for every outcome but bad arguments, which print nothing
// there, and watch, which prints one per line; errors go to standard error.
namespace Commands
{
    int run(int argc, char* argv[]);
}
