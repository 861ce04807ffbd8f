#include "StopSignals.h"

#include <csignal>

StopSignals::StopSignals(EventLoop& loop) : signals(signalContext, SIGINT, SIGTERM)
{
#if defined(SIGBREAK)
    // Windows raises no SIGTERM; its console's Ctrl-Break arrives as SIGBREAK (Ctrl-C as SIGINT).
    signals.add(SIGBREAK);
#endif
    signals.async_wait([&loop, flag = requested](const boost::system::error_code& error, int) {
        if (! error)
            loop.post([flag] { *flag = true; });
    });
    // Runs until the one wait above has ended by a signal, or the destructor stops it.
    catcher = std::thread([this] { signalContext.run(); });
}

StopSignals::~StopSignals()
{
    // stop is the one call that is safe while the thread runs; the signal set, destroyed after
    // the join, gives the signals back.
    signalContext.stop();
    catcher.join();
}
