// Links against simulated units. These tests bind 10.77.0.x addresses: they run only inside an
// isolated network namespace (the build registers them through scripts/netns-run).

#include "LinkTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{
    class LinkTest : public ::testing::Test
    {
    protected:
        void SetUp() override { manager->setConnectionStatusCallback(reports.callback()); }

        void TearDown() override
        {
            EXPECT_TRUE(manager->shutdownCommunication());
            simulator.stop();
        }

        std::shared_ptr<SimulatedUnit> serve(const UnitConfig& config) { return simulator.addUnit(config); }

        void startLink(const UnitConfig& config)
        {
            manager->manageCommunicationThread(config.kind, idOf(config), config.ip, macToString(config.mac), Start);
        }

        bool popReport(const UnitConfig& config, CommunicationThread::RawRxPacket& packet, std::chrono::milliseconds timeout)
        {
            return eventually([&] { return manager->popRawRxPacketFromDevice(config.kind, idOf(config), packet); }, timeout);
        }

        UnitSimulator simulator;
        StatusRecorder reports;
        std::shared_ptr<CommunicationThreadManager> manager = std::make_shared<CommunicationThreadManager>();
    };

    RVXPacketTxItem controlState(std::initializer_list<int> mutedChannels, uint8_t attenuation)
    {
        RVXPacketTxItem item {};
        for (int channel : mutedChannels)
            item.mutes[channel - 1] = 1;
        item.attenuation = attenuation;
        item.command = RVXPacketTxItem::ControlState;
        return item;
    }

    RVXPacketTxItem statusRequest()
    {
        RVXPacketTxItem item {};
        item.command = RVXPacketTxItem::StatusRequest;
        return item;
    }
}

TEST_F(LinkTest, VerifiesOnceThenSendsHeldItemsAndQueuesTheStatusReport)
{
    const auto config = unitAt("10.77.0.9", VantrelRVX24, 0x5e);
    auto unit = serve(config);
    simulator.start();

    startLink(config);
    manager->queueRVXPacketTxItemToDevice(config.kind, idOf(config), controlState({ 1, 24 }, 40));
    manager->queueRVXPacketTxItemToDevice(config.kind, idOf(config), statusRequest());
    EXPECT_EQ(manager->getDeviceConnectionStatus(config.kind, idOf(config)), std::optional<bool>(false));

    ASSERT_TRUE(reports.waitFor(idOf(config), true, 1, 3s));
    EXPECT_EQ(manager->getDeviceConnectionStatus(config.kind, idOf(config)), std::optional<bool>(true));

    // Held until the heartbeat reply, then sent: the first packet the unit saw is the heartbeat.
    ASSERT_TRUE(eventually([&] { return unit->countReceived(StatusRequestKind) == 1; }, 1s));
    const auto packets = unit->receivedPackets();
    ASSERT_GE(packets.size(), 3u);
    EXPECT_EQ(packets[0].kind, HeartbeatKind);
    EXPECT_EQ(packets[1].kind, ControlStateKind);
    EXPECT_EQ(packets[2].kind, StatusRequestKind);

    const auto state = unit->getState();
    EXPECT_EQ(state.mutes[0], 1);
    EXPECT_EQ(state.mutes[23], 1);
    EXPECT_EQ(state.mutes[1], 0);
    EXPECT_EQ(state.attenuation, 40);

    CommunicationThread::RawRxPacket report {};
    ASSERT_TRUE(popReport(config, report, 2s));
    ASSERT_EQ(report.length, 37u);
    const auto header = LinkHeader::readFrom(report.data);
    EXPECT_EQ(header.kind, ControlStateKind);
    EXPECT_EQ(header.deviceKind, VantrelRVX24);
    EXPECT_EQ(report.data[12], 1);
    EXPECT_EQ(report.data[35], 1);
    EXPECT_EQ(report.data[36], 40);

    // Later heartbeat replies keep the link verified without another report.
    std::this_thread::sleep_for(2200ms);
    EXPECT_GE(unit->countReceived(HeartbeatKind), 3u);
    EXPECT_EQ(reports.count(idOf(config), true), 1u);
    EXPECT_EQ(reports.count(idOf(config), false), 0u);
    EXPECT_EQ(unit->acceptedLinks(), 1u);
}

TEST_F(LinkTest, UnitClosingTheLinkGivesOneFalseReportAndAnImmediateReconnect)
{
    const auto config = unitAt("10.77.0.10", VantrelRVX16, 0x10);
    auto unit = serve(config);
    simulator.start();
    startLink(config);
    ASSERT_TRUE(reports.waitFor(idOf(config), true, 1, 3s));

    unit->closeLinks();
    ASSERT_TRUE(reports.waitFor(idOf(config), false, 1, 2s));
    const auto lostAt = Clock::now();
    ASSERT_TRUE(eventually([&] { return unit->acceptedLinks() == 2; }, 1s));
    EXPECT_LT(Clock::now() - lostAt, 500ms) << "the new attempt starts at once";

    ASSERT_TRUE(reports.waitFor(idOf(config), true, 2, 3s));
    EXPECT_EQ(reports.count(idOf(config), false), 1u);
}

TEST_F(LinkTest, SilentUnitIsDroppedAfterNineUnansweredHeartbeats)
{
    auto config = unitAt("10.77.0.11", VantrelRVX16, 0x11);
    config.stopHeartbeatRepliesAfter = 1500ms; // answers the first heartbeat only
    auto unit = serve(config);
    simulator.start();
    startLink(config);

    ASSERT_TRUE(reports.waitFor(idOf(config), true, 1, 3s));
    ASSERT_TRUE(reports.waitFor(idOf(config), false, 1, 20s));
    const auto list = reports.forUnit(idOf(config));
    ASSERT_EQ(list.size(), 2u);
    // 1 s to the next heartbeat, then nine 1.5 s reply time-outs.
    const auto silentFor = list[1].when - list[0].when;
    EXPECT_GT(silentFor, 14s);
    EXPECT_LT(silentFor, 16s);
    EXPECT_EQ(unit->countReceived(HeartbeatKind), 10u);
    EXPECT_TRUE(eventually([&] { return unit->acceptedLinks() == 2; }, 1s)) << "reconnects at once; links accepted: " << unit->acceptedLinks();
}

TEST_F(LinkTest, WrongMacNeverVerifiesAndNothingCrossesTheLink)
{
    auto config = unitAt("10.77.0.12", VantrelRVX16, 0x12);
    config.wrongMacInHeartbeatReplies = true;
    config.unsolicitedStatusAfterFirstReply = true;
    auto unit = serve(config);
    simulator.start();
    startLink(config);
    manager->queueRVXPacketTxItemToDevice(config.kind, idOf(config), controlState({ 3 }, 10));

    ASSERT_TRUE(eventually([&] { return unit->countReceived(HeartbeatKind) >= 2; }, 4s));
    std::this_thread::sleep_for(300ms);

    EXPECT_EQ(manager->getDeviceConnectionStatus(config.kind, idOf(config)), std::optional<bool>(false));
    EXPECT_EQ(reports.count(idOf(config), true), 0u);
    EXPECT_EQ(unit->countReceived(ControlStateKind), 0u);
    CommunicationThread::RawRxPacket packet {};
    EXPECT_FALSE(manager->popRawRxPacketFromDevice(config.kind, idOf(config), packet));
}

TEST_F(LinkTest, BadBodyLengthsFailTheLinkButAnOversizedPacketIsOnlyDropped)
{
    auto minusOne = unitAt("10.77.0.13", VantrelRVX16, 0x13);
    minusOne.badBodyLengthAfterFirstReply = -1;
    auto tooLong = unitAt("10.77.0.14", VantrelRVX24, 0x14);
    tooLong.badBodyLengthAfterFirstReply = 897;
    auto oversize = unitAt("10.77.0.15", VantrelRVX16, 0x15);
    oversize.oversizePacketAfterFirstReply = true;

    auto unitMinusOne = serve(minusOne);
    auto unitTooLong = serve(tooLong);
    auto unitOversize = serve(oversize);
    simulator.start();
    for (const auto* config : { &minusOne, &tooLong, &oversize })
        startLink(*config);

    for (const auto* config : { &minusOne, &tooLong })
    {
        ASSERT_TRUE(reports.waitFor(idOf(*config), false, 1, 3s)) << config->ip;
    }
    EXPECT_TRUE(eventually([&] { return unitMinusOne->acceptedLinks() >= 2 && unitTooLong->acceptedLinks() >= 2; }, 1s));

    ASSERT_TRUE(reports.waitFor(idOf(oversize), true, 1, 3s));
    manager->queueRVXPacketTxItemToDevice(oversize.kind, idOf(oversize), statusRequest());
    CommunicationThread::RawRxPacket packet {};
    ASSERT_TRUE(popReport(oversize, packet, 2s));
    EXPECT_EQ(packet.length, 37u) << "the 902-byte packet was dropped, the stream kept in step";
    EXPECT_EQ(reports.count(idOf(oversize), false), 0u);
    EXPECT_EQ(unitOversize->acceptedLinks(), 1u);
}

TEST_F(LinkTest, StopAndShutdownWithTimersPending)
{
    const auto absent = unitAt("10.77.0.20", VantrelRVX16, 0x20); // nothing listens there
    const auto present = unitAt("10.77.0.21", VantrelRVX24, 0x21);
    auto unit = serve(present);
    simulator.start();
    startLink(absent);
    startLink(present);

    // A refused connect reports false and retries every 2 s.
    ASSERT_TRUE(reports.waitFor(idOf(absent), false, 2, 3s));
    ASSERT_TRUE(reports.waitFor(idOf(present), true, 1, 3s));

    auto begin = Clock::now();
    manager->manageCommunicationThread(absent.kind, idOf(absent), "", "", Stop);
    EXPECT_LT(Clock::now() - begin, 1s);
    EXPECT_EQ(manager->getDeviceConnectionStatus(absent.kind, idOf(absent)), std::nullopt);
    const auto falseReports = reports.count(idOf(absent), false);
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(reports.count(idOf(absent), false), falseReports) << "no reconnect after stop";

    begin = Clock::now();
    EXPECT_TRUE(manager->shutdownCommunication());
    EXPECT_LT(Clock::now() - begin, 1s);
    EXPECT_EQ(manager->getWorkerCount(), 0u);
    EXPECT_EQ(manager->getIoThreadCount(), 0u);
    EXPECT_TRUE(manager->shutdownCommunication());
    EXPECT_TRUE(eventually([&] { return unit->openLinks() == 0; }, 1s));
}

TEST_F(LinkTest, ManagerKeepsOneWorkerPerUnitAndOnlyForLinkedKinds)
{
    const auto config = unitAt("10.77.0.30", VantrelRVX16, 0x30);
    auto unit = serve(config);
    simulator.start();

    startLink(config);
    manager->manageCommunicationThread(config.kind, idOf(config), "10.77.0.31", idOf(config), Start);
    EXPECT_EQ(manager->getWorkerCount(), 1u);

    const auto other = unitAt("10.77.0.32", VantrelHX640, 0x32);
    startLink(other);
    EXPECT_EQ(manager->getWorkerCount(), 1u);
    EXPECT_EQ(manager->getDeviceConnectionStatus(other.kind, idOf(other)), std::nullopt);

    manager->manageCommunicationThread(VantrelRVX24, idOf(config), "", "", Stop); // other key
    EXPECT_EQ(manager->getWorkerCount(), 1u);
    CommunicationThread::RawRxPacket packet {};
    EXPECT_FALSE(manager->popRawRxPacketFromDevice(VantrelRVX24, idOf(config), packet));

    ASSERT_TRUE(reports.waitFor(idOf(config), true, 1, 3s));
    EXPECT_EQ(unit->acceptedLinks(), 1u) << "the second Start changed nothing";
    EXPECT_FALSE(manager->popRawRxPacketFromDevice(config.kind, idOf(config), packet));

    manager->manageCommunicationThread(config.kind, idOf(config), "", "", Stop);
    startLink(config);
    EXPECT_EQ(manager->getDeviceConnectionStatus(config.kind, idOf(config)), std::optional<bool>(false));
    ASSERT_TRUE(reports.waitFor(idOf(config), true, 2, 3s));

    EXPECT_EQ(manager->getIoThreadCount(), CommunicationThreadManager::ioThreadCountFor(std::thread::hardware_concurrency()));
    EXPECT_EQ(CommunicationThreadManager::ioThreadCountFor(0), 1u);
    EXPECT_EQ(CommunicationThreadManager::ioThreadCountFor(1), 1u);
    EXPECT_EQ(CommunicationThreadManager::ioThreadCountFor(2), 2u);
    EXPECT_EQ(CommunicationThreadManager::ioThreadCountFor(16), 2u);
}

TEST_F(LinkTest, ManagerRunsAgainAfterShutdownAndStopsAgainWhenDestroyed)
{
    const auto config = unitAt("10.77.0.40", VantrelRVX16, 0x40);
    auto unit = serve(config);
    simulator.start();

    // The verified report is still being delivered on an I/O thread when the owner lets go of the
    // manager: the owner's release must still be the one that destroys it, on the owner's thread.
    manager->setConnectionStatusCallback([record = reports.callback()](VexaDeviceTypes kind, const std::string& id, bool connected) {
        record(kind, id, connected);
        if (connected)
            std::this_thread::sleep_for(300ms);
    });

    EXPECT_TRUE(manager->shutdownCommunication());
    startLink(config);
    EXPECT_EQ(manager->getIoThreadCount(), CommunicationThreadManager::ioThreadCountFor(std::thread::hardware_concurrency()));
    ASSERT_TRUE(reports.waitFor(idOf(config), true, 1, 3s));

    manager.reset(); // must stop the restarted threads and the link
    EXPECT_TRUE(eventually([&] { return unit->openLinks() == 0; }, 1s));
    manager = std::make_shared<CommunicationThreadManager>();
}
