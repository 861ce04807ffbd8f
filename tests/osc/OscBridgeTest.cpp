// Show control end to end without a window: OSC senders on real sockets, the bridge on the
// controller, simulated units in-process, each test in an isolated network namespace. Each test
// checks what the units receive and what the senders get back.

#include "osc/OscBridge.h"
#include "presets/PresetStore.h"
#include "supervision/SystemEditing.h"
#include "protocol/LinkProtocol.h"

#include "support/ControllerTestSupport.h"
#include "support/OscClient.h"
#include "support/PrivateHome.h"
#include "support/SimulatedUnits.h"
#include "support/TaskQueue.h"
#include "support/Wine.h"

#include <gtest/gtest.h>

#include <limits>

using namespace std::chrono_literals;

namespace
{
    constexpr auto bound = 20s;

    class OscBridgeTest : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            bridge.reset();
            editing.reset();
            supervisor.reset();
            controller.reset();
        }

        // `system`: the program's system is in the file and supervised, as in the program.
        void start(OscSettings settings = {}, std::optional<SystemModel> system = std::nullopt)
        {
            simulator.start();
            // Without regular reads: each status request these tests count is one they caused.
            StateTimings sync;
            sync.regularReads = false;
            controller = std::make_unique<UnitController>(queue.executor(), queue.scheduler(), nullptr, quickLinks(), sync,
                                                          records);
            std::optional<SystemAccess> access;
            if (system)
            {
                ASSERT_EQ(SystemStore().save(*system), "");
                supervisor = std::make_unique<SystemSupervisor>(*controller, queue.scheduler());
                supervisor->setSystem(*system);
                editing = std::make_unique<SystemEditing>(*supervisor, *controller, queue.executor());
                access.emplace(SystemAccess { *supervisor, *editing });
            }
            ASSERT_TRUE(controller->scan());
            ASSERT_TRUE(queue.runUntil([&] { return ! controller->isScanning(); }, bound));
            settings.enabled = true;
            settings.port = 0; // any free port
            std::string error;
            bridge = OscBridge::start(*controller, queue.executor(), settings, error, PresetStore(), access);
            ASSERT_NE(bridge, nullptr) << error;
        }

        bool runUntilKnown(const UnitConfig& config)
        {
            return queue.runUntil([&] { return controller->knownState(idOf(config)).has_value(); }, bound);
        }

        bool runUntilReceived(const OscClient& client, const OscMessage& message)
        {
            return queue.runUntil([&] { return client.hasReceived(message); }, bound);
        }

        // The records are read again only when a link is verified again, unless a test says so.
        static RecordReadTimings onlyWhenRelinked()
        {
            RecordReadTimings sync;
            sync.regularReads = false;
            return sync;
        }

        RecordReadTimings records = onlyWhenRelinked();
        PrivateHome home;
        TaskQueue queue;
        UnitSimulator simulator;
        std::unique_ptr<UnitController> controller;
        std::unique_ptr<SystemSupervisor> supervisor;
        std::unique_ptr<SystemEditing> editing;
        std::unique_ptr<OscBridge> bridge;
    };
}

TEST_F(OscBridgeTest, EachAddressReachesTheUnitAndEveryChangeIsReportedWhoeverMadeIt)
{
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    config.mutes[1] = 1;
    config.attenuation = 40;
    auto unit = simulator.addUnit(config);
    UnitSimulator leaving;
    leaving.addUnit(unitAt("10.77.0.11", VantrelRVX16, 0x0b));
    leaving.start();
    start();
    ASSERT_TRUE(runUntilKnown(config));
    ASSERT_TRUE(queue.runUntil([&] { return controller->isLinkVerified(idOf(unitAt("10.77.0.11", VantrelRVX16, 0x0b))); }, bound));
    OscClient desk;
    const auto port = bridge->localPort();

    desk.send({ "/rvx/units", {} }, port);
    ASSERT_TRUE(runUntilReceived(desk, { "/rvx/unit", { std::string("10.77.0.9"), std::string("RVX16"),
                                                        std::string("Unit 10.77.0.9"), int32_t(1) } }));

    const auto at = [](const std::string& leaf) { return "/rvx/10.77.0.9/" + leaf; };
    // Every channel that changes is reported; all of a step's reports are awaited, so that none
    // of them is still in flight when the next step clears what the desk received.
    std::vector<OscMessage> allMuted, allUnmuted;
    for (int channel = 1; channel <= 16; ++channel)
    {
        if (channel != 4)
            allMuted.push_back({ at("mute/" + std::to_string(channel)), { int32_t(1) } });
        allUnmuted.push_back({ at("mute/" + std::to_string(channel)), { int32_t(0) } });
    }
    struct Step
    {
        OscMessage sent;
        std::vector<uint8_t> atUnit;
        std::vector<OscMessage> reported;
    };
    const std::vector<Step> steps {
        { { at("mute/4"), { int32_t(1) } }, rvx16ControlPacket({ 2, 4 }, 40), { { at("mute/4"), { int32_t(1) } } } },
        { { at("mute/2"), { false } }, rvx16ControlPacket({ 4 }, 40), { { at("mute/2"), { int32_t(0) } } } },
        { { at("attenuation"), { -64.2f } }, rvx16ControlPacket({ 4 }, 128), { { at("attenuation"), { -64.0f } } } },
        { { at("mute/all"), { int32_t(1) } }, rvx16ControlPacket({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }, 128), allMuted },
        { { at("mute/all"), { int32_t(0) } }, rvx16ControlPacket({}, 128), allUnmuted },
        // A value between steps goes to the nearest, as typed into the knob; a tie toward 0 dB.
        { { at("attenuation"), { -20.3f } }, rvx16ControlPacket({}, 41), { { at("attenuation"), { -20.5f } } } },
        { { at("attenuation"), { -0.3f } }, rvx16ControlPacket({}, 1), { { at("attenuation"), { -0.5f } } } },
        { { at("attenuation"), { -127.4f } }, rvx16ControlPacket({}, 255), { { at("attenuation"), { -127.5f } } } },
        { { at("attenuation"), { -20.25f } }, rvx16ControlPacket({}, 40), { { at("attenuation"), { -20.0f } } } },
        // A string is read as a value typed into the knob's box: with or without its '-'.
        { { at("attenuation"), { std::string("20,5 dB") } }, rvx16ControlPacket({}, 41), { { at("attenuation"), { -20.5f } } } },
        { { at("attenuation"), { std::string("-64.2") } }, rvx16ControlPacket({}, 128), { { at("attenuation"), { -64.0f } } } },
    };
    for (size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE(steps[i].sent.address);
        desk.clear();
        desk.send(steps[i].sent, port);
        ASSERT_TRUE(queue.runUntil([&] { return controlPackets(*unit).size() == i + 1; }, bound));
        EXPECT_EQ(controlPackets(*unit).back(), steps[i].atUnit);
        for (const auto& message : steps[i].reported)
            EXPECT_TRUE(runUntilReceived(desk, message)) << message.address;
    }
    // The window's change is reported too, and only what changed: the reply to a later request
    // comes after every report of the change.
    desk.clear();
    controller->carryOut(idOf(config), UnitCommand::mute(9, true));
    EXPECT_TRUE(runUntilReceived(desk, { at("mute/9"), { int32_t(1) } }));
    desk.send({ "/rvx/units", {} }, port);
    ASSERT_TRUE(queue.runUntil([&] { return ! desk.receivedAt("/rvx/unit").empty(); }, bound));
    for (const auto& message : desk.received())
        EXPECT_TRUE(message.address == at("mute/9") || message.address == "/rvx/unit") << message.address;

    // So is the unit's own report, made once our write is on the unit and confirmed (before,
    // that write, still on its way, would overwrite what the unit does).
    ASSERT_TRUE(queue.runUntil([&] { return unit->getState().mutes[8] == 1 && ! controller->awaitsConfirmation(idOf(config)); }, bound));
    auto state = unit->getState();
    state.mutes[9] = 1;
    unit->setState(state);
    unit->sendStatusReports();
    EXPECT_TRUE(runUntilReceived(desk, { at("mute/10"), { int32_t(1) } }));

    ASSERT_TRUE(queue.runUntil([&] { return ! controller->awaitsConfirmation(idOf(config)); }, bound));
    const auto requests = unit->countReceived(StatusRequestKind);
    desk.send({ at("refresh"), {} }, port);
    desk.send({ at("identify"), {} }, port);
    ASSERT_TRUE(queue.runUntil([&] { return unit->countDiscoveryRequests(IdentifyKind) == 1; }, bound));
    ASSERT_TRUE(queue.runUntil([&] { return unit->countReceived(StatusRequestKind) >= requests + 1; }, bound));
    EXPECT_EQ(unit->countReceived(StatusRequestKind), requests + 1);

    // A scan keeps the unit that answers, link and all; the one that is gone is reported.
    leaving.stop();
    desk.send({ "/rvx/scan", {} }, port);
    ASSERT_TRUE(queue.runUntil([&] { return controller->isScanning(); }, bound));
    ASSERT_TRUE(queue.runUntil([&] { return ! controller->isScanning(); }, bound));
    EXPECT_TRUE(runUntilReceived(desk, { "/rvx/10.77.0.11/link", { int32_t(0) } }));
    EXPECT_TRUE(desk.receivedAt(at("link")).empty());
}

TEST_F(OscBridgeTest, ANameGivenElsewhereGoesOutAndAnotherUnitAtTheAddressIsNotIdentified)
{
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    auto unit = simulator.addUnit(config);
    records.regularReads = true;
    records.readInterval = 200ms;
    start();
    ASSERT_TRUE(queue.runUntil([&] { return controller->isLinkVerified(idOf(config)); }, bound));
    OscClient desk;
    const auto port = bridge->localPort();
    desk.send({ "/rvx/units", {} }, port);
    ASSERT_TRUE(queue.runUntil([&] { return ! desk.receivedAt("/rvx/unit").empty(); }, bound));

    // Another controller renames the unit: its record read again carries the new name.
    auto state = unit->getState();
    state.name = "FOH-Left";
    unit->setState(state);
    EXPECT_TRUE(runUntilReceived(desk, { "/rvx/10.77.0.9/name", { std::string("FOH-Left") } }));
    EXPECT_EQ(desk.receivedAt("/rvx/10.77.0.9/name").size(), 1u);

    // A spare takes the address: identify is refused and never reaches it.
    simulator.stop();
    UnitSimulator spares;
    auto spare = spares.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x0b));
    spares.start();
    desk.send({ "/rvx/10.77.0.9/identify", {} }, port);
    EXPECT_TRUE(runUntilReceived(desk, { "/rvx/10.77.0.9/error", { std::string("Another unit answers at 10.77.0.9") } }));
    EXPECT_EQ(spare->countDiscoveryRequests(IdentifyKind), 0u);
    EXPECT_EQ(desk.receivedAt("/rvx/10.77.0.9/name").size(), 1u); // the spare's name never goes out
}

TEST_F(OscBridgeTest, OnlyAllowedSendersAreObeyedAndRepliesGoToThemAndTheFeedbackTarget)
{
    if (runningUnderWine())
        GTEST_SKIP() << "Wine binds a datagram socket asked for an interface's address to every address, so "
                        "the desk's datagrams leave from the loopback address";
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    auto unit = simulator.addUnit(config);
    OscClient watcher; // the fixed feedback target
    OscSettings settings;
    // The desk's address is one of the namespace's local ones but no interface's own: Wine binds a
    // datagram socket asked for an interface's address to every address, and its datagrams then
    // leave from the loopback address.
    settings.allowedSenders = { "10.77.0.3" };
    settings.feedbackTarget = "127.0.0.1:" + std::to_string(watcher.port());
    start(settings);
    ASSERT_TRUE(runUntilKnown(config));
    const auto port = bridge->localPort();

    OscClient stranger("127.0.0.1"); // loopback, but not on the list
    OscClient desk("10.77.0.3");
    stranger.send({ "/rvx/10.77.0.9/mute/3", { int32_t(1) } }, port);
    desk.send({ "/rvx/10.77.0.9/mute/5", { int32_t(1) } }, port);
    ASSERT_TRUE(queue.runUntil([&] { return controlPackets(*unit).size() == 1; }, bound));
    EXPECT_EQ(controlPackets(*unit).front(), rvx16ControlPacket({ 5 }, 0));
    EXPECT_TRUE(runUntilReceived(desk, { "/rvx/10.77.0.9/mute/5", { int32_t(1) } }));
    EXPECT_TRUE(runUntilReceived(watcher, { "/rvx/10.77.0.9/mute/5", { int32_t(1) } }));
    EXPECT_TRUE(stranger.received().empty());
}

TEST_F(OscBridgeTest, BadInputSendsNothingToAnyUnitAndRefusedChangesAnswerAnError)
{
    const auto refusedAttenuation = [](const OscMessage::Argument& value, const std::string& reason) {
        return std::pair<OscMessage, OscMessage> { { "/rvx/10.77.0.9/attenuation", { value } },
                                                   { "/rvx/10.77.0.9/error", { "attenuation not changed: " + reason } } };
    };
    // Each refused attenuation is answered with its reason; nothing reaches the unit.
    const std::vector<std::pair<OscMessage, OscMessage>> refused {
        refusedAttenuation(-200.0f, "not from 0 to -127.5 dB"),
        refusedAttenuation(5.0f, "not from 0 to -127.5 dB"),
        refusedAttenuation(std::numeric_limits<float>::quiet_NaN(), "not a number"),
        refusedAttenuation(std::string("abc"), "not a number"),
        refusedAttenuation(std::string("1e3"), "no exponent (write the number out)"),
        refusedAttenuation(std::string("+5"), "no + sign (20 and -20 both mean -20 dB)"),
        refusedAttenuation(std::string("-200"), "at most 127.5 dB"),
        refusedAttenuation(std::string("-12 dBx"), "nothing but dB after the number"),
    };
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    auto unit = simulator.addUnit(config);
    auto unlinkedConfig = unitAt("10.77.0.10", VantrelRVX16, 0x0a);
    unlinkedConfig.wrongMacInHeartbeatReplies = true;
    auto unlinked = simulator.addUnit(unlinkedConfig);
    start();
    ASSERT_TRUE(runUntilKnown(config));
    OscClient desk;
    const auto port = bridge->localPort();

    const std::vector<OscMessage> bad {
        { "/rvx/10.77.0.9/mute/17", { int32_t(1) } }, // beyond an RVX16's channels
        { "/rvx/10.77.0.9/mute/4", { std::string("on") } },
        { "/rvx/10.77.0.9/mute/4", { int32_t(3) } },
        { "/rvx/10.77.0.9/attenuation", {} },
        { "/rvx/10.77.0.9/volume", { 1.0f } },
        { "/rvx/10.77.0.50/mute/4", { int32_t(1) } }, // not listed
        { "/rvx/10.77.0.10/mute/4", { int32_t(1) } }, // listed, never linked
    };
    for (const auto& message : bad)
        desk.send(message, port);
    for (const auto& [message, error] : refused)
        desk.send(message, port);
    desk.sendRaw({ '/', 'r', 'v', 'x', 0, 0, 0, 0, ',', 'i', 0, 0 }, port); // its int is missing
    desk.send({ "/rvx/10.77.0.9/mute/6", { int32_t(1) } }, port);          // proves the rest were read

    ASSERT_TRUE(queue.runUntil([&] { return controlPackets(*unit).size() == 1; }, bound));
    EXPECT_EQ(controlPackets(*unit).front(), rvx16ControlPacket({ 6 }, 0));
    EXPECT_TRUE(controlPackets(*unlinked).empty());
    EXPECT_TRUE(runUntilReceived(desk, { "/rvx/10.77.0.50/error", { std::string("unit not listed") } }));
    EXPECT_TRUE(runUntilReceived(desk, { "/rvx/10.77.0.10/error", { std::string("unit not linked") } }));
    for (const auto& [message, error] : refused)
        EXPECT_TRUE(runUntilReceived(desk, error)) << std::get<std::string>(error.arguments[0]);
    EXPECT_EQ(desk.receivedAt("/rvx/10.77.0.9/error").size(), refused.size()); // none for the rest
    // Without a system, its messages are answered so.
    desk.send({ "/rvx/system/state", {} }, port);
    EXPECT_TRUE(runUntilReceived(desk, { "/rvx/error", { std::string(OscSystem::noSystem) } }));
    EXPECT_EQ(controlPackets(*unit).size(), 1u);
}

TEST_F(OscBridgeTest, AChangeForAUnitWhoseStateIsNotKnownWaitsForItsReport)
{
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    config.ignoreStatusRequests = true;
    config.attenuation = 12;
    auto unit = simulator.addUnit(config);
    start();
    ASSERT_TRUE(queue.runUntil([&] { return controller->isLinkVerified(idOf(config)); }, bound));
    OscClient desk;

    desk.send({ "/rvx/10.77.0.9/mute/3", { int32_t(1) } }, bridge->localPort());
    // Asked twice (once linked, once for the change) and still silent: nothing may go out yet.
    ASSERT_TRUE(queue.runUntil([&] { return unit->countReceived(StatusRequestKind) == 2; }, bound));
    EXPECT_TRUE(controlPackets(*unit).empty());
    unit->sendStatusReports();
    ASSERT_TRUE(queue.runUntil([&] { return controlPackets(*unit).size() == 1; }, bound));
    EXPECT_EQ(controlPackets(*unit).front(), rvx16ControlPacket({ 3 }, 12));
    EXPECT_TRUE(runUntilReceived(desk, { "/rvx/10.77.0.9/mute/3", { int32_t(1) } }));
    // No report confirms it: the desk is told, never that it was done.
    EXPECT_TRUE(runUntilReceived(desk, { "/rvx/10.77.0.9/error", { std::string("sent, not confirmed") } }));
}

TEST_F(OscBridgeTest, APresetRecallSendsEachLinkedUnitItsStoredStateAndSaysHowManyWentOut)
{
    auto linkedConfig = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    auto linked = simulator.addUnit(linkedConfig);
    auto unlinkedConfig = unitAt("10.77.0.10", VantrelRVX16, 0x0a);
    unlinkedConfig.wrongMacInHeartbeatReplies = true;
    auto unlinked = simulator.addUnit(unlinkedConfig);
    start();
    ASSERT_TRUE(runUntilKnown(linkedConfig));

    // Stored under other names and addresses: units are matched by MAC.
    Preset preset;
    preset.name = "Doors";
    for (const auto& [mac, muted] : std::vector<std::pair<std::string, int>> {
             { idOf(linkedConfig), 5 }, { idOf(unlinkedConfig), 6 }, { "00:1a:2b:3c:4d:77", 7 } })
    {
        Preset::Unit unit;
        unit.mac = mac;
        unit.name = "Old name";
        unit.ip = "10.77.0.200";
        unit.state = ControlState {}.withMute(muted, true).withAttenuationDb(-10.0);
        preset.units.push_back(unit);
    }
    const PresetStore store;
    ASSERT_EQ(store.save(preset, false), "");
    ASSERT_TRUE(store.fileFor("Broken").replaceWithText("{ not json"));
    OscClient desk;
    const auto port = bridge->localPort();

    desk.send({ "/rvx/preset/recall", { std::string("Broken") } }, port);
    desk.send({ "/rvx/preset/recall", { std::string("Missing") } }, port);
    desk.send({ "/rvx/preset/recall", { std::string("Doors") } }, port);
    ASSERT_TRUE(runUntilReceived(desk, { "/rvx/preset/recalled", { std::string("Doors"), int32_t(1) } }));
    ASSERT_TRUE(queue.runUntil([&] { return controlPackets(*linked).size() == 1; }, bound));
    EXPECT_EQ(controlPackets(*linked).front(), rvx16ControlPacket({ 5 }, 20));
    EXPECT_TRUE(controlPackets(*unlinked).empty());
    const auto errors = desk.receivedAt("/rvx/error");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(std::get<std::string>(errors[0].arguments.at(0)).find("Broken\": not JSON"), std::string::npos);
    EXPECT_NE(std::get<std::string>(errors[1].arguments.at(0)).find("no preset"), std::string::npos);
    EXPECT_EQ(store.fileFor("Broken").loadFileAsString(), "{ not json");

    // A recall that sends no unit its state is an error, not "recalled, 0 units".
    Preset elsewhere;
    elsewhere.name = "Elsewhere";
    elsewhere.units = { preset.units[1], preset.units[2] }; // not linked, absent
    ASSERT_EQ(store.save(elsewhere, false), "");
    desk.clear();
    desk.send({ "/rvx/preset/recall", { std::string("Elsewhere") } }, port);
    ASSERT_TRUE(queue.runUntil([&] { return ! desk.receivedAt("/rvx/error").empty(); }, bound));
    EXPECT_EQ(desk.receivedAt("/rvx/error").front().arguments,
              (std::vector<OscMessage::Argument> { std::string("preset \"Elsewhere\": nothing sent: none of its 2 units is "
                                                      "here and linked (1 not linked, 1 absent)") }));
    EXPECT_TRUE(desk.receivedAt("/rvx/preset/recalled").empty());
    EXPECT_TRUE(controlPackets(*unlinked).empty());
}

// A hung unit (its process frozen) keeps its link for seconds: show control learns at once that it
// is not connected, and that it is again with its first reply.
TEST_F(OscBridgeTest, AHungUnitsLinkIsReportedZeroAndOneAgainWhenItAnswers)
{
    auto unit = simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    start();
    const auto id = idOf(unit->getConfig());
    ASSERT_TRUE(queue.runUntil([&] { return controller->isConnected(id); }, bound));
    OscClient desk;
    const auto port = bridge->localPort();
    const auto listed = [](int32_t linked) {
        return OscMessage { "/rvx/unit", { std::string("10.77.0.9"), std::string("RVX16"), std::string("Unit 10.77.0.9"), linked } };
    };
    desk.send({ "/rvx/units", {} }, port); // the desk becomes a target
    ASSERT_TRUE(runUntilReceived(desk, listed(1)));

    unit->injectFault(SimulatedUnit::LinkFault::Freeze);
    ASSERT_TRUE(runUntilReceived(desk, { "/rvx/10.77.0.9/link", { int32_t(0) } }));
    EXPECT_TRUE(controller->isLinkVerified(id)) << "not answering, not a lost link";
    desk.clear();
    desk.send({ "/rvx/units", {} }, port);
    ASSERT_TRUE(runUntilReceived(desk, listed(0)));

    unit->injectFault(SimulatedUnit::LinkFault::Thaw);
    ASSERT_TRUE(runUntilReceived(desk, { "/rvx/10.77.0.9/link", { int32_t(1) } }));
    desk.clear();
    desk.send({ "/rvx/units", {} }, port);
    ASSERT_TRUE(runUntilReceived(desk, listed(1)));
    EXPECT_EQ(unit->acceptedLinks(), 1u);
}

TEST_F(OscBridgeTest, TheSystemIsToldEditedAndItsAlertsGoOut)
{
    auto subLConfig = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    simulator.addUnit(subLConfig);
    auto strayConfig = unitAt("10.77.0.12", VantrelRVX16, 0x12);
    simulator.addUnit(strayConfig);
    const auto subL = idOf(subLConfig);
    const auto stray = idOf(strayConfig);
    const std::string subR = "00:1a:2b:3c:4d:0a"; // never powered
    SystemModel system;
    system.units.resize(2);
    system.units[0].mac = subL;
    system.units[0].role = "Sub L";
    system.units[1].mac = subR;
    system.units[1].role = "Sub R";
    start({}, system);
    ASSERT_TRUE(runUntilKnown(subLConfig));
    OscClient desk;
    const auto port = bridge->localPort();
    const auto unitRow = [](const std::string& role, const std::string& mac, const std::string& ip, const char* state) {
        return OscMessage { "/rvx/system/unit", { role, mac, ip, std::string(state) } };
    };

    // Sub R goes missing once the grace after the first scan is over: an alert to the desk.
    desk.send({ "/rvx/system/state", {} }, port);
    ASSERT_TRUE(runUntilReceived(desk, unitRow("Sub L", subL, "10.77.0.9", "present")));
    ASSERT_TRUE(runUntilReceived(desk, { "/rvx/alert", { std::string("Sub R"), subR, std::string(""), std::string("missing") } }));
    desk.clear();
    desk.send({ "/rvx/system/state", {} }, port);
    ASSERT_TRUE(runUntilReceived(desk, unitRow("Sub R", subR, "", "missing")));
    EXPECT_FALSE(desk.hasReceived(unitRow("", stray, "10.77.0.12", "unexpected"))) << "only expected units are told";

    // Edits: one the system refuses, one it takes, and the swap that gives Sub R's role to the
    // unit that is there.
    desk.send({ "/rvx/system/role", { stray, std::string("Front") } }, port);
    ASSERT_TRUE(queue.runUntil([&] { return desk.receivedAt("/rvx/error").size() == 1; }, bound));
    desk.send({ "/rvx/system/channel", { subL, int32_t(3), std::string("Kick") } }, port);
    ASSERT_TRUE(runUntilReceived(desk, { "/rvx/system/changed", {} }));
    EXPECT_EQ(supervisor->system().find(subL)->channelNames[2], "Kick");
    EXPECT_EQ(std::get<SystemModel>(SystemStore().load()).find(subL)->channelNames[2], "Kick") << "in the file";
    desk.clear();
    desk.send({ "/rvx/system/replace", { std::string("Sub R"), stray } }, port);
    ASSERT_TRUE(runUntilReceived(desk, { "/rvx/system/changed", {} }));
    desk.send({ "/rvx/system/state", {} }, port);
    ASSERT_TRUE(runUntilReceived(desk, unitRow("Sub R", stray, "10.77.0.12", "present")));

    // A unit that did not come back different has nothing to restore or keep.
    desk.send({ "/rvx/10.77.0.9/restore", {} }, port);
    ASSERT_TRUE(runUntilReceived(desk, { "/rvx/10.77.0.9/error", { std::string("it did not come back different") } }));
    desk.send({ "/rvx/10.77.0.99/keep", {} }, port);
    ASSERT_TRUE(runUntilReceived(desk, { "/rvx/10.77.0.99/error", { std::string("unit not listed") } }));
}
