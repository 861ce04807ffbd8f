// Sweep benchmark: a full scan of 10.77.0.0/24 from 10.77.0.1 with 0, 1 and 32 simulated units,
// inside an isolated network namespace (scripts/bench sweep runs it there), where every absent
// address refuses at once. Prints one "name value" line per figure.
//
//   sweep.wall_N_s        startScan -> completion with N units (median of 3 scans)
//   sweep.peak_threads    most threads of the process seen during any scan
//   sweep.peak_rss_mib    peak resident memory of the process
//
// The floor of a scan is the 1 s pause between its two passes: no unit answers every address,
// so the second pass always runs. A unit's reply adds its own time to the pass it answers in.

#include "discovery/NetworkDiscovery.h"
#include "unitsim/UnitSimulator.h"

#include "BenchSupport.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace
{
    // Samples the process's thread count every millisecond while it lives.
    class ThreadCountSampler
    {
    public:
        ThreadCountSampler()
            : sampler([this] {
                  while (! done)
                  {
                      peak = std::max(peak.load(), bench::statusValue("Threads:"));
                      std::this_thread::sleep_for(1ms);
                  }
              })
        {
        }
        ~ThreadCountSampler()
        {
            done = true;
            sampler.join();
        }
        long getPeak() const { return peak; }

    private:
        std::atomic<bool> done { false };
        std::atomic<long> peak { 0 };
        std::thread sampler;
    };

    struct ScanResult
    {
        double seconds;
        size_t unitsFound;
    };

    ScanResult scanOnce(NetworkDiscovery& discovery)
    {
        std::promise<void> completed;
        const auto start = steady_clock::now();
        if (! discovery.startScan([&completed] { completed.set_value(); }))
            return { -1, 0 };
        completed.get_future().wait();
        const double seconds = duration<double>(steady_clock::now() - start).count();
        return { seconds, discovery.getUnits().size() };
    }
}

int main()
{
    bool allFound = true;
    long peakThreads = 0;
    for (const int unitCount : { 0, 1, 32 })
    {
        UnitSimulator simulator;
        for (int i = 0; i < unitCount; ++i)
            simulator.addUnit(bench::unitNumber(i));
        simulator.start();

        NetworkDiscovery discovery;
        std::vector<double> walls;
        ThreadCountSampler threads;
        for (int repeat = 0; repeat < 3; ++repeat)
        {
            const auto result = scanOnce(discovery);
            walls.push_back(result.seconds);
            if (result.unitsFound != static_cast<size_t>(unitCount))
            {
                std::fprintf(stderr, "sweep with %d units found %zu\n", unitCount, result.unitsFound);
                allFound = false;
            }
        }
        peakThreads = std::max(peakThreads, threads.getPeak());
        std::sort(walls.begin(), walls.end());
        std::printf("sweep.wall_%d_s %.3f\n", unitCount, walls[1]);
        std::fflush(stdout);
    }
    std::printf("sweep.peak_threads %ld\n", peakThreads);
    std::printf("sweep.peak_rss_mib %.1f\n", static_cast<double>(bench::statusValue("VmHWM:")) / 1024.0);
    return allFound ? 0 : 1;
}
