// Sweep benchmark on a network where absent hosts stay silent: a full scan of 10.77.0.0/24 from
// 10.77.0.1 with 4 in-process simulated units on 10.77.0.2 onwards, inside
// `scripts/netns-run --lan` (scripts/bench sweep runs it there), where the units' addresses are
// made local by routes and every other address leaves an attach unanswered until its 2.5 s
// time-out. Prints one "name value" line:
//
//   sweep.lan_wall_s   startScan -> completion (median of 3 scans)
//
// Expected: a first pass bounded by the time-out, the 1 s pause, a second pass as long; about 6 s.

#include "discovery/LocalAddresses.h"
#include "discovery/NetworkDiscovery.h"
#include "unitsim/UnitSimulator.h"

#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

using namespace std::chrono;

namespace
{
    constexpr int unitCount = 4;
}

int main()
{
    // The units' addresses are made local by netns-run's helper, which exists only there.
    const char* helper = std::getenv("RVX_LAN_ADDRESS");
    if (helper == nullptr)
    {
        std::fprintf(stderr, "sweep_lan_bench: run it inside scripts/netns-run --lan (no RVX_LAN_ADDRESS)\n");
        return 2;
    }
    std::string command = std::string("'") + helper + "' local";
    for (int i = 0; i < unitCount; ++i)
        command += " " + bench::unitNumber(i).ip;
    if (std::system(command.c_str()) != 0)
    {
        std::fprintf(stderr, "sweep_lan_bench: '%s' failed\n", command.c_str());
        return 1;
    }
    // The sweep must see the one network, not the units' addresses.
    if (localIPv4Addresses() != std::vector<std::string> { "10.77.0.1" })
    {
        std::fprintf(stderr, "sweep_lan_bench: the machine's own addresses are not 10.77.0.1 alone\n");
        return 1;
    }

    UnitSimulator simulator;
    for (int i = 0; i < unitCount; ++i)
        simulator.addUnit(bench::unitNumber(i));
    simulator.start();

    NetworkDiscovery discovery;
    std::vector<double> walls;
    for (int repeat = 0; repeat < 3; ++repeat)
    {
        std::promise<void> completed;
        const auto start = steady_clock::now();
        if (! discovery.startScan([&completed] { completed.set_value(); }))
        {
            std::fprintf(stderr, "sweep_lan_bench: the scan did not start\n");
            return 1;
        }
        completed.get_future().wait();
        walls.push_back(duration<double>(steady_clock::now() - start).count());
        const auto found = discovery.getUnits().size();
        if (found != static_cast<size_t>(unitCount))
        {
            std::fprintf(stderr, "sweep_lan_bench: a scan found %zu of %d units\n", found, unitCount);
            return 1;
        }
    }
    std::sort(walls.begin(), walls.end());
    std::printf("sweep.lan_wall_s %.3f\n", walls[1]);
    return 0;
}
