// Link soak: the manager against 64 in-process simulated units on 10.77.0.2 onwards, inside an
// isolated network namespace (scripts/soak runs it there), for MINUTES minutes (default 10).
// About once a second a random unit with a verified link and no fault in progress plays a fault:
// it closes its link, stops answering heartbeats, sends a bad header or an oversized packet,
// restarts (refusing links for 1 to 4 s) or stalls in the middle of a body. All along, control
// states are queued to random units. Prints one "name value" line per figure; bench/README.md
// lists the goals. Exits 1 when a goal is missed, 2 when the links do not come back or the run
// hangs. The program's log goes to a home folder of the run's own, removed at the end.
//
//   soak.faults_injected          faults played
//   soak.recovery_p99_s           end of a fault to the link verified again, 99th percentile
//   soak.recovery_max_s           the same, the longest
//   soak.recovery_over_bound      recoveries slower than their fault's own bound (see bounds)
//   soak.unexpected_drops         links lost without a fault that drops them
//   soak.items_misdelivered       items for one unit that reached another
//   soak.items_lost               items queued while verified, link stayed up, never delivered
//   soak.rss_growth_kib           resident memory, after the warm-up to the end
//   soak.fd_growth                open descriptors, after the warm-up to the end
//   soak.log_entries_extra        log entries beyond one per verification, loss and restart

#include "base/AppIdentity.h"
#include "base/AppFolders.h"
#include "devicelink/UnitLinkManager.h"
#include "unitsim/UnitSimulator.h"

#include "BenchSupport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono;
using namespace std::chrono_literals;
using Clock = steady_clock;
using Fault = SimulatedUnit::LinkFault;

namespace
{
    constexpr int unitCount = 64;
    constexpr auto itemPeriod = 20ms;
    constexpr uint8_t itemMarker = 0xa5;
    // An item's unit in the low bits of its mutes, its number in the rest.
    constexpr int unitBits = 6;
    constexpr uint32_t unitMask = (1u << unitBits) - 1;
    static_assert(unitCount <= (1 << unitBits), "every unit's index fits its bits");
    constexpr size_t maxItems = size_t { 1 } << (ControlState::maxChannels - unitBits);

    enum Kind : size_t { CloseLink, Silent, BadHeader, Oversize, Restart, StallMidBody, kindCount };

    struct KindInfo
    {
        const char* name;
        double boundSeconds; // end of the fault to verified again, at the program's own timing
    };

    // Reconnect at once and 1 s to the first heartbeat; a silent unit is detected 14.5 s after its
    // last reply; a stalled body times out after 1.5 s; a restarted unit is tried again at most 2 s
    // after it listens again (it refuses for at most 4 s: at most three failed attempts, all
    // followed by the short delay). Each with 0.5 s for the work itself.
    constexpr std::array<KindInfo, kindCount> kinds { {
        { "close", 1.0 + 0.5 },
        { "silent", 14.5 + 1.0 + 0.5 },
        { "bad_header", 1.0 + 0.5 },
        { "oversize", 0 }, // the packet is dropped, the link stays up
        { "restart", 2.0 + 1.0 + 0.5 },
        { "stall_mid_body", 1.5 + 1.0 + 0.5 },
    } };

    struct ActiveFault
    {
        Kind kind;
        Clock::time_point end; // when the unit behaves again
        bool dropped = false;
    };

    struct UnitState
    {
        bool verified = false;
        uint32_t drops = 0;
        std::optional<ActiveFault> fault;
    };

    struct ItemRecord
    {
        uint16_t unit = 0;
        bool verifiedAtQueue = false;
        uint32_t dropsAtQueue = 0;
        uint8_t deliveries = 0;
    };

    // Everything the callbacks (manager I/O threads, simulator thread) and the main thread share.
    struct Soak
    {
        std::mutex mutex;
        std::array<UnitState, unitCount> units {};
        std::vector<ItemRecord> items; // sized before the run: no growth while measuring
        size_t itemsQueued = 0;
        std::array<std::vector<double>, kindCount> recoveries {};
        size_t unexpectedDrops = 0;
        size_t misdelivered = 0;
        size_t verifications = 0;   // true reports
        size_t verifiedLosses = 0;  // false reports of verified links

        void onStatus(int unit, bool connected)
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto& state = units[static_cast<size_t>(unit)];
            if (! connected)
            {
                ++state.drops;
                const bool wasVerified = state.verified;
                verifiedLosses += wasVerified ? 1 : 0;
                state.verified = false;
                if (state.fault && state.fault->kind != Oversize)
                    state.fault->dropped = true;
                else if (wasVerified)
                    ++unexpectedDrops;
                return;
            }
            state.verified = true;
            ++verifications;
            if (state.fault && state.fault->dropped)
            {
                const auto now = Clock::now();
                const double seconds = duration<double>(now - state.fault->end).count();
                recoveries[state.fault->kind].push_back(seconds);
                if (seconds > kinds[state.fault->kind].boundSeconds)
                    std::fprintf(stderr, "link_soak: unit %d (10.77.0.%d) took %.3f s to recover from %s\n", unit, 2 + unit,
                                 seconds, kinds[state.fault->kind].name);
                state.fault.reset();
            }
        }

        // An oversized packet must leave the link up: its fault ends after 2 s without a drop.
        void endQuietFaults(Clock::time_point now)
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& state : units)
                if (state.fault && state.fault->kind == Oversize && now - state.fault->end > 2s)
                    state.fault.reset();
        }

        void onPacket(int unit, uint16_t kind, const uint8_t* bytes, size_t length)
        {
            if (kind != ControlStateKind || length != kLinkHeaderSize + kControlStateBodySize)
                return;
            const uint8_t* mutes = bytes + kLinkHeaderSize;
            if (mutes[ControlState::maxChannels] != itemMarker)
                return;
            uint32_t bits = 0;
            for (int bit = 0; bit < ControlState::maxChannels; ++bit)
                bits |= static_cast<uint32_t>(mutes[bit] != 0 ? 1 : 0) << bit;
            const auto target = static_cast<int>(bits & unitMask);
            const uint32_t id = bits >> unitBits;

            std::lock_guard<std::mutex> lock(mutex);
            if (target != unit)
                ++misdelivered;
            if (id < itemsQueued && items[id].deliveries < 255)
                ++items[id].deliveries;
        }
    };

    long openDescriptors()
    {
        long count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            ++count;
        return count;
    }

    double percentile(std::vector<double> values, double p)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
        return values[std::min(index, values.size() - 1)];
    }

    void print(const std::string& name, double value) { std::printf("%-32s %.3f\n", name.c_str(), value); }
    void print(const std::string& name, long long value) { std::printf("%-32s %lld\n", name.c_str(), value); }

    size_t countLogEntries()
    {
        const auto file = AppFolders::supportDirectory().getChildFile(
            juce::String(AppIdentity::applicationName) + ".log");
        juce::StringArray lines;
        file.readLines(lines);
        size_t count = 0;
        for (const auto& line : lines)
            count += line.contains("] Link 10.77.0.") ? 1 : 0;
        return count;
    }

    // Ends the process if the main thread makes no progress for too long: a hang must not pass.
    class Watchdog
    {
    public:
        explicit Watchdog(seconds patience) : limit(patience), thread([this] { watch(); }) {}
        ~Watchdog()
        {
            done = true;
            thread.join();
        }
        void pet() { lastPet = Clock::now().time_since_epoch().count(); }

    private:
        void watch()
        {
            while (! done)
            {
                std::this_thread::sleep_for(1s);
                if (Clock::now() - Clock::time_point(Clock::duration(lastPet.load())) > limit)
                {
                    std::fprintf(stderr, "link_soak: no progress for %lld s, giving up\n", static_cast<long long>(limit.count()));
                    std::fflush(stdout);
                    std::_Exit(2);
                }
            }
        }

        const seconds limit;
        std::atomic<bool> done { false };
        std::atomic<Clock::rep> lastPet { Clock::now().time_since_epoch().count() };
        std::thread thread;
    };
}

int main(int argc, char** argv)
{
    const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : std::random_device()();
    if (minutes <= 0)
    {
        std::fprintf(stderr, "usage: link_soak [MINUTES] [SEED]\n");
        return 2;
    }
    const auto total = duration_cast<Clock::duration>(duration<double>(minutes * 60.0));
    const auto warmUp = std::min<Clock::duration>(60s, total / 10);

    std::mt19937 rng(seed);
    auto chance = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng); };

    // The links write to the program's log: give it a home folder of this run's own.
    std::string home = (std::filesystem::temp_directory_path() / "rvx-link-soak-XXXXXX").string();
    if (::mkdtemp(home.data()) == nullptr)
        return 2;
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    // Kept when a goal is missed, for its log.
    struct RemoveAtExit
    {
        std::string folder;
        bool keep = false;
        ~RemoveAtExit()
        {
            std::error_code ignored;
            if (! keep)
                std::filesystem::remove_all(folder, ignored);
        }
    } removeHome { home };

    Soak soak;
    soak.items.resize(std::min(static_cast<size_t>(duration_cast<milliseconds>(total).count() / itemPeriod.count()) + 1000, maxItems));

    UnitSimulator simulator;
    std::vector<UnitConfig> configs;
    for (int i = 0; i < unitCount; ++i)
    {
        configs.push_back(bench::unitNumber(i));
        configs.back().name = "Soak-" + std::to_string(i);
        auto unit = simulator.addUnit(configs.back());
        unit->setPacketSink([&soak, i](uint16_t kind, const uint8_t* bytes, size_t length) { soak.onPacket(i, kind, bytes, length); });
    }
    simulator.start();
    const auto& units = simulator.getUnits();

    std::vector<std::string> ids;
    for (const auto& config : configs)
        ids.push_back(macToString(config.mac));
    auto manager = std::make_shared<UnitLinkManager>();
    manager->setLinkStatusCallback([&soak, &ids](VexaDeviceTypes, const std::string& id, bool connected) {
        const auto found = std::find(ids.begin(), ids.end(), id);
        if (found != ids.end())
            soak.onStatus(static_cast<int>(found - ids.begin()), connected);
    });

    Watchdog watchdog(120s);
    for (const auto& config : configs)
        manager->start(config.kind, macToString(config.mac), config.ip, macToString(config.mac), config.name);

    // Waits until every link is verified and no fault is in progress; false after `limit`.
    auto settle = [&](Clock::duration limit) {
        const auto deadline = Clock::now() + limit;
        for (;;)
        {
            soak.endQuietFaults(Clock::now());
            {
                std::lock_guard<std::mutex> lock(soak.mutex);
                const bool settled = std::all_of(soak.units.begin(), soak.units.end(),
                                                 [](const UnitState& unit) { return unit.verified && ! unit.fault; });
                if (settled)
                    return true;
            }
            if (Clock::now() > deadline)
            {
                std::lock_guard<std::mutex> lock(soak.mutex);
                for (size_t i = 0; i < soak.units.size(); ++i)
                    if (! soak.units[i].verified || soak.units[i].fault)
                        std::fprintf(stderr, "link_soak: unit %zu: %s, %s\n", i, soak.units[i].verified ? "verified" : "not verified",
                                     soak.units[i].fault ? kinds[soak.units[i].fault->kind].name : "no fault");
                return false;
            }
            watchdog.pet();
            std::this_thread::sleep_for(10ms);
        }
    };
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "link_soak: %s (seed %u); the log is kept in %s\n", what, seed, home.c_str());
        std::_Exit(2);
    };

    if (! settle(30s))
        fail("not every link verified 30 s after the start");

    size_t faultsInjected = 0;
    std::array<size_t, kindCount> faultsByKind {};
    uint32_t nextItemId = 0;

    // Plays faults and queues items until `until`.
    auto run = [&](Clock::time_point until) {
        auto nextFault = Clock::now() + duration_cast<Clock::duration>(duration<double>(chance(0.4, 1.4)));
        auto nextItem = Clock::now();
        while (Clock::now() < until)
        {
            watchdog.pet();
            const auto now = Clock::now();

            if (now >= nextItem && nextItemId < soak.items.size())
            {
                nextItem += itemPeriod;
                const auto unit = static_cast<int>(rng() % unitCount);
                const auto id = nextItemId++;
                // The item travels in the state itself: the marker as its attenuation, the unit and
                // the item's number in the bits of its 24 mutes.
                ControlState item;
                item.attenuationCode = itemMarker;
                const uint32_t bits = static_cast<uint32_t>(unit) | (id << unitBits);
                for (int bit = 0; bit < ControlState::maxChannels; ++bit)
                    item = item.withMute(bit + 1, ((bits >> bit) & 1) != 0);
                {
                    std::lock_guard<std::mutex> lock(soak.mutex);
                    auto& record = soak.items[id];
                    record.unit = static_cast<uint16_t>(unit);
                    record.verifiedAtQueue = soak.units[static_cast<size_t>(unit)].verified;
                    record.dropsAtQueue = soak.units[static_cast<size_t>(unit)].drops;
                    soak.itemsQueued = id + 1;
                }
                const auto& config = configs[static_cast<size_t>(unit)];
                manager->send(config.kind, macToString(config.mac), LinkMessage::controlState(item));
            }

            if (now >= nextFault)
            {
                nextFault = now + duration_cast<Clock::duration>(duration<double>(chance(0.4, 1.4)));
                const auto kind = static_cast<Kind>(rng() % kindCount);
                std::lock_guard<std::mutex> lock(soak.mutex);
                std::vector<size_t> ready; // verified, no fault in progress
                for (size_t i = 0; i < soak.units.size(); ++i)
                    if (soak.units[i].verified && ! soak.units[i].fault)
                        ready.push_back(i);
                if (! ready.empty())
                {
                    const auto unit = ready[rng() % ready.size()];
                    auto& state = soak.units[unit];
                    auto end = now;
                    switch (kind)
                    {
                        case CloseLink: units[unit]->injectFault(Fault::CloseLink); break;
                        case Silent: units[unit]->injectFault(Fault::StopHeartbeats); break;
                        case BadHeader: units[unit]->injectFault(Fault::BadHeader); break;
                        case Oversize: units[unit]->injectFault(Fault::OversizePacket); break;
                        case StallMidBody: units[unit]->injectFault(Fault::StallMidBody); break;
                        case Restart:
                        {
                            const auto down = milliseconds(static_cast<int>(chance(1000, 4000)));
                            units[unit]->restart(down);
                            end = now + down;
                            break;
                        }
                        case kindCount: break;
                    }
                    state.fault = ActiveFault { kind, end };
                    ++faultsInjected;
                    ++faultsByKind[kind];
                }
            }

            soak.endQuietFaults(now);
            std::this_thread::sleep_for(2ms);
        }
    };

    run(Clock::now() + warmUp);
    if (! settle(60s))
        fail("links not verified again after the warm-up");
    const long rssBefore = bench::statusValue("VmRSS:");
    const long fdsBefore = openDescriptors();

    run(Clock::now() + (total - warmUp));
    if (! settle(60s))
        fail("links not verified again at the end");

    // Items still held go out as their link verifies; the last ones may still be on their way.
    auto undelivered = [&] {
        std::lock_guard<std::mutex> lock(soak.mutex);
        size_t lost = 0;
        for (size_t id = 0; id < soak.itemsQueued; ++id)
        {
            const auto& record = soak.items[id];
            if (record.verifiedAtQueue && record.deliveries == 0 && soak.units[record.unit].drops == record.dropsAtQueue)
                ++lost;
        }
        return lost;
    };
    for (auto deadline = Clock::now() + 5s; undelivered() > 0 && Clock::now() < deadline;)
        std::this_thread::sleep_for(10ms);

    const long rssAfter = bench::statusValue("VmRSS:");
    const long fdsAfter = openDescriptors();

    std::vector<double> all;
    size_t overBound = 0;
    double worstOverBound = 0;
    for (size_t kind = 0; kind < kindCount; ++kind)
        for (double seconds : soak.recoveries[kind])
        {
            all.push_back(seconds);
            if (seconds > kinds[kind].boundSeconds)
            {
                ++overBound;
                worstOverBound = std::max(worstOverBound, seconds - kinds[kind].boundSeconds);
            }
        }

    size_t delivered = 0, duplicated = 0;
    {
        std::lock_guard<std::mutex> lock(soak.mutex);
        for (size_t id = 0; id < soak.itemsQueued; ++id)
        {
            delivered += soak.items[id].deliveries > 0 ? 1 : 0;
            duplicated += soak.items[id].deliveries > 1 ? 1 : 0;
        }
    }
    const size_t lost = undelivered();
    const size_t logEntries = countLogEntries();

    const bool managerStopped = manager->shutdown();
    simulator.stop();

    print("soak.minutes", minutes);
    print("soak.seed", static_cast<long long>(seed));
    print("soak.units", static_cast<long long>(unitCount));
    print("soak.faults_injected", static_cast<long long>(faultsInjected));
    for (size_t kind = 0; kind < kindCount; ++kind)
        print(std::string("soak.faults.") + kinds[kind].name, static_cast<long long>(faultsByKind[kind]));
    print("soak.recovery_p99_s", percentile(all, 0.99));
    print("soak.recovery_max_s", all.empty() ? 0.0 : *std::max_element(all.begin(), all.end()));
    for (size_t kind = 0; kind < kindCount; ++kind)
        if (kinds[kind].boundSeconds > 0)
        {
            const auto& list = soak.recoveries[kind];
            print(std::string("soak.recovery_max_s.") + kinds[kind].name, list.empty() ? 0.0 : *std::max_element(list.begin(), list.end()));
        }
    print("soak.recovery_over_bound", static_cast<long long>(overBound));
    print("soak.unexpected_drops", static_cast<long long>(soak.unexpectedDrops));
    print("soak.items_queued", static_cast<long long>(soak.itemsQueued));
    print("soak.items_delivered", static_cast<long long>(delivered));
    print("soak.items_duplicated", static_cast<long long>(duplicated));
    print("soak.items_misdelivered", static_cast<long long>(soak.misdelivered));
    print("soak.items_lost", static_cast<long long>(lost));
    // One entry per verification and per loss, and one "unreachable" per restart (its refused
    // attempts all fall within a minute); anything beyond that is an entry too many.
    const auto expectedEntries = soak.verifications + soak.verifiedLosses + faultsByKind[Restart];
    print("soak.log_entries", static_cast<long long>(logEntries));
    print("soak.log_entries_extra", static_cast<long long>(logEntries) - static_cast<long long>(expectedEntries));
    print("soak.rss_growth_kib", static_cast<long long>(rssAfter - rssBefore));
    print("soak.fd_growth", static_cast<long long>(fdsAfter - fdsBefore));
    std::fflush(stdout);

    const double faultsPerTenMinutes = static_cast<double>(faultsInjected) * 10.0 / minutes;
    const bool goalsMet = faultsPerTenMinutes >= 500 && overBound == 0 && soak.misdelivered == 0 && lost == 0
                       && rssAfter - rssBefore <= 1024 && fdsAfter == fdsBefore && managerStopped
                       && logEntries == expectedEntries;
    if (! goalsMet)
    {
        removeHome.keep = true;
        std::fprintf(stderr, "link_soak: a goal was missed (seed %u%s); the log is kept in %s\n", seed,
                     overBound > 0 ? (", worst recovery " + std::to_string(worstOverBound) + " s over its bound").c_str() : "",
                     home.c_str());
    }
    return goalsMet ? 0 : 1;
}
