// The sweeps the controller starts on its own, so that a unit powered after the program is listed
// without a click: their schedule, and what they may and may not change, against simulated units
// in-process in an isolated network namespace.

#include "control/UnitController.h"
#include "discovery/NetworkDiscovery.h"

#include "support/ControllerTestSupport.h"
#include "support/PrivateHome.h"
#include "support/SimulatedUnits.h"
#include "support/TaskQueue.h"

#include "protocol/DiscoveryProtocol.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(SweepScheduleTest, ASweepFallsDueEarlyAfterThePreviousOneInTheFirstMinutesThenLate)
{
    const SweepSchedule schedule; // the program's own
    const SweepSchedule::Clock::time_point start {};
    struct Case
    {
        std::chrono::seconds previousStartedAfter;
        std::chrono::seconds nextDueAfter;
    };
    const Case cases[] {
        { 0s, 30s },      // the first scan at start-up
        { 45s, 75s },     // an operator's scan counts as the previous sweep
        { 570s, 600s },   // the last early one
        { 599s, 629s },
        { 600s, 720s },   // ten minutes on: every two minutes
        { 3600s, 3720s },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.previousStartedAfter.count());
        EXPECT_EQ(schedule.nextAfter(start, start + c.previousStartedAfter), start + c.nextDueAfter);
    }
}

namespace
{
    constexpr auto bound = 20s; // generous: sanitizer builds on a loaded machine

    // Sweeps that follow each other closely, so that a test sees several.
    SweepSchedule quickSweeps()
    {
        SweepSchedule schedule;
        schedule.early = 1500ms;
        schedule.late = 1500ms;
        return schedule;
    }

    struct SweepListener : UnitController::Listener
    {
        int scansStarted = 0;
        int scansFinished = 0;
        int listChanges = 0;
        int selectionChanges = 0;
        void scanStarted() override { ++scansStarted; }
        void scanFinished() override { ++scansFinished; }
        void unitsChanged() override { ++listChanges; }
        void selectionChanged() override { ++selectionChanges; }
    };

    class AutoSweepTest : public ::testing::Test
    {
    protected:
        void TearDown() override { controller.reset(); }

        void startController()
        {
            StateTimings sync;
            sync.regularReads = false;
            RecordReadTimings records;
            records.regularReads = false;
            controller = std::make_unique<UnitController>(queue.executor(), queue.scheduler(), nullptr, quickLinks(), sync,
                                                          records);
            controller->addListener(&heard);
        }

        void scan()
        {
            ASSERT_TRUE(controller->scan());
            ASSERT_TRUE(queue.runUntil([&] { return ! controller->isScanning(); }, bound)) << "the scan did not end";
        }

        std::vector<std::string> listedAddresses() const
        {
            std::vector<std::string> ips;
            for (const auto& unit : controller->units())
                ips.push_back(ipToString(unit.ip()));
            return ips;
        }

        std::string selectedAddress() const
        {
            const auto* unit = controller->selectedUnit();
            return unit != nullptr ? ipToString(unit->ip()) : std::string();
        }

        // Runs the controller until `done`, failing if it is ever seen scanning meanwhile (what the
        // front ends show as a scan: progress, a disabled Scan button).
        template <typename Predicate>
        bool runUntilWithoutAScan(Predicate done)
        {
            bool seenScanning = false;
            const bool reached = queue.runUntil(
                [&] {
                    seenScanning = seenScanning || controller->isScanning();
                    return done();
                },
                bound);
            EXPECT_FALSE(seenScanning);
            return reached;
        }

        PrivateHome home;
        TaskQueue queue; // declared before the controller: it takes the controller's last tasks
        UnitSimulator simulator;
        std::unique_ptr<UnitController> controller;
        SweepListener heard;
    };
}

TEST_F(AutoSweepTest, AUnitPoweredAfterTheFirstScanIsListedByItselfAndNothingTheOperatorSeesMoves)
{
    auto selected = simulator.addUnit(unitAt("10.77.0.5", VantrelRVX16, 0x05));
    auto powered = unitAt("10.77.0.3", VantrelRVX16, 0x03); // sorted before the selected unit
    powered.answerDiscoveryFrom = 3; // silent through both passes of the first scan
    simulator.addUnit(powered);
    simulator.start();
    startController();
    scan();
    ASSERT_EQ(listedAddresses(), std::vector<std::string> { "10.77.0.5" });
    ASSERT_EQ(selectedAddress(), "10.77.0.5");
    const int scansBefore = heard.scansStarted;
    const int selectionBefore = heard.selectionChanges;

    controller->startAutoSweeps(quickSweeps());
    ASSERT_TRUE(runUntilWithoutAScan([&] { return listedAddresses().size() == 2; }));
    EXPECT_EQ(listedAddresses(), (std::vector<std::string> { "10.77.0.3", "10.77.0.5" }));
    EXPECT_EQ(selectedAddress(), "10.77.0.5");
    EXPECT_GE(heard.listChanges, 1);
    ASSERT_TRUE(runUntilWithoutAScan([&] { return controller->isLinkVerified(idOf(powered)); }));

    // Further sweeps that find the list as it is tell nobody anything, and leave the units whose
    // link is verified unasked.
    const int changesSoFar = heard.listChanges;
    const auto askedBefore = selected->countDiscoveryRequests(DiscoverKind);
    ASSERT_TRUE(runUntilWithoutAScan([&] { return controller->isAutoSweeping(); }));
    ASSERT_TRUE(runUntilWithoutAScan([&] { return ! controller->isAutoSweeping(); }));
    EXPECT_EQ(heard.listChanges, changesSoFar);
    EXPECT_EQ(selected->countDiscoveryRequests(DiscoverKind), askedBefore);
    EXPECT_EQ(heard.scansStarted, scansBefore);
    EXPECT_EQ(heard.scansFinished, scansBefore);
    EXPECT_EQ(heard.selectionChanges, selectionBefore);
}

TEST_F(AutoSweepTest, ASweepOfItsOwnRemovesNoUnitAndWithNothingSelectedSelectsTheFirstAtItsEnd)
{
    startController();
    scan(); // nothing answers: nothing listed, nothing selected
    ASSERT_TRUE(controller->units().empty());

    UnitSimulator leaving;
    leaving.addUnit(unitAt("10.77.0.7", VantrelRVX16, 0x07));
    leaving.start();
    simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    simulator.start();
    controller->startAutoSweeps(quickSweeps());
    ASSERT_TRUE(runUntilWithoutAScan([&] { return listedAddresses().size() == 2 && ! controller->isAutoSweeping(); }));
    EXPECT_EQ(selectedAddress(), "10.77.0.7"); // the first entry, once the sweep ended

    // The unit at .7 goes: the sweeps of the program's own keep it listed; the operator's scan
    // removes it.
    leaving.stop();
    ASSERT_TRUE(runUntilWithoutAScan([&] { return controller->isAutoSweeping(); }));
    ASSERT_TRUE(runUntilWithoutAScan([&] { return ! controller->isAutoSweeping(); }));
    EXPECT_EQ(listedAddresses(), (std::vector<std::string> { "10.77.0.7", "10.77.0.9" }));
    EXPECT_EQ(selectedAddress(), "10.77.0.7");
    scan();
    EXPECT_EQ(listedAddresses(), std::vector<std::string> { "10.77.0.9" });
}

TEST_F(AutoSweepTest, TheOperatorsScanDuringASweepOfItsOwnEndsItAndStartsAtOnce)
{
    auto unit = simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    auto powered = unitAt("10.77.0.4", VantrelRVX16, 0x04);
    powered.answerDiscoveryFrom = 4; // answers the operator's scan below, not the sweep it ends
    simulator.addUnit(powered);
    simulator.start();
    startController();
    scan();
    controller->startAutoSweeps(quickSweeps());
    ASSERT_TRUE(runUntilWithoutAScan([&] { return controller->isAutoSweeping(); }));

    const int scansBefore = heard.scansStarted;
    ASSERT_TRUE(controller->scan()); // never refused because of the sweep
    EXPECT_TRUE(controller->isScanning());
    EXPECT_FALSE(controller->isAutoSweeping());
    EXPECT_EQ(heard.scansStarted, scansBefore + 1);
    ASSERT_TRUE(queue.runUntil([&] { return ! controller->isScanning(); }, bound));
    EXPECT_EQ(heard.scansFinished, scansBefore + 1);
    EXPECT_EQ(listedAddresses(), (std::vector<std::string> { "10.77.0.4", "10.77.0.9" }));
    EXPECT_EQ(unit->acceptedLinks(), 1u); // its link was never touched
}
