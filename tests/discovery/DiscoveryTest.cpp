// Discovery against simulated units at 10.77.0.x. These tests sweep 10.77.0.0/24 from the
// namespace's own 10.77.0.1: they run only inside an isolated network namespace (the build
// registers them through scripts/netns-run).

#include "base/AppIdentity.h"
#include "base/AppFolders.h"
#include "discovery/LocalAddresses.h"
#include "discovery/NetworkDiscovery.h"

#include "support/DiscoveryRequests.h"

#include "support/PrivateHome.h"
#include "support/SimulatedUnits.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <set>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{
    // Counts completions, which arrive on discovery's I/O thread.
    struct CompletionCounter
    {
        std::atomic<int> calls { 0 };
        NetworkDiscovery::CompletionCallback callback()
        {
            return [this] { ++calls; };
        }
    };

    const DiscoveredUnit* findByIp(const std::vector<DiscoveredUnit>& units, const std::string& ip)
    {
        for (const auto& unit : units)
            if (ipToString(unit.ip()) == ip)
                return &unit;
        return nullptr;
    }

    bool waitUntilIdle(const NetworkDiscovery& discovery, std::chrono::milliseconds timeout)
    {
        return eventually([&] { return discovery.isIdle(); }, timeout);
    }

    // A scan of 10.77.0.0/24 takes a few seconds; this bound leaves room for a loaded machine
    // and a sanitizer build.
    constexpr auto scanBound = 30s;

    std::set<std::string> ipsOf(const std::vector<DiscoveredUnit>& units)
    {
        std::set<std::string> ips;
        for (const auto& unit : units)
            ips.insert(ipToString(unit.ip()));
        return ips;
    }

    // A home folder of the test's own, so that what the program logs lands in a log that no
    // earlier run has written. Removed, and the previous home restored, at the end of the test.
    struct FreshHome : PrivateHome
    {
        FreshHome() : PrivateHome("rvx-discovery-home") {}

        juce::File log() const
        {
            return AppFolders::supportDirectory().getChildFile(juce::String(AppIdentity::applicationName) + ".log");
        }
    };
}

TEST(LocalAddressesTest, TheNamespacesAddressOnLoopbackCountsAndLoopbackAddressesDoNot)
{
    const auto addresses = localIPv4Addresses();
    EXPECT_EQ(addresses, std::vector<std::string> { "10.77.0.1" });
}

TEST(DiscoveryTest, SweepListsTheUnitsThatAnswerWithAWholeRecord)
{
    UnitSimulator simulator;
    auto rvx16 = unitAt("10.77.0.5", VantrelRVX16, 0x05);
    rvx16.updateFlag = 1;
    auto rvx24 = unitAt("10.77.0.200", VantrelRVX24, 0xc8);
    rvx24.name = std::string(31, 'N'); // a full field: no terminating zero
    auto otherKind = unitAt("10.77.0.77", static_cast<VexaDeviceTypes>(3), 0x4d);
    auto secondPassOnly = unitAt("10.77.0.31", VantrelRVX16, 0x1f);
    secondPassOnly.answerDiscoveryFrom = 2;
    auto shortReply = unitAt("10.77.0.30", VantrelRVX16, 0x1e);
    shortReply.shortDiscoveryReply = 100;
    auto ownAddress = unitAt("10.77.0.1", VantrelRVX16, 0x01); // the computer's own address: never probed

    auto unit5 = simulator.addUnit(rvx16);
    auto unit200 = simulator.addUnit(rvx24);
    auto unit77 = simulator.addUnit(otherKind);
    auto unit31 = simulator.addUnit(secondPassOnly);
    auto unit30 = simulator.addUnit(shortReply);
    auto unit1 = simulator.addUnit(ownAddress);
    simulator.start();

    NetworkDiscovery discovery;
    CompletionCounter completions, refused;
    ASSERT_TRUE(discovery.startScan(completions.callback()));
    EXPECT_FALSE(discovery.isIdle());
    EXPECT_FALSE(discovery.startScan(refused.callback())); // a scan is running
    ASSERT_TRUE(waitUntilIdle(discovery, scanBound));
    ASSERT_TRUE(eventually([&] { return completions.calls == 1; }, 5s));

    const auto units = discovery.getUnits();
    EXPECT_EQ(units.size(), 4u);
    const auto* found5 = findByIp(units, "10.77.0.5");
    const auto* found200 = findByIp(units, "10.77.0.200");
    ASSERT_NE(found5, nullptr);
    ASSERT_NE(found200, nullptr);
    EXPECT_NE(findByIp(units, "10.77.0.77"), nullptr); // every kind is recorded; the list on screen filters
    EXPECT_NE(findByIp(units, "10.77.0.31"), nullptr); // answered only the second pass
    EXPECT_EQ(findByIp(units, "10.77.0.30"), nullptr); // 100 bytes are no record
    EXPECT_EQ(findByIp(units, "10.77.0.1"), nullptr);

    EXPECT_EQ(found5->deviceType(), VantrelRVX16);
    EXPECT_EQ(found5->userName(), "Unit 10.77.0.5");
    EXPECT_EQ(found5->mac(), rvx16.mac);
    EXPECT_TRUE(found5->needsUpdate());
    EXPECT_EQ(found200->deviceType(), VantrelRVX24);
    EXPECT_EQ(found200->userName(), std::string(31, 'N'));
    EXPECT_FALSE(found200->needsUpdate());

    // A unit that answered the first pass is not asked again; silent ones are asked twice.
    EXPECT_EQ(unit5->countDiscoveryRequests(DiscoverKind), 1u);
    EXPECT_EQ(unit200->countDiscoveryRequests(DiscoverKind), 1u);
    EXPECT_EQ(unit77->countDiscoveryRequests(DiscoverKind), 1u);
    EXPECT_EQ(unit31->countDiscoveryRequests(DiscoverKind), 2u);
    EXPECT_EQ(unit30->countDiscoveryRequests(DiscoverKind), 2u);
    EXPECT_EQ(unit1->countDiscoveryRequests(DiscoverKind), 0u);
    EXPECT_EQ(refused.calls, 0);
}

TEST(DiscoveryTest, RecordsAreReplacedInPlaceAndDirectCommandsSendTheirBytes)
{
    UnitSimulator simulator;
    const auto configA = unitAt("10.77.0.10", VantrelRVX16, 0x0a);
    const auto configB = unitAt("10.77.0.11", VantrelRVX24, 0x0b);
    auto unitA = simulator.addUnit(configA);
    auto unitB = simulator.addUnit(configB);
    simulator.start();

    NetworkDiscovery discovery;
    ASSERT_TRUE(discoverAndWait(discovery, "10.77.0.10"));
    ASSERT_TRUE(discoverAndWait(discovery, "10.77.0.11"));

    // The unit answers again with a new name: same place, new record.
    auto state = unitA->getState();
    state.name = "Monitor Wedge";
    unitA->setState(state);
    ASSERT_TRUE(discoverAndWait(discovery, "10.77.0.10"));
    auto units = discovery.getUnits();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].userName(), "Monitor Wedge");
    EXPECT_EQ(units[1].mac(), configB.mac);

    // Set user name: 43 bytes out, the unit's new record back in its place.
    ASSERT_TRUE(renameAndWait(discovery, "10.77.0.11", "Front Fill", VantrelRVX24));
    units = discovery.getUnits();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[1].userName(), "Front Fill");
    EXPECT_EQ(unitB->getState().name, "Front Fill");
    const auto renames = unitB->receivedDiscoveryRequests();
    ASSERT_EQ(renames.size(), 2u);
    const auto expected = makeSetUserNameRequest(VantrelRVX24, "Front Fill");
    EXPECT_EQ(renames[1].bytes, expected);

    // Identify: 12 bytes out, true once written, nothing read.
    EXPECT_TRUE(identifyAndWait(discovery, "10.77.0.10", VantrelRVX16));
    ASSERT_TRUE(eventually([&] { return unitA->countDiscoveryRequests(IdentifyKind) == 1; }, 10s));
    EXPECT_EQ(unitA->receivedDiscoveryRequests().back().bytes, makeIdentifyRequest(VantrelRVX16));

    // Nobody at the address: every command fails at once, the list stays as it was.
    EXPECT_FALSE(identifyAndWait(discovery, "10.77.0.99", VantrelRVX16));
    EXPECT_FALSE(renameAndWait(discovery, "10.77.0.99", "x", VantrelRVX16));
    EXPECT_FALSE(discoverAndWait(discovery, "10.77.0.99"));
    EXPECT_FALSE(discoverAndWait(discovery, "not an address"));
    EXPECT_EQ(discovery.getUnits().size(), 2u);
}

TEST(DiscoveryTest, AReplyLaterThanTheTimeOutIsNoRecord)
{
    // The reply comes long after the 2.5 s time-out, so that giving up at the time-out and
    // waiting for the reply stay apart however loaded the machine is.
    constexpr auto replyDelay = 8s;
    UnitSimulator simulator;
    auto late = unitAt("10.77.0.12", VantrelRVX16, 0x0c);
    late.discoveryReplyDelay = replyDelay;
    auto unit = simulator.addUnit(late);
    simulator.start();

    NetworkDiscovery discovery;
    const auto start = Clock::now();
    EXPECT_FALSE(discoverAndWait(discovery, "10.77.0.12"));
    const auto took = Clock::now() - start;
    EXPECT_EQ(unit->countDiscoveryRequests(DiscoverKind), 1u); // the request arrived; its reply did not in time
    EXPECT_GE(took, 2500ms);
    EXPECT_LT(took, replyDelay - 2s);
    EXPECT_TRUE(discovery.getUnits().empty());
}

TEST(DiscoveryTest, DestroyingDuringTheFirstPassEndsItsProbesAtOnceWithoutASecondPass)
{
    // When the slow unit sends its late reply, as the simulator reports it.
    std::mutex replyLock;
    std::optional<Clock::time_point> slowReplySent;
    UnitSimulator simulator([&](const std::string& line) {
        if (line.find("10.77.0.20") != std::string::npos && line.find("unit record (delayed)") != std::string::npos)
        {
            std::lock_guard<std::mutex> lock(replyLock);
            slowReplySent = Clock::now();
        }
    });
    auto slow = unitAt("10.77.0.20", VantrelRVX16, 0x14);
    slow.discoveryReplyDelay = 20s; // far beyond the request's time-out
    auto secondPassOnly = unitAt("10.77.0.21", VantrelRVX16, 0x15);
    secondPassOnly.answerDiscoveryFrom = 2;
    auto unit20 = simulator.addUnit(slow);
    auto unit21 = simulator.addUnit(secondPassOnly);
    simulator.start();

    CompletionCounter completions;
    auto discovery = std::make_unique<NetworkDiscovery>();
    ASSERT_TRUE(discovery->startScan(completions.callback()));
    ASSERT_TRUE(eventually([&] { return unit20->countDiscoveryRequests(DiscoverKind) == 1; }, scanBound));
    discovery.reset();

    EXPECT_EQ(completions.calls, 1); // the scan ended, and with it the pass's probes
    {
        // It did not wait for the slow probe, whose reply is still far off.
        std::lock_guard<std::mutex> lock(replyLock);
        EXPECT_FALSE(slowReplySent.has_value()) << "the destruction waited for the slow unit's reply";
    }
    // No second pass (the first may have been ended before it reached this address).
    EXPECT_LE(unit21->countDiscoveryRequests(DiscoverKind), 1u);
}

TEST(DiscoveryTest, AfterShutdownEveryRequestFailsAtOnceAndNoScanStarts)
{
    UnitSimulator simulator;
    auto unit = simulator.addUnit(unitAt("10.77.0.20", VantrelRVX16, 0x14));
    simulator.start();
    NetworkDiscovery discovery;
    ASSERT_TRUE(probeAndWait(discovery, "10.77.0.20").has_value());
    discovery.shutdown();
    EXPECT_FALSE(probeAndWait(discovery, "10.77.0.20").has_value());
    EXPECT_FALSE(identifyAndWait(discovery, "10.77.0.20", VantrelRVX16));
    CompletionCounter completions;
    EXPECT_FALSE(discovery.startScan(completions.callback()));
    EXPECT_EQ(unit->countDiscoveryRequests(DiscoverKind), 1u);
    EXPECT_EQ(unit->countDiscoveryRequests(IdentifyKind), 0u);
}

TEST(DiscoveryTest, AtMostItsBoundOfDirectRequestsRunAtOnce)
{
    UnitSimulator simulator;
    auto config = unitAt("10.77.0.20", VantrelRVX16, 0x14);
    config.discoveryReplyDelay = 60s; // every request stays in flight until the shutdown
    auto unit = simulator.addUnit(config);
    simulator.start();

    NetworkDiscovery discovery;
    std::mutex outcomesLock;
    std::vector<bool> outcomes;
    const auto record = [&](const std::optional<DiscoveredUnit>& answered) {
        std::lock_guard<std::mutex> lock(outcomesLock);
        outcomes.push_back(answered.has_value());
    };
    const auto count = [&] {
        std::lock_guard<std::mutex> lock(outcomesLock);
        return outcomes.size();
    };
    for (size_t i = 0; i < NetworkDiscovery::maxDirectInFlight; ++i)
        discovery.probe("10.77.0.20", record);
    ASSERT_TRUE(eventually([&] { return unit->countDiscoveryRequests(DiscoverKind) == NetworkDiscovery::maxDirectInFlight; }, 10s));
    EXPECT_FALSE(probeAndWait(discovery, "10.77.0.20").has_value()); // refused at once, never sent
    EXPECT_FALSE(renameAndWait(discovery, "10.77.0.20", "x", VantrelRVX16));
    EXPECT_EQ(count(), 0u);
    discovery.shutdown();
    ASSERT_TRUE(eventually([&] { return count() == NetworkDiscovery::maxDirectInFlight; }, 10s));
    EXPECT_EQ(unit->countDiscoveryRequests(DiscoverKind), NetworkDiscovery::maxDirectInFlight);
    EXPECT_EQ(unit->countDiscoveryRequests(SetUserNameKind), 0u);
}

TEST(DiscoveryTest, BackgroundReadsHaveABudgetOfTheirOwnAndNeverRefuseAnOperatorsRequest)
{
    UnitSimulator simulator;
    auto config = unitAt("10.77.0.20", VantrelRVX16, 0x14);
    config.discoveryReplyDelay = 60s; // every background read stays in flight until the shutdown
    auto silent = simulator.addUnit(config);
    auto answering = simulator.addUnit(unitAt("10.77.0.21", VantrelRVX16, 0x15));
    simulator.start();

    NetworkDiscovery discovery;
    std::mutex outcomesLock;
    std::vector<bool> outcomes;
    const auto record = [&](const std::optional<DiscoveredUnit>& answered) {
        std::lock_guard<std::mutex> lock(outcomesLock);
        outcomes.push_back(answered.has_value());
    };
    const auto count = [&] {
        std::lock_guard<std::mutex> lock(outcomesLock);
        return outcomes.size();
    };
    using Budget = NetworkDiscovery::Budget;
    for (size_t i = 0; i < NetworkDiscovery::maxBackgroundInFlight; ++i)
        discovery.readRecord("10.77.0.20", Budget::background, record);
    ASSERT_TRUE(eventually([&] { return silent->countDiscoveryRequests(DiscoverKind) == NetworkDiscovery::maxBackgroundInFlight; }, 10s));

    // One more background read is refused at once, never sent.
    std::promise<std::optional<DiscoveredUnit>> refused;
    discovery.readRecord("10.77.0.21", Budget::background, [&](const std::optional<DiscoveredUnit>& r) { refused.set_value(r); });
    EXPECT_FALSE(refused.get_future().get().has_value());
    EXPECT_EQ(answering->countDiscoveryRequests(DiscoverKind), 0u);

    // The operator's requests go out as ever, every one of them.
    const auto checked = [&] {
        std::promise<std::optional<DiscoveredUnit>> answer;
        discovery.readRecord("10.77.0.21", Budget::operatorRequest, [&](const std::optional<DiscoveredUnit>& r) { answer.set_value(r); });
        return answer.get_future().get();
    }();
    ASSERT_TRUE(checked.has_value());
    EXPECT_EQ(checked->deviceId(), idOf(answering->getConfig()));
    EXPECT_TRUE(discovery.getUnits().empty()); // a record read is only reported, never stored
    EXPECT_TRUE(probeAndWait(discovery, "10.77.0.21").has_value());
    EXPECT_TRUE(identifyAndWait(discovery, "10.77.0.21", VantrelRVX16));
    EXPECT_TRUE(renameAndWait(discovery, "10.77.0.21", "Stage Left", VantrelRVX16));
    EXPECT_EQ(answering->countDiscoveryRequests(DiscoverKind), 2u);
    EXPECT_EQ(count(), 0u);

    discovery.shutdown();
    ASSERT_TRUE(eventually([&] { return count() == NetworkDiscovery::maxBackgroundInFlight; }, 10s));
    EXPECT_EQ(silent->countDiscoveryRequests(DiscoverKind), NetworkDiscovery::maxBackgroundInFlight);
}

TEST(DiscoveryTest, ASecondScanListsTheUnitsOfThatScanOnly)
{
    UnitSimulator staying, leaving;
    const auto configA = unitAt("10.77.0.40", VantrelRVX16, 0x28);
    const auto configB = unitAt("10.77.0.41", VantrelRVX24, 0x29);
    auto unitA = staying.addUnit(configA);
    leaving.addUnit(configB);
    staying.start();
    leaving.start();

    NetworkDiscovery discovery;
    CompletionCounter completions;
    ASSERT_TRUE(discovery.startScan(completions.callback()));
    ASSERT_TRUE(waitUntilIdle(discovery, scanBound));
    EXPECT_EQ(ipsOf(discovery.getUnits()), (std::set<std::string> { "10.77.0.40", "10.77.0.41" }));

    // B goes away, C arrives; A stays and must be asked again although it answered last time.
    leaving.stop();
    UnitSimulator arriving;
    const auto configC = unitAt("10.77.0.42", VantrelRVX16, 0x2a);
    auto unitC = arriving.addUnit(configC);
    arriving.start();

    ASSERT_TRUE(discovery.startScan(completions.callback()));
    EXPECT_TRUE(discovery.getUnits().empty()); // emptied when the scan starts
    ASSERT_TRUE(waitUntilIdle(discovery, scanBound));
    ASSERT_TRUE(eventually([&] { return completions.calls == 2; }, 5s));

    const auto units = discovery.getUnits();
    EXPECT_EQ(ipsOf(units), (std::set<std::string> { "10.77.0.40", "10.77.0.42" }));
    ASSERT_EQ(units.size(), 2u);
    for (const auto& unit : units)
        EXPECT_TRUE(unit.mac() == configA.mac || unit.mac() == configC.mac) << unit.deviceId();
    EXPECT_EQ(unitA->countDiscoveryRequests(DiscoverKind), 2u); // once per scan
    EXPECT_EQ(unitC->countDiscoveryRequests(DiscoverKind), 1u);
}

TEST(DiscoveryTest, WithoutALocalAddressTheScanLogsAndCompletesEmpty)
{
    const FreshHome home;
    const auto log = home.log();
#if ! defined(_WIN32)
    // (Windows names the per-user folder whatever HOME says: there each test case runs in a
    // process of its own, with that folder emptied before it.)
    ASSERT_TRUE(log.isAChildOf(juce::File(home.path().string()))) << log.getFullPathName();
#endif
    ASSERT_FALSE(log.exists());

    NetworkDiscovery discovery([] { return std::vector<std::string> {}; });
    CompletionCounter completions;
    ASSERT_TRUE(discovery.startScan(completions.callback()));
    ASSERT_TRUE(waitUntilIdle(discovery, scanBound));
    ASSERT_TRUE(eventually([&] { return completions.calls == 1; }, 5s));
    EXPECT_TRUE(discovery.getUnits().empty());

    juce::StringArray lines;
    log.readLines(lines);
    int entries = 0;
    for (const auto& line : lines)
        entries += line.endsWith("] No IPs assigned to this computer!") ? 1 : 0;
    EXPECT_EQ(entries, 1) << log.getFullPathName();
}

TEST(DiscoveryTest, ARestartedScanEndsTheRunningOneWithoutItsCompletionAndSweepsAgain)
{
    UnitSimulator simulator;
    auto slow = unitAt("10.77.0.5", VantrelRVX16, 0x05);
    slow.discoveryReplyDelay = 1500ms; // keeps the first scan's probe of it in flight
    simulator.addUnit(slow);
    simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    simulator.start();

    NetworkDiscovery discovery;
    CompletionCounter first, second;
    ASSERT_TRUE(discovery.startScan(first.callback()));
    EXPECT_EQ(discovery.lastScanAsked(), 1u);
    ASSERT_TRUE(eventually([&] { return discovery.scanPhase() == NetworkDiscovery::ScanPhase::firstPass; }, 5s));
    ASSERT_TRUE(discovery.restartScan(second.callback()));
    EXPECT_EQ(discovery.lastScanAsked(), 2u);
    EXPECT_FALSE(discovery.isIdle());
    ASSERT_TRUE(eventually([&] { return discovery.scanInPhase() == 2u; }, 5s));
    ASSERT_TRUE(waitUntilIdle(discovery, scanBound));
    ASSERT_TRUE(eventually([&] { return second.calls == 1; }, 5s));
    EXPECT_EQ(first.calls, 0); // ended by the next one: nobody waits for it
    EXPECT_EQ(ipsOf(discovery.getUnits()), (std::set<std::string> { "10.77.0.5", "10.77.0.9" }));

    // Without a scan running, a restart is a start.
    CompletionCounter third;
    ASSERT_TRUE(discovery.restartScan(third.callback()));
    ASSERT_TRUE(waitUntilIdle(discovery, scanBound));
    ASSERT_TRUE(eventually([&] { return third.calls == 1; }, 5s));
    EXPECT_EQ(second.calls, 1);
}
