// The operator's rules without a window: the controller against simulated units in-process, in
// an isolated network namespace. Each test checks what the units receive, byte for byte where it
// matters, and what the controller then holds.

#include "control/UnitController.h"
#include "discovery/NetworkDiscovery.h"
#include "protocol/LinkProtocol.h"

#include "base/AppIdentity.h"
#include "base/AppFolders.h"

#include "support/ControllerTestSupport.h"
#include "support/PrivateHome.h"
#include "support/SimulatedUnits.h"
#include "support/TaskQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <future>
#include <iterator>

using namespace std::chrono_literals;

namespace
{
    constexpr auto bound = 20s; // generous: sanitizer builds on a loaded machine

    class UnitControllerTest : public ::testing::Test
    {
    protected:
        void TearDown() override { controller.reset(); }

        void start()
        {
            simulator.start();
            controller = std::make_unique<UnitController>(queue.executor(), queue.scheduler(), nullptr, quickLinks(), sync,
                                                          records);
            scan();
        }

        void scan()
        {
            ASSERT_TRUE(controller->scan());
            ASSERT_TRUE(controller->isScanning());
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

        bool runUntilVerified(const std::string& id)
        {
            return queue.runUntil([&] { return controller->isLinkVerified(id); }, bound);
        }

        // The tests of other rules leave out the regular reads, so that each status request they
        // count is one they caused.
        static StateTimings withoutRegularReads()
        {
            StateTimings sync;
            sync.regularReads = false;
            return sync;
        }

        // The program's log, as this test wrote it.
        std::string logText() const
        {
            // The per-user folder follows HOME on Linux; on Windows it is the roaming AppData folder.
            const auto log = AppFolders::supportDirectory().getChildFile(juce::String(AppIdentity::applicationName) + ".log");
            return log.loadFileAsString().toStdString();
        }

        // Likewise the records are read again only when a link is verified again.
        static RecordReadTimings onlyWhenRelinked()
        {
            RecordReadTimings records;
            records.regularReads = false;
            return records;
        }

        StateTimings sync = withoutRegularReads();
        RecordReadTimings records = onlyWhenRelinked();
        PrivateHome home; // the log of this test's own
        TaskQueue queue;  // declared before the controller: it takes the controller's last tasks
        UnitSimulator simulator;
        std::unique_ptr<UnitController> controller;
    };
}

TEST_F(UnitControllerTest, AScanListsRvxUnitsInOrderSelectsTheFirstEntryAndAsksEachForItsStatusOnceLinked)
{
    // Only the unit at .9 answers the first pass; the others join in the second, sorted before and
    // after it. The selection follows the first entry while the first scan runs, whichever unit
    // answered first.
    auto secondPass = [](UnitConfig config) {
        config.answerDiscoveryFrom = 2;
        return config;
    };
    auto wide = simulator.addUnit(secondPass(unitAt("10.77.0.2", VantrelRVX24, 0x02)));
    auto answeredFirst = simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    auto first = simulator.addUnit(secondPass(unitAt("10.77.0.5", VantrelRVX16, 0x05)));
    simulator.addUnit(unitAt("10.77.0.7", VantrelHX640, 0x07)); // never listed
    auto config = first->getConfig();
    SimulatedUnit::State state = first->getState();
    state.mutes[2] = state.mutes[6] = 1;
    state.attenuation = 40;
    first->setState(state);
    start();

    EXPECT_EQ(listedAddresses(), (std::vector<std::string> { "10.77.0.5", "10.77.0.9", "10.77.0.2" }));
    EXPECT_EQ(selectedAddress(), "10.77.0.5");

    // Once its link is verified, each unit is asked; the selected unit's report becomes the shown
    // state, the others' their known states.
    ASSERT_TRUE(queue.runUntil([&] { return controller->shownState().attenuationCode == 40; }, bound));
    const auto& shown = controller->shownState();
    for (int channel = 1; channel <= 24; ++channel)
        EXPECT_EQ(shown.isMuted(channel), channel == 3 || channel == 7) << channel;
    EXPECT_EQ(first->countReceived(StatusRequestKind), 1u);
    for (const auto& other : { answeredFirst, wide })
    {
        const auto id = idOf(other->getConfig());
        ASSERT_TRUE(queue.runUntil([&] { return controller->knownState(id).has_value(); }, bound));
        EXPECT_EQ(other->countReceived(StatusRequestKind), 1u);
    }
    EXPECT_EQ(controller->knownState(idOf(config)), shown);
    EXPECT_EQ(controller->shownState(), shown); // the others' reports did not show

    // After the first scan the selection stays put: a unit joining before it does not move it.
    UnitSimulator later;
    later.addUnit(unitAt("10.77.0.3", VantrelRVX16, 0x03));
    later.start();
    scan();
    EXPECT_EQ(listedAddresses(), (std::vector<std::string> { "10.77.0.3", "10.77.0.5", "10.77.0.9", "10.77.0.2" }));
    EXPECT_EQ(selectedAddress(), "10.77.0.5");
}

TEST_F(UnitControllerTest, TheOperatorsPickOrHoldDuringTheFirstScanKeepsTheSelectionWhereTheOperatorSawIt)
{
    struct Case
    {
        const char* what;
        std::function<void(UnitController&)> act;
    };
    const std::vector<Case> cases {
        { "the operator picks the unit listed", [](UnitController& c) { c.select(0); } },
        { "the operator acts on the selected unit", [](UnitController& c) { c.holdSelection(); } },
    };
    for (const auto& step : cases)
    {
        SCOPED_TRACE(step.what);
        UnitSimulator units;
        units.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
        auto late = unitAt("10.77.0.5", VantrelRVX16, 0x05);
        late.answerDiscoveryFrom = 2; // joins in the second pass, before .9
        units.addUnit(late);
        units.start();
        controller = std::make_unique<UnitController>(queue.executor(), queue.scheduler(), nullptr, quickLinks(), sync);
        ASSERT_TRUE(controller->scan());
        ASSERT_TRUE(queue.runUntil([&] { return controller->units().size() == 1; }, bound));
        ASSERT_EQ(selectedAddress(), "10.77.0.9");
        ASSERT_TRUE(controller->isSelectionFollowingFirst());
        step.act(*controller);
        EXPECT_FALSE(controller->isSelectionFollowingFirst());
        ASSERT_TRUE(queue.runUntil([&] { return ! controller->isScanning(); }, bound));
        EXPECT_EQ(listedAddresses(), (std::vector<std::string> { "10.77.0.5", "10.77.0.9" }));
        EXPECT_EQ(selectedAddress(), "10.77.0.9");
        controller.reset();
    }
}

TEST_F(UnitControllerTest, EachActionSendsTheWholeStateWithTheChangeExactlyAsTheUnitMustReceiveIt)
{
    auto unit = simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    SimulatedUnit::State state = unit->getState();
    state.mutes[0] = state.mutes[1] = 1;
    state.attenuation = 40;
    unit->setState(state);
    start();
    const auto id = idOf(unit->getConfig());
    ASSERT_TRUE(queue.runUntil([&] { return controller->shownState().attenuationCode == 40; }, bound));

    struct Step
    {
        const char* what;
        std::function<void()> act;
        std::vector<uint8_t> expected;
    };
    const std::vector<Step> steps {
        { "tick channel 4", [&] { controller->carryOut(id, UnitCommand::mute(4, true)); }, rvx16ControlPacket({ 1, 2, 4 }, 40) },
        { "untick channel 1", [&] { controller->carryOut(id, UnitCommand::mute(1, false)); }, rvx16ControlPacket({ 2, 4 }, 40) },
        { "knob to -20.25 dB", [&] { controller->carryOut(id, UnitCommand::attenuationDb(-20.25)); }, rvx16ControlPacket({ 2, 4 }, 40) },
        { "knob to -64 dB", [&] { controller->carryOut(id, UnitCommand::attenuationDb(-64.0)); }, rvx16ControlPacket({ 2, 4 }, 128) },
        { "Mute All: the unit's 16 channels", [&] { controller->carryOut(id, UnitCommand::muteAll(true)); },
          rvx16ControlPacket({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }, 128) },
        { "Unmute All", [&] { controller->carryOut(id, UnitCommand::muteAll(false)); }, rvx16ControlPacket({}, 128) },
    };
    for (size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE(steps[i].what);
        steps[i].act();
        ASSERT_TRUE(queue.runUntil([&] { return controlPackets(*unit).size() == i + 1; }, bound));
        EXPECT_EQ(controlPackets(*unit).back(), steps[i].expected);
    }
    EXPECT_EQ(controller->knownState(id), controller->shownState());
    EXPECT_EQ(controller->shownState().attenuationDb(), -64.0);
}

TEST_F(UnitControllerTest, NothingIsSentOverALinkThatIsNotVerified)
{
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    config.wrongMacInHeartbeatReplies = true; // the link never verifies
    auto unverified = simulator.addUnit(config);
    auto linked = simulator.addUnit(unitAt("10.77.0.10", VantrelRVX16, 0x0a));
    start();
    controller->select(0);
    const auto silentId = idOf(config);
    const auto linkedId = idOf(linked->getConfig());
    ASSERT_EQ(selectedAddress(), "10.77.0.9");
    ASSERT_TRUE(queue.runUntil([&] { return controller->knownState(linkedId).has_value(); }, bound));

    controller->carryOut(silentId, UnitCommand::mute(4, true));
    controller->requestStatus(silentId);
    EXPECT_FALSE(controller->shownState().isMuted(4)); // what cannot go out does not show

    // An item for the linked unit proves the links carry items, and that nothing was held back.
    controller->carryOut(linkedId, UnitCommand::mute(5, true));
    ASSERT_TRUE(queue.runUntil([&] { return controlPackets(*linked).size() == 1; }, bound));
    EXPECT_TRUE(controlPackets(*unverified).empty());
    EXPECT_EQ(unverified->countReceived(StatusRequestKind), 0u);
}

TEST_F(UnitControllerTest, ARescanAddsKeepsAndRemovesUnitsWhileTheSelectedUnitStaysUsable)
{
    auto kept = simulator.addUnit(unitAt("10.77.0.10", VantrelRVX16, 0x0a));
    UnitSimulator leaving;
    auto gone = leaving.addUnit(unitAt("10.77.0.11", VantrelRVX16, 0x0b));
    leaving.start();
    start();
    ASSERT_EQ(listedAddresses(), (std::vector<std::string> { "10.77.0.10", "10.77.0.11" }));
    controller->select(0);
    const auto keptId = idOf(kept->getConfig());
    const auto goneId = idOf(gone->getConfig());
    ASSERT_TRUE(queue.runUntil([&] { return controller->knownState(keptId) && controller->knownState(goneId); }, bound));
    struct LeaveCounter : UnitController::Listener
    {
        std::vector<std::string> left;
        void unitLeft(const DiscoveredUnit& unit) override { left.push_back(unit.deviceId()); }
    } leaves;
    controller->addListener(&leaves);

    // A unit that answers only the second pass of the next scan, so that the scan is seen running
    // with the list as it was.
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    config.answerDiscoveryFrom = 2;
    UnitSimulator late;
    auto added = late.addUnit(config);
    late.start();
    leaving.stop();
    ASSERT_TRUE(controller->scan());

    // During the scan: the list is whole, the link stays up, a change goes out at once.
    EXPECT_EQ(listedAddresses(), (std::vector<std::string> { "10.77.0.10", "10.77.0.11" }));
    EXPECT_EQ(selectedAddress(), "10.77.0.10");
    EXPECT_TRUE(controller->isLinkVerified(keptId));
    controller->carryOut(keptId, UnitCommand::mute(3, true));
    ASSERT_TRUE(queue.runUntil([&] { return controlPackets(*kept).size() == 1; }, bound));
    EXPECT_TRUE(controller->isScanning());

    // The late unit joins in its sorted place while the scan runs, and gets its link.
    ASSERT_TRUE(queue.runUntil([&] { return listedAddresses().size() == 3; }, bound));
    EXPECT_EQ(listedAddresses(), (std::vector<std::string> { "10.77.0.9", "10.77.0.10", "10.77.0.11" }));
    EXPECT_EQ(selectedAddress(), "10.77.0.10");
    ASSERT_TRUE(queue.runUntil([&] { return ! controller->isScanning(); }, bound));

    // At the end, the unit found in neither pass is gone, and nothing of it stays; one link each,
    // never restarted.
    EXPECT_EQ(listedAddresses(), (std::vector<std::string> { "10.77.0.9", "10.77.0.10" }));
    EXPECT_EQ(leaves.left, std::vector<std::string> { goneId });
    EXPECT_FALSE(controller->knownState(goneId));
    EXPECT_FALSE(controller->isConnected(goneId));
    EXPECT_EQ(selectedAddress(), "10.77.0.10");
    ASSERT_TRUE(runUntilVerified(idOf(config)));
    EXPECT_EQ(kept->acceptedLinks(), 1u);
    EXPECT_EQ(added->acceptedLinks(), 1u);
    EXPECT_EQ(gone->acceptedLinks(), 1u);

    // The selected unit leaving the list selects the first entry.
    controller->select(1);
    kept->leave();
    scan();
    EXPECT_EQ(listedAddresses(), (std::vector<std::string> { "10.77.0.9" }));
    EXPECT_EQ(selectedAddress(), "10.77.0.9");
    controller->removeListener(&leaves);
}

TEST_F(UnitControllerTest, ReportsShowForTheSelectedUnitOnlyAndA16ChannelReportLeaves17To24Off)
{
    auto narrow = simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    auto wide = simulator.addUnit(unitAt("10.77.0.2", VantrelRVX24, 0x02));
    for (auto& unit : { narrow, wide })
    {
        SimulatedUnit::State all = unit->getState();
        all.mutes.fill(1); // channels 17 to 24 too
        all.attenuation = unit == wide ? 10 : 255;
        unit->setState(all);
    }
    start();
    controller->select(0);
    ASSERT_EQ(selectedAddress(), "10.77.0.9");
    ASSERT_TRUE(queue.runUntil([&] { return controller->shownState().attenuationCode == 255; }, bound));
    for (int channel = 1; channel <= 24; ++channel)
        EXPECT_EQ(controller->shownState().isMuted(channel), channel <= 16) << channel;
    EXPECT_EQ(controller->shownState().attenuationDb(), -127.5);

    // A report of a unit not selected updates what is known of it, not what is shown.
    const auto wideId = idOf(wide->getConfig());
    ASSERT_TRUE(runUntilVerified(wideId));
    wide->sendStatusReports();
    ASSERT_TRUE(queue.runUntil([&] { return controller->knownState(wideId).has_value(); }, bound));
    EXPECT_EQ(controller->knownState(wideId)->attenuationCode, 10);
    EXPECT_TRUE(controller->knownState(wideId)->isMuted(24));
    EXPECT_EQ(controller->shownState().attenuationCode, 255);

    // Selected, its report shows all 24.
    controller->select(1);
    ASSERT_TRUE(queue.runUntil([&] { return controller->shownState().attenuationCode == 10; }, bound));
    EXPECT_TRUE(controller->shownState().isMuted(24));
}

TEST_F(UnitControllerTest, RenameSendsOnlyARealChangeAndTheListShowsTheNewNameIdentifyReachesTheUnit)
{
    auto unit = simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    start();
    const auto id = idOf(unit->getConfig());

    using Outcome = UnitController::RequestOutcome;
    std::vector<Outcome> outcomes;
    const auto record = [&](Outcome outcome) { outcomes.push_back(outcome); };
    controller->rename(id, "", record);
    controller->rename(id, "Unit 10.77.0.9", record); // its name now
    EXPECT_EQ(outcomes, (std::vector<Outcome> { Outcome::notAsked, Outcome::notAsked })); // at once
    EXPECT_EQ(unit->countDiscoveryRequests(SetUserNameKind), 0u);

    controller->rename(id, "Stage Left", record);
    ASSERT_TRUE(queue.runUntil([&] { return outcomes.size() == 3; }, bound));
    EXPECT_EQ(outcomes.back(), Outcome::done);
    EXPECT_EQ(unit->countDiscoveryRequests(SetUserNameKind), 1u);
    ASSERT_EQ(controller->units().size(), 1u);
    EXPECT_EQ(controller->units().front().userName(), "Stage Left");
    EXPECT_EQ(selectedAddress(), "10.77.0.9");

    controller->identify(id, record);
    ASSERT_TRUE(queue.runUntil([&] { return outcomes.size() == 4; }, bound));
    EXPECT_EQ(outcomes.back(), Outcome::done);
    EXPECT_TRUE(eventually([&] { return unit->countDiscoveryRequests(IdentifyKind) == 1; }, bound));

    // A rename is done only when the record answered carries the new name: the unit's field holds
    // 31 bytes, so it answers a longer name cut short. The list shows what the unit answered.
    const std::string tooLong(40, 'x');
    controller->rename(id, tooLong, record);
    ASSERT_TRUE(queue.runUntil([&] { return outcomes.size() == 5; }, bound));
    EXPECT_EQ(outcomes.back(), Outcome::notTaken);
    EXPECT_EQ(controller->units().front().userName(), tooLong.substr(0, kUserNameFieldSize));
}

TEST_F(UnitControllerTest, ANameGivenElsewhereShowsWithTheRegularReadAndWhenTheLinkIsVerifiedAgain)
{
    struct Case
    {
        const char* what;
        bool regularReads;
        bool restart;
    };
    const Case cases[] = {
        { "the regular read of the record", true, false },
        { "the link verified again after the unit restarted", false, true },
    };
    struct Counter : UnitController::Listener
    {
        size_t changes = 0;
        void unitsChanged() override { ++changes; }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        UnitSimulator units;
        auto unit = units.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
        units.start();
        records.regularReads = c.regularReads;
        records.readInterval = 300ms;
        controller = std::make_unique<UnitController>(queue.executor(), queue.scheduler(), nullptr, quickLinks(), sync,
                                                      records);
        Counter counter;
        controller->addListener(&counter);
        scan();
        const auto id = idOf(unit->getConfig());
        ASSERT_TRUE(runUntilVerified(id));
        const auto changesBefore = counter.changes;

        // Another controller renames the unit.
        auto state = unit->getState();
        state.name = "FOH-Left";
        unit->setState(state);
        if (c.restart)
            unit->restart(200ms);
        EXPECT_TRUE(queue.runUntil([&] { return controller->units().front().userName() == "FOH-Left"; }, bound));
        EXPECT_GT(counter.changes, changesBefore);
        ASSERT_EQ(controller->units().size(), 1u);
        EXPECT_EQ(controller->units().front().deviceId(), id);
        EXPECT_TRUE(runUntilVerified(id));
        controller->removeListener(&counter);
        controller.reset();
    }
}

TEST_F(UnitControllerTest, AnotherUnitAtAListedAddressIsNeitherIdentifiedNorRenamedNorListedInItsPlace)
{
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    config.name = "FOH-Left";
    simulator.addUnit(config);
    records.regularReads = true;
    records.readInterval = 100ms;
    start();
    const auto id = idOf(config);
    ASSERT_TRUE(runUntilVerified(id));

    // A spare takes the unit's address before the next scan.
    simulator.stop();
    UnitSimulator spares;
    auto spare = spares.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x0b));
    spares.start();
    const auto anotherUnitLogged = [&] {
        const auto log = logText();
        const std::string line = "Another unit answers at 10.77.0.9";
        size_t count = 0;
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++count;
        return count;
    };

    // The regular reads it answers change nothing in the list.
    ASSERT_TRUE(queue.runUntil([&] { return anotherUnitLogged() == 1; }, bound));
    ASSERT_EQ(controller->units().size(), 1u);
    EXPECT_EQ(controller->units().front().deviceId(), id);
    EXPECT_EQ(controller->units().front().userName(), "FOH-Left");

    // Identify and Rename are refused, and nothing reaches the spare.
    using Outcome = UnitController::RequestOutcome;
    std::vector<Outcome> outcomes;
    controller->identify(id, [&](Outcome outcome) { outcomes.push_back(outcome); });
    ASSERT_TRUE(queue.runUntil([&] { return outcomes.size() == 1; }, bound));
    controller->rename(id, "Stage Left", [&](Outcome outcome) { outcomes.push_back(outcome); });
    ASSERT_TRUE(queue.runUntil([&] { return outcomes.size() == 2; }, bound));
    EXPECT_EQ(outcomes, (std::vector<Outcome> { Outcome::anotherUnit, Outcome::anotherUnit }));
    EXPECT_EQ(spare->countDiscoveryRequests(IdentifyKind), 0u);
    EXPECT_EQ(spare->countDiscoveryRequests(SetUserNameKind), 0u);
    EXPECT_EQ(spare->getState().name, "Unit 10.77.0.9");
    EXPECT_EQ(controller->units().front().userName(), "FOH-Left");
    EXPECT_EQ(anotherUnitLogged(), 1u) << "logged more than once in one scan";
    EXPECT_EQ(UnitController::anotherUnitAnswers("10.77.0.9"), "Another unit answers at 10.77.0.9");
}

TEST_F(UnitControllerTest, AFloodOfRequestsForOneUnitStartsBoundedWork)
{
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    config.ignoreStatusRequests = true; // its state stays unknown: changes wait for a report
    auto unit = simulator.addUnit(config);
    start();
    const auto id = idOf(config);
    ASSERT_TRUE(runUntilVerified(id));

    // Identify: every request made while one waits joins it; one reaches the unit.
    using Request = UnitController::RequestOutcome;
    std::vector<Request> identified;
    for (int i = 0; i < 200; ++i)
        controller->identify(id, [&](Request outcome) { identified.push_back(outcome); });
    ASSERT_TRUE(queue.runUntil([&] { return identified.size() == 200; }, bound));
    EXPECT_EQ(std::count(identified.begin(), identified.end(), Request::done), 200);
    EXPECT_TRUE(eventually([&] { return unit->countDiscoveryRequests(IdentifyKind) == 1; }, bound));

    // Rename: a second one while the first waits is refused at once.
    std::vector<Request> renamed;
    controller->rename(id, "Stage Left", [&](Request outcome) { renamed.push_back(outcome); });
    controller->rename(id, "Stage Right", [&](Request outcome) { renamed.push_back(outcome); });
    EXPECT_EQ(renamed, (std::vector<Request> { Request::notAsked }));
    ASSERT_TRUE(queue.runUntil([&] { return renamed.size() == 2; }, bound));
    EXPECT_EQ(renamed.back(), Request::done);
    EXPECT_EQ(unit->countDiscoveryRequests(SetUserNameKind), 1u);
    EXPECT_EQ(controller->units().front().userName(), "Stage Left");

    // Changes waiting for the unit's report: beyond the bound they are refused at once.
    std::vector<UnitController::ChangeOutcome> outcomes;
    const auto flood = UnitController::maxPendingChanges + 8;
    for (size_t i = 0; i < flood; ++i)
        controller->carryOut(id, UnitCommand::mute(1, true), [&](const CommandOutcome& outcome) { outcomes.push_back(outcome.change); });
    ASSERT_EQ(outcomes.size(), 8u);
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), UnitController::ChangeOutcome::busy), 8);
    ASSERT_TRUE(queue.runUntil([&] { return outcomes.size() == flood; }, bound));
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), UnitController::ChangeOutcome::stateUnknown),
              static_cast<long>(UnitController::maxPendingChanges));
    EXPECT_TRUE(controlPackets(*unit).empty());
}

TEST_F(UnitControllerTest, QuittingNeverWaitsForASilentUnit)
{
    // A unit that holds every discovery reply far beyond the requests' time-outs: quitting while
    // an exchange with it waits must not wait for that time-out.
    const auto elapsedToQuit = [&] {
        const auto begin = std::chrono::steady_clock::now();
        controller.reset();
        return std::chrono::steady_clock::now() - begin;
    };
    const auto timeout = 2500ms; // the time-out of a discovery request

    // During a scan's probe.
    {
        auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
        config.discoveryReplyDelay = 60s;
        UnitSimulator silent;
        auto unit = silent.addUnit(config);
        silent.start();
        controller = std::make_unique<UnitController>(queue.executor(), queue.scheduler(), nullptr, quickLinks(), sync);
        ASSERT_TRUE(controller->scan());
        ASSERT_TRUE(eventually([&] { return unit->countDiscoveryRequests(DiscoverKind) == 1; }, bound));
        EXPECT_LT(elapsedToQuit(), timeout) << "quitting waited for the probe's time-out";
    }
    // During a rename: the unit answered the scan, then holds the rename's reply.
    {
        UnitSimulator answering;
        answering.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
        answering.start();
        controller = std::make_unique<UnitController>(queue.executor(), queue.scheduler(), nullptr, quickLinks(), sync);
        scan();
        answering.stop();
        auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
        config.discoveryReplyDelay = 60s;
        UnitSimulator silent;
        auto unit = silent.addUnit(config);
        silent.start();
        controller->rename(idOf(config), "Stage Left");
        // The rename waits for the discover that checks who answers at the address.
        ASSERT_TRUE(eventually([&] { return unit->countDiscoveryRequests(DiscoverKind) == 1; }, bound));
        EXPECT_LT(elapsedToQuit(), timeout) << "quitting waited for the rename's time-out";
    }
}

TEST_F(UnitControllerTest, ARemoteChangeStartsFromTheUnitsReportWaitingForItWhenNeeded)
{
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    config.ignoreStatusRequests = true; // reports go out when the test says
    config.mutes[1] = 1;
    config.attenuation = 40;
    auto unit = simulator.addUnit(config);
    auto mute = unitAt("10.77.0.10", VantrelRVX16, 0x0a);
    mute.ignoreStatusRequests = true;
    auto silent = simulator.addUnit(mute);
    start();
    controller->select(0);
    ASSERT_EQ(selectedAddress(), "10.77.0.9");
    const auto id = idOf(config);
    const auto silentId = idOf(mute);
    ASSERT_TRUE(runUntilVerified(id));
    ASSERT_TRUE(runUntilVerified(silentId));
    ASSERT_FALSE(controller->knownState(id).has_value());

    std::optional<UnitController::ChangeOutcome> outcome;
    controller->carryOut(id, UnitCommand::mute(5, true), [&](const CommandOutcome& o) { outcome = o.change; });
    EXPECT_FALSE(outcome.has_value()); // waiting for the report
    ASSERT_TRUE(eventually([&] { return unit->countReceived(StatusRequestKind) >= 2; }, bound)); // link's and change's
    unit->sendStatusReports();
    ASSERT_TRUE(queue.runUntil([&] { return controlPackets(*unit).size() == 1; }, bound));
    EXPECT_EQ(controlPackets(*unit).front(), rvx16ControlPacket({ 2, 5 }, 40));
    // Done once the report to a request made after the write shows it: from now on the unit
    // answers every request it received, the confirmation's among them.
    EXPECT_FALSE(outcome.has_value());
    size_t answered = 1;
    ASSERT_TRUE(queue.runUntil(
        [&] {
            for (; answered < unit->countReceived(StatusRequestKind); ++answered)
                unit->sendStatusReports();
            return outcome.has_value();
        },
        bound));
    EXPECT_EQ(*outcome, UnitController::ChangeOutcome::sent);
    // The unit is selected: the operator's controls show the change at once.
    EXPECT_TRUE(controller->shownState().isMuted(5));
    EXPECT_TRUE(controller->shownState().isMuted(2));

    // Known now: the next change reads first; the unit does not answer within the read's wait, so
    // the change goes out from the state last sent, and the log says so. No report confirms it.
    outcome.reset();
    controller->carryOut(id, UnitCommand::attenuationDb(-1.0), [&](const CommandOutcome& o) { outcome = o.change; });
    EXPECT_FALSE(outcome.has_value());
    ASSERT_TRUE(queue.runUntil([&] { return outcome.has_value(); }, bound));
    EXPECT_EQ(*outcome, UnitController::ChangeOutcome::notConfirmed);
    ASSERT_TRUE(queue.runUntil([&] { return controlPackets(*unit).size() == 2; }, bound));
    EXPECT_EQ(controlPackets(*unit).back(), rvx16ControlPacket({ 2, 5 }, 2));
    EXPECT_TRUE(logText().find("within 250 ms: the change was applied to its last known state") != std::string::npos);

    // A unit that never reports: the change is dropped after the wait, nothing sent.
    outcome.reset();
    controller->carryOut(silentId, UnitCommand::mute(1, true), [&](const CommandOutcome& o) { outcome = o.change; });
    ASSERT_TRUE(queue.runUntil([&] { return outcome.has_value(); }, bound));
    EXPECT_EQ(*outcome, UnitController::ChangeOutcome::stateUnknown);
    EXPECT_TRUE(controlPackets(*silent).empty());
}

// The one entry every front end hands its commands to: what its checks refuse is told at once, in
// this order (the value, the unit listed, its channels, its link), and nothing goes out.
TEST_F(UnitControllerTest, CommandsAreRefusedAtOnceForUnlistedAndUnverifiedUnitsBadChannelsAndBadValues)
{
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    config.wrongMacInHeartbeatReplies = true;
    auto unverified = simulator.addUnit(config);
    auto linked = simulator.addUnit(unitAt("10.77.0.10", VantrelRVX16, 0x0a));
    auto wide = simulator.addUnit(unitAt("10.77.0.11", VantrelRVX24, 0x0b));
    start();
    const auto unverifiedId = idOf(config), linkedId = idOf(linked->getConfig()), wideId = idOf(wide->getConfig());
    ASSERT_TRUE(queue.runUntil([&] { return controller->knownState(linkedId) && controller->knownState(wideId); }, bound));

    using Refusal = CommandOutcome::Refusal;
    using Outcome = ChangeOutcome;
    struct Case
    {
        const char* what;
        std::string unitId;
        UnitCommand command;
        Refusal refusal;
        Outcome change;
        std::string reason;
    };
    const std::string unlisted = "00:00:00:00:00:01";
    const std::vector<Case> cases {
        { "a unit not listed", unlisted, UnitCommand::mute(1, true), Refusal::none, Outcome::notListed, "" },
        { "a unit not linked", unverifiedId, UnitCommand::muteAll(true), Refusal::none, Outcome::notLinked, "" },
        { "channel 17 of an RVX16 not linked: the channel first", unverifiedId, UnitCommand::mute(17, true),
          Refusal::badChannel, Outcome::sent, "channel 17 of a unit of 16 channels" },
        { "channel 0", linkedId, UnitCommand::mute(0, true), Refusal::badChannel, Outcome::sent, "channel 0 of a unit of 16 channels" },
        { "channel 24 of an RVX16", linkedId, UnitCommand::mute(24, false), Refusal::badChannel, Outcome::sent,
          "channel 24 of a unit of 16 channels" },
        { "channel 25 of an RVX24", wideId, UnitCommand::mute(25, true), Refusal::badChannel, Outcome::sent,
          "channel 25 of a unit of 24 channels" },
        { "one bad channel among good ones", linkedId, UnitCommand::mute({ 3, 17, 18 }, true), Refusal::badChannel,
          Outcome::sent, "channel 17 of a unit of 16 channels" },
        { "a typed '+'", linkedId, UnitCommand::attenuationText("+20"), Refusal::badValue, Outcome::sent,
          "no + sign (20 and -20 both mean -20 dB)" },
        { "typed text beyond 127.5", linkedId, UnitCommand::attenuationText("127.6 dB"), Refusal::badValue, Outcome::sent,
          "at most 127.5 dB" },
        { "a bad value for a unit not listed: the value first", unlisted, UnitCommand::attenuationText("loud"),
          Refusal::badValue, Outcome::sent, "not a number" },
        { "a number above 0 dB", linkedId, UnitCommand::attenuationDb(0.5), Refusal::badValue, Outcome::sent,
          "not from 0 to -127.5 dB" },
        { "a number that is none", linkedId, UnitCommand::attenuationDb(std::nan("")), Refusal::badValue, Outcome::sent,
          "not a number" },
        { "a value refused where it was read", linkedId, UnitCommand::attenuation({ std::nullopt, "nothing but dB after the number" }),
          Refusal::badValue, Outcome::sent, "nothing but dB after the number" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::optional<CommandOutcome> outcome;
        controller->carryOut(c.unitId, c.command, [&](const CommandOutcome& o) { outcome = o; });
        ASSERT_TRUE(outcome.has_value()) << "not told at once";
        EXPECT_EQ(outcome->refusal, c.refusal);
        EXPECT_EQ(outcome->change, c.change);
        EXPECT_EQ(outcome->reason, c.reason);
        EXPECT_FALSE(outcome->isSent());
        EXPECT_FALSE(outcome->written.has_value());
    }
    for (const auto* unit : { unverified.get(), linked.get(), wide.get() })
        EXPECT_TRUE(controlPackets(*unit).empty());

    // What the checks take goes out, and the outcome carries what was written.
    struct Taken
    {
        const char* what;
        std::string unitId;
        UnitCommand command;
        SimulatedUnit& unit;
        std::vector<uint8_t> expected; // empty: not an RVX16's packet, checked on the state
    };
    const std::vector<Taken> taken {
        { "typed text, to the nearest step toward 0 dB", linkedId, UnitCommand::attenuationText("20,25 dB"), *linked,
          rvx16ControlPacket({}, 40) },
        { "typed text", linkedId, UnitCommand::attenuationText("-20.3"), *linked, rvx16ControlPacket({}, 41) },
        { "the RVX16's channels 1 and 16", linkedId, UnitCommand::mute({ 1, 16 }, true), *linked, rvx16ControlPacket({ 1, 16 }, 41) },
        { "a number", linkedId, UnitCommand::attenuationDb(-64.0), *linked, rvx16ControlPacket({ 1, 16 }, 128) },
        { "channel 24 of an RVX24", wideId, UnitCommand::mute(24, true), *wide, {} },
    };
    for (const auto& t : taken)
    {
        SCOPED_TRACE(t.what);
        const auto before = controlPackets(t.unit).size();
        std::optional<CommandOutcome> outcome;
        controller->carryOut(t.unitId, t.command, [&](const CommandOutcome& o) { outcome = o; });
        ASSERT_TRUE(queue.runUntil([&] { return outcome.has_value(); }, bound));
        EXPECT_TRUE(outcome->isSent());
        ASSERT_EQ(controlPackets(t.unit).size(), before + 1);
        if (! t.expected.empty())
        {
            EXPECT_EQ(controlPackets(t.unit).back(), t.expected);
        }
        ASSERT_TRUE(outcome->written.has_value());
        EXPECT_EQ(*outcome->written, controller->knownState(t.unitId));
    }
    EXPECT_EQ(wide->getState().mutes[23], 1);
    EXPECT_TRUE(controlPackets(*unverified).empty());
}

TEST_F(UnitControllerTest, AUnitBeyondTheSweepIsAddedByItsAddressInItsSortedPlace)
{
    simulator.addUnit(unitAt("10.77.0.9", VantrelRVX24, 0x09));
    auto beyond = simulator.addUnit(unitAt("127.0.0.9", VantrelRVX16, 0x19)); // not on a swept network
    simulator.addUnit(unitAt("127.0.0.7", VantrelHX640, 0x17));
    start();
    ASSERT_EQ(listedAddresses(), (std::vector<std::string> { "10.77.0.9" }));

    using Outcome = UnitController::AddOutcome;
    EXPECT_EQ(controller->addUnitAt("127.0.0.8"), Outcome::noAnswer);
    EXPECT_EQ(controller->addUnitAt("127.0.0.7"), Outcome::notRvx);
    EXPECT_EQ(controller->addUnitAt("127.0.0.9"), Outcome::added);
    EXPECT_EQ(listedAddresses(), (std::vector<std::string> { "127.0.0.9", "10.77.0.9" }));
    EXPECT_EQ(selectedAddress(), "10.77.0.9"); // the selection is kept
    const auto id = idOf(beyond->getConfig());
    ASSERT_TRUE(queue.runUntil([&] { return controller->knownState(id).has_value(); }, bound));
    EXPECT_EQ(beyond->countDiscoveryRequests(DiscoverKind), 1u);
    EXPECT_EQ(beyond->acceptedLinks(), 1u);

    // Asked again, it keeps its one link.
    EXPECT_EQ(controller->addUnitAt("127.0.0.9"), Outcome::added);
    EXPECT_EQ(listedAddresses().size(), 2u);
    ASSERT_TRUE(runUntilVerified(id));
    EXPECT_EQ(beyond->acceptedLinks(), 1u);

    // Not remembered, a scan does not find it: it goes.
    scan();
    EXPECT_EQ(listedAddresses(), (std::vector<std::string> { "10.77.0.9" }));
}

TEST_F(UnitControllerTest, ARememberedUnitIsProbedByEveryScanUntilForgotten)
{
    simulator.addUnit(unitAt("10.77.0.9", VantrelRVX24, 0x09));
    auto beyond = simulator.addUnit(unitAt("127.0.0.9", VantrelRVX16, 0x19));
    start();
    struct Counter : UnitController::Listener
    {
        size_t changes = 0;
        void rememberedAddressesChanged() override { ++changes; }
    } counter;
    controller->addListener(&counter);

    // Off the owner's thread: the outcome comes through the queue.
    std::optional<UnitController::AddOutcome> outcome;
    controller->addUnitAt("127.0.0.9", [&](UnitController::AddOutcome o) { outcome = o; });
    EXPECT_FALSE(outcome.has_value());
    ASSERT_TRUE(queue.runUntil([&] { return outcome.has_value(); }, bound));
    EXPECT_EQ(*outcome, UnitController::AddOutcome::added);
    const auto id = idOf(beyond->getConfig());
    EXPECT_FALSE(controller->isRemembered(id));
    controller->remember("127.0.0.9");
    EXPECT_TRUE(controller->isRemembered(id));
    EXPECT_EQ(controller->rememberedAddresses(), (std::vector<std::string> { "127.0.0.9" }));

    scan();
    EXPECT_EQ(listedAddresses(), (std::vector<std::string> { "127.0.0.9", "10.77.0.9" }));
    EXPECT_EQ(beyond->countDiscoveryRequests(DiscoverKind), 2u); // added, then probed by the scan

    controller->forget(id);
    EXPECT_FALSE(controller->isRemembered(id));
    EXPECT_EQ(listedAddresses().size(), 2u); // listed until the next scan
    scan();
    EXPECT_EQ(listedAddresses(), (std::vector<std::string> { "10.77.0.9" }));
    EXPECT_EQ(counter.changes, 2u);
    controller->removeListener(&counter);
}

TEST_F(UnitControllerTest, AScansProgressStartsAtNothingAndOnlyGrowsToItsEnd)
{
    // The sweep waits for its addresses until the test lets it: until then no pass has begun.
    std::promise<void> addressesWanted, addressesGiven;
    auto given = addressesGiven.get_future().share();
    auto discovery = std::make_shared<NetworkDiscovery>([&addressesWanted, given] {
        addressesWanted.set_value();
        given.wait();
        return std::vector<std::string> { "10.77.0.1" };
    });
    controller = std::make_unique<UnitController>(queue.executor(), queue.scheduler(), discovery, quickLinks(), sync);
    EXPECT_EQ(controller->scanProgress(), 1.0);
    ASSERT_TRUE(controller->scan());
    addressesWanted.get_future().wait();
    EXPECT_EQ(controller->scanProgress(), 0.0);

    addressesGiven.set_value();
    double last = 0.0;
    bool grew = true;
    ASSERT_TRUE(queue.runUntil([&] {
        if (! controller->isScanning())
            return true;
        const double now = controller->scanProgress();
        grew = grew && now >= last;
        last = now;
        return false;
    }, bound));
    EXPECT_TRUE(grew);
    EXPECT_GT(last, 0.0);
    EXPECT_LT(last, 1.0);
    EXPECT_EQ(controller->scanProgress(), 1.0);
}

namespace
{
    // What the controller told its listeners about the link and the shown state.
    struct LinkAndShownRecorder : UnitController::Listener
    {
        void linkChanged(const std::string& unitId, bool connected) override { told.emplace_back(unitId, connected); }
        void shownStateChanged() override { ++shownChanges; }
        std::vector<std::pair<std::string, bool>> told;
        int shownChanges = 0;
    };
}

// A hung unit (its process frozen) on a link that stays verified: connected until its second
// heartbeat in a row goes unanswered, then not answering, and connected again with its first
// reply; its known state stays, since nothing was lost with a link.
TEST_F(UnitControllerTest, AHungUnitIsNotConnectedWhileItDoesNotAnswerAndConnectedAgainWithItsFirstReply)
{
    auto unit = simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    start();
    const auto id = idOf(unit->getConfig());
    LinkAndShownRecorder recorder;
    controller->addListener(&recorder);
    ASSERT_TRUE(queue.runUntil([&] { return controller->isConnected(id) && controller->knownState(id).has_value(); }, bound));
    EXPECT_FALSE(controller->isNotAnswering(id));
    const auto requestsBefore = unit->countReceived(StatusRequestKind);

    unit->injectFault(SimulatedUnit::LinkFault::Freeze);
    ASSERT_TRUE(queue.runUntil([&] { return controller->isNotAnswering(id); }, bound));
    EXPECT_FALSE(controller->isConnected(id));
    EXPECT_TRUE(controller->isLinkVerified(id)) << "the raw link still stands";
    ASSERT_FALSE(recorder.told.empty());
    EXPECT_EQ(recorder.told.back(), std::make_pair(id, false));

    unit->injectFault(SimulatedUnit::LinkFault::Thaw);
    ASSERT_TRUE(queue.runUntil([&] { return controller->isConnected(id); }, bound));
    EXPECT_FALSE(controller->isNotAnswering(id));
    EXPECT_EQ(recorder.told, (std::vector<std::pair<std::string, bool>> { { id, false }, { id, true } }))
        << "each change told once, with the connected value";
    EXPECT_EQ(unit->acceptedLinks(), 1u);
    EXPECT_TRUE(controller->knownState(id).has_value());
    EXPECT_EQ(unit->countReceived(StatusRequestKind), requestsBefore) << "no link was verified anew";
    controller->removeListener(&recorder);
}

// A change made while the unit hangs is never done: "sent, not confirmed" at once. Once the unit
// answers again on the same link, the change is on the unit (what did not take goes out once more).
TEST_F(UnitControllerTest, AChangeToAHungUnitIsNotConfirmedAndOnTheUnitOnceItAnswersAgain)
{
    auto unit = simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    start();
    const auto id = idOf(unit->getConfig());
    ASSERT_TRUE(queue.runUntil([&] { return controller->isConnected(id) && controller->knownState(id).has_value(); }, bound));

    unit->injectFault(SimulatedUnit::LinkFault::Freeze);
    ASSERT_TRUE(queue.runUntil([&] { return controller->isNotAnswering(id); }, bound));
    std::optional<UnitController::ChangeOutcome> outcome;
    controller->carryOut(id, UnitCommand::mute(7, true), [&](const CommandOutcome& told) { outcome = told.change; });
    ASSERT_TRUE(queue.runUntil([&] { return outcome.has_value(); }, bound));
    EXPECT_EQ(*outcome, UnitController::ChangeOutcome::notConfirmed);
    EXPECT_STREQ(UnitController::describe(*outcome), "sent, not confirmed");

    unit->injectFault(SimulatedUnit::LinkFault::Thaw);
    ASSERT_TRUE(queue.runUntil([&] { return controller->isConnected(id) && unit->getState().mutes[6] == 1; }, bound));
    ASSERT_TRUE(queue.runUntil([&] { return ! controller->awaitsConfirmation(id); }, bound));
    EXPECT_EQ(unit->getState().mutes[6], 1);
    EXPECT_EQ(unit->acceptedLinks(), 1u);
}

// The toggles can show another unit: a unit whose state is not known shows none, told as a change
// of the shown state, until its report arrives, even one equal to what the previous unit showed.
TEST_F(UnitControllerTest, AUnitWhoseStateIsNotKnownShowsNoStateUntilItReports)
{
    auto known = simulator.addUnit(unitAt("10.77.0.5", VantrelRVX16, 0x05));
    auto silentConfig = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    silentConfig.ignoreStatusRequests = true;
    auto unknown = simulator.addUnit(silentConfig);
    for (auto& unit : { known, unknown })
    {
        auto state = unit->getState();
        state.mutes[0] = state.mutes[4] = 1;
        state.attenuation = 12;
        unit->setState(state);
    }
    start();
    const auto unknownId = idOf(silentConfig);
    ASSERT_EQ(selectedAddress(), "10.77.0.5");
    ASSERT_TRUE(queue.runUntil([&] { return controller->isShownStateKnown(); }, bound));
    EXPECT_EQ(controller->shownState().attenuationCode, 12);
    ASSERT_TRUE(runUntilVerified(unknownId));

    LinkAndShownRecorder recorder;
    controller->addListener(&recorder);
    controller->select(1);
    EXPECT_FALSE(controller->isShownStateKnown());
    EXPECT_EQ(recorder.shownChanges, 1);

    unknown->sendStatusReports(); // as it would answer: the same mutes and attenuation
    ASSERT_TRUE(queue.runUntil([&] { return controller->isShownStateKnown(); }, bound));
    EXPECT_EQ(recorder.shownChanges, 2);
    EXPECT_EQ(controller->shownState().attenuationCode, 12);
    EXPECT_TRUE(controller->shownState().isMuted(5));
    controller->removeListener(&recorder);
}
