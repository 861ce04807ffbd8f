// The web remote end to end without a browser: pages as WebSocket clients and raw HTTP requests
// on real sockets, the remote on the controller, simulated units in-process, each test in an
// isolated network namespace. Each test checks what the units receive and what the pages see.

#include "web/AccessGate.h"
#include "web/SessionFile.h"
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
    // The longest a test waits for one condition. It applies to each runUntil call, not to the
    // whole test.
    constexpr auto bound = 20s;
    const std::string code = "24681357";

    class WebRemoteTest : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            // The remote was started on a reference to the controller, so it has to go first.
            remote.reset();
            controller.reset();
        }

        void start(WebServer::Limits limits = {}, const juce::File& sessions = {})
        {
            simulator.start();
            StateTimings sync;
            sync.regularReads = false;
            controller = std::make_unique<UnitController>(queue.executor(), queue.scheduler(), nullptr, quickLinks(), sync,
                                                          records);
            ASSERT_TRUE(controller->scan());
            ASSERT_TRUE(queue.runUntil([&] { return ! controller->isScanning(); }, bound));
            startRemote(limits, sessions);
        }

        // The remote alone, as the program starts it again (the controller stays).
        void startRemote(WebServer::Limits limits = {}, const juce::File& sessions = {})
        {
            remote.reset();
            WebSettings settings;
            settings.enabled = true;
            settings.port = 0; // any free port
            settings.accessCode = code;
            std::string error;
            remote = WebRemote::start(*controller, queue.executor(), settings, error, PresetStore(), limits, sessions);
            ASSERT_NE(remote, nullptr) << error;
        }

        // The records are read again only when a link is verified again, unless a test says so.
        static RecordReadTimings onlyWhenRelinked()
        {
            RecordReadTimings sync;
            sync.regularReads = false;
            return sync;
        }
        RecordReadTimings records = onlyWhenRelinked();

        // What `page` heard first to its sign-in or resume: "session" or "denied"; "" when nothing came.
        std::string accessAnswer(const WebClient& page)
        {
            std::string answer;
            queue.runUntil([&] {
                for (const auto& message : page.received())
                    if (message["type"] == "session" || message["type"] == "denied")
                        answer = message["type"].toString().toStdString();
                return ! answer.empty();
            }, bound);
            return answer;
        }

        // A test that changes a unit waits for this first, since a unit the controller has no link
        // to refuses a page's commands.
        bool runUntilKnown(const UnitConfig& config)
        {
            return queue.runUntil([&] { return controller->knownState(idOf(config)).has_value(); }, bound);
        }

        // A page with a session, watching `unitId`, its state received.
        std::unique_ptr<WebClient> pageWatching(const std::string& unitId)
        {
            // The order matters: without a session, "watch" is denied. The unit list is sent only
            // to a page that has logged in, so its arrival shows that the login worked. These
            // checks are EXPECT because GoogleTest's ASSERT macros need a function that returns
            // void.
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
            // Without a state yet the answer is false, so this can serve as a runUntil condition
            // from the start. Only the newest state counts.
            const auto states = page.ofType("state");
            if (states.empty())
                return false;
            const auto& mutes = states.back()["mutes"];
            // Goes through all channels, not just the muted ones, so an extra mute fails as well.
            // For { 2, 4 }, indexes 1 and 3 must be true and the rest false.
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
        std::unique_ptr<UnitController> controller;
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
    // Each of the nine messages gets one "denied": index 0 is the mute, 1 the watch, 2 the resume,
    // 3 to 7 the wrong codes and 8 the right one.
    ASSERT_TRUE(queue.runUntil([&] { return stranger.ofType("denied").size() == 9; }, bound));
    const auto denied = stranger.ofType("denied");
    EXPECT_EQ(denied[0]["reason"].toString(), "Enter the access code.");
    EXPECT_EQ(denied[2]["reason"].toString(), "Session ended: enter the access code.");
    EXPECT_EQ(denied[3]["reason"].toString(), "Wrong access code.");
    EXPECT_EQ(denied[8]["reason"].toString(), "Too many wrong codes: wait a minute.");
    EXPECT_TRUE(stranger.ofType("units").empty());
    EXPECT_TRUE(stranger.ofType("state").empty());
    // The refused mute must not have reached the unit, and being denied does not cost the page its
    // connection.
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
    controller->carryOut(id, UnitCommand::mute(9, true));
    EXPECT_TRUE(queue.runUntil([&] { return showsMuted(*phone, { 2, 4, 9 }) && showsMuted(*tablet, { 2, 4, 9 }); }, bound));

    // So does the unit's own report, made once our write is on the unit and confirmed (before,
    // that write, still on its way, would overwrite what the unit does).
    ASSERT_TRUE(queue.runUntil([&] { return unit->getState().mutes[8] == 1 && ! controller->awaitsConfirmation(id); }, bound));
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

    // The field's text, as typed, read as the window's knob box reads it: "5" is -5 dB.
    const std::vector<std::pair<std::string, uint8_t>> typed { { "5", 10 }, { "-64,2 dB", 128 } };
    for (size_t i = 0; i < typed.size(); ++i)
    {
        tablet->send(R"({"type":"attenuation","id":")" + id + R"(","db":")" + typed[i].first + "\"}");
        ASSERT_TRUE(queue.runUntil([&] { return controlPackets(*unit).size() == 4 + i; }, bound)) << typed[i].first;
        EXPECT_EQ(controlPackets(*unit).back(), rvx16ControlPacket({ 1, 2, 4, 9 }, typed[i].second)) << typed[i].first;
    }
}

TEST_F(WebRemoteTest, ANameGivenElsewhereShowsOnThePageAndAnotherUnitAtTheAddressIsNotIdentified)
{
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    auto unit = simulator.addUnit(config);
    records.regularReads = true;
    records.readInterval = 200ms;
    start();
    ASSERT_TRUE(runUntilKnown(config));
    const auto id = idOf(config);
    auto phone = pageWatching(id);

    // Another controller renames the unit: its record read again carries the new name.
    auto state = unit->getState();
    state.name = "FOH-Left";
    unit->setState(state);
    EXPECT_TRUE(queue.runUntil([&] { return phone->ofType("units").back()["units"][0]["name"].toString() == "FOH-Left"; }, bound));

    // A spare takes the address: identify is refused and never reaches it.
    simulator.stop();
    UnitSimulator spares;
    auto spare = spares.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x0b));
    spares.start();
    phone->send(R"({"type":"identify","id":")" + id + R"(","ref":7})");
    ASSERT_TRUE(queue.runUntil([&] { return ! phone->ofType("error").empty(); }, bound));
    EXPECT_EQ(phone->ofType("error").back()["message"].toString(), "Another unit answers at 10.77.0.9");
    EXPECT_EQ(static_cast<int>(phone->ofType("error").back()["ref"]), 7);
    EXPECT_EQ(spare->countDiscoveryRequests(IdentifyKind), 0u);
    EXPECT_EQ(phone->ofType("units").back()["units"][0]["name"].toString(), "FOH-Left");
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
        // Typed attenuations the one rule refuses: nothing is sent, the page is told why.
        R"({"type":"attenuation","id":")" + id + R"(","db":"abc","ref":8})",
        R"({"type":"attenuation","id":")" + id + R"(","db":"1e3","ref":9})",
        R"({"type":"attenuation","id":")" + id + R"(","db":"-200","ref":10})",
        R"({"type":"attenuation","id":")" + id + R"(","db":"","ref":11})",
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
    EXPECT_EQ(errors[3]["message"].toString(), "not from 0 to -127.5 dB");
    const char* const typedRefusals[] { "not a number", "no exponent (write the number out)", "at most 127.5 dB", "no number" };
    for (size_t i = 0; i < std::size(typedRefusals); ++i)
    {
        EXPECT_EQ(errors[7 + static_cast<int>(i)]["message"].toString(), typedRefusals[i]);
        EXPECT_EQ(static_cast<int>(errors[7 + static_cast<int>(i)]["ref"]), 8 + static_cast<int>(i));
    }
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
        { "GET /../../etc/passwd HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404 },
        { "GET /etc/passwd HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404 },
        { "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n", 405 },
        { "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nhello", 400 },
        { "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: " + std::string(9000, 'a') + "\r\n\r\n", 431 },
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

TEST_F(WebRemoteTest, ARequestNamingAnotherHostIsRefusedBeforeAnythingElse)
{
    start();
    const auto port = remote->localPort();
    const auto served = ":" + std::to_string(port);
    const auto upgrade = [](const std::string& host, const std::string& origin) {
        return "GET /live HTTP/1.1\r\nHost: " + host + "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
               "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: " + origin + "\r\n\r\n";
    };
    const auto page = [](const std::string& host) { return "GET / HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n"; };
    const auto rebound = "rebind.attacker.example" + served;
    // The computer's own name and its interface's address (10.77.0.1 in the test's namespace).
    const auto computer = juce::SystemStats::getComputerName().toStdString();
    const struct
    {
        std::string request;
        unsigned status;
    } cases[] {
        { page(rebound), 421 },
        { upgrade(rebound, "http://" + rebound), 421 },
        { "GET /nothing HTTP/1.1\r\nHost: " + rebound + "\r\n\r\n", 421 },
        { "POST / HTTP/1.1\r\nHost: " + rebound + "\r\nContent-Length: 5\r\n\r\nhello", 421 },
        { page("127.0.0.1:1"), 421 },
        { "GET / HTTP/1.1\r\nConnection: close\r\n\r\n", 421 },
        { "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: " + rebound + "\r\n\r\n", 421 },
        { page("127.0.0.1" + served), 200 },
        { page("LocalHost" + served), 200 },
        { page("10.77.0.1" + served), 200 },
        { page(computer + served), 200 },
        { page(computer + ".local"), 200 },
        { upgrade("localhost" + served, "http://localhost" + served), 101 },
    };
    for (const auto& c : cases)
    {
        HttpExchange exchange(port, c.request);
        EXPECT_EQ(exchange.response.result_int(), c.status) << c.request.substr(0, 70) << exchange.error.message();
    }
    WebClient refused(port, "http://" + rebound, rebound);
    EXPECT_TRUE(refused.wasRefused());
}

TEST_F(WebRemoteTest, ConnectionsBeyondTheLimitAreClosedAndPagesThatSendTooFastAreAnswered)
{
    WebServer::Limits limits;
    limits.maxConnections = 3;
    limits.messageBurst = 6; // the first page's sign-in, then five
    limits.messagesPerSecond = 0.001;
    start(limits);
    const auto port = remote->localPort();
    const auto signIn = [&](WebClient& page) {
        page.send(R"({"type":"login","code":")" + code + "\"}");
        return accessAnswer(page) == "session";
    };
    std::vector<std::unique_ptr<WebClient>> pages;
    for (int i = 0; i < 3; ++i)
    {
        pages.push_back(std::make_unique<WebClient>(port));
        ASSERT_FALSE(pages.back()->wasRefused());
    }
    ASSERT_TRUE(signIn(*pages[0]));
    ASSERT_TRUE(signIn(*pages[1]));

    // Every place taken: the one without a session makes room for a newcomer.
    pages.push_back(std::make_unique<WebClient>(port));
    EXPECT_FALSE(pages.back()->wasRefused());
    EXPECT_TRUE(queue.runUntil([&] { return pages[2]->isClosed(); }, bound));
    ASSERT_TRUE(signIn(*pages[3]));
    // Every place held by a session: a newcomer is closed.
    WebClient fifth(port);
    EXPECT_TRUE(fifth.wasRefused());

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

// A hung unit (its process frozen) keeps its verified link for seconds: the pages are told at once
// that it is not connected and not answering, and that it is connected again with its first reply.
TEST_F(WebRemoteTest, AHungUnitIsToldNotLinkedAndNotAnsweringUntilItAnswersAgain)
{
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    auto unit = simulator.addUnit(config);
    start();
    ASSERT_TRUE(runUntilKnown(config));
    const auto id = idOf(config);
    ASSERT_TRUE(queue.runUntil([&] { return controller->isConnected(id); }, bound));
    auto phone = pageWatching(id);
    const auto listed = phone->ofType("units").back()["units"];
    ASSERT_EQ(listed.size(), 1);
    EXPECT_TRUE(static_cast<bool>(listed[0]["linked"]));
    EXPECT_TRUE(static_cast<bool>(listed[0]["answering"]));
    const auto lastLink = [&]() -> juce::var {
        const auto links = phone->ofType("link");
        return links.empty() ? juce::var() : links.back();
    };
    const auto toldLink = [&](bool linked, bool answering) {
        const auto link = lastLink();
        return link.isObject() && link["id"].toString() == juce::String(id) && static_cast<bool>(link["linked"]) == linked
               && static_cast<bool>(link["answering"]) == answering;
    };

    unit->injectFault(SimulatedUnit::LinkFault::Freeze);
    ASSERT_TRUE(queue.runUntil([&] { return toldLink(false, false); }, bound));
    EXPECT_TRUE(controller->isLinkVerified(id)) << "not answering, not a lost link";
    // A page that signs in meanwhile lists it so.
    auto tablet = pageWatching(id);
    const auto meanwhile = tablet->ofType("units").back()["units"];
    EXPECT_FALSE(static_cast<bool>(meanwhile[0]["linked"]));
    EXPECT_FALSE(static_cast<bool>(meanwhile[0]["answering"]));

    unit->injectFault(SimulatedUnit::LinkFault::Thaw);
    ASSERT_TRUE(queue.runUntil([&] { return toldLink(true, true); }, bound));
    EXPECT_EQ(unit->acceptedLinks(), 1u);
}

TEST_F(WebRemoteTest, SocketsThatNeverSignInCannotLockAPhoneOut)
{
    WebServer::Limits limits;
    limits.signInTime = std::chrono::hours(1); // only the numbers close them here
    start(limits);
    const auto port = remote->localPort();
    WebClient phone(port);
    phone.send(R"({"type":"login","code":")" + code + "\"}");
    ASSERT_EQ(accessAnswer(phone), "session");
    const auto token = phone.ofType("session").back()["token"].toString().toStdString();

    // Idle TCP connections on every place and more, then WebSockets that never sign in: 32 from
    // one address, then 4 from each of five others. Every newcomer gets in; the oldest go.
    boost::asio::io_context context;
    std::vector<boost::asio::ip::tcp::socket> idle;
    for (int i = 0; i < 40; ++i)
    {
        idle.emplace_back(context);
        idle.back().connect({ boost::asio::ip::make_address("127.0.0.1"), port });
    }
    struct Stranger
    {
        int address;
        std::unique_ptr<WebClient> client;
    };
    std::vector<Stranger> strangers;
    const auto open = [&](int address) {
        strangers.push_back({ address, std::make_unique<WebClient>(port, "", "", "127.0.1." + std::to_string(address)) });
        EXPECT_FALSE(strangers.back().client->wasRefused()) << "from 127.0.1." << address;
    };
    for (int i = 0; i < 32; ++i)
        open(1);
    for (int address = 2; address <= 6; ++address)
        for (int i = 0; i < 4; ++i)
            open(address);
    // At most 4 from one address and 16 in all: the first two addresses' are closed.
    ASSERT_TRUE(queue.runUntil([&] {
        return std::all_of(strangers.begin(), strangers.end(), [](const Stranger& s) { return s.address > 2 || s.client->isClosed(); });
    }, bound));
    EXPECT_FALSE(phone.isClosed());

    // The phone's token resumes its session on a new socket, and a new phone signs in.
    WebClient resumed(port);
    resumed.send(R"({"type":"resume","token":")" + token + "\"}");
    EXPECT_EQ(accessAnswer(resumed), "session");
    WebClient newPhone(port, "", "", "127.0.2.1");
    newPhone.send(R"({"type":"login","code":")" + code + "\"}");
    EXPECT_EQ(accessAnswer(newPhone), "session");
    // The newest strangers stay until their time runs out (one hour here): the two sockets above
    // took the places of the oldest two left, from 127.0.1.3.
    for (const auto& stranger : strangers)
        EXPECT_TRUE(stranger.address <= 3 || ! stranger.client->isClosed()) << "from 127.0.1." << stranger.address;
}

TEST_F(WebRemoteTest, ASocketWithoutASessionIsClosedWhenItsTimeRunsOut)
{
    WebServer::Limits limits;
    limits.signInTime = std::chrono::milliseconds(300);
    start(limits);
    const auto port = remote->localPort();
    WebClient stranger(port);
    WebClient phone(port);
    phone.send(R"({"type":"login","code":")" + code + "\"}");
    ASSERT_EQ(accessAnswer(phone), "session");
    // Opened after the phone signed in, so its time runs out after the phone's would have.
    WebClient later(port);
    EXPECT_TRUE(queue.runUntil([&] { return later.isClosed(); }, bound));
    EXPECT_TRUE(stranger.isClosed());
    EXPECT_FALSE(phone.isClosed());

    // A page whose session ends (a new code) has its time again.
    remote->setAccessCode("13572468");
    EXPECT_TRUE(queue.runUntil([&] { return phone.isClosed(); }, bound));
}

TEST_F(WebRemoteTest, ASessionOutlivesARestartAsAHashInAFileOfItsOwnUntilANewCode)
{
    const auto sessions = juce::File(home.path().string()).getChildFile("VantrelRVXRemote.sessions");
    start({}, sessions);
    std::string token;
    {
        WebClient phone(remote->localPort());
        phone.send(R"({"type":"login","code":")" + code + "\"}");
        ASSERT_EQ(accessAnswer(phone), "session");
        token = phone.ofType("session").back()["token"].toString().toStdString();
    }
    ASSERT_EQ(token.size(), 32u);

    // The file holds the token's hash, never the token, and only its owner may read it.
    const auto text = sessions.loadFileAsString().toStdString();
    EXPECT_EQ(text.find(token), std::string::npos);
    EXPECT_NE(text.find(AccessGate::hashOf(token)), std::string::npos) << text;
#if ! defined(_WIN32)
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(sessions.getFullPathName().toStdString()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
#endif

    // The program starts again: the phone's token resumes its session.
    startRemote({}, sessions);
    WebClient phone(remote->localPort());
    phone.send(R"({"type":"resume","token":")" + token + "\"}");
    EXPECT_EQ(accessAnswer(phone), "session");

    // A new code ends it, in the file too.
    phone.clear();
    remote->setAccessCode("13572468");
    ASSERT_EQ(accessAnswer(phone), "denied");
    EXPECT_TRUE(SessionFile::read(sessions).sessions.empty());
    startRemote({}, sessions);
    WebClient again(remote->localPort());
    again.send(R"({"type":"resume","token":")" + token + "\"}");
    EXPECT_EQ(accessAnswer(again), "denied");
}
