// rvx-unit-sim: emulates RVX units on the local machine for tests and demonstrations.
// Run it only where its addresses are local: 127.0.0.0/8, or 10.77.0.0/24 inside scripts/netns-run.

#include "unitsim/UnitSimulator.h"

#include <boost/asio/signal_set.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

namespace
{
    // The text stops at the heading for the keys because --help prints unitConfigHelp() straight
    // after it; a line added at the end would come between the heading and the list.
    const char* const usage =
        "usage: rvx-unit-sim [--quiet | --timestamps] --unit SETTINGS [--unit SETTINGS ...]\n"
        "Emulates RVX units, each bound to its own IPv4 address, until interrupted (Ctrl-C).\n"
        "Every unit answers discovery on TCP port 51000; RVX16 and RVX24 units also serve their\n"
        "link port. Prints one line per request or packet received or sent unless --quiet is given;\n"
        "--timestamps starts each line with the wall-clock time (seconds since 1970, to the\n"
        "microsecond). SIGUSR1 makes every unit drop its links, as a unit does when it restarts;\n"
        "SIGUSR2 makes the units given panel-flip change channel 1. The link faults below play on\n"
        "every link a unit accepts.\n"
        "\n"
        "SETTINGS is a comma-separated list, e.g.\n"
        "  --unit kind=2,ip=10.77.0.9,mac=00:1a:2b:3c:4d:5e,name=Stage-Left\n"
        "with these keys:\n";

    // "1765700000.123456": the wall clock, so that lines can be set against other programs' times.
    std::string wallClockStamp()
    {
        // Seconds and fraction are cut from one count of microseconds, so they cannot disagree
        // when a second turns over between two clock reads.
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        char text[32];
        // The fraction is padded to six digits: 42 microseconds past the second 1765700000 gives
        // "1765700000.000042", where an unpadded 42 would read as 0.42 s.
        std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(micros / 1000000),
                      static_cast<long long>(micros % 1000000));
        return text;
    }

    // Returns the exit status for main() to pass on, so that a caller can write "return
    // fail(...)". Bad arguments and addresses that cannot be served both end with status 2.
    int fail(const std::string& message)
    {
        std::cerr << "rvx-unit-sim: " << message << "\n";
        return 2;
    }
}

int main(int argc, char** argv)
{
    bool quiet = false;
    bool timestamps = false;
    std::vector<UnitConfig> configs;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h")
        {
            // Help ends the program at once with status 0, whatever follows it; an error in an
            // earlier argument is reported first.
            std::cout << usage << unitConfigHelp();
            return 0;
        }
        if (argument == "--quiet")
        {
            quiet = true;
            continue;
        }
        if (argument == "--timestamps")
        {
            timestamps = true;
            continue;
        }
        if (argument == "--unit")
        {
            // The settings are the next argument, so there has to be one before ++i steps onto it
            // below.
            if (i + 1 >= argc)
                return fail("--unit needs its settings");
            std::string error;
            // An empty result means the settings were refused, and the reason is then taken from
            // error.
            const auto config = parseUnitConfig(argv[++i], error);
            if (! config)
                return fail(error);
            configs.push_back(*config);
            continue;
        }
        return fail("unknown argument '" + argument + "' (see --help)");
    }
    if (configs.empty())
        return fail("no --unit given (see --help)");
    // Checked after the loop, so the order in which the two options are given makes no difference.
    if (quiet && timestamps)
        return fail("--quiet prints nothing to put a time on");

    // Lines come from this thread and from the units' handlers; the lock keeps a stamp and its
    // line together. It is declared before the simulator and so outlives it, as the sink holds a
    // reference to it.
    std::mutex outputMutex;
    SimulatedUnit::EventSink sink;
    // With --quiet the sink stays empty. Calling an empty std::function throws, which is why the
    // direct calls below test quiet first; SimulatedUnit::event() tests the sink itself.
    if (! quiet)
        sink = [&outputMutex, timestamps](const std::string& line) {
            std::lock_guard<std::mutex> lock(outputMutex);
            if (timestamps)
                std::cout << wallClockStamp() << ' ';
            // std::endl flushes each line, so a program reading through a pipe sees it at once.
            std::cout << line << std::endl;
        };

    UnitSimulator simulator(sink);
    for (const auto& config : configs)
        simulator.addUnit(config);

    // Opening or binding a listening socket throws when it fails, for example when the address is
    // not configured on this machine or the port is taken.
    try
    {
        simulator.start();
    }
    catch (const std::exception& error)
    {
        return fail(std::string("cannot serve the units: ") + error.what());
    }

    // Wait for SIGINT or SIGTERM on a context of our own, then stop cleanly. SIGUSR1 makes every
    // unit drop its links, as a unit does when it restarts.
    boost::asio::io_context signals;
    boost::asio::signal_set stopSignals(signals, SIGINT, SIGTERM);
#if defined(SIGBREAK)
    // Windows raises no SIGTERM; its console's Ctrl-Break arrives as SIGBREAK (Ctrl-C as SIGINT).
    stopSignals.add(SIGBREAK);
#endif
    // Set by the handler whatever its error code, and read only by the loop below on the same
    // thread, so it needs no lock.
    bool stopRequested = false;
    stopSignals.async_wait([&stopRequested](const boost::system::error_code&, int) { stopRequested = true; });
#if defined(SIGUSR1)
    boost::asio::signal_set dropSignal(signals, SIGUSR1);
    // async_wait() delivers one signal, so the handler arms itself again through this
    // std::function. It refers to itself and to locals of main(), which have to stay in place
    // while the signals context runs.
    std::function<void()> waitForDrop = [&] {
        dropSignal.async_wait([&](const boost::system::error_code& error, int) {
            if (error)
                return;
            if (! quiet)
                sink("rvx-unit-sim: SIGUSR1, every unit closes its links");
            // closeLinks() only posts to the unit's own context, so the sessions are not touched
            // from this thread. The ports stay open and clients can link again at once.
            for (const auto& unit : simulator.getUnits())
                unit->closeLinks();
            waitForDrop();
        });
    };
    waitForDrop();
#endif
#if defined(SIGUSR2)
    boost::asio::signal_set panelSignal(signals, SIGUSR2);
    std::function<void()> waitForPanel = [&] {
        panelSignal.async_wait([&](const boost::system::error_code& error, int) {
            if (error)
                return;
            // The signal goes to the whole process; the configuration flag picks the units that
            // react, and the others stay as they are.
            for (const auto& unit : simulator.getUnits())
                if (unit->getConfig().flipOnPanelSignal)
                    unit->flipChannelOneOnPanel();
            waitForPanel();
        });
    };
    waitForPanel();
#endif
    // Printed after start() has returned and the signal handlers are in place. A script can wait
    // for this line before it sends SIGUSR1, whose default action would end the process.
    if (! quiet)
        sink("rvx-unit-sim: serving " + std::to_string(configs.size()) + " unit(s); Ctrl-C ends");
    // run_one() blocks until one handler has run. SIGUSR1 and SIGUSR2 therefore pass through the
    // loop and it goes on; the stop handler sets the flag and ends it.
    while (! stopRequested && signals.run_one() > 0)
    {
    }
#if defined(SIGUSR1)
    dropSignal.cancel();
#endif
#if defined(SIGUSR2)
    panelSignal.cancel();
#endif

    simulator.stop();
    if (! quiet)
        sink("rvx-unit-sim: stopped");
    return 0;
}
