// System benchmark: the controller, the supervisor and show control at the program's own timing,
// as the application runs them on its message thread (here an owner thread), against 253
// in-process simulated units on 10.77.0.2 onwards, all of them in the system, inside an isolated
// network namespace (scripts/bench system runs it there). The alerts are timed where a desk hears
// them: /rvx/alert at the show-control feedback target. Prints one "name value" line per figure:
//
//   system.not_answering_alert_p99_s   every unit frozen at once: its last heartbeat reply -> its
//                                      "not answering" alert
//   system.missing_alert_p99_s         the same units, still frozen: -> their "missing" alert
//   system.different_alert_p99_s       every unit restarted with another state: its link verified
//                                      again -> its "different" alert
//   system.restore_on_return_p99_s     the same with restoreOnReturn on: its link verified again ->
//                                      the restored state on its wire
//
// Progress and anything unexpected go to stderr.

#include "osc/OscBridge.h"
#include "osc/OscMessage.h"
#include "protocol/LinkProtocol.h"
#include "supervision/SystemEditing.h"
#include "supervision/SystemSupervisor.h"
#include "unitsim/UnitSimulator.h"

#include "BenchSupport.h"
#include "OwnerThread.h"

#include <boost/asio/ip/udp.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono;
using namespace std::chrono_literals;
using Clock = steady_clock;

namespace
{
    constexpr int unitCount = 253;
    // Limit for each single wait, not for the run as a whole.
    constexpr auto bound = 120s;

    // Takes the sample at the rounded rank, without interpolation. With 253 samples and p = 0.99
    // the index is 0.99 * 252 + 0.5 = 249.98, cut to 249: the 250th smallest, so the three slowest
    // units lie above the figure.
    double percentile(std::vector<double> values, double p)
    {
        // Without this, size() - 1 would wrap round to a huge index. A printed -1 therefore means
        // that nothing was measured.
        if (values.empty())
            return -1;
        std::sort(values.begin(), values.end());
        const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
        return values[std::min(index, values.size() - 1)];
    }

    void print(const char* name, double value)
    {
        std::printf("%-38s %.3f\n", name, value);
        // Stdout is block-buffered when it goes to a pipe or file, so without the flush a figure
        // would stay unseen until much later.
        std::fflush(stdout);
    }

    std::string idOf(const UnitConfig& config) { return macToString(config.mac); }

    // The desk: /rvx/alert as it arrives, timed, by MAC and state.
    class Desk
    {
    public:
        // Port 0 lets the system choose a free one, which port() then reads back for the feedback
        // target.
        Desk() : socket(io, boost::asio::ip::udp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0))
        {
            // The first receive has to be pending before the thread starts, as run() returns at
            // once when it has no work.
            receive();
            thread = std::thread([this] { io.run(); });
        }
        ~Desk()
        {
            // A receive is normally pending, so run() would not return by itself and the join
            // would hang. Joining here also ends the handler before the buffer and the map it uses
            // are destroyed.
            io.stop();
            thread.join();
        }

        uint16_t port() const { return socket.local_endpoint().port(); }

        // When each unit's latest alert of `state` arrived.
        std::map<std::string, Clock::time_point> heard(const std::string& state)
        {
            std::lock_guard<std::mutex> guard(lock);
            // Hands out a copy made under the lock, so callers can go through it while alerts keep
            // arriving. A state not heard yet gives an empty map.
            return alerts[state];
        }
        void clear()
        {
            std::lock_guard<std::mutex> guard(lock);
            alerts.clear();
        }

    private:
        void receive()
        {
            // The buffer and the sender's endpoint must outlive the call, hence members. One
            // receive is pending at a time, so no two handlers share them.
            socket.async_receive_from(boost::asio::buffer(buffer), from, [this](const boost::system::error_code& error, size_t size) {
                // Returning without a new receive ends the chain, and run() with it.
                if (error)
                    return;
                // Taken before decoding and locking, so neither adds to the figure. Messages that
                // share a datagram share this time.
                const auto now = Clock::now();
                if (const auto messages = decodeOscDatagram(buffer.data(), size))
                    for (const auto& message : *messages)
                        if (message.address == "/rvx/alert" && message.arguments.size() == 4)
                        {
                            // get_if gives null for an argument of another type, so a message with
                            // an unexpected layout is passed over instead of throwing.
                            const auto* mac = std::get_if<std::string>(&message.arguments[1]);
                            const auto* state = std::get_if<std::string>(&message.arguments[3]);
                            if (mac != nullptr && state != nullptr)
                            {
                                std::lock_guard<std::mutex> guard(lock);
                                // A repeated alert replaces the earlier time and adds no entry, so
                                // the map's size counts units, not messages.
                                alerts[*state][*mac] = now;
                            }
                        }
                receive();
            });
        }

        boost::asio::io_context io;
        boost::asio::ip::udp::socket socket;
        boost::asio::ip::udp::endpoint from;
        std::array<uint8_t, 65536> buffer {};
        std::mutex lock;
        std::map<std::string, std::map<std::string, Clock::time_point>> alerts;
        std::thread thread;
    };

    // When each unit's link was last verified, and when each received its last control state.
    struct Times : UnitController::Listener
    {
        std::mutex lock;
        std::map<std::string, Clock::time_point> verified;
        std::map<std::string, Clock::time_point> controlState;

        void linkChanged(const std::string& unitId, bool connected) override
        {
            // A lost link leaves the earlier time in place; restartDifferent empties the map so
            // that only new links count.
            if (! connected)
                return;
            std::lock_guard<std::mutex> guard(lock);
            verified[unitId] = Clock::now();
        }
    };

    // Tests the condition before the clock, so one that already holds succeeds whatever the
    // timeout. The 20 ms polling does not coarsen the figures, whose times are taken where the
    // events arrive.
    bool waitFor(const std::function<bool()>& done, milliseconds timeout)
    {
        const auto until = Clock::now() + timeout;
        while (! done())
        {
            if (Clock::now() > until)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
}

int main()
{
    std::vector<UnitConfig> configs;
    // Declared before the simulator, because the units' packet sinks keep a reference to it.
    Times times;
    UnitSimulator simulator;
    std::vector<std::shared_ptr<SimulatedUnit>> units;
    for (int i = 0; i < unitCount; ++i)
    {
        configs.push_back(bench::unitNumber(i));
        auto unit = simulator.addUnit(configs.back());
        const auto mac = idOf(configs.back());
        // Runs for every packet the unit receives, but keeps only the arrival time of the latest
        // control state.
        unit->setPacketSink([&times, mac](uint16_t kind, const uint8_t*, size_t) {
            if (kind != ControlStateKind)
                return;
            std::lock_guard<std::mutex> guard(times.lock);
            times.controlState[mac] = Clock::now();
        });
        units.push_back(unit);
    }
    simulator.start();

    Desk desk;
    bench::OwnerThread owner; // first: every task runs on it to the end
    std::unique_ptr<UnitController> controller;
    std::unique_ptr<SystemSupervisor> supervisor;
    std::unique_ptr<SystemEditing> editing;
    std::unique_ptr<OscBridge> bridge;
    SystemModel system;
    for (int i = 0; i < unitCount; ++i)
    {
        SystemModel::Unit unit;
        // The same text form of the MAC keys the desk's alerts, the link times and the
        // control-state times, which is what lets them be matched later.
        unit.mac = idOf(configs[static_cast<size_t>(i)]);
        unit.kind = configs[static_cast<size_t>(i)].kind;
        unit.role = "Unit " + std::to_string(i + 1);
        system.units.push_back(unit);
    }
    const auto home = juce::File::createTempFile("rvx-system-bench");
    // createTempFile only picks an unused name; this makes it a directory for the system file and
    // the presets.
    home.createDirectory();
    owner.call([&] {
        controller = std::make_unique<UnitController>(owner.executor(), owner.scheduler());
        controller->addListener(&times);
        supervisor = std::make_unique<SystemSupervisor>(*controller, owner.scheduler());
        supervisor->setSystem(system);
        editing = std::make_unique<SystemEditing>(*supervisor, *controller, owner.executor(),
                                                  SystemStore(home.getChildFile("system.json")));
        OscSettings settings;
        settings.enabled = true;
        settings.port = 0;
        settings.feedbackTarget = "127.0.0.1:" + std::to_string(desk.port());
        std::string error;
        bridge = OscBridge::start(*controller, owner.executor(), settings, error, PresetStore(home.getChildFile("presets")),
                                  SystemAccess { *supervisor, *editing });
        // The run goes on without a bridge, but the desk then hears nothing: the alert waits run
        // to their bound and their figures print as -1.
        if (bridge == nullptr)
            std::fprintf(stderr, "show control off: %s\n", error.c_str());
        // Last, so that the listener, the supervisor and the bridge are in place before the first
        // link comes up.
        controller->scan();
    });
    // Asks on the owner thread, where the supervisor lives, and blocks until the answer is back.
    const auto everyUnit = [&](Supervision::State state) {
        return owner.call([&] {
            return std::all_of(system.units.begin(), system.units.end(),
                               [&](const auto& unit) { return supervisor->stateOf(unit.mac) == state; });
        });
    };
    if (! waitFor([&] { return everyUnit(Supervision::State::present); }, bound))
    {
        std::fprintf(stderr, "not every unit came to be present\n");
        return 1;
    }
    // Every unit's state known, as the comparison on return needs.
    waitFor([&] { return owner.call([&] { return std::all_of(system.units.begin(), system.units.end(), [&](const auto& u) {
        return supervisor->knownState(u.mac).has_value(); }); }); }, bound);
    std::fprintf(stderr, "%d units present\n", unitCount);

    // ---- not answering, then missing ----
    desk.clear();
    for (auto& unit : units)
        unit->injectFault(SimulatedUnit::LinkFault::Freeze);
    // Read after the freeze: a time taken before it could be followed by one more reply, and the
    // alert would then seem later than it was.
    std::map<std::string, Clock::time_point> lastReply;
    for (size_t i = 0; i < units.size(); ++i)
        lastReply[idOf(configs[i])] = units[i]->lastHeartbeatAnswer();
    // Matches the two maps by MAC and leaves out a unit that is missing from either. A start at
    // 10.0 s and an alert at 12.4 s give 2.4.
    const auto since = [&](const std::map<std::string, Clock::time_point>& heard, const auto& from) {
        std::vector<double> seconds;
        for (const auto& [mac, at] : heard)
            if (const auto start = from.find(mac); start != from.end())
                seconds.push_back(duration<double>(at - start->second).count());
        return seconds;
    };
    // A time-out here does not end the run. The percentile then covers only the units that were
    // heard, so read it beside the counts on stderr.
    waitFor([&] { return desk.heard("not answering").size() == static_cast<size_t>(unitCount); }, bound);
    print("system.not_answering_alert_p99_s", percentile(since(desk.heard("not answering"), lastReply), 0.99));
    waitFor([&] { return desk.heard("missing").size() == static_cast<size_t>(unitCount); }, bound);
    // Counted from the same last reply as the figure before, so it includes the time to "not
    // answering".
    print("system.missing_alert_p99_s", percentile(since(desk.heard("missing"), lastReply), 0.99));
    std::fprintf(stderr, "heard %zu not answering, %zu missing\n", desk.heard("not answering").size(), desk.heard("missing").size());
    for (auto& unit : units)
        unit->injectFault(SimulatedUnit::LinkFault::Thaw);
    if (! waitFor([&] { return everyUnit(Supervision::State::present); }, bound))
        std::fprintf(stderr, "not every unit came back\n");

    // ---- back different: an alert, then with restoreOnReturn the state itself ----
    const auto restartDifferent = [&](uint8_t attenuation) {
        // Old entries have to go before any unit restarts, or they would count towards the next
        // wait and be paired with the wrong start.
        desk.clear();
        {
            // Held for the clearing alone; the packet sinks and the link listener need this lock
            // while the units restart.
            std::lock_guard<std::mutex> guard(times.lock);
            times.verified.clear();
            times.controlState.clear();
        }
        for (auto& unit : units)
        {
            // Changes only the attenuation and keeps the rest of the unit's state, so that is the
            // one difference it comes back with.
            auto state = unit->getState();
            state.attenuation = attenuation;
            unit->setState(state);
            unit->restart(300ms);
        }
    };
    restartDifferent(100);
    waitFor([&] { return desk.heard("different").size() == static_cast<size_t>(unitCount); }, bound);
    {
        // The link times are read in place, so the listener must be kept out. heard() takes the
        // desk's lock inside this one; nothing takes the two in the opposite order.
        std::lock_guard<std::mutex> guard(times.lock);
        print("system.different_alert_p99_s", percentile(since(desk.heard("different"), times.verified), 0.99));
    }
    std::fprintf(stderr, "heard %zu different\n", desk.heard("different").size());
    owner.call([&] { supervisor->keepAll(); });

    owner.call([&] {
        system.restoreOnReturn = true;
        supervisor->setSystem(system);
    });
    // The first round set 100, so restarting with 100 again would bring back no difference to
    // restore.
    restartDifferent(0);
    waitFor([&] {
        // Taken anew at each poll and released in between, so the sinks can record arrivals.
        std::lock_guard<std::mutex> guard(times.lock);
        return times.controlState.size() == static_cast<size_t>(unitCount);
    }, bound);
    {
        std::lock_guard<std::mutex> guard(times.lock);
        print("system.restore_on_return_p99_s", percentile(since(times.controlState, times.verified), 0.99));
        std::fprintf(stderr, "%zu units restored\n", times.controlState.size());
    }

    // Taken down on the owner thread in reverse order of construction, as each object holds
    // references to those built before it. The listener is removed while the controller still
    // exists.
    owner.call([&] {
        bridge.reset();
        editing.reset();
        supervisor.reset();
        controller->removeListener(&times);
        controller.reset();
    });
    simulator.stop();
    // Only after the bridge and the editing are gone, since their stores point into this
    // directory.
    home.deleteRecursively();
    // Only the first wait, for every unit to be present, can make the run fail; later time-outs
    // show in the counts and messages on stderr.
    return 0;
}
