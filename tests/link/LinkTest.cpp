// Links against simulated units. These tests bind 10.77.0.x addresses: they run only inside an
// isolated network namespace (the build registers them through scripts/netns-run).
//
// They wait for states (reports, what a unit received, log entries), never for a fixed time. The
// bounds on those waits are generous, for a loaded machine; where the timing is the behaviour, the
// test checks a lower bound measured between two events, or, with test timing, the difference
// between a short and a long delay.

#include "LinkTestSupport.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/write.hpp>

#if ! defined(_WIN32)
    #include <arpa/inet.h>
    #include <netinet/in.h>
    #include <netinet/tcp.h>
    #include <poll.h>
    #include <sys/socket.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{
    // Long enough for any wait on a loaded machine; a test that needs it has failed anyway.
    constexpr auto patience = 20s;

    class LinkTest : public ::testing::Test
    {
    protected:
        LinkTest()
        {
            manager->setLinkStatusCallback(reports.callback());
            manager->setStateReportCallback(stateRecorder());
        }

        void TearDown() override
        {
            EXPECT_TRUE(manager->shutdown());
            simulator.stop();
        }

        // Replaces the (still unused) manager with one running at `timings`.
        void useTimings(const LinkTimings& timings)
        {
            manager->shutdown();
            manager = std::make_shared<UnitLinkManager>(timings);
            manager->setLinkStatusCallback(reports.callback());
            manager->setStateReportCallback(stateRecorder());
        }

        std::shared_ptr<SimulatedUnit> serve(const UnitConfig& config) { return simulator.addUnit(config); }

        void startLink(const UnitConfig& config, const std::string& name = {})
        {
            manager->start(config.kind, idOf(config), config.ip, macToString(config.mac), name);
        }

        // Serves the unit and starts its link with every step but the heartbeat interval (which
        // paces the verification) long, so that no timer of the link is due before its next
        // heartbeat.
        std::shared_ptr<SimulatedUnit> startIdleLink(const UnitConfig& config)
        {
            LinkTimings timings;
            timings.connectTimeout = timings.heartbeatReplyTimeout = timings.bodyReadTimeout = timings.writeTimeout = 60s;
            timings.fastReconnectDelay = timings.slowReconnectDelay = 60s;
            useTimings(timings);
            auto unit = serve(config);
            simulator.start();
            startLink(config);
            return unit;
        }

        void queue(const UnitConfig& config, const LinkMessage& message)
        {
            manager->send(config.kind, idOf(config), message);
        }

        // Records every state report, by unit.
        StateReportCallback stateRecorder()
        {
            return [this](VexaDeviceTypes kind, const std::string& id, const ControlState& state) {
                std::lock_guard<std::mutex> lock(statesLock);
                states.push_back({ kind, id, state });
            };
        }

        // Waits for the unit's oldest state report not yet taken, and takes it.
        bool popReport(const UnitConfig& config, ControlState& state)
        {
            return eventually([&] {
                std::lock_guard<std::mutex> lock(statesLock);
                const auto found = std::find_if(states.begin(), states.end(), [&](const auto& report) {
                    return report.kind == config.kind && report.id == idOf(config);
                });
                if (found == states.end())
                    return false;
                state = found->state;
                states.erase(found);
                return true;
            }, patience);
        }

        size_t reportedStates(VexaDeviceTypes kind, const std::string& id)
        {
            std::lock_guard<std::mutex> lock(statesLock);
            return static_cast<size_t>(std::count_if(states.begin(), states.end(), [&](const auto& report) {
                return report.kind == kind && report.id == id;
            }));
        }

        static bool waitForEntries(const UnitConfig& config, size_t count)
        {
            return eventually([&] { return LinkLog::entriesFor(config.ip).size() >= count; }, patience);
        }

        const bool freshLog = (LinkLog::clear(), true); // before any thread of the test runs
        UnitSimulator simulator;
        StatusRecorder reports;
        StatusRecorder answering; // the answering callback's reports, where a test sets it
        struct StateReport
        {
            VexaDeviceTypes kind;
            std::string id;
            ControlState state;
        };
        std::mutex statesLock;
        std::vector<StateReport> states;
        std::shared_ptr<UnitLinkManager> manager = std::make_shared<UnitLinkManager>(testTimings());
    };

    LinkMessage controlState(std::initializer_list<int> mutedChannels, uint8_t attenuation)
    {
        ControlState state;
        for (int channel : mutedChannels)
            state = state.withMute(channel, true);
        state.attenuationCode = attenuation;
        return LinkMessage::controlState(state);
    }

    LinkMessage statusRequest()
    {
        return LinkMessage::statusRequest();
    }

    std::vector<Clock::duration> gaps(const std::vector<StatusRecorder::Report>& list)
    {
        std::vector<Clock::duration> result;
        for (size_t i = 1; i < list.size(); ++i)
            result.push_back(list[i].when - list[i - 1].when);
        return result;
    }

    std::vector<StatusRecorder::Report> onlyLost(const std::vector<StatusRecorder::Report>& list)
    {
        std::vector<StatusRecorder::Report> result;
        for (const auto& report : list)
            if (! report.connected)
                result.push_back(report);
        return result;
    }

    // The entry for a link the unit closed: seen by the pending header read as the end of the
    // stream, or as a reset when the unit closed with a heartbeat still unread; a heartbeat written
    // at that very moment may see the reset first.
    bool isLostByClose(const std::string& entry, const std::string& link)
    {
        const std::string read = link + ": lost: Connection closed or reset during header read. (";
        const std::string write = link + ": lost: Connection closed or reset during write. (";
        return entry == read + "End of file)" || entry == read + "Connection reset by peer)"
            || entry == write + "Connection reset by peer)";
    }

#if ! defined(_WIN32)
    // What the blocked-write test below needs (Linux only): POSIX sockets polled by hand, and the
    // worker's socket found among the process's descriptors.

    // A control state whose first 16 mutes carry the bits of `serial`, lowest first.
    LinkMessage numbered(uint16_t serial)
    {
        ControlState state;
        for (int bit = 0; bit < 16; ++bit)
            state = state.withMute(bit + 1, ((serial >> bit) & 1) != 0);
        return LinkMessage::controlState(state);
    }

    size_t serialOf(const std::vector<uint8_t>& packet)
    {
        size_t serial = 0;
        for (size_t bit = 0; bit < 16; ++bit)
            serial |= static_cast<size_t>(packet[kLinkHeaderSize + bit] != 0 ? 1 : 0) << bit;
        return serial;
    }

    // A unit played by the test itself, for what the simulator does not do: stop reading for a
    // while and then go on. Each step gives up after `patience`.
    class HandPlayedUnit
    {
    public:
        explicit HandPlayedUnit(const UnitConfig& unitConfig) : config(unitConfig), acceptor(context), socket(context)
        {
            const tcp::endpoint endpoint(boost::asio::ip::make_address(config.ip), linkPortForDeviceType(config.kind));
            acceptor.open(endpoint.protocol());
            acceptor.set_option(tcp::acceptor::reuse_address(true));
            // A small window and small segments (inherited by the accepted link), so that a link
            // that is not read fills up after a few kilobytes.
            acceptor.set_option(boost::asio::socket_base::receive_buffer_size(4096));
            acceptor.set_option(boost::asio::detail::socket_option::integer<IPPROTO_TCP, TCP_MAXSEG>(536));
            acceptor.bind(endpoint);
            acceptor.listen();
        }

        bool accept()
        {
            if (! readable(acceptor.native_handle(), Clock::now() + patience))
                return false;
            acceptor.accept(socket);
            return true;
        }

        // The next packet, header and body.
        bool readPacket(std::vector<uint8_t>& packet)
        {
            const auto deadline = Clock::now() + patience;
            packet.resize(kLinkHeaderSize);
            if (! readInto(packet.data(), kLinkHeaderSize, deadline))
                return false;
            const auto length = LinkHeader::readFrom(packet.data()).signedBodyLength();
            if (length < 0 || length > static_cast<int32_t>(kMaxLinkBody))
                return false;
            packet.resize(kLinkHeaderSize + static_cast<size_t>(length));
            return readInto(packet.data() + kLinkHeaderSize, static_cast<size_t>(length), deadline);
        }

        void answerHeartbeat() { boost::asio::write(socket, boost::asio::buffer(makeHeartbeatRequest(config.kind, config.mac))); }

    private:
        using tcp = boost::asio::ip::tcp;

        static bool readable(int fd, Clock::time_point deadline)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd entry { fd, POLLIN, 0 };
            return left > 0 && ::poll(&entry, 1, static_cast<int>(left)) > 0;
        }

        bool readInto(uint8_t* destination, size_t count, Clock::time_point deadline)
        {
            for (size_t done = 0; done < count;)
            {
                if (! readable(socket.native_handle(), deadline))
                    return false;
                boost::system::error_code error;
                done += socket.read_some(boost::asio::buffer(destination + done, count - done), error);
                if (error)
                    return false;
            }
            return true;
        }

        const UnitConfig config;
        boost::asio::io_context context;
        tcp::acceptor acceptor;
        tcp::socket socket;
    };

    // The descriptor of this process's socket connected to `ip`:`port` (a worker's link), or -1.
    // It looks through the process's descriptors in /proc.
    int socketConnectedTo(const std::string& ip, uint16_t port)
    {
        const auto address = boost::asio::ip::make_address_v4(ip).to_bytes();
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        {
            const int fd = std::atoi(entry.path().filename().c_str());
            sockaddr_in peer {};
            socklen_t length = sizeof peer;
            if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_family == AF_INET
                && ntohs(peer.sin_port) == port && std::memcmp(&peer.sin_addr, address.data(), address.size()) == 0)
                return fd;
        }
        return -1;
    }

    // Whether the socket would take more bytes now.
    bool takesMore(int fd)
    {
        pollfd entry { fd, POLLOUT, 0 };
        return ::poll(&entry, 1, 0) > 0;
    }
#endif

    struct Finally
    {
        std::function<void()> action;
        ~Finally() { action(); }
    };

    // A one-shot gate between threads.
    class Gate
    {
    public:
        void open()
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                isOpen = true;
            }
            changed.notify_all();
        }

        bool waitOpen(std::chrono::milliseconds timeout)
        {
            std::unique_lock<std::mutex> lock(mutex);
            return changed.wait_for(lock, timeout, [this] { return isOpen; });
        }

    private:
        std::mutex mutex;
        std::condition_variable changed;
        bool isOpen = false;
    };
}

TEST_F(LinkTest, VerifiesOnceThenSendsHeldItemsAndQueuesTheStatusReport)
{
    const auto config = unitAt("10.77.0.9", VantrelRVX24, 0x5e);
    auto unit = serve(config);
    simulator.start();

    startLink(config);
    queue(config, controlState({ 1, 24 }, 40));
    queue(config, statusRequest());
    EXPECT_EQ(manager->linkVerified(config.kind, idOf(config)), std::optional<bool>(false));

    ASSERT_TRUE(reports.waitFor(idOf(config), true, 1, patience));
    EXPECT_EQ(manager->linkVerified(config.kind, idOf(config)), std::optional<bool>(true));

    // Held until the heartbeat reply, then sent: the first packet the unit saw is the heartbeat.
    ASSERT_TRUE(eventually([&] { return unit->countReceived(StatusRequestKind) == 1; }, patience));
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

    ControlState report;
    ASSERT_TRUE(popReport(config, report));
    EXPECT_EQ(report.channels, 24);
    EXPECT_TRUE(report.isMuted(1));
    EXPECT_TRUE(report.isMuted(24));
    EXPECT_FALSE(report.isMuted(2));
    EXPECT_EQ(report.attenuationCode, 40);

    // Later heartbeat replies keep the link verified without another report or log entry.
    ASSERT_TRUE(eventually([&] { return unit->answeredHeartbeats() >= 4; }, patience));
    ASSERT_TRUE(eventually([&] { return unit->countReceived(HeartbeatKind) >= 5; }, patience)) << "the 4th reply was read";
    EXPECT_EQ(reports.count(idOf(config), true), 1u);
    EXPECT_EQ(reports.count(idOf(config), false), 0u);
    EXPECT_EQ(unit->acceptedLinks(), 1u);
    EXPECT_EQ(LinkLog::entriesFor(config.ip), std::vector<std::string> { "Link 10.77.0.9 (RVX24): verified" });
}

// Nothing polls the outgoing queue: an item queued on an idle verified link leaves at once. Every
// step but the heartbeat interval (which paces the verification) is long here, so no timer of the
// link is due before the next heartbeat, 1 s after the reply; the item arrives before it.
TEST_F(LinkTest, ItemQueuedOnAnIdleVerifiedLinkLeavesAtOnce)
{
    const auto config = unitAt("10.77.0.24", VantrelRVX24, 0x24);
    auto unit = startIdleLink(config);
    ASSERT_TRUE(reports.waitFor(idOf(config), true, 1, patience));

    queue(config, controlState({ 2, 17 }, 9));
    ASSERT_TRUE(eventually([&] { return unit->countReceived(ControlStateKind) == 1; }, patience));
    const auto packets = unit->receivedPackets();
    ASSERT_GE(packets.size(), 2u);
    EXPECT_EQ(packets[0].kind, HeartbeatKind);
    EXPECT_EQ(packets[1].kind, ControlStateKind) << "the item came after the next heartbeat";
    const auto state = unit->getState();
    EXPECT_EQ(state.mutes[1], 1);
    EXPECT_EQ(state.mutes[16], 1);
    EXPECT_EQ(state.attenuation, 9);
}

// A status request that may wait costs no write of its own: it leaves behind the link's next
// heartbeat, unless something that may not wait leaves first and takes it along, in order.
TEST_F(LinkTest, ARequestThatMayWaitLeavesWithTheNextHeartbeatOrTheNextWriteInOrder)
{
    const auto config = unitAt("10.77.0.25", VantrelRVX16, 0x25);
    auto unit = startIdleLink(config);
    ASSERT_TRUE(reports.waitFor(idOf(config), true, 1, patience));
    // Answered once the link has written whatever it held until it verified.
    ControlState state;
    queue(config, statusRequest());
    ASSERT_TRUE(popReport(config, state));

    queue(config, LinkMessage::statusRequestThatMayWait());
    ASSERT_TRUE(popReport(config, state));
    auto packets = unit->receivedPackets();
    ASSERT_GE(packets.size(), 4u);
    EXPECT_EQ(packets[2].kind, HeartbeatKind) << "the request left before the next heartbeat";
    EXPECT_EQ(packets[3].kind, StatusRequestKind);

    queue(config, LinkMessage::statusRequestThatMayWait());
    queue(config, controlState({ 3 }, 12));
    ASSERT_TRUE(eventually([&] { return unit->countReceived(ControlStateKind) == 1; }, patience));
    packets = unit->receivedPackets();
    std::vector<uint16_t> kinds;
    for (size_t i = 4; i < packets.size(); ++i)
        if (packets[i].kind != HeartbeatKind)
            kinds.push_back(packets[i].kind);
    EXPECT_EQ(kinds, (std::vector<uint16_t> { StatusRequestKind, ControlStateKind }));
    ASSERT_TRUE(popReport(config, state));
}

#if ! defined(_WIN32)
// A write the unit does not take blocks the writer; the items queued meanwhile wait in the queue,
// and once the unit reads again every item arrives whole, in queue order, exactly once. (Linux
// only: it finds the worker's socket among the process's descriptors, to see it fill up.)
TEST_F(LinkTest, ItemsQueuedDuringABlockedWriteFollowItWholeAndInOrder)
{
    auto timings = testTimings();
    timings.writeTimeout = 60s;          // the blocked write must not fail the link
    timings.heartbeatReplyTimeout = 60s; // nor must the heartbeats held up behind it
    useTimings(timings);
    const auto config = unitAt("10.77.0.25", VantrelRVX16, 0x25);
    HandPlayedUnit unit(config);
    startLink(config);

    ASSERT_TRUE(unit.accept());
    std::vector<uint8_t> packet;
    ASSERT_TRUE(unit.readPacket(packet));
    ASSERT_EQ(packet, makeHeartbeatRequest(config.kind, config.mac));
    unit.answerHeartbeat();
    ASSERT_TRUE(reports.waitFor(idOf(config), true, 1, patience));

    // 740 kB, far more than the unit's small receive buffer and the worker's send buffer take:
    // the worker's socket fills part-way through the first burst, and the second is queued while
    // the write that found it full waits.
    constexpr size_t first = 20000;
    constexpr size_t second = 200;
    for (size_t serial = 0; serial < first; ++serial)
        queue(config, numbered(static_cast<uint16_t>(serial)));
    const int workerSocket = socketConnectedTo(config.ip, linkPortForDeviceType(config.kind));
    ASSERT_GE(workerSocket, 0);
    ASSERT_TRUE(eventually([&] { return ! takesMore(workerSocket); }, patience)) << "the worker's socket filled up";
    for (size_t serial = first; serial < first + second; ++serial)
        queue(config, numbered(static_cast<uint16_t>(serial)));

    std::vector<size_t> serials;
    while (serials.size() < first + second && unit.readPacket(packet))
    {
        const auto header = LinkHeader::readFrom(packet.data());
        ASSERT_EQ(header.magic, kLinkMagic);
        ASSERT_EQ(header.deviceKind, wireDeviceKind(config.kind));
        if (header.kind == HeartbeatKind)
        {
            unit.answerHeartbeat();
            continue;
        }
        ASSERT_EQ(header.kind, ControlStateKind);
        ASSERT_EQ(packet.size(), kLinkHeaderSize + kControlStateBodySize);
        serials.push_back(serialOf(packet));
    }
    ASSERT_EQ(serials.size(), first + second);
    for (size_t i = 0; i < serials.size(); ++i)
        ASSERT_EQ(serials[i], i) << "item " << i;
    EXPECT_EQ(reports.count(idOf(config), false), 0u) << "the link stood throughout";
}
#endif

TEST_F(LinkTest, UnitClosingTheLinkGivesOneFalseReportAnImmediateReconnectAndTwoLogEntries)
{
    // A reconnect that waited for the reconnect delay would take a minute here: "at once" is
    // told apart from it without a tight time limit.
    auto timings = testTimings();
    timings.fastReconnectDelay = 60s;
    timings.slowReconnectDelay = 60s;
    useTimings(timings);

    const auto config = unitAt("10.77.0.10", VantrelRVX16, 0x10);
    auto unit = serve(config);
    simulator.start();
    startLink(config, "Stage-Left");
    ASSERT_TRUE(reports.waitFor(idOf(config), true, 1, patience));

    unit->closeLinks();
    ASSERT_TRUE(reports.waitFor(idOf(config), false, 1, patience));
    ASSERT_TRUE(reports.waitFor(idOf(config), true, 2, patience));
    EXPECT_EQ(unit->acceptedLinks(), 2u);
    EXPECT_EQ(reports.count(idOf(config), false), 1u);

    const auto entries = LinkLog::entriesFor(config.ip);
    ASSERT_EQ(entries.size(), 3u) << "verified, then exactly two for the drop and the reconnect";
    EXPECT_EQ(entries[0], "Link 10.77.0.10 (RVX16, Stage-Left): verified");
    EXPECT_TRUE(isLostByClose(entries[1], "Link 10.77.0.10 (RVX16, Stage-Left)")) << entries[1];
    EXPECT_EQ(entries[2], "Link 10.77.0.10 (RVX16, Stage-Left): verified");
}

// The program's own timing: the heartbeat loss detection is the behaviour under test.
TEST_F(LinkTest, SilentUnitIsDroppedAfterNineUnansweredHeartbeats)
{
    useTimings(LinkTimings {});
    const auto config = unitAt("10.77.0.11", VantrelRVX16, 0x11);
    auto unit = serve(config);
    simulator.start();

    // What the unit had seen when the loss was reported (before the worker reconnects).
    struct AtLoss
    {
        size_t heartbeats = 0;
        size_t answered = 0;
        Clock::time_point lastAnswer;
    };
    auto atLoss = std::make_shared<AtLoss>();
    auto atNotAnswering = std::make_shared<AtLoss>();
    manager->setAnsweringCallback([record = answering.callback(), unit, atNotAnswering](
                                      VexaDeviceTypes kind, const std::string& id, bool answers) {
        if (! answers)
            *atNotAnswering = { unit->countReceived(HeartbeatKind), unit->answeredHeartbeats(), unit->lastHeartbeatAnswer() };
        record(kind, id, answers);
    });
    manager->setLinkStatusCallback([record = reports.callback(), unit, atLoss, first = std::make_shared<bool>(true)](
                                             VexaDeviceTypes kind, const std::string& id, bool connected) {
        if (! connected && *first)
        {
            *first = false;
            *atLoss = { unit->countReceived(HeartbeatKind), unit->answeredHeartbeats(), unit->lastHeartbeatAnswer() };
        }
        record(kind, id, connected);
    });
    startLink(config);

    ASSERT_TRUE(reports.waitFor(idOf(config), true, 1, patience));
    unit->injectFault(SimulatedUnit::LinkFault::StopHeartbeats);
    ASSERT_TRUE(reports.waitFor(idOf(config), false, 1, 40s));

    // The operator learns it long before the link gives up: at the second heartbeat in a row that
    // waited its full reply time, about 4 s after the last reply.
    ASSERT_EQ(answering.count(idOf(config), false), 1u);
    EXPECT_EQ(answering.count(idOf(config), true), 0u) << "the unit never answered again";
    EXPECT_EQ(atNotAnswering->heartbeats - atNotAnswering->answered, 2u);
    const auto untilNotAnswering = answering.forUnit(idOf(config))[0].when - atNotAnswering->lastAnswer;
    EXPECT_GE(untilNotAnswering, 4000ms) << "1 s to the next heartbeat, then two 1.5 s reply times";
    EXPECT_LT(untilNotAnswering, 5500ms) << "a third reply time would end at 5.5 s";
    EXPECT_EQ(atLoss->heartbeats - atLoss->answered, 9u) << "the first unanswered heartbeat and eight re-sends";
    // 1 s to the next heartbeat, then nine 1.5 s reply time-outs; timers never end early.
    const auto silentFor = reports.forUnit(idOf(config))[1].when - atLoss->lastAnswer;
    EXPECT_GE(silentFor, 14500ms);
    EXPECT_LT(silentFor, 14500ms + 5s) << "generous: only a hung worker takes this long";
    ASSERT_TRUE(reports.waitFor(idOf(config), true, 2, patience)) << "reconnects and verifies again";
    EXPECT_EQ(unit->acceptedLinks(), 2u);

    const auto entries = LinkLog::entriesFor(config.ip);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1], "Link 10.77.0.11 (RVX16): not answering");
    EXPECT_EQ(entries[2], "Link 10.77.0.11 (RVX16): lost: Max retries reached in checkHeartbeatReply() (Connection timed out)");
}

// A hung unit (its process frozen): not answering while it is, answering again with its first
// reply, all on the one link, which the link's own rule has no reason to drop meanwhile.
TEST_F(LinkTest, AHungUnitIsNotAnsweringUntilItsFirstReplyOnTheSameLink)
{
    auto timings = testTimings();
    timings.heartbeatReplyTimeout = 1000ms; // the link would give up 9 s after the last reply
    useTimings(timings);
    manager->setAnsweringCallback(answering.callback());
    const auto config = unitAt("10.77.0.12", VantrelRVX16, 0x12);
    auto unit = serve(config);
    simulator.start();
    startLink(config, "Drums");
    ASSERT_TRUE(reports.waitFor(idOf(config), true, 1, patience));
    EXPECT_TRUE(answering.forUnit(idOf(config)).empty()) << "a verified link answers without saying so";

    unit->injectFault(SimulatedUnit::LinkFault::Freeze);
    ASSERT_TRUE(answering.waitFor(idOf(config), false, 1, patience));
    EXPECT_TRUE(manager->linkVerified(config.kind, idOf(config)).value_or(false)) << "the link itself stands";
    unit->injectFault(SimulatedUnit::LinkFault::Thaw);
    ASSERT_TRUE(answering.waitFor(idOf(config), true, 1, patience));

    EXPECT_EQ(unit->acceptedLinks(), 1u);
    EXPECT_EQ(reports.count(idOf(config), false), 0u) << "never lost";
    const auto told = answering.forUnit(idOf(config));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_FALSE(told[0].connected);
    EXPECT_TRUE(told[1].connected);
    EXPECT_EQ(LinkLog::entriesFor(config.ip),
              (std::vector<std::string> { "Link 10.77.0.12 (RVX16, Drums): verified", "Link 10.77.0.12 (RVX16, Drums): not answering",
                                          "Link 10.77.0.12 (RVX16, Drums): answering again" }));
}

TEST_F(LinkTest, WrongMacNeverVerifiesAndNothingCrossesTheLink)
{
    auto config = unitAt("10.77.0.12", VantrelRVX16, 0x12);
    config.wrongMacInHeartbeatReplies = true;
    config.unsolicitedStatusAfterFirstReply = true;
    auto unit = serve(config);
    simulator.start();
    startLink(config);
    queue(config, controlState({ 3 }, 10));

    // Each heartbeat after the first follows a reply time-out, by which time the worker has read
    // the wrong reply before it and the unsolicited report, and the queued item has been held.
    ASSERT_TRUE(eventually([&] { return unit->countReceived(HeartbeatKind) >= 3; }, patience));

    EXPECT_EQ(manager->linkVerified(config.kind, idOf(config)), std::optional<bool>(false));
    EXPECT_EQ(reports.count(idOf(config), true), 0u);
    EXPECT_EQ(unit->countReceived(ControlStateKind), 0u);
    EXPECT_EQ(reportedStates(config.kind, idOf(config)), 0u);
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
        ASSERT_TRUE(reports.waitFor(idOf(*config), false, 1, patience)) << config->ip;
        ASSERT_TRUE(waitForEntries(*config, 2)) << config->ip;
        EXPECT_EQ(LinkLog::entriesFor(config->ip)[1],
                  "Link " + config->ip + " (" + (config->kind == VantrelRVX16 ? "RVX16" : "RVX24")
                      + "): lost: Invalid body size in header read. (Operation canceled)");
    }
    EXPECT_TRUE(eventually([&] { return unitMinusOne->acceptedLinks() >= 2 && unitTooLong->acceptedLinks() >= 2; }, patience));

    ASSERT_TRUE(reports.waitFor(idOf(oversize), true, 1, patience));
    queue(oversize, statusRequest());
    ControlState report;
    ASSERT_TRUE(popReport(oversize, report)) << "the 902-byte packet was dropped, the stream kept in step";
    EXPECT_EQ(reports.count(idOf(oversize), false), 0u);
    EXPECT_EQ(unitOversize->acceptedLinks(), 1u);
}

// A unit that stalls in the middle of a body trips the body-read time-out; one that stops reading
// makes a write block until the write time-out. Either way the link is lost (the log says which
// time-out), the worker reconnects at once, and the heartbeat's own detection, made far longer
// here (0.1 s + 9 x 30 s; "not answering" only after two replies' 30 s), plays no part: filling the
// socket's buffers until a write blocks can take seconds on a loaded machine under Wine.
TEST_F(LinkTest, BodyReadAndWriteTimeOutsFailTheLink)
{
    struct Case
    {
        const char* ip;
        uint8_t macByte;
        bool stallMidBody;
        bool stopReading;
        LinkTimings::Duration timeout;
        const char* lost;
    };
    auto timings = testTimings();
    timings.heartbeatReplyTimeout = std::chrono::milliseconds(30000);
    useTimings(timings);
    const Case cases[] = {
        { "10.77.0.16", 0x16, true, false, timings.bodyReadTimeout,
          "lost: Error during body read. (Operation canceled, body read timed out)" },
        { "10.77.0.17", 0x17, false, true, timings.writeTimeout,
          "lost: Error during header read (socket not closed). (Operation canceled, write timed out)" },
    };

    std::vector<std::pair<UnitConfig, std::shared_ptr<SimulatedUnit>>> units;
    for (const auto& c : cases)
    {
        auto config = unitAt(c.ip, VantrelRVX16, c.macByte);
        config.stallMidBodyAfterFirstReply = c.stallMidBody;
        config.stopReadingAfterFirstReply = c.stopReading;
        units.emplace_back(config, serve(config));
    }
    simulator.start();

    for (size_t i = 0; i < units.size(); ++i)
    {
        const auto& config = units[i].first;
        const auto& c = cases[i];
        startLink(config);
        ASSERT_TRUE(reports.waitFor(idOf(config), true, 1, patience)) << c.ip;
        // Items until the socket's buffers are full and a write blocks: how much the sending side
        // buffers varies (its buffer grows by itself), so the test keeps queueing until the loss.
        const auto giveUp = std::chrono::steady_clock::now() + patience;
        for (int n = 0; c.stopReading && std::chrono::steady_clock::now() < giveUp
                        && ! reports.waitFor(idOf(config), false, 1, std::chrono::milliseconds(10));)
            for (int k = 0; k < 200; ++k, ++n)
                queue(config, controlState({ 1 + n % 16 }, static_cast<uint8_t>(n)));

        ASSERT_TRUE(reports.waitFor(idOf(config), false, 1, patience)) << c.ip;
        const auto list = reports.forUnit(idOf(config));
        EXPECT_GE(list[1].when - list[0].when, c.timeout) << c.ip;
        ASSERT_TRUE(waitForEntries(config, 2)) << c.ip;
        EXPECT_EQ(LinkLog::entriesFor(config.ip)[1], "Link " + config.ip + " (RVX16): " + c.lost);
        EXPECT_TRUE(eventually([&] { return units[i].second->acceptedLinks() >= 2; }, patience)) << c.ip;
    }
}

// With test timing: 0.1 s after each of the first five failed connects, 2 s after each later one,
// and 0.1 s again once a disconnection has been handled. The log holds one entry for a unit that
// stays unreachable within the minute, and one for each verification and loss.
TEST_F(LinkTest, ReconnectBacksOffAfterFiveFailuresAndStartsOverAfterADisconnection)
{
    const auto timings = testTimings();
    const auto fast = timings.fastReconnectDelay;
    const auto slow = timings.slowReconnectDelay;
    const auto config = unitAt("10.77.0.18", VantrelRVX24, 0x18);
    auto unit = serve(config);
    simulator.start();
    unit->setListening(false);
    startLink(config, "FOH");

    ASSERT_TRUE(reports.waitFor(idOf(config), false, 7, patience));
    auto failures = gaps(reports.forUnit(idOf(config)));
    ASSERT_GE(failures.size(), 6u);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_GE(failures[i], fast) << "attempt " << i + 2;
        EXPECT_LT(failures[i], slow) << "attempt " << i + 2;
    }
    EXPECT_GE(failures[5], slow) << "the seventh attempt waits the long delay";
    EXPECT_EQ(LinkLog::entriesFor(config.ip),
              std::vector<std::string> { "Link 10.77.0.18 (RVX24, FOH): unreachable: Connect failed. (Connection refused)" });

    unit->setListening(true);
    ASSERT_TRUE(reports.waitFor(idOf(config), true, 1, patience));
    const auto lostBefore = reports.count(idOf(config), false);

    unit->setListening(false); // drops the link: handled, then at once a refused connect
    ASSERT_TRUE(reports.waitFor(idOf(config), false, lostBefore + 3, patience));
    // Gaps between the loss reports: [lostBefore] from the handled disconnection to the refused
    // attempt made at once, [lostBefore + 1] from that one to the next.
    const auto lossGaps = gaps(onlyLost(reports.forUnit(idOf(config))));
    ASSERT_GE(lossGaps.size(), lostBefore + 2);
    EXPECT_LT(lossGaps[lostBefore], slow) << "no delay before the first attempt after a disconnection";
    EXPECT_GE(lossGaps[lostBefore + 1], fast);
    EXPECT_LT(lossGaps[lostBefore + 1], slow) << "the short delay again";

    const auto entries = LinkLog::entriesFor(config.ip);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], "Link 10.77.0.18 (RVX24, FOH): unreachable: Connect failed. (Connection refused)");
    EXPECT_EQ(entries[1], "Link 10.77.0.18 (RVX24, FOH): verified");
    EXPECT_TRUE(isLostByClose(entries[2], "Link 10.77.0.18 (RVX24, FOH)")) << entries[2];
    EXPECT_EQ(entries[3], "Link 10.77.0.18 (RVX24, FOH): unreachable: Connect failed. (Connection refused)");
}

TEST_F(LinkTest, UnreachableUnitIsLoggedAgainOnceTheIntervalHasPassed)
{
    auto timings = testTimings();
    timings.unreachableLogInterval = 500ms;
    useTimings(timings);
    const auto absent = unitAt("10.77.0.19", VantrelRVX16, 0x19); // nothing listens there
    simulator.start();
    startLink(absent);

    ASSERT_TRUE(waitForEntries(absent, 2));
    // The entries' own stamps lie at least the interval apart.
    const auto first = LinkLog::millisecondsOfDay(absent.ip, 0);
    const auto second = LinkLog::millisecondsOfDay(absent.ip, 1);
    if (second > first) // not across midnight
    {
        EXPECT_GE(second - first, 500);
    }
    EXPECT_EQ(LinkLog::entriesFor(absent.ip)[1], "Link 10.77.0.19 (RVX16): unreachable: Connect failed. (Connection refused)");
}

TEST_F(LinkTest, StopAndShutdownWithTimersPending)
{
    const auto absent = unitAt("10.77.0.20", VantrelRVX16, 0x20); // nothing listens there
    const auto present = unitAt("10.77.0.21", VantrelRVX24, 0x21);
    auto unit = serve(present);
    simulator.start();
    startLink(absent);
    startLink(present);

    // A refused connect reports false and retries after the reconnect delay.
    ASSERT_TRUE(reports.waitFor(idOf(absent), false, 2, patience));
    ASSERT_TRUE(reports.waitFor(idOf(present), true, 1, patience));

    // Both calls return once the work is done, well before their 5 s and 2 s limits.
    auto begin = Clock::now();
    manager->stop(absent.kind, idOf(absent));
    EXPECT_LT(Clock::now() - begin, 4s);
    EXPECT_EQ(manager->linkVerified(absent.kind, idOf(absent)), std::nullopt);
    const auto falseReports = reports.count(idOf(absent), false);
    // Short, bounded wait for what must not happen: five reconnect delays without an attempt.
    EXPECT_FALSE(reports.waitFor(idOf(absent), false, falseReports + 1, 5 * testTimings().fastReconnectDelay))
        << "no reconnect after stop";

    begin = Clock::now();
    EXPECT_TRUE(manager->shutdown());
    EXPECT_LT(Clock::now() - begin, 4s);
    EXPECT_EQ(manager->linkCount(), 0u);
    EXPECT_EQ(manager->ioThreadCount(), 0u);
    EXPECT_TRUE(manager->shutdown());
    EXPECT_TRUE(eventually([&] { return unit->openLinks() == 0; }, patience));
}

// A disconnection is being reported (the status callback holds the worker's strand) when stop() is
// called: stop() must wait for it and tear the link down after it, so that it returns with nothing
// left running and no reconnect to follow.
TEST_F(LinkTest, StopWaitsForADisconnectionBeingHandled)
{
    const auto config = unitAt("10.77.0.22", VantrelRVX16, 0x22);
    auto unit = serve(config);
    simulator.start();

    Gate verified, reportingLoss, release, stopReturned;
    boost::asio::io_context context;
    auto work = boost::asio::make_work_guard(context);
    std::vector<std::thread> ioThreads;
    const Finally joinIoThreads { [&] {
        release.open();
        work.reset();
        context.stop();
        for (auto& thread : ioThreads)
            thread.join();
    } };
    for (int i = 0; i < 2; ++i)
        ioThreads.emplace_back([&context] { context.run(); });

    auto worker = std::make_shared<UnitLink>(context, idOf(config), idOf(config), config.ip,
                                             linkPortForDeviceType(config.kind), config.kind, "", testTimings());
    worker->setLinkStatusCallback([&](VexaDeviceTypes, const std::string&, bool connected) {
        if (connected)
        {
            verified.open();
            return;
        }
        reportingLoss.open();
        release.waitOpen(patience);
    });
    worker->start();
    ASSERT_TRUE(verified.waitOpen(patience));

    unit->closeLinks();
    ASSERT_TRUE(reportingLoss.waitOpen(patience));
    bool returnedWhileReporting = false;
    std::thread releaser([&] {
        // Short, bounded wait for what must not happen.
        returnedWhileReporting = stopReturned.waitOpen(300ms);
        release.open();
    });
    worker->stop();
    stopReturned.open();
    releaser.join();

    EXPECT_FALSE(returnedWhileReporting) << "stop() returned while the worker was still handling the disconnection";
    EXPECT_FALSE(worker->isRunning());
    EXPECT_FALSE(eventually([&] { return unit->acceptedLinks() > 1; }, 5 * testTimings().fastReconnectDelay))
        << "no reconnect after stop";
}

TEST_F(LinkTest, ManagerKeepsOneWorkerPerUnitAndOnlyForLinkedKinds)
{
    const auto config = unitAt("10.77.0.30", VantrelRVX16, 0x30);
    auto unit = serve(config);
    simulator.start();

    startLink(config);
    manager->start(config.kind, idOf(config), "10.77.0.31", idOf(config));
    EXPECT_EQ(manager->linkCount(), 1u);

    const auto other = unitAt("10.77.0.32", VantrelHX640, 0x32);
    startLink(other);
    EXPECT_EQ(manager->linkCount(), 1u);
    EXPECT_EQ(manager->linkVerified(other.kind, idOf(other)), std::nullopt);

    manager->stop(VantrelRVX24, idOf(config)); // other key
    EXPECT_EQ(manager->linkCount(), 1u);
    EXPECT_EQ(manager->linkVerified(VantrelRVX24, idOf(config)), std::nullopt);

    ASSERT_TRUE(reports.waitFor(idOf(config), true, 1, patience));
    EXPECT_EQ(unit->acceptedLinks(), 1u) << "the second Start changed nothing";
    EXPECT_EQ(reportedStates(config.kind, idOf(config)), 0u);

    manager->stop(config.kind, idOf(config));
    startLink(config);
    EXPECT_EQ(manager->linkVerified(config.kind, idOf(config)), std::optional<bool>(false));
    ASSERT_TRUE(reports.waitFor(idOf(config), true, 2, patience));

    EXPECT_EQ(manager->ioThreadCount(), 1u) << "one I/O thread serves every link";
}

TEST_F(LinkTest, ManagerRunsAgainAfterShutdownAndStopsAgainWhenDestroyed)
{
    const auto config = unitAt("10.77.0.40", VantrelRVX16, 0x40);
    auto unit = serve(config);
    simulator.start();

    // The verified report is still being delivered on an I/O thread when the owner lets go of the
    // manager: the owner's release must still be the one that destroys it, on the owner's thread.
    // (The pause widens that window; the test waits for nothing with it.)
    manager->setLinkStatusCallback([record = reports.callback()](VexaDeviceTypes kind, const std::string& id, bool connected) {
        record(kind, id, connected);
        if (connected)
            std::this_thread::sleep_for(300ms);
    });

    EXPECT_TRUE(manager->shutdown());
    startLink(config);
    EXPECT_EQ(manager->ioThreadCount(), 1u);
    ASSERT_TRUE(reports.waitFor(idOf(config), true, 1, patience));

    manager.reset(); // must stop the restarted thread and the link
    EXPECT_TRUE(eventually([&] { return unit->openLinks() == 0; }, patience));
    manager = std::make_shared<UnitLinkManager>(testTimings());
}
