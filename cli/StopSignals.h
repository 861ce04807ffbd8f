#pragma once

#include "EventLoop.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <memory>
#include <thread>

// SIGINT and SIGTERM as the end of a command that runs until it is interrupted (watch): while an
// instance lives, either signal, instead of ending the process at once, hands the loop a task that
// makes stopRequested true, so that the command ends the way it chose (its output flushed, exit
// code 0). The signals are caught on a thread of the instance's own (Boost.Asio's signal_set, which
// the other threads need not block); once it is gone they take their default action again.
class StopSignals
{
public:
    explicit StopSignals(EventLoop& loop);
    ~StopSignals();

    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // On the loop's thread: whether a signal came and its task has run.
    bool stopRequested() const { return *requested; }

private:
    // Owned by the loop's thread; shared with the task, which the loop may hold beyond this
    // instance and then drop without running it.
    std::shared_ptr<bool> requested = std::make_shared<bool>(false);
    boost::asio::io_context signalContext;
    boost::asio::signal_set signals;
    std::thread catcher;
};
