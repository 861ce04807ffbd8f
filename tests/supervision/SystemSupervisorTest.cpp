// The supervision of an expected system over the real controller, against simulated units
// in-process in an isolated network namespace: which unit is present, missing or not answering,
// and the run's alerts, logged once each.

#include "supervision/SystemEditing.h"
#include "supervision/SystemSupervisor.h"
#include "presets/PresetActions.h"

#include "base/AppFolders.h"
#include "base/AppIdentity.h"

#include "support/ControllerTestSupport.h"
#include "support/PrivateHome.h"
#include "support/SimulatedUnits.h"
#include "support/TaskQueue.h"

#include "protocol/LinkProtocol.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
    // Upper limit in real time for each wait, not a delay: `runUntil` returns as soon as its
    // condition holds, so only a failing wait lasts this long. It has to stay well above the 5 s
    // after which an expected unit counts as missing.
    constexpr auto bound = 20s;

    // Keeps the alert texts in the order they were raised, and the waits watch its size. It has no
    // lock, so it relies on the callbacks coming from tasks that the test's own thread runs out of
    // the queue.
    struct AlertRecorder : SystemSupervisor::Listener
    {
        std::vector<std::string> texts;
        void alertRaised(const SystemSupervisor::RunAlert& alert) override { texts.push_back(alert.alert.text()); }
    };

    // Reads the whole log afresh at each call. A log that cannot be opened gives an empty string,
    // so it shows up as a text not found.
    std::string logText()
    {
        const auto log = AppFolders::supportDirectory().getChildFile(juce::String(AppIdentity::applicationName) + ".log");
        return log.loadFileAsString().toStdString();
    }
}

TEST(SystemSupervisorTest, AnExpectedUnitIsPresentOrMissingAndEachChangeIsOneAlertLoggedOnce)
{
    // Comes first so that HOME already points at the private folder when the other objects are
    // made, and is put back only after they are destroyed.
    PrivateHome home;
    // The functions from `executor()` and `scheduler()` hold a pointer to this queue, so it is
    // declared before the controller and the supervisor and outlives both.
    TaskQueue queue;
    UnitSimulator simulator;
    auto subLConfig = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    simulator.addUnit(subLConfig);
    auto strayConfig = unitAt("10.77.0.12", VantrelRVX24, 0x12);
    simulator.addUnit(strayConfig);
    simulator.start();

    StateTimings sync;
    sync.regularReads = false;
    UnitController controller(queue.executor(), queue.scheduler(), nullptr, quickLinks(), sync);
    SystemSupervisor supervisor(controller, queue.scheduler());
    AlertRecorder heard;
    supervisor.addListener(&heard);

    SystemModel system;
    SystemModel::Unit left;
    left.mac = idOf(subLConfig);
    left.role = "Sub L";
    SystemModel::Unit right; // never powered
    right.mac = "00:1a:2b:3c:4d:0a";
    right.role = "Sub R";
    system.units = { left, right };
    supervisor.setSystem(system);
    // No scan has run yet, so a unit that has not been heard from is still linking, not missing.
    EXPECT_EQ(supervisor.stateOf(left.mac), Supervision::State::linking);

    ASSERT_TRUE(controller.scan());
    // Controller and supervisor get their work done through the queue, so it must be run for
    // states to change; sleeping here would leave their tasks waiting.
    ASSERT_TRUE(queue.runUntil([&] { return supervisor.stateOf(left.mac) == Supervision::State::present; }, bound));
    EXPECT_EQ(supervisor.stateOf(idOf(strayConfig)), Supervision::State::unexpected);
    // Sub R goes missing 5 s after the first scan ended; until then no alert.
    ASSERT_TRUE(queue.runUntil([&] { return ! heard.texts.empty(); }, bound));
    // The whole list is compared, which also shows that Sub L's first appearance and the unit
    // outside the system raised no alert.
    EXPECT_EQ(heard.texts, std::vector<std::string> { "Sub R (00:1a:2b:3c:4d:0a) missing" });
    EXPECT_EQ(supervisor.summary(), "1 missing: Sub R");

    // Sub L's link goes: missing at once; the unit answers again: back.
    simulator.stop();
    ASSERT_TRUE(queue.runUntil([&] { return heard.texts.size() == 2; }, bound));
    EXPECT_EQ(heard.texts[1], "Sub L (00:1a:2b:3c:4d:09) missing");
    // Sub R went missing first, yet Sub L is named first: the summary does not follow the order of
    // the alerts.
    EXPECT_EQ(supervisor.summary(), "2 missing: Sub L, Sub R");
    // A second simulator serves the same configuration, so the same MAC answers at the same
    // address. The unit outside the system is left out, and the test asks for no new scan.
    UnitSimulator again;
    again.addUnit(subLConfig);
    again.start();
    ASSERT_TRUE(queue.runUntil([&] { return heard.texts.size() == 3; }, bound));
    EXPECT_EQ(heard.texts[2], "Sub L back at 10.77.0.9");
    EXPECT_EQ(supervisor.stateOf(left.mac), Supervision::State::present);

    // Each alert in the run's list, numbered, and in the log once.
    const auto& alerts = supervisor.alerts();
    ASSERT_EQ(alerts.size(), 3u);
    // Alert numbers start at 1 while the list starts at 0, so the entry at index 2 is number 3.
    // `acknowledge` takes the number: 1 marks `alerts()[0]`, and 9, which no alert has, is
    // refused.
    EXPECT_EQ(alerts[2].number, 3u);
    EXPECT_TRUE(supervisor.acknowledge(1));
    EXPECT_TRUE(supervisor.alerts()[0].acknowledged);
    EXPECT_FALSE(supervisor.acknowledge(9));
    const auto log = logText();
    for (const auto& text : heard.texts)
    {
        const auto first = log.find(text);
        // Must end the test on failure: `npos + 1` wraps to 0, so the second search would start
        // from the beginning and prove nothing.
        ASSERT_NE(first, std::string::npos) << text;
        EXPECT_EQ(log.find(text, first + 1), std::string::npos) << text << " logged twice";
    }
    // `heard` is declared after the supervisor and so destroyed before it; without this the
    // supervisor would be left with a pointer to a dead listener.
    supervisor.removeListener(&heard);
}

namespace
{
    // Channels count from 1 and the mute array from 0, so channels 1 to 4 set `mutes[0]` to
    // `mutes[3]`; a channel 0 would index far out of range. The attenuation is the raw code in
    // half-decibel steps: 24 appears in the alert as -12.0 dB.
    SimulatedUnit::State muted(std::vector<int> channels, uint8_t attenuation)
    {
        SimulatedUnit::State state;
        for (const auto channel : channels)
            state.mutes[static_cast<size_t>(channel - 1)] = 1;
        state.attenuation = attenuation;
        return state;
    }
    bool sameState(const SimulatedUnit::State& a, const SimulatedUnit::State& b)
    {
        return a.mutes == b.mutes && a.attenuation == b.attenuation;
    }

    // Whether the unit received no control state since it had received `controlStates`: once it
    // answered a status request asked now, anything sent before that request has arrived.
    bool nothingSentSince(TaskQueue& queue, UnitController& controller, SimulatedUnit& unit, const std::string& mac,
                          size_t controlStates)
    {
        // Counted before asking, so that a status request received earlier is not taken for the
        // new one.
        const auto asked = unit.countReceived(StatusRequestKind);
        EXPECT_EQ(controller.requestStatus(mac), ChangeOutcome::sent);
        EXPECT_TRUE(queue.runUntil([&] { return unit.countReceived(StatusRequestKind) > asked; }, bound));
        // `controlStates` is the unit's total so far, not a difference: a caller passes the count
        // taken before the event, or 0 for a unit that should never have received any.
        return unit.countReceived(ControlStateKind) == controlStates;
    }

    // Besides the alerts, keeps the latest known state reported for each MAC. An entry appears
    // with the first report, which the test uses as the sign that there is a state to compare a
    // returning unit with.
    struct KnownRecorder : SystemSupervisor::Listener
    {
        std::vector<std::string> alerts;
        std::map<std::string, KnownStates::Known> known;
        void alertRaised(const SystemSupervisor::RunAlert& alert) override { alerts.push_back(alert.alert.text()); }
        void knownStateChanged(const std::string& mac, const KnownStates::Known& state) override { known[mac] = state; }
    };
}

// The known state changes sides halfway: it is `set` until Keep makes it `reset`. The last power
// cycle therefore brings the unit back with `set` and expects `reset` to be sent to it.
TEST(SystemSupervisorTest, AUnitThatComesBackDifferentWaitsForRestoreOrKeepUnlessTheSystemRestoresIt)
{
    PrivateHome home;
    TaskQueue queue;
    UnitSimulator simulator;
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    const auto set = muted({ 1, 2, 3, 4 }, 24);
    config.mutes = set.mutes;
    config.attenuation = set.attenuation;
    auto unit = simulator.addUnit(config);
    simulator.start();

    StateTimings sync;
    // Periodic reads would add status requests of their own, and `nothingSentSince` could take one
    // of them for the request it made.
    sync.regularReads = false;
    UnitController controller(queue.executor(), queue.scheduler(), nullptr, quickLinks(), sync);
    SystemSupervisor supervisor(controller, queue.scheduler());
    KnownRecorder heard;
    supervisor.addListener(&heard);
    SystemModel system;
    SystemModel::Unit subL;
    subL.mac = idOf(config);
    subL.role = "Sub L";
    system.units = { subL };
    supervisor.setSystem(system);

    ASSERT_TRUE(controller.scan());
    ASSERT_TRUE(queue.runUntil([&] { return heard.known.count(subL.mac) != 0; }, bound));
    EXPECT_EQ(heard.known[subL.mac].state.attenuationCode, 24);

    // A power cycle: the unit comes back with its own state, and nothing goes out.
    const auto reset = muted({}, 0);
    // The state is replaced while the unit is not listening, so the change is first seen when the
    // unit returns and not as a change on a live link.
    const auto powerCycle = [&](const SimulatedUnit::State& after) {
        unit->setListening(false);
        unit->setState(after);
        unit->setListening(true);
    };
    // Taken before the power cycle, so that a control state sent the moment the unit links again
    // would be counted.
    const auto before = unit->countReceived(ControlStateKind);
    powerCycle(reset);
    ASSERT_TRUE(queue.runUntil([&] { return ! supervisor.cameBackDifferent().empty(); }, bound));
    EXPECT_EQ(heard.alerts.back(), "Sub L came back different: channels 1-4 unmuted, attenuation 0.0 dB (was -12.0 dB)");
    EXPECT_EQ(supervisor.stateOf(subL.mac), Supervision::State::different);
    EXPECT_EQ(supervisor.summary(), "1 different: Sub L");
    EXPECT_EQ(supervisor.alerts().back().alert.state, Supervision::State::different);
    EXPECT_TRUE(nothingSentSince(queue, controller, *unit, subL.mac, before)) << "sent before anyone chose";

    // Restore: the known state goes out whole, and the unit waits no longer once it shows it.
    EXPECT_TRUE(supervisor.restore(subL.mac));
    // `restore` returns before the unit has shown the state, so the end of the waiting is awaited
    // here. The next check reads the simulated unit itself, not the controller's view of it.
    ASSERT_TRUE(queue.runUntil([&] { return supervisor.cameBackDifferent().empty(); }, bound));
    EXPECT_TRUE(sameState(unit->getState(), set));
    EXPECT_EQ(supervisor.stateOf(subL.mac), Supervision::State::present);
    EXPECT_TRUE(supervisor.alerts().back().acknowledged);
    EXPECT_FALSE(supervisor.restore(subL.mac)) << "nothing waits";

    // Keep: the unit's state becomes the known one.
    powerCycle(reset);
    ASSERT_TRUE(queue.runUntil([&] { return ! supervisor.cameBackDifferent().empty(); }, bound));
    // Returns how many waiting units were settled. Nothing has to reach the unit for this, so the
    // results are checked at once, without running the queue.
    EXPECT_EQ(supervisor.keepAll(), 1u);
    EXPECT_TRUE(supervisor.cameBackDifferent().empty());
    EXPECT_EQ(supervisor.knownState(subL.mac)->state.attenuationCode, 0);
    EXPECT_EQ(heard.known[subL.mac].state.attenuationCode, 0);
    EXPECT_TRUE(sameState(unit->getState(), reset));

    // With restoreOnReturn the last known state goes out at once.
    system.restoreOnReturn = true;
    supervisor.setSystem(system);
    powerCycle(set);
    // An empty waiting list alone would prove nothing, as it is empty before the return is noticed
    // too. The unit holding `reset` again shows that the restore arrived, and the alert text shows
    // that the difference was reported as well.
    ASSERT_TRUE(queue.runUntil([&] { return sameState(unit->getState(), reset) && supervisor.cameBackDifferent().empty()
                                            && heard.alerts.back().find("came back different: channels 1-4 muted") != std::string::npos; },
                               bound));
    EXPECT_NE(logText().find("Sub L: its last known state restored at once"), std::string::npos);
    supervisor.removeListener(&heard);
}

TEST(SystemSupervisorTest, AStateFromAnEarlierRunIsOnlyAnAlertEvenWithRestoreOnReturn)
{
    PrivateHome home;
    TaskQueue queue;
    UnitSimulator simulator;
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    auto unit = simulator.addUnit(config);
    simulator.start();

    StateTimings sync;
    sync.regularReads = false;
    UnitController controller(queue.executor(), queue.scheduler(), nullptr, quickLinks(), sync);
    SystemSupervisor supervisor(controller, queue.scheduler());
    SystemModel system;
    SystemModel::Unit subL;
    subL.mac = idOf(config);
    system.units = { subL }; // no role: named by its MAC
    system.restoreOnReturn = true;
    KnownStates earlier;
    ControlState known;
    known.channels = 16;
    // `withMute` returns a changed copy and leaves `known` as it was. Channel 16 is the only
    // difference from the simulated unit, which starts with it unmuted.
    earlier.units[subL.mac] = { VantrelRVX16, known.withMute(16, true) };
    // Handed over before the scan, so the earlier state is already there when the unit first links
    // and is compared.
    supervisor.takeEarlierStates(earlier);
    supervisor.setSystem(system);

    ASSERT_TRUE(controller.scan());
    ASSERT_TRUE(queue.runUntil([&] { return ! supervisor.cameBackDifferent().empty(); }, bound));
    EXPECT_EQ(supervisor.alerts().back().alert.text(), "00:1a:2b:3c:4d:09 came back different: channel 16 unmuted");
    EXPECT_TRUE(supervisor.cameBackDifferent().at(subL.mac).sinceEarlierRun);
    EXPECT_TRUE(nothingSentSince(queue, controller, *unit, subL.mac, 0)) << "restored by itself";
    // The mark from an earlier run holds back only the automatic restore; an explicit one still
    // sends the state, and channel 16 shows up as `mutes[15]`.
    EXPECT_EQ(supervisor.restoreAll(), 1u);
    ASSERT_TRUE(queue.runUntil([&] { return unit->getState().mutes[15] != 0; }, bound));
}

TEST(SystemSupervisorTest, ASwapGivesTheMissingUnitsRoleItsStateAndItsPresetsToTheNewUnit)
{
    PrivateHome home;
    TaskQueue queue;
    UnitSimulator simulator;
    auto config = unitAt("10.77.0.11", VantrelRVX16, 0x0b); // the spare, put in Sub L's place
    auto spare = simulator.addUnit(config);
    simulator.start();

    StateTimings sync;
    sync.regularReads = false;
    UnitController controller(queue.executor(), queue.scheduler(), nullptr, quickLinks(), sync);
    SystemSupervisor supervisor(controller, queue.scheduler());
    SystemEditing editing(supervisor, controller, queue.executor());
    SystemModel system;
    SystemModel::Unit subL;
    subL.mac = "00:1a:2b:3c:4d:09"; // gone for good
    subL.role = "Sub L";
    subL.channelNames[0] = "Low";
    system.units = { subL };
    ASSERT_EQ(editing.store().save(system), "");
    supervisor.setSystem(system);
    ControlState known;
    known.channels = 16;
    known = known.withMute(2, true).withAttenuationCode(20);
    KnownStates earlier;
    earlier.units[subL.mac] = { VantrelRVX16, known };
    supervisor.takeEarlierStates(earlier);

    const auto spareMac = idOf(config);
    ASSERT_TRUE(controller.scan());
    // The swap needs both sides settled: the spare linked, so that it can take the state, and the
    // old unit counted as missing.
    ASSERT_TRUE(queue.runUntil([&] { return controller.isLinkVerified(spareMac); }, bound));
    ASSERT_TRUE(queue.runUntil([&] { return supervisor.stateOf(subL.mac) == Supervision::State::missing; }, bound));
    EXPECT_EQ(supervisor.stateOf(spareMac), Supervision::State::unexpected);
    EXPECT_EQ(editing.problemWithReplacing(subL.mac, "00:1a:2b:3c:4d:77"), "00:1a:2b:3c:4d:77 is not listed");

    // Stays empty until the callback has run, which tells a swap still under way from one that has
    // finished with any result.
    std::optional<std::string> outcome;
    editing.replace(subL.mac, spareMac, [&](const std::string& problem) { outcome = problem; });
    ASSERT_TRUE(queue.runUntil([&] { return outcome.has_value(); }, bound));
    EXPECT_EQ(*outcome, "");
    const auto* role = supervisor.system().findByRole("Sub L");
    ASSERT_NE(role, nullptr);
    EXPECT_EQ(role->mac, spareMac);
    EXPECT_EQ(role->channelNames[0], "Low");
    EXPECT_EQ(std::get<SystemModel>(editing.store().load()), supervisor.system()) << "the file holds the swap";
    // The old unit's known state has reached the spare: attenuation code 20, and channel 2 muted
    // at index 1.
    ASSERT_TRUE(queue.runUntil([&] { return spare->getState().attenuation == 20 && spare->getState().mutes[1] != 0; }, bound));
    ASSERT_TRUE(queue.runUntil([&] { return supervisor.stateOf(spareMac) == Supervision::State::present; }, bound));
    // The old MAC has left the system and no such unit answers, so it has no state at all, unlike
    // the spare before the swap, which was listed and therefore unexpected.
    EXPECT_FALSE(supervisor.stateOf(subL.mac));

    // A preset saved with the old unit reaches the new one by its role.
    Preset preset;
    preset.name = "Doors";
    Preset::Unit stored;
    stored.mac = subL.mac;
    stored.role = "Sub L";
    stored.state = known.withMute(5, true);
    preset.units = { stored };
    // Given the system, the plan finds the unit by the stored role and turns the old MAC into the
    // spare's. Without it, only the stored MAC counts, and the same preset finds its unit absent.
    const auto plan = PresetActions::plan(preset, controller, &supervisor.system());
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].unitId, spareMac);
    EXPECT_EQ(plan[0].presence, PresetActions::Presence::linked);
    EXPECT_EQ(PresetActions::plan(preset, controller)[0].presence, PresetActions::Presence::absent) << "by MAC alone";
}

TEST(SystemSupervisorTest, AMissingUnitNoLongerListedIsAskedAtItsLastAddressAndListedWhenItAnswers)
{
    PrivateHome home;
    TaskQueue queue;
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    // Held by pointer so that the test can destroy the simulator midway and later start a fresh
    // one with the same unit.
    auto simulator = std::make_unique<UnitSimulator>();
    simulator->addUnit(config);
    simulator->start();

    StateTimings sync;
    sync.regularReads = false;
    UnitController controller(queue.executor(), queue.scheduler(), nullptr, quickLinks(), sync);
    SystemSupervisor supervisor(controller, queue.scheduler());
    SystemModel system;
    SystemModel::Unit subL;
    subL.mac = idOf(config);
    subL.role = "Sub L";
    system.units = { subL };
    supervisor.setSystem(system);
    // Sweeps of the program's own, none due within the test: what lists the unit again is the ask.
    SweepSchedule rare;
    // One hour is far beyond the 20 s limit of any wait here, so no automatic sweep can be what
    // finds the unit again.
    rare.early = rare.late = std::chrono::hours(1);
    controller.startAutoSweeps(rare);

    ASSERT_TRUE(controller.scan());
    // Also waits for the first scan to end, so that the scan asked for later is a new one, run
    // wholly without the unit.
    ASSERT_TRUE(queue.runUntil([&] { return supervisor.stateOf(subL.mac) == Supervision::State::present
                                            && ! controller.isScanning(); }, bound));
    // The unit goes while the operator scans: the scan's end removes it.
    simulator.reset();
    ASSERT_TRUE(queue.runUntil([&] { return supervisor.stateOf(subL.mac) == Supervision::State::missing; }, bound));
    ASSERT_TRUE(controller.scan());
    // The controller has dropped the unit from its list, while the supervisor still expects it by
    // MAC.
    ASSERT_TRUE(queue.runUntil([&] { return ! controller.isScanning() && controller.findUnit(subL.mac) == nullptr; }, bound));

    simulator = std::make_unique<UnitSimulator>();
    auto back = simulator->addUnit(config);
    simulator->start();
    ASSERT_TRUE(queue.runUntil([&] { return supervisor.stateOf(subL.mac) == Supervision::State::present; }, bound));
    EXPECT_FALSE(controller.isScanning());
    // This simulated unit is new and its count starts at 0, so the request reached it after its
    // return; with no scan running, it came from the ask at the last address.
    EXPECT_GE(back->countDiscoveryRequests(DiscoverKind), 1u) << "asked at its address";
}
