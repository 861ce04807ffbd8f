#pragma once

#include <string>

// rvx-remote watch: reaches the unit at `address` as status does (failing as it does, by a
// CommandFailure thrown before anything is printed), prints its state as status prints it, then
// one line per change of its state until SIGINT or SIGTERM, and returns. Text: the first state as
// Output::stateText, each change as Output::stateLine; JSON: every state as status's document,
// each on one line. Each line is flushed as it is written, so that a reader of a pipe sees it at once.
// A lost link is told on standard error, once per loss, and so is each time the unit stops
// answering on its link ("not answering") and answers again; the watch goes on.
namespace WatchCommand
{
    void run(const std::string& address, bool json);
}
