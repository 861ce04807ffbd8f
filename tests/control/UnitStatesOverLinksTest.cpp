// Each unit's state kept current while other controllers change it too, end to end: regular reads,
// changes applied to the state as just read (several at once leaving as one control state), and
// the one re-send after a crossing. The controller against simulated units in-process, in an
// isolated network namespace; a unit's state changed directly in the simulator stands for another
// controller's change. The cases of the report logic, one by one, are UnitStatesTest's, in memory.

#include "control/UnitController.h"
#include "control/ReportGate.h"
#include "protocol/LinkProtocol.h"

#include "base/AppIdentity.h"
#include "base/AppFolders.h"

#include "support/ControllerTestSupport.h"
#include "support/PrivateHome.h"
#include "support/SimulatedUnits.h"
#include "support/TaskQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

using namespace std::chrono_literals;

namespace
{
    constexpr auto bound = 20s; // generous: sanitizer builds on a loaded machine

    // Counts the reports that changed a unit's known state, per unit.
    struct ReportCounter : UnitController::Listener
    {
        std::map<std::string, int> reported;
        void unitStateChanged(const std::string& unitId, bool wasReported) override
        {
            if (wasReported)
                ++reported[unitId];
        }
    };

    class UnitStatesOverLinksTest : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            if (controller)
                controller->removeListener(&counter);
            controller.reset();
        }

        void start(StateTimings sync)
        {
            simulator.start();
            controller = std::make_unique<UnitController>(queue.executor(), queue.scheduler(), nullptr, quickLinks(), sync);
            controller->addListener(&counter);
            ASSERT_TRUE(controller->scan());
            ASSERT_TRUE(queue.runUntil([&] { return ! controller->isScanning(); }, bound));
        }

        bool runUntilKnown(const std::string& id)
        {
            return queue.runUntil([&] { return controller->knownState(id).has_value(); }, bound);
        }

        std::string logText() const
        {
            // The per-user folder follows HOME on Linux; on Windows it is the roaming AppData folder.
            const auto log = AppFolders::supportDirectory().getChildFile(juce::String(AppIdentity::applicationName) + ".log");
            return log.loadFileAsString().toStdString();
        }

        static SimulatedUnit::State mutedOn(SimulatedUnit::State state, std::initializer_list<int> channels)
        {
            for (int channel : channels)
                state.mutes[static_cast<size_t>(channel - 1)] = 1;
            return state;
        }

        PrivateHome home;
        TaskQueue queue;
        UnitSimulator simulator;
        ReportCounter counter;
        std::unique_ptr<UnitController> controller;
    };

    StateTimings quickReads()
    {
        StateTimings sync;
        sync.watchedReadInterval = 100ms;
        sync.otherReadInterval = 400ms;
        return sync;
    }
}

TEST_F(UnitStatesOverLinksTest, RegularReadsShowEveryOutsideChangeAndAReportThatRepeatsCostsNothing)
{
    auto selected = simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    auto other = simulator.addUnit(unitAt("10.77.0.10", VantrelRVX16, 0x0a));
    start(quickReads());
    const auto selectedId = idOf(selected->getConfig());
    const auto otherId = idOf(other->getConfig());
    ASSERT_TRUE(runUntilKnown(selectedId));
    ASSERT_TRUE(runUntilKnown(otherId));

    // Nothing changes: the units are read again and again, and nothing is reported.
    const auto requestsBefore = selected->countReceived(StatusRequestKind);
    const auto reportsBefore = counter.reported;
    ASSERT_TRUE(queue.runUntil([&] { return selected->countReceived(StatusRequestKind) >= requestsBefore + 5; }, bound));
    EXPECT_EQ(counter.reported, reportsBefore);
    // The selected unit is read more often than the other.
    EXPECT_GT(selected->countReceived(StatusRequestKind), other->countReceived(StatusRequestKind));

    // Another controller mutes channel 5 of each: the shown state and the other's known state
    // follow, and each change is reported once.
    selected->setState(mutedOn(selected->getState(), { 5 }));
    other->setState(mutedOn(other->getState(), { 5 }));
    ASSERT_TRUE(queue.runUntil([&] { return controller->shownState().isMuted(5); }, bound));
    ASSERT_TRUE(queue.runUntil([&] { return controller->knownState(otherId)->isMuted(5); }, bound));
    EXPECT_EQ(counter.reported[selectedId], reportsBefore.at(selectedId) + 1);
    EXPECT_EQ(counter.reported[otherId], reportsBefore.at(otherId) + 1);
}

TEST_F(UnitStatesOverLinksTest, AChangeStartsFromTheStateAsJustReadAndChangesDuringTheReadLeaveAsOne)
{
    auto unit = simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    StateTimings sync;
    sync.regularReads = false; // only the reads the changes make
    start(sync);
    const auto id = idOf(unit->getConfig());
    ASSERT_TRUE(runUntilKnown(id));
    ASSERT_EQ(controller->knownState(id)->isMuted(5), false);

    // Another controller mutes channel 5; this one has not seen it.
    unit->setState(mutedOn(unit->getState(), { 5 }));
    EXPECT_FALSE(controller->shownState().isMuted(5));

    // Three changes in a row, while the read they started is in flight: shown at once, then one
    // control state that keeps channel 5.
    controller->carryOut(id, UnitCommand::mute(3, true));
    controller->carryOut(id, UnitCommand::mute(4, true));
    controller->carryOut(id, UnitCommand::attenuationDb(-20.0));
    EXPECT_TRUE(controller->shownState().isMuted(3));
    EXPECT_TRUE(controller->shownState().isMuted(4));
    EXPECT_EQ(controller->shownState().attenuationDb(), -20.0);
    ASSERT_TRUE(queue.runUntil([&] { return controlPackets(*unit).size() == 1; }, bound));
    EXPECT_EQ(controlPackets(*unit).front(), rvx16ControlPacket({ 3, 4, 5 }, 40));

    // The confirmation shows what was written, so nothing more goes out. (A later outside change,
    // read on request, proves every earlier report has been dealt with.)
    ASSERT_TRUE(queue.runUntil([&] { return lastWriteConfirmArrived(*unit); }, bound));
    unit->setState(mutedOn(unit->getState(), { 7 }));
    controller->requestStatus(id);
    ASSERT_TRUE(queue.runUntil([&] { return controller->shownState().isMuted(7); }, bound));
    EXPECT_EQ(controlPackets(*unit).size(), 1u);
    EXPECT_EQ(unit->countReceived(StatusRequestKind), 4u); // the link's, the change's, the confirmation, this one
    for (int channel : { 3, 4, 5, 7 })
        EXPECT_TRUE(controller->shownState().isMuted(channel)) << channel;
    EXPECT_EQ(controller->shownState(), controller->knownState(id));
}

TEST_F(UnitStatesOverLinksTest, AWriteFromAnOlderStateLandingAfterLaterRequestsIsStillUndoneOnce)
{
    // Steps well within a confirmation's delay of one another: a channel to mute (its write
    // reaching the unit before the next step), or 0 for a Refresh. Just after the unit dealt with
    // the last step, another controller writes the state it read before them all: our channels
    // open, channel 9 muted. Each case on a unit of its own.
    struct Case
    {
        const char* what;
        std::vector<int> steps;
    };
    const std::vector<Case> cases {
        { "a change, and another right after it", { 2, 5 } },
        { "a change, then Refresh", { 2, 0 } },
        { "changes and Refreshes in a row", { 2, 0, 5, 0, 0, 7, 0 } },
    };
    std::vector<std::shared_ptr<SimulatedUnit>> units;
    for (size_t i = 0; i < cases.size(); ++i)
        units.push_back(simulator.addUnit(unitAt("10.77.0." + std::to_string(9 + i), VantrelRVX16,
                                                 static_cast<uint8_t>(0x09 + i))));
    StateTimings sync;
    sync.regularReads = false;   // only the steps' requests, then the confirmations
    sync.staleRead = bound;      // no read is taken again
    sync.confirmDelay = 500ms;   // the steps take far less, even on a loaded machine
    sync.confirmWait = bound;
    start(sync);

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        auto& unit = *units[i];
        const auto id = idOf(unit.getConfig());
        ASSERT_TRUE(runUntilKnown(id));

        auto older = unit.getState();
        older.mutes[8] = 1;
        auto expected = older.mutes;
        size_t changes = 0;
        for (int step : c.steps)
            if (step > 0)
            {
                expected[static_cast<size_t>(step - 1)] = 1;
                ++changes;
            }
        const bool lastIsChange = c.steps.back() > 0;
        unit.setStateAfter(lastIsChange ? ControlStateKind : StatusRequestKind, lastIsChange ? changes : c.steps.size(), older);

        size_t written = 0;
        for (int step : c.steps)
        {
            if (step == 0)
            {
                controller->requestStatus(id);
                continue;
            }
            controller->carryOut(id, UnitCommand::mute(step, true));
            ++written;
            ASSERT_TRUE(queue.runUntil([&] { return controlPackets(unit).size() == written; }, bound));
        }

        // Every change of ours ends up on the unit beside the other controller's, each sent again
        // at most once; the controller knows it, and blames nobody.
        if (! queue.runUntil([&] { return unit.getState().mutes == expected && ! controller->awaitsConfirmation(id); }, bound))
        {
            ADD_FAILURE() << "the unit holds " << ::testing::PrintToString(unit.getState().mutes);
            continue; // the other cases are told too
        }
        controller->requestStatus(id);
        ASSERT_TRUE(queue.runUntil(
            [&] {
                const auto known = controller->knownState(id);
                for (int channel = 1; channel <= 16; ++channel)
                    if (known->isMuted(channel) != (expected[static_cast<size_t>(channel - 1)] != 0))
                        return false;
                return true;
            },
            bound));
        EXPECT_EQ(unit.getState().mutes, expected);
        EXPECT_LE(controlPackets(unit).size(), 2 * changes);
        const auto address = unit.getConfig().ip;
        EXPECT_EQ(logText().find("(" + address + "): channel"), std::string::npos) << logText();
    }
}

TEST(ReportGateTest, ARepeatedReportIsDroppedUnlessItAnswersAnAwaitedRequestEvenOneAnsweredAtOnce)
{
    ReportGate gate;
    const std::string unit = "00:1a:2b:3c:4d:09";
    const auto muted = ControlState {}.withMute(3, true);

    EXPECT_EQ(gate.requestQueued(unit), 1u);
    ASSERT_TRUE(gate.admit(unit, muted).has_value()); // the first report always comes through
    EXPECT_EQ(gate.requestQueued(unit), 2u);
    EXPECT_FALSE(gate.admit(unit, muted).has_value()); // a repeat costs nothing

    // Awaited from the moment it is numbered, before it is queued: its repeat comes through
    // even when it arrives before the requester could say it waits for it.
    EXPECT_EQ(gate.requestQueued(unit, true), 3u);
    const auto answer = gate.admit(unit, muted);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->answers, 3u);

    // A request that could not be queued after all takes its number back.
    EXPECT_EQ(gate.requestQueued(unit, false), 4u);
    gate.requestDropped(unit);
    EXPECT_EQ(gate.requestsQueued(unit), 3u);

    // A new link starts the count again, and its first report comes through.
    gate.reset(unit);
    EXPECT_EQ(gate.requestQueued(unit), 1u);
    ASSERT_TRUE(gate.admit(unit, muted).has_value());
}
