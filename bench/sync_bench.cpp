// State-sync benchmark: UnitControllers at the program's own timing against 17 in-process
// simulated units on 10.77.0.2 to 10.77.0.18 (RVX16 and RVX24 alternately), inside an isolated
// network namespace (scripts/bench sync runs it there). Each controller lives on an owner thread
// of its own, as the application's lives on its message thread. Prints one "name value" line per
// figure:
//
//   sync.seen_selected_p99_s       a unit changed from outside -> the selected unit's shown state
//   sync.seen_other_p99_s          the same -> unitStateChanged(id, reported) for a unit not selected
//   sync.change_to_wire_p50_ms     a mute command -> its control state at the unit (the read included)
//   sync.change_to_wire_p99_ms
//   sync.lost_updates_per_1000     two controllers writing one unit (channels 1-8 and 9-16)
//   sync.lost_updates_per_1000_unsynced   the same with regular reads and read-before-write off
//
// Progress and anything unexpected go to stderr.

#include "control/UnitController.h"
#include "protocol/LinkProtocol.h"
#include "unitsim/UnitSimulator.h"

#include "BenchSupport.h"
#include "OwnerThread.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono;
using namespace std::chrono_literals;
using Clock = steady_clock;

namespace
{
    constexpr int otherUnits = 16;           // besides the selected one
    constexpr int seenSelectedSamples = 150;
    constexpr int seenOtherRounds = 15;      // each changes all 16 other units at once
    constexpr int wireSamples = 300;
    constexpr int writerRounds = 500;
    constexpr auto writerWindow = 200ms;     // both writers' changes fall within it
    constexpr auto lostAfter = 1s;           // after a round's later change, its changes must hold
    // A round is over early once both changes were sent and the unit has received no control
    // state for this long: nothing is left in flight that could still write the unit.
    constexpr auto settledAfter = 150ms;
    constexpr auto seenDeadline = 10s;       // a change never seen counts as this late
    constexpr int explainedLosses = 5;       // lost updates per run described on stderr

    double percentile(std::vector<double> values, double p)
    {
        std::sort(values.begin(), values.end());
        const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
        return values[std::min(index, values.size() - 1)];
    }

    // Each figure as soon as it is known: the run takes minutes.
    void print(const char* name, double value)
    {
        std::printf("%-38s %.3f\n", name, value);
        std::fflush(stdout);
    }

    std::string idOf(const UnitConfig& config) { return macToString(config.mac); }

    // The control states a unit received, with their arrival times (the unit's packet sink, on the
    // simulator's thread).
    class WireLog
    {
    public:
        explicit WireLog(VexaDeviceTypes unitKind) : kind(unitKind) {}

        SimulatedUnit::PacketSink sink()
        {
            return [this](uint16_t packetKind, const uint8_t* bytes, size_t length) {
                if (packetKind != ControlStateKind)
                    return;
                const auto now = Clock::now();
                if (const auto state = readControlStatePacket(bytes, length, kind))
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    arrivals.push_back({ now, *state });
                }
            };
        }

        // The first control state after `since` with `channel` muted as `muted`.
        std::optional<Clock::time_point> firstWith(Clock::time_point since, int channel, bool muted) const
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const auto& arrival : arrivals)
                if (arrival.when >= since && arrival.state.isMuted(channel) == muted)
                    return arrival.when;
            return std::nullopt;
        }

        // The control states received since `since`: when (ms after it), and whether `channels`
        // were muted, as "+12.345 ms 1,0".
        std::string describeSince(Clock::time_point since, const std::vector<int>& channels) const
        {
            std::lock_guard<std::mutex> lock(mutex);
            std::string text;
            for (const auto& arrival : arrivals)
            {
                if (arrival.when < since)
                    continue;
                char line[64];
                std::snprintf(line, sizeof line, "  +%.3f ms", duration<double, std::milli>(arrival.when - since).count());
                text += line;
                for (size_t i = 0; i < channels.size(); ++i)
                    text += (i == 0 ? " " : ",") + std::to_string(arrival.state.isMuted(channels[i]) ? 1 : 0);
                text += "\n";
            }
            return text;
        }

        Clock::time_point lastArrival() const
        {
            std::lock_guard<std::mutex> lock(mutex);
            return arrivals.empty() ? Clock::time_point {} : arrivals.back().when;
        }

    private:
        struct Arrival
        {
            Clock::time_point when;
            ControlState state;
        };
        const VexaDeviceTypes kind;
        mutable std::mutex mutex;
        std::vector<Arrival> arrivals;
    };

    // What one controller has shown and reported, with the time each state appeared. Its listener
    // calls come on the controller's owner thread; the benchmark reads from its own.
    class Observer : public UnitController::Listener
    {
    public:
        explicit Observer(const UnitController& observed) : controller(observed) {}

        void shownStateChanged() override
        {
            std::lock_guard<std::mutex> lock(mutex);
            shown = { controller.shownState(), Clock::now() };
        }

        void unitStateChanged(const std::string& unitId, bool reported) override
        {
            if (! reported)
                return;
            if (const auto state = controller.knownState(unitId))
            {
                std::lock_guard<std::mutex> lock(mutex);
                reports[unitId] = { *state, Clock::now() };
            }
        }

        // Since when the shown state has `channel` muted as `muted`, if it has.
        std::optional<Clock::time_point> shownSince(int channel, bool muted) const
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (! shown || shown->state.isMuted(channel) != muted)
                return std::nullopt;
            return shown->since;
        }

        // Since when the unit's last report has `channel` muted as `muted`, if it has.
        std::optional<Clock::time_point> reportedSince(const std::string& unitId, int channel, bool muted) const
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto found = reports.find(unitId);
            if (found == reports.end() || found->second.state.isMuted(channel) != muted)
                return std::nullopt;
            return found->second.since;
        }

    private:
        struct Seen
        {
            ControlState state;
            Clock::time_point since;
        };
        const UnitController& controller;
        mutable std::mutex mutex;
        std::optional<Seen> shown;
        std::map<std::string, Seen> reports;
    };

    // One controller on its owner thread, with the program's link timings, having scanned and
    // linked every unit, with `selectedId` selected.
    class Controlled
    {
    public:
        Controlled(StateTimings sync, const std::vector<std::string>& unitIds, const std::string& selectedId)
        {
            owner.call([&] {
                controller = std::make_unique<UnitController>(owner.executor(), owner.scheduler(), nullptr,
                                                              LinkTimings {}, sync);
                observer = std::make_unique<Observer>(*controller);
                controller->addListener(observer.get());
                controller->scan();
            });
            const auto deadline = Clock::now() + 60s;
            auto ready = [&] {
                return owner.call([&] {
                    if (controller->isScanning())
                        return false;
                    if (controller->selectedUnit() == nullptr || controller->selectedUnit()->deviceId() != selectedId)
                        controller->selectUnit(selectedId);
                    return std::all_of(unitIds.begin(), unitIds.end(), [&](const std::string& id) {
                        return controller->isLinkVerified(id) && controller->knownState(id).has_value();
                    });
                });
            };
            while (! ready())
            {
                if (Clock::now() > deadline)
                {
                    std::fprintf(stderr, "sync_bench: the controller did not list, link and read every unit within 60 s\n");
                    std::exit(1);
                }
                std::this_thread::sleep_for(20ms);
            }
        }

        ~Controlled()
        {
            owner.call([&] {
                controller->removeListener(observer.get());
                controller.reset();
            });
        }

        bench::OwnerThread owner; // first: the controller's tasks run on it to the end
        std::unique_ptr<UnitController> controller;
        std::unique_ptr<Observer> observer;
    };

    // Waits for `seen` (polled) to give a time; the time itself comes from the owner thread's
    // listener, so the polling adds nothing to it. Seconds from `from`, or seenDeadline.
    template <typename Seen>
    double secondsUntilSeen(Clock::time_point from, Seen seen)
    {
        while (Clock::now() - from < seenDeadline)
        {
            if (const auto when = seen(); when && *when >= from)
                return duration<double>(*when - from).count();
            std::this_thread::sleep_for(1ms);
        }
        return duration<double>(seenDeadline).count();
    }

    bool toggleChannelOne(SimulatedUnit& unit)
    {
        auto state = unit.getState();
        state.mutes[0] = state.mutes[0] != 0 ? 0 : 1;
        unit.setState(state);
        return state.mutes[0] != 0;
    }

    // Two controllers writing the selected unit at once, round after round: lost updates per
    // 1000 changes.
    double lostUpdatesPer1000(Controlled& first, Controlled& second, SimulatedUnit& unit, const WireLog& wire,
                              const std::string& unitId, std::mt19937& random)
    {
        struct Writer
        {
            Controlled& controlled;
            int firstChannel;
        };
        const Writer writers[] = { { first, 1 }, { second, 9 } };
        std::uniform_int_distribution<int> anyOfEight(0, 7);
        std::uniform_int_distribution<int> momentUs(0, static_cast<int>(duration_cast<microseconds>(writerWindow).count()) - 1);

        int lost = 0;
        for (int round = 0; round < writerRounds; ++round)
        {
            const auto before = unit.getState();
            struct Change
            {
                const Writer* writer;
                int channel;
                bool muted;
                Clock::time_point at;
            };
            std::vector<Change> changes;
            const auto roundStart = Clock::now();
            for (const auto& writer : writers)
            {
                const int channel = writer.firstChannel + anyOfEight(random);
                changes.push_back({ &writer, channel, before.mutes[static_cast<size_t>(channel - 1)] == 0,
                                    roundStart + microseconds(momentUs(random)) });
            }
            std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.at < b.at; });

            auto sent = std::make_shared<std::atomic<int>>(0);
            auto refused = std::make_shared<std::atomic<int>>(0);
            for (const auto& change : changes)
            {
                std::this_thread::sleep_until(change.at);
                auto& controlled = change.writer->controlled;
                controlled.owner.post([&controlled, unitId, change, sent, refused] {
                    controlled.controller->carryOut(unitId, UnitCommand::mute(change.channel, change.muted),
                                                    [sent, refused](const CommandOutcome& outcome) {
                                                        ++(outcome.isSent() ? *sent : *refused);
                                                    });
                });
            }

            const auto lastChange = changes.back().at;
            const auto judgeBy = lastChange + lostAfter;
            auto settled = [&] {
                if (*sent + *refused < static_cast<int>(changes.size()))
                    return false;
                const auto quietSince = std::max(wire.lastArrival(), lastChange);
                return Clock::now() - quietSince >= settledAfter;
            };
            while (Clock::now() < judgeBy && ! settled())
                std::this_thread::sleep_for(2ms);

            const auto after = unit.getState();
            for (const auto& change : changes)
            {
                if ((after.mutes[static_cast<size_t>(change.channel - 1)] != 0) == change.muted)
                    continue;
                if (++lost > explainedLosses)
                    continue;
                // What the unit received, to tell how the change was lost.
                std::fprintf(stderr,
                             "sync_bench: round %d: channel %d lost (the changes %.3f ms apart); control states "
                             "received after the first change (channels %d,%d; wanted %d,%d):\n%s",
                             round, change.channel, duration<double, std::milli>(changes[1].at - changes[0].at).count(),
                             changes[0].channel, changes[1].channel, changes[0].muted ? 1 : 0, changes[1].muted ? 1 : 0,
                             wire.describeSince(changes[0].at, { changes[0].channel, changes[1].channel }).c_str());
            }
            if (*refused > 0)
                std::fprintf(stderr, "sync_bench: round %d: %d change(s) refused\n", round, refused->load());
        }
        return 1000.0 * lost / (writerRounds * 2.0);
    }
}

int main()
{
    std::mt19937 random(20261213);
    std::vector<UnitConfig> configs;
    std::vector<std::string> unitIds;
    for (int i = 0; i <= otherUnits; ++i)
    {
        configs.push_back(bench::unitNumber(i));
        unitIds.push_back(idOf(configs.back()));
    }
    // The selected unit (an RVX16 at 10.77.0.2) logs the control states it receives; the log
    // outlives the simulator that feeds it.
    WireLog wire(configs[0].kind);
    UnitSimulator simulator;
    std::vector<std::shared_ptr<SimulatedUnit>> units;
    for (const auto& config : configs)
        units.push_back(simulator.addUnit(config));
    units[0]->setPacketSink(wire.sink());
    simulator.start();
    auto& selectedUnit = *units[0];
    const auto& selectedId = unitIds[0];

    double lostSynced = 0;
    {
        std::fprintf(stderr, "sync_bench: two controllers with the program's state sync\n");
        Controlled first({}, unitIds, selectedId);
        Controlled second({}, unitIds, selectedId);

        // A change from outside until the selected unit's controls show it.
        std::vector<double> seenSelected;
        std::uniform_int_distribution<int> pauseMs(0, 300);
        for (int i = 0; i < seenSelectedSamples; ++i)
        {
            std::this_thread::sleep_for(milliseconds(pauseMs(random)));
            const auto from = Clock::now();
            const bool muted = toggleChannelOne(selectedUnit);
            seenSelected.push_back(secondsUntilSeen(from, [&] { return first.observer->shownSince(1, muted); }));
        }
        print("sync.seen_selected_p99_s", percentile(seenSelected, 0.99));

        // The same for the units not selected, all changed at once, until the controller reports
        // each.
        std::vector<double> seenOther;
        std::uniform_int_distribution<int> roundPauseMs(0, 1000);
        for (int round = 0; round < seenOtherRounds; ++round)
        {
            std::this_thread::sleep_for(milliseconds(roundPauseMs(random)));
            std::vector<bool> muted;
            const auto from = Clock::now();
            for (int i = 1; i <= otherUnits; ++i)
                muted.push_back(toggleChannelOne(*units[static_cast<size_t>(i)]));
            for (int i = 1; i <= otherUnits; ++i)
                seenOther.push_back(secondsUntilSeen(from, [&] {
                    return first.observer->reportedSince(unitIds[static_cast<size_t>(i)], 1, muted[static_cast<size_t>(i - 1)]);
                }));
        }
        print("sync.seen_other_p99_s", percentile(seenOther, 0.99));

        // A mute command until its control state reaches the unit, the read before it included.
        std::vector<double> toWire;
        std::uniform_int_distribution<int> wirePauseUs(0, 20000);
        bool muted = selectedUnit.getState().mutes[1] != 0;
        for (int i = 0; i < wireSamples; ++i)
        {
            std::this_thread::sleep_for(microseconds(wirePauseUs(random)));
            muted = ! muted;
            const auto called = first.owner.call([&] {
                const auto at = Clock::now();
                first.controller->carryOut(selectedId, UnitCommand::mute(2, muted));
                return at;
            });
            const auto arrived = secondsUntilSeen(called, [&] { return wire.firstWith(called, 2, muted); });
            toWire.push_back(arrived * 1000.0);
        }
        print("sync.change_to_wire_p50_ms", percentile(toWire, 0.50));
        print("sync.change_to_wire_p99_ms", percentile(toWire, 0.99));

        std::fprintf(stderr, "sync_bench: %d rounds of two writers\n", writerRounds);
        lostSynced = lostUpdatesPer1000(first, second, selectedUnit, wire, selectedId, random);
        print("sync.lost_updates_per_1000", lostSynced);
    }
    {
        std::fprintf(stderr, "sync_bench: %d rounds of two writers without regular reads and read-before-write\n",
                     writerRounds);
        StateTimings unsynced;
        unsynced.regularReads = false;
        unsynced.readBeforeWrite = false;
        Controlled first(unsynced, unitIds, selectedId);
        Controlled second(unsynced, unitIds, selectedId);
        print("sync.lost_updates_per_1000_unsynced",
              lostUpdatesPer1000(first, second, selectedUnit, wire, selectedId, random));
    }
    simulator.stop();
    return 0;
}
