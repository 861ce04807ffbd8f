// Link benchmark: the manager against N simulated units on 10.77.0.2 onwards, inside an isolated
// network namespace (scripts/bench link runs it there). Prints one "name value" line per figure.
//
//   link.verify_all_N_s     time from starting all N links to all verified
//   link.latency_p50_ms     UnitLinkManager::send -> control state's last byte at the unit
//   link.latency_p99_ms
//   link.idle_cpu_253_pct   CPU of the process without the simulator's thread, over 10 s idle
//   link.rss_per_link_kib   resident memory per link above the running, empty manager
//   link.idle_cpu_253_reference_pct          with --reference: bench/heartbeat_reference's CPU,
//                                            heartbeats alone to the same 253 simulated units
//   link.idle_cpu_253_above_reference_points the link core's idle CPU less the reference's
//
// The latency and idle CPU figures are each the median of measurementRuns (5) measurements over the same 253
// links, one after the other; each is followed by NAME_runs with the five values in order. With
// --reference PATH the reference program then runs beside the links against the same simulator,
// and the link core and the reference are measured in turn, 20 s each, five pairs; the last two
// figures are the medians over the pairs (the difference taken pair by pair).

#include "devicelink/UnitLinkManager.h"
#include "unitsim/UnitSimulator.h"

#include "BenchSupport.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace
{
    double threadCpuSeconds(pthread_t thread)
    {
        clockid_t clock {};
        timespec ts {};
        if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &ts) != 0)
            return 0;
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    }

    double processCpuSeconds()
    {
        timespec ts {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    }

    double percentile(std::vector<double> values, double p)
    {
        std::sort(values.begin(), values.end());
        const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
        return values[std::min(index, values.size() - 1)];
    }

    // The unit the latency is measured on; the others keep no record of what they receive, so
    // that the simulator's records do not count as the links' memory.
    constexpr size_t latencyUnit = 7;

    struct Run
    {
        UnitSimulator simulator;
        std::shared_ptr<UnitLinkManager> manager = std::make_shared<UnitLinkManager>();
        std::atomic<int> verified { 0 };
        std::atomic<int> lost { 0 }; // links that failed or went down after being verified
        std::vector<UnitConfig> configs;

        explicit Run(int units)
        {
            for (int i = 0; i < units; ++i)
            {
                configs.push_back(bench::unitNumber(i));
                simulator.addUnit(configs.back());
            }
            const auto& simulated = simulator.getUnits();
            for (size_t i = 0; i < simulated.size(); ++i)
                if (i != latencyUnit)
                    simulated[i]->setPacketSink([](uint16_t, const uint8_t*, size_t) {});
            simulator.start();
            manager->setLinkStatusCallback([this](VexaDeviceTypes, const std::string&, bool connected) {
                if (connected)
                    ++verified;
                else
                    ++lost;
            });
        }

        ~Run()
        {
            manager->shutdown();
            simulator.stop();
        }

        // Seconds from the first Start to all links verified, or -1 after 30 s.
        double startAllAndWait()
        {
            const auto begin = steady_clock::now();
            for (const auto& config : configs)
                manager->start(config.kind, macToString(config.mac), config.ip, macToString(config.mac));
            while (verified < static_cast<int>(configs.size()))
            {
                if (steady_clock::now() - begin > 30s)
                    return -1;
                std::this_thread::sleep_for(1ms);
            }
            return duration<double>(steady_clock::now() - begin).count();
        }
    };

    // Polls rather than waits on the unit's condition, so the measurement has no wake-up delay.
    bool waitForCount(const SimulatedUnit& unit, size_t count, milliseconds timeout)
    {
        const auto deadline = steady_clock::now() + timeout;
        while (unit.countReceived(ControlStateKind) < count)
        {
            if (steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(50us);
        }
        return true;
    }

    void print(const char* name, double value) { std::printf("%-26s %.3f\n", name, value); }

    constexpr int measurementRuns = 5;

    double median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        const auto middle = values.size() / 2;
        return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }

    // NAME the median of VALUES, then NAME_runs the values in the order they were measured.
    void printMedianAndRuns(const std::string& name, const std::vector<double>& values)
    {
        print(name.c_str(), median(values));
        std::string runs;
        for (const auto value : values)
        {
            char text[32];
            std::snprintf(text, sizeof text, "%s%.3f", runs.empty() ? "" : ",", value);
            runs += text;
        }
        std::printf("%-26s %s\n", (name + "_runs").c_str(), runs.c_str());
    }

    struct LatencyPercentiles
    {
        double p50 = 0;
        double p99 = 0;
    };

    // One item at a time to one unit, timed to its arrival at the unit; false if an item never
    // arrived.
    bool measureLatency(Run& run, LatencyPercentiles& result)
    {
        const auto& target = run.configs[latencyUnit];
        const auto unit = run.simulator.getUnits()[latencyUnit];
        std::vector<double> latencies;
        for (int i = 0; i < 1200; ++i)
        {
            ControlState item;
            item.attenuationCode = static_cast<uint8_t>(i & 0xff);
            item = item.withMute(i % 24 + 1, true);
            const auto before = unit->countReceived(ControlStateKind);
            const auto queuedAt = steady_clock::now();
            run.manager->send(target.kind, macToString(target.mac), LinkMessage::controlState(item));
            if (! waitForCount(*unit, before + 1, 2s))
            {
                std::fprintf(stderr, "item %d never arrived\n", i);
                return false;
            }
            const auto arrivedAt = unit->receivedPackets().back().when;
            latencies.push_back(duration<double, std::milli>(arrivedAt - queuedAt).count());
            // A pseudo-random pause of up to 10 ms, so that items are queued at random moments of
            // the links' own traffic (253 heartbeats a second).
            std::this_thread::sleep_for(microseconds((i * 7919) % 10000));
        }
        result.p50 = percentile(latencies, 0.50);
        result.p99 = percentile(latencies, 0.99);
        return true;
    }

    // Idle CPU in percent of one core over `interval` (10 s unless told) with every link verified:
    // the process minus the simulator's serving thread.
    double measureIdleCpu(Run& run, seconds interval = 10s)
    {
        const auto simulatorThread = run.simulator.ioThreadHandle();
        const double cpuBefore = processCpuSeconds() - threadCpuSeconds(simulatorThread);
        const auto wallBefore = steady_clock::now();
        std::this_thread::sleep_for(interval);
        const double cpuAfter = processCpuSeconds() - threadCpuSeconds(simulatorThread);
        const double wall = duration<double>(steady_clock::now() - wallBefore).count();
        return 100.0 * (cpuAfter - cpuBefore) / wall;
    }

    // bench/heartbeat_reference run as a child against the run's units, from its start until the
    // object goes.
    class Reference
    {
    public:
        Reference(const std::string& path, const std::vector<UnitConfig>& units)
        {
            std::vector<std::string> arguments { path };
            for (const auto& unit : units)
            {
                arguments.push_back("--unit");
                arguments.push_back("kind=" + std::to_string(static_cast<int>(unit.kind)) + ",ip=" + unit.ip
                                    + ",mac=" + macToString(unit.mac));
            }
            std::vector<char*> argv;
            for (auto& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);

            int out[2];
            if (pipe(out) != 0)
                return;
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
            posix_spawn_file_actions_addclose(&actions, out[0]);
            if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0)
                pid = -1;
            posix_spawn_file_actions_destroy(&actions);
            close(out[1]);
            output = out[0];
        }

        ~Reference()
        {
            if (pid > 0)
            {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
            if (output >= 0)
                close(output);
        }

        Reference(const Reference&) = delete;
        Reference& operator=(const Reference&) = delete;

        // Waits for the line that says every unit answered; false when the program ended first or
        // the time-out passed.
        bool waitUntilAnswering(milliseconds timeout)
        {
            const auto deadline = steady_clock::now() + timeout;
            std::string text;
            while (pid > 0 && text.find('\n') == std::string::npos)
            {
                const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
                if (left <= 0)
                    return false;
                pollfd ready { output, POLLIN, 0 };
                if (poll(&ready, 1, static_cast<int>(left)) < 0 && errno != EINTR)
                    return false;
                char chunk[256];
                const auto got = (ready.revents & (POLLIN | POLLHUP)) != 0 ? read(output, chunk, sizeof chunk) : -1;
                if (got == 0)
                    return false; // it ended
                if (got > 0)
                    text.append(chunk, static_cast<size_t>(got));
            }
            return text.rfind("answering ", 0) == 0;
        }

        bool running()
        {
            if (pid > 0 && waitpid(pid, nullptr, WNOHANG) != 0)
                pid = -1; // it ended (and is reaped)
            return pid > 0;
        }

        // Its CPU time: the whole process's, as the kernel counts it.
        double cpuSeconds() const
        {
            clockid_t clock {};
            timespec ts {};
            if (pid <= 0 || clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0)
                return 0;
            return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
        }

        // Its CPU in percent of one core over `interval`.
        double measureIdleCpu(seconds interval) const
        {
            const double before = cpuSeconds();
            const auto wallBefore = steady_clock::now();
            std::this_thread::sleep_for(interval);
            const double after = cpuSeconds();
            const double wall = duration<double>(steady_clock::now() - wallBefore).count();
            return 100.0 * (after - before) / wall;
        }

    private:
        pid_t pid = -1;
        int output = -1;
    };

    constexpr auto pairedInterval = 20s;

    // The link core and the reference in turn over the same units, measurementRuns pairs; prints
    // the reference's CPU and the link core's above it. False if a link or the reference failed.
    bool measureAboveReference(Run& run, const std::string& referencePath)
    {
        Reference reference(referencePath, run.configs);
        if (! reference.waitUntilAnswering(30s))
        {
            std::fprintf(stderr, "%s did not have every unit answering within 30 s\n", referencePath.c_str());
            return false;
        }
        const int lostBefore = run.lost;
        std::vector<double> references, above;
        for (int pair = 0; pair < measurementRuns; ++pair)
        {
            const double links = measureIdleCpu(run, pairedInterval);
            const double own = reference.measureIdleCpu(pairedInterval);
            if (! reference.running())
            {
                std::fprintf(stderr, "the reference program ended during the measurement\n");
                return false;
            }
            if (run.lost != lostBefore)
            {
                std::fprintf(stderr, "a link went down beside the reference\n");
                return false;
            }
            references.push_back(own);
            above.push_back(links - own);
        }
        printMedianAndRuns("link.idle_cpu_253_reference_pct", references);
        printMedianAndRuns("link.idle_cpu_253_above_reference_points", above);
        return true;
    }
}

int main(int argc, char** argv)
{
    std::string referencePath;
    if (argc == 3 && std::strcmp(argv[1], "--reference") == 0)
        referencePath = argv[2];
    else if (argc != 1)
    {
        std::fprintf(stderr, "usage: link_bench [--reference HEARTBEAT-REFERENCE]\n");
        return 2;
    }

    for (int units : { 1, 32 })
    {
        Run run(units);
        const auto seconds = run.startAllAndWait();
        print(("link.verify_all_" + std::to_string(units) + "_s").c_str(), seconds);
    }

    Run run(253);
    const long emptyKib = bench::statusValue("VmRSS:");
    print("link.verify_all_253_s", run.startAllAndWait());

    // Latency, then idle CPU, five times over: one measurement of either is swayed by whatever
    // else the machine runs at that moment.
    std::vector<double> p50s, p99s, idleCpus;
    for (int measurement = 0; measurement < measurementRuns; ++measurement)
    {
        LatencyPercentiles latency;
        if (! measureLatency(run, latency))
            return 1;
        p50s.push_back(latency.p50);
        p99s.push_back(latency.p99);
        idleCpus.push_back(measureIdleCpu(run));
    }
    printMedianAndRuns("link.latency_p50_ms", p50s);
    printMedianAndRuns("link.latency_p99_ms", p99s);
    printMedianAndRuns("link.idle_cpu_253_pct", idleCpus);

    const long peakKib = bench::statusValue("VmHWM:");
    print("link.rss_per_link_kib", static_cast<double>(peakKib - emptyKib) / 253.0);

    if (! referencePath.empty() && ! measureAboveReference(run, referencePath))
        return 1;
    return 0;
}
