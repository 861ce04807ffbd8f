// The preset dialogs' contents: the name rule as the operator types, and the recall plan with
// its confirmation, for readable and unreadable presets.

#include "UiTestSupport.h"

#include "ui/MessageThread.h"
#include "ui/PresetFlows.h"
#include "ui/PresetScreens.h"
#include "ui/TextFieldScreens.h"

#include "protocol/LinkProtocol.h"
#include "support/PrivateHome.h"
#include "support/SimulatedUnits.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
    // Hosts a screen the way a dialog window does: as the content of a modal top-level parent.
    template <typename Screen>
    struct ModalHost
    {
        juce::Component window;
        Screen& screen;
        int result = -1;

        explicit ModalHost(Screen& content) : screen(content)
        {
            window.setSize(screen.getWidth(), screen.getHeight());
            window.addAndMakeVisible(screen);
            window.enterModalState(false, juce::ModalCallbackFunction::create([this](int r) { result = r; }));
        }
        ~ModalHost()
        {
            if (window.isCurrentlyModal())
                window.exitModalState(0);
            pumpMessages(20ms);
        }
        bool ended() { return pumpMessagesUntil([this] { return result != -1; }, 5s); }
        // Nothing ended the modal state: give a wrong exit the time to show.
        bool stillOpen()
        {
            pumpMessages(50ms);
            return result == -1;
        }
    };

    // The outcome a flow ends with; the runners below answer every dialog at once.
    juce::String outcomeOf(const std::function<void(PresetFlows::Done)>& flow)
    {
        std::optional<juce::String> outcome;
        flow([&outcome](const juce::String& text) { outcome = text; });
        return outcome.value_or("<the flow did not end>");
    }

    Preset::Unit storedUnit(const std::string& mac, const std::string& name)
    {
        Preset::Unit unit;
        unit.mac = mac;
        unit.name = name;
        unit.ip = "10.77.0.9";
        return unit;
    }
}

TEST(PresetScreensTest, ANameIsCheckedBeforeTheDialogEnds)
{
    for (const auto* bad : { "", " Doors", ".hidden" })
    {
        TextFieldScreen screen(TextFieldScreens::presetName());
        ModalHost<TextFieldScreen> host(screen);
        screen.field.setText(bad, false);
        screen.accept();
        EXPECT_TRUE(host.stillOpen()) << bad;
        EXPECT_NE(screen.getProblem(), "") << bad;
    }
    TextFieldScreen screen(TextFieldScreens::presetName());
    ModalHost<TextFieldScreen> host(screen);
    screen.field.setText("Doors 1", false);
    screen.accept();
    ASSERT_TRUE(host.ended());
    EXPECT_EQ(host.result, 1);
    EXPECT_EQ(screen.getAcceptedText(), "Doors 1");
}

TEST(PresetScreensTest, TheRecallPlanShowsEachUnitAndRecallAsksOnceMore)
{
    PrivateHome home;
    const PresetStore store;
    Preset doors;
    doors.name = "Doors";
    doors.units = { storedUnit("00:1a:2b:3c:4d:09", "Stage Left"), storedUnit("00:1a:2b:3c:4d:0a", "Stage Right"),
                    storedUnit("00:1a:2b:3c:4d:0b", "Fills") };
    Preset gone;
    gone.name = "Gone";
    gone.units = { storedUnit("00:1a:2b:3c:4d:0b", "Fills") };
    ASSERT_EQ(store.save(doors, false), "");
    ASSERT_EQ(store.save(gone, false), "");
    ASSERT_TRUE(store.fileFor("Broken").replaceWithText("{ \"format\": 3"));

    // Here and linked, here and not linked, absent: as the controller would plan it.
    const auto planner = [](const Preset& preset) {
        std::vector<PresetActions::PlannedUnit> plan;
        for (const auto& unit : preset.units)
        {
            const auto presence = unit.mac.back() == '9' ? PresetActions::Presence::linked
                                  : unit.mac.back() == 'a' ? PresetActions::Presence::notLinked
                                                           : PresetActions::Presence::absent;
            plan.push_back({ unit, presence, unit.mac });
        }
        return plan;
    };
    PresetRecallScreen screen(store, planner);
    ModalHost<PresetRecallScreen> host(screen);
    EXPECT_FALSE(screen.canRecall()); // nothing chosen yet

    screen.choose("Broken");
    EXPECT_TRUE(screen.getDetails().contains("cannot be read: not JSON")) << screen.getDetails();
    EXPECT_FALSE(screen.canRecall());
    screen.recall();
    EXPECT_TRUE(host.stillOpen());

    screen.choose("Gone"); // its only unit is absent: nothing to send
    EXPECT_TRUE(screen.getDetails().contains("Fills  00:1a:2b:3c:4d:0b:  absent")) << screen.getDetails();
    EXPECT_FALSE(screen.canRecall());

    screen.choose("Doors");
    const auto details = screen.getDetails();
    EXPECT_TRUE(details.contains("Stage Left  00:1a:2b:3c:4d:09:  here and linked")) << details;
    EXPECT_TRUE(details.contains("Stage Right  00:1a:2b:3c:4d:0a:  here, not linked")) << details;
    EXPECT_TRUE(details.contains("Fills  00:1a:2b:3c:4d:0b:  absent")) << details;
    ASSERT_TRUE(screen.canRecall());

    // The first press asks; Back returns to the plan; asked again and confirmed, the dialog ends.
    screen.recall();
    EXPECT_TRUE(screen.isConfirming());
    EXPECT_TRUE(screen.getDetails().contains("live audio changes"));
    EXPECT_TRUE(host.stillOpen());
    screen.cancel();
    EXPECT_FALSE(screen.isConfirming());
    EXPECT_TRUE(host.stillOpen());
    screen.recall();
    screen.recall();
    ASSERT_TRUE(host.ended());
    EXPECT_EQ(host.result, 1);
    EXPECT_EQ(screen.getChosenName(), "Doors");
    ASSERT_TRUE(screen.getPlan().has_value());
    EXPECT_EQ(screen.getPlan()->size(), 3u);
}

// The flows as the window runs them, against two simulated units (one whose link never verifies),
// with the operator's answers played by the dialog runner.
TEST(PresetFlowsTest, SaveAsksBeforeReplacingAndRecallSendsTheLinkedUnitItsStoredState)
{
    PrivateHome home;
    UnitSimulator simulator;
    auto linked = simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    auto unverifiedConfig = unitAt("10.77.0.10", VantrelRVX16, 0x0a);
    unverifiedConfig.wrongMacInHeartbeatReplies = true;
    auto unverified = simulator.addUnit(unverifiedConfig);
    simulator.start();
    UnitController controller(MessageThread::executor(), MessageThread::scheduler());
    ASSERT_TRUE(controller.scan());
    const auto linkedId = idOf(linked->getConfig());
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! controller.isScanning() && controller.knownState(linkedId).has_value(); }, 30s));
    const PresetStore store;

    // The operator's answers, in order: each names the dialog it expects and what it does.
    std::vector<std::pair<juce::String, std::function<int(juce::Component&)>>> answers;
    std::vector<juce::String> titles;
    const PresetFlows::DialogRunner runner = [&](std::unique_ptr<juce::Component> content, const juce::String& title,
                                                 std::function<void(int, juce::Component&)> ended) {
        titles.push_back(title);
        int result = 0;
        if (! answers.empty())
        {
            auto answer = answers.front();
            answers.erase(answers.begin());
            EXPECT_EQ(title, answer.first);
            result = answer.second(*content);
        }
        ended(result, *content);
    };
    const auto save = [&](PresetFlows::Done done) { PresetFlows::save(controller, store, nullptr, runner, std::move(done)); };
    const auto recall = [&](PresetFlows::Done done) { PresetFlows::recall(controller, store, nullptr, runner, std::move(done)); };
    const auto typeName = [](const char* name) {
        return [name](juce::Component& content) {
            dynamic_cast<TextFieldScreen&>(content).field.setText(name, false);
            return 1;
        };
    };
    const auto press = [](int result) { return [result](juce::Component&) { return result; }; };

    // Only known states; the unit whose state is unknown is named, as the command line does.
    const juce::String leftOut = "; left out, state unknown: Unit 10.77.0.10 (10.77.0.10)";
    answers = { { "Save Preset", typeName("Doors") } };
    EXPECT_EQ(outcomeOf(save), "Preset \"Doors\" saved: 1 unit(s)" + leftOut);
    const auto saved = std::get<Preset>(store.load("Doors"));
    ASSERT_EQ(saved.units.size(), 1u);
    EXPECT_EQ(saved.units[0].mac, linkedId);

    // The same name again: asked, and kept when the operator says no.
    controller.carryOut(linkedId, UnitCommand::mute(3, true));
    // The change goes out once the unit's state is read: a preset holds what was sent.
    ASSERT_TRUE(pumpMessagesUntil([&] { return controller.knownState(linkedId)->isMuted(3); }, 20s));
    answers = { { "Save Preset", typeName("Doors") }, { "Replace Preset", press(0) } };
    EXPECT_EQ(outcomeOf(save), "");
    EXPECT_FALSE(std::get<Preset>(store.load("Doors")).units[0].state.isMuted(3));
    answers = { { "Save Preset", typeName("Doors") }, { "Replace Preset", press(1) } };
    EXPECT_EQ(outcomeOf(save), "Preset \"Doors\" saved: 1 unit(s)" + leftOut);
    EXPECT_TRUE(std::get<Preset>(store.load("Doors")).units[0].state.isMuted(3));

    // Recall: the linked unit gets its stored state (channel 3), the unverified one nothing.
    controller.carryOut(linkedId, UnitCommand::mute(3, false));
    ASSERT_TRUE(pumpMessagesUntil([&] { return linked->getState().mutes[2] == 0 && linked->countReceived(ControlStateKind) == 2; }, 20s));
    answers = { { "Recall Preset", [](juce::Component& content) {
                     auto& screen = dynamic_cast<PresetRecallScreen&>(content);
                     screen.choose("Doors");
                     return screen.canRecall() ? 1 : 0;
                 } },
                { "Preset Recalled", press(1) } };
    EXPECT_EQ(outcomeOf(recall), "Preset \"Doors\" recalled: 1 unit(s) sent");
    ASSERT_TRUE(pumpMessagesUntil([&] { return linked->countReceived(ControlStateKind) == 3; }, 20s));
    EXPECT_EQ(linked->getState().mutes[2], 1);
    EXPECT_TRUE(controller.knownState(linkedId)->isMuted(3));
    EXPECT_EQ(unverified->countReceived(ControlStateKind), 0u);
    EXPECT_TRUE(answers.empty());
}

// No unit's state is known (none listed yet): the save is refused with a message, nothing is
// asked and nothing written.
TEST(PresetFlowsTest, ASaveWithNoKnownStateIsRefusedAndWritesNothing)
{
    PrivateHome home;
    UnitController controller(MessageThread::executor(), MessageThread::scheduler());
    const PresetStore store;
    std::vector<juce::String> titles;
    const PresetFlows::DialogRunner runner = [&](std::unique_ptr<juce::Component> content, const juce::String& title,
                                                 std::function<void(int, juce::Component&)> ended) {
        titles.push_back(title);
        if (auto* name = dynamic_cast<TextFieldScreen*>(content.get()))
            name->field.setText("Empty", false);
        ended(1, *content);
    };
    EXPECT_EQ(outcomeOf([&](PresetFlows::Done done) { PresetFlows::save(controller, store, nullptr, runner, std::move(done)); }),
              "Preset not saved: no unit's state is known");
    EXPECT_EQ(titles, (std::vector<juce::String> { "Preset Not Saved" }));
    EXPECT_TRUE(store.names().empty());
}

// The recall sends the preset as the dialog showed it and the operator confirmed it, even when
// the file changes between the confirmation and the sending.
TEST(PresetFlowsTest, ARecallSendsTheConfirmedPresetNotTheFileReadAgain)
{
    PrivateHome home;
    UnitSimulator simulator;
    auto unit = simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    simulator.start();
    UnitController controller(MessageThread::executor(), MessageThread::scheduler());
    ASSERT_TRUE(controller.scan());
    const auto id = idOf(unit->getConfig());
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! controller.isScanning() && controller.knownState(id).has_value(); }, 30s));

    const PresetStore store;
    auto confirmed = PresetActions::capture(controller, "Doors");
    ASSERT_EQ(confirmed.units.size(), 1u);
    confirmed.units[0].state = confirmed.units[0].state.withMute(3, true);
    auto rewritten = confirmed;
    rewritten.units[0].state = rewritten.units[0].state.withMute(3, false).withMute(5, true);
    ASSERT_EQ(store.save(confirmed, false), "");

    const auto sentBefore = unit->countReceived(ControlStateKind);
    const PresetFlows::DialogRunner runner = [&](std::unique_ptr<juce::Component> content, const juce::String& title,
                                                 std::function<void(int, juce::Component&)> ended) {
        if (title == "Recall Preset")
        {
            auto& screen = dynamic_cast<PresetRecallScreen&>(*content);
            screen.choose("Doors");
            EXPECT_TRUE(screen.canRecall());
            EXPECT_EQ(store.save(rewritten, true), ""); // after the dialog showed it
        }
        ended(1, *content);
    };
    EXPECT_EQ(outcomeOf([&](PresetFlows::Done done) { PresetFlows::recall(controller, store, nullptr, runner, std::move(done)); }),
              "Preset \"Doors\" recalled: 1 unit(s) sent");
    ASSERT_TRUE(pumpMessagesUntil([&] { return unit->countReceived(ControlStateKind) == sentBefore + 1; }, 20s));
    EXPECT_EQ(unit->getState().mutes[2], 1);
    EXPECT_EQ(unit->getState().mutes[4], 0);
}
