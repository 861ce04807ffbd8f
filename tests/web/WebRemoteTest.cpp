// The web remote end to end without a browser: pages as WebSocket clients and raw HTTP requests
// on real sockets, the remote on the controller, simulated units in-process, each test in an
// isolated network namespace. Each test checks what the units receive and what the pages see.

#include "web/WebRemote.h"

#include "support/ControllerTestSupport.h"
#include "support/PrivateHome.h"
#include "support/SimulatedUnits.h"
#include "support/TaskQueue.h"
#include "support/WebClient.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
    constexpr auto bound = 20s;
    const std::string code = "24681357";

    class WebRemoteTest : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            remote.reset();
            controller.reset();
        }

        void start(WebServer::Limits limits = {})
        {
            simulator.start();
            UnitStateSync sync;
            sync.regularReads = false;
            controller = std::make_unique<RemoteController>(queue.executor(), queue.scheduler(), nullptr, quickLinks(), sync);
            ASSERT_TRUE(controller->scan());
            ASSERT_TRUE(queue.runUntil([&] { return ! controller->isScanning(); }, bound));
            WebSettings settings;
            settings.enabled = true;
            settings.port = 0; // any free port
            settings.accessCode = code;
            std::string error;
            remote = WebRemote::start(*controller, queue.executor(), settings, error, PresetStore(), limits);
            ASSERT_NE(remote, nullptr) << error;
        }

        bool runUntilKnown(const UnitConfig& config)
        {
            return queue.runUntil([&] { return controller->knownState(idOf(config)).has_value(); }, bound);
        }

        // A page with a session, watching `unitId`, its state received.
        std::unique_ptr<WebClient> pageWatching(const std::string& unitId)
        {
            auto page = std::make_unique<WebClient>(remote->localPort());
            page->send(R"({"type":"login","code":")" + code + "\"}");
            EXPECT_TRUE(queue.runUntil([&] { return ! page->ofType("units").empty(); }, bound));
            page->send(R"({"type":"watch","id":")" + unitId + "\"}");
            EXPECT_TRUE(queue.runUntil([&] { return ! page->ofType("state").empty(); }, bound));
            return page;
        }

        // Whether `page` was last pushed a state of `unitId` with exactly the channels `muted`.
        static bool showsMuted(const WebClient& page, const std::vector<int>& muted)
        {
            const auto states = page.ofType("state");
            if (states.empty())
                return false;
            const auto& mutes = states.back()["mutes"];
            for (int channel = 1; channel <= mutes.size(); ++channel)
            {
                const bool expected = std::find(muted.begin(), muted.end(), channel) != muted.end();
                if (static_cast<bool>(mutes[channel - 1]) != expected)
                    return false;
            }
            return true;
        }

        PrivateHome home;
        TaskQueue queue;
        UnitSimulator simulator;
        std::unique_ptr<RemoteController> controller;
        std::unique_ptr<WebRemote> remote;
    };
}

TEST_F(WebRemoteTest, NothingIsShownOrObeyedWithoutTheCodeAndWrongCodesAreLimited)
{
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    auto unit = simulator.addUnit(config);
    start();
    ASSERT_TRUE(runUntilKnown(config));

    WebClient stranger(remote->localPort());
    stranger.send(R"({"type":"mute","id":")" + idOf(config) + R"(","channel":4,"muted":true})");
    stranger.send(R"({"type":"watch","id":")" + idOf(config) + "\"}");
    stranger.send(R"({"type":"resume","token":"0123456789abcdef0123456789abcdef"})");
    for (int i = 0; i < 5; ++i)
        stranger.send(R"({"type":"login","code":"11112222"})");
    stranger.send(R"({"type":"login","code":")" + code + "\"}"); // right, but after five wrong ones
    ASSERT_TRUE(queue.runUntil([&] { return stranger.ofType("denied").size() == 9; }, bound));
    const auto denied = stranger.ofType("denied");
    EXPECT_EQ(denied[0]["reason"].toString(), "Enter the access code.");
    EXPECT_EQ(denied[2]["reason"].toString(), "Session ended: enter the access code.");
    EXPECT_EQ(denied[3]["reason"].toString(), "Wrong access code.");
    EXPECT_EQ(denied[8]["reason"].toString(), "Too many wrong codes: wait a minute.");
    EXPECT_TRUE(stranger.ofType("units").empty());
    EXPECT_TRUE(stranger.ofType("state").empty());
    EXPECT_TRUE(controlPackets(*unit).empty());
    EXPECT_FALSE(stranger.isClosed());
}

TEST_F(WebRemoteTest, APagesChangeReachesTheUnitAndEveryChangeReachesEveryPageWatchingIt)
{
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    config.mutes[1] = 1; // channel 2
    config.attenuation = 40;
    auto unit = simulator.addUnit(config);
    auto other = unitAt("10.77.0.10", VantrelRVX24, 0x0a);
    simulator.addUnit(other);
    start();
    ASSERT_TRUE(runUntilKnown(config));
    const auto id = idOf(config);
    const auto selectedBefore = controller->selectedUnit()->deviceId();

    auto phone = pageWatching(id);
    auto tablet = pageWatching(id);
    const auto units = phone->ofType("units").back()["units"];
    ASSERT_EQ(units.size(), 2);
    EXPECT_EQ(units[0]["id"].toString(), juce::String(id));
    EXPECT_EQ(units[0]["ip"].toString(), "10.77.0.9");
    EXPECT_EQ(units[1]["model"].toString(), "RVX24");
    EXPECT_TRUE(showsMuted(*phone, { 2 }));

    // The phone toggles channel 4: exactly that state on the wire, and both pages show it.
    phone->send(R"({"type":"mute","id":")" + id + R"(","channel":4,"muted":true,"ref":1})");
    ASSERT_TRUE(queue.runUntil([&] { return controlPackets(*unit).size() == 1; }, bound));
    EXPECT_EQ(controlPackets(*unit).back(), rvx16ControlPacket({ 2, 4 }, 40));
    EXPECT_TRUE(queue.runUntil([&] { return ! phone->ofType("done").empty(); }, bound));
    EXPECT_TRUE(queue.runUntil([&] { return showsMuted(*phone, { 2, 4 }) && showsMuted(*tablet, { 2, 4 }); }, bound));

    // A change made in the window shows on both pages.
    controller->setMute(id, 9, true);
    EXPECT_TRUE(queue.runUntil([&] { return showsMuted(*phone, { 2, 4, 9 }) && showsMuted(*tablet, { 2, 4, 9 }); }, bound));

    // So does the unit's own report.
    auto state = unit->getState();
    state.mutes[0] = 1;
    unit->setState(state);
    unit->sendStatusReports();
    EXPECT_TRUE(queue.runUntil([&] { return showsMuted(*phone, { 1, 2, 4, 9 }) && showsMuted(*tablet, { 1, 2, 4, 9 }); }, bound));

    // Attenuation to the nearest step; the page's choice never moves the window's selection.
    tablet->send(R"({"type":"attenuation","id":")" + id + R"(","db":-20.3})");
    ASSERT_TRUE(queue.runUntil([&] { return controlPackets(*unit).size() == 3; }, bound));
    EXPECT_EQ(controlPackets(*unit).back(), rvx16ControlPacket({ 1, 2, 4, 9 }, 41));
    EXPECT_EQ(controller->selectedUnit()->deviceId(), selectedBefore);
}

TEST_F(WebRemoteTest, AChangeThatNoReportShowsIsAnsweredSentNotConfirmedAndNeverDone)
{
    // The unit keeps its state whatever it is sent: every report shows the change undone.
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    config.ignoreControlStates = true;
    auto unit = simulator.addUnit(config);
    start();
    ASSERT_TRUE(runUntilKnown(config));
    const auto id = idOf(config);
    auto page = pageWatching(id);

    page->send(R"({"type":"mute","id":")" + id + R"(","channel":4,"muted":true,"ref":1})");
    ASSERT_TRUE(queue.runUntil([&] { return ! page->ofType("error").empty(); }, bound));
    const auto error = page->ofType("error").front();
    EXPECT_EQ(error["message"].toString(), "sent, not confirmed");
    EXPECT_EQ(static_cast<int>(error["ref"]), 1);
    EXPECT_EQ(controlPackets(*unit).size(), 2u); // the change and its one re-send
    for (const auto& done : page->ofType("done"))
        EXPECT_NE(static_cast<int>(done["ref"]), 1); // the watch's has none
}

TEST_F(WebRemoteTest, ABadMessageIsAnsweredAndChangesNothingForAnyPage)
{
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    auto unit = simulator.addUnit(config);
    auto unlinkedConfig = unitAt("10.77.0.10", VantrelRVX16, 0x0a);
    unlinkedConfig.wrongMacInHeartbeatReplies = true;
    auto unlinked = simulator.addUnit(unlinkedConfig);
    start();
    ASSERT_TRUE(runUntilKnown(config));
    const auto id = idOf(config);
    auto page = pageWatching(id);
    auto bystander = pageWatching(id);

    const std::vector<std::string> bad {
        "not json",
        R"({"type":"mute","id":")" + id + R"(","channel":17,"muted":true,"ref":1})", // beyond an RVX16
        R"({"type":"mute","id":")" + id + R"(","channel":4,"muted":"yes","ref":2})",
        R"({"type":"attenuation","id":")" + id + R"(","db":-300,"ref":3})",
        R"({"type":"mute","id":"02:77:00:00:00:50","channel":4,"muted":true,"ref":4})", // not listed
        R"({"type":"mute","id":")" + idOf(unlinkedConfig) + R"(","channel":4,"muted":true,"ref":5})",
        R"({"type":"recall","name":"../../etc/passwd","ref":6})",
    };
    for (const auto& text : bad)
        page->send(text);
    page->send(R"({"type":"mute","id":")" + id + R"(","channel":6,"muted":true,"ref":7})"); // the rest were read
    ASSERT_TRUE(queue.runUntil([&] { return controlPackets(*unit).size() == 1; }, bound));
    EXPECT_EQ(controlPackets(*unit).front(), rvx16ControlPacket({ 6 }, 0));
    EXPECT_TRUE(controlPackets(*unlinked).empty());
    ASSERT_TRUE(queue.runUntil([&] { return page->ofType("error").size() == bad.size(); }, bound));
    const auto errors = page->ofType("error");
    EXPECT_EQ(errors[1]["message"].toString(), "channel 17 of a unit of 16 channels");
    EXPECT_EQ(errors[4]["message"].toString(), "unit not listed");
    EXPECT_EQ(errors[5]["message"].toString(), "unit not linked");
    EXPECT_EQ(static_cast<int>(errors[5]["ref"]), 5);
    EXPECT_TRUE(queue.runUntil([&] { return showsMuted(*bystander, { 6 }); }, bound));
    EXPECT_TRUE(bystander->ofType("error").empty());
    EXPECT_FALSE(page->isClosed());
}

TEST_F(WebRemoteTest, ServesOnlyItsPageWithItsHeadersAndRefusesForeignOriginsAndOversizeRequests)
{
    start();
    const auto port = remote->localPort();

    HttpExchange page(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    ASSERT_FALSE(page.error) << page.error.message();
    EXPECT_EQ(page.response.result_int(), 200);
    EXPECT_NE(page.response.body().find("app.js"), std::string::npos);
    const auto header = [&](const char* name) { return std::string(page.response[name]); };
    EXPECT_NE(header("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
    EXPECT_EQ(header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(header("X-Frame-Options"), "DENY");

    const struct
    {
        std::string request;
        unsigned status;
    } cases[] {
        { "GET /../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", 404 },
        { "GET /etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", 404 },
        { "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405 },
        { "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", 400 },
        { "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(9000, 'a') + "\r\n\r\n", 431 },
        { "GET /live HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
          "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
          "Origin: http://attacker.example\r\n\r\n", 403 },
    };
    for (const auto& c : cases)
    {
        HttpExchange exchange(port, c.request);
        EXPECT_EQ(exchange.response.result_int(), c.status) << c.request.substr(0, 60) << exchange.error.message();
    }

    // The page's own origin is let in.
    WebClient own(port, "http://127.0.0.1:" + std::to_string(port));
    EXPECT_FALSE(own.wasRefused());
}

TEST_F(WebRemoteTest, ConnectionsBeyondTheLimitAreClosedAndPagesThatSendTooFastAreAnswered)
{
    WebServer::Limits limits;
    limits.maxConnections = 3;
    limits.messageBurst = 5;
    limits.messagesPerSecond = 0.001;
    start(limits);
    const auto port = remote->localPort();
    std::vector<std::unique_ptr<WebClient>> pages;
    for (int i = 0; i < 3; ++i)
    {
        pages.push_back(std::make_unique<WebClient>(port));
        ASSERT_FALSE(pages.back()->wasRefused());
    }
    WebClient fourth(port);
    EXPECT_TRUE(fourth.wasRefused());

    // Once one closes, its place is free again.
    pages.pop_back();
    ASSERT_TRUE(queue.runUntil([&] {
        WebClient again(port);
        return ! again.wasRefused();
    }, bound));

    for (int i = 0; i < 8; ++i)
        pages[0]->send(R"({"type":"login","code":"00000000"})");
    ASSERT_TRUE(queue.runUntil([&] { return pages[0]->ofType("denied").size() + pages[0]->ofType("error").size() == 8; }, bound));
    EXPECT_EQ(pages[0]->ofType("denied").size(), 5u);
    EXPECT_EQ(pages[0]->ofType("error")[0]["message"].toString(), "too many messages: slow down");
}
