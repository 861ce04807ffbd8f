// The main component against a simulated unit, found by its own first scan and linked: the status
// dot across a rescan, what is sent while the link is not verified, what the knob's box refuses,
// and the rename dialog's ends.
// Runs in an isolated network namespace, under a virtual display.

#include "UiTestSupport.h"

#include "protocol/LinkProtocol.h"
#include "ControlledWindow.h"
#include "ui/TextFieldScreen.h"
#include "ui/Palette.h"

#include "support/SimulatedUnits.h"

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;

namespace
{
    class MainComponentWithUnitTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            unit = simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
            simulator.start();
            // Without regular reads: each status request these tests count is one they caused.
            StateTimings sync;
            sync.regularReads = false;
            window = std::make_unique<ControlledWindow>(LinkTimings {}, sync); // the first scan starts at once
            main = &window->main;
            ASSERT_TRUE(pumpMessagesUntil([&] { return main->getStatusColour() == Palette::connected; }, 30s))
                << "the unit's link was not verified";
            ASSERT_EQ(window->selectedIp(), "10.77.0.9");
            ASSERT_TRUE(pumpMessagesUntil([&] { return ! window->controller.isScanning(); }, 30s));
        }

        juce::Button& button(const char* id) { return control<juce::Button>(*main, id); }

        juce::Colour dotOnScreen()
        {
            return main->createComponentSnapshot(main->getLocalBounds(), true, 1.0f).getPixelAt(55, 118);
        }

        size_t renameRequests() const { return unit->countDiscoveryRequests(SetUserNameKind); }

        UnitSimulator simulator;
        std::shared_ptr<SimulatedUnit> unit;
        std::unique_ptr<ControlledWindow> window;
        MainComponent* main = nullptr;
    };

    // The rename dialog while it is open: its window and its content.
    juce::DialogWindow* openDialog()
    {
        return dynamic_cast<juce::DialogWindow*>(juce::ModalComponentManager::getInstance()->getModalComponent(0));
    }

    TextFieldScreen& screenOf(juce::DialogWindow& dialog)
    {
        auto* screen = dynamic_cast<TextFieldScreen*>(dialog.getContentComponent());
        if (screen == nullptr)
            throw std::runtime_error("the dialog shows no name field");
        return *screen;
    }

    // Clicks Rename... and, once the dialog is open, plays `operatorAction` on it. Returns when the
    // dialog has ended; `whenEnded` runs right after its end was acted upon (see withDialog).
    void renameWith(MainComponent& main, const std::function<void(juce::DialogWindow&)>& operatorAction,
                    const std::function<void()>& whenEnded = {})
    {
        withDialog([&] { operatorAction(*openDialog()); }, [&] { control<juce::Button>(main, "renameButton").onClick(); },
                   whenEnded);
    }
}

TEST_F(MainComponentWithUnitTest, ARescanThatKeepsTheSelectedUnitShowsItsNewLinkFromTheScansEnd)
{
    window->controller.scan(); // stops the verified link
    // The unit comes back at the same address as one that accepts a link but never answers its
    // heartbeats: the new link stays unverified, and nothing reports on it for seconds. (Found
    // by the scan's first pass, or by its second one if the first came in between.)
    simulator.stop();
    UnitSimulator silentSimulator;
    auto silent = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    silent.stopHeartbeatRepliesAfter = 0ms;
    silentSimulator.addUnit(silent);
    silentSimulator.start();

    auto& scan = button("scanButton");
    ASSERT_TRUE(pumpMessagesUntil([&] { return scan.getButtonText() == "Scan Network"; }, 30s)) << "the scan did not end";
    EXPECT_EQ(window->selectedIp(), "10.77.0.9");
    EXPECT_EQ(main->getStatusColour(), Palette::notConnected);
    EXPECT_EQ(dotOnScreen(), Palette::notConnected);
}

TEST_F(MainComponentWithUnitTest, NothingIsQueuedWhileTheLinkIsNotVerified)
{
    // Verified: a change is sent at once.
    const auto sentBefore = unit->countReceived(ControlStateKind);
    control<juce::ToggleButton>(*main, "muteToggle1").setToggleState(true, juce::sendNotificationSync);
    ASSERT_TRUE(pumpMessagesUntil([&] { return unit->countReceived(ControlStateKind) == sentBefore + 1; }, 10s));

    // The unit drops the link and refuses the next ones: the dot turns orange.
    unit->setListening(false);
    ASSERT_TRUE(pumpMessagesUntil([&] { return main->getStatusColour() == Palette::notConnected; }, 30s));
    control<juce::ToggleButton>(*main, "muteToggle2").setToggleState(true, juce::sendNotificationSync);
    button("muteAllButton").onClick();
    button("unmuteAllButton").onClick();
    control<juce::Slider>(*main, "attenuationKnob").setValue(-10.0, juce::sendNotificationSync);
    button("refreshButton").onClick();

    // The link returns and is verified, and the status request that follows arrives. Anything
    // queued while it was away would have been sent before that request.
    const auto requestsBefore = unit->countReceived(StatusRequestKind);
    unit->setListening(true);
    ASSERT_TRUE(pumpMessagesUntil([&] { return main->getStatusColour() == Palette::connected; }, 30s));
    ASSERT_TRUE(eventually([&] { return unit->countReceived(StatusRequestKind) > requestsBefore; }, 10s));
    EXPECT_EQ(unit->countReceived(ControlStateKind), sentBefore + 1);
    EXPECT_EQ(unit->countReceived(StatusRequestKind), requestsBefore + 1); // Refresh's was not kept either
}

// A hung unit (its process frozen) keeps its verified link for seconds: from its second unanswered
// heartbeat it is not connected on every part of the window, and connected again with its first
// reply. The program's own timing: about 4 s after its last reply.
TEST_F(MainComponentWithUnitTest, AHungUnitIsNotConnectedInTheDotTheStatusLineTheTooltipAndTheControls)
{
    auto& status = control<juce::Label>(*main, "statusLabel");
    auto& list = control<juce::ComboBox>(*main, "unitList");
    auto& firstToggle = control<juce::ToggleButton>(*main, "muteToggle1");
    auto& knob = control<juce::Slider>(*main, "attenuationKnob");
    ASSERT_TRUE(pumpMessagesUntil([&] { return firstToggle.isEnabled(); }, 30s)) << "its state never became known";
    const auto connected = [&] {
        return main->getStatusColour() == Palette::connected && status.getText() == "1 unit connected"
               && list.getTooltip().endsWith("\nLink: connected") && firstToggle.isEnabled() && knob.isEnabled()
               && button("muteAllButton").isEnabled();
    };
    EXPECT_TRUE(connected());

    unit->injectFault(SimulatedUnit::LinkFault::Freeze);
    ASSERT_TRUE(pumpMessagesUntil([&] { return main->getStatusColour() == Palette::notConnected; }, 30s));
    EXPECT_TRUE(window->controller.isLinkVerified(idOf(unit->getConfig()))) << "not answering, not a lost link";
    EXPECT_EQ(dotOnScreen(), Palette::notConnected);
    EXPECT_EQ(status.getText(), "0 of 1 unit connected");
    EXPECT_TRUE(list.getTooltip().endsWith("\nLink: not answering")) << list.getTooltip();
    EXPECT_FALSE(firstToggle.isEnabled());
    EXPECT_FALSE(knob.isEnabled());
    EXPECT_FALSE(button("muteAllButton").isEnabled());
    EXPECT_FALSE(button("unmuteAllButton").isEnabled());
    EXPECT_TRUE(button("refreshButton").isEnabled()) << "asking costs nothing";

    unit->injectFault(SimulatedUnit::LinkFault::Thaw);
    ASSERT_TRUE(pumpMessagesUntil(connected, 30s));
    EXPECT_EQ(dotOnScreen(), Palette::connected);
    EXPECT_EQ(unit->acceptedLinks(), 1u);
}

TEST_F(MainComponentWithUnitTest, ATextTheKnobsBoxRefusesSendsNothingAndTheStatusLineSaysWhy)
{
    auto& knob = control<juce::Slider>(*main, "attenuationKnob");
    auto& status = control<juce::Label>(*main, "statusLabel");
    // The text box is the knob's Label child: setting its text with a notification is what
    // Return does after typing.
    juce::Label* box = nullptr;
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            box = label;
    ASSERT_NE(box, nullptr);
    const auto codesSent = [&] {
        std::vector<int> codes;
        for (const auto& packet : unit->receivedPackets())
            if (packet.kind == ControlStateKind)
                codes.push_back(packet.bytes.back());
        return codes;
    };

    box->setText("-40", juce::sendNotificationSync);
    ASSERT_TRUE(pumpMessagesUntil([&] { return codesSent() == std::vector<int> { 80 }; }, 10s));
    ASSERT_TRUE(pumpMessagesUntil([&] { return knob.getValue() == -40.0; }, 10s));

    // Each of these once sent 0 dB or a clamped level; now the box shows the unit's value again.
    const std::vector<std::pair<const char*, const char*>> refused {
        { "abc", "not a number" },         { "", "no number" },
        { "- 20", "no space after the - sign" }, { "--5", "one - sign at most" },
        { "1e3", "no exponent (write the number out)" }, { "-200", "at most 127.5 dB" },
        { "-12 dBx", "nothing but dB after the number" }, { "+5", "no + sign (20 and -20 both mean -20 dB)" },
        { "-20 dB dB", "nothing but dB after the number" },
    };
    for (const auto& [text, reason] : refused)
    {
        box->setText(text, juce::sendNotificationSync);
        EXPECT_EQ(knob.getValue(), -40.0) << text;
        EXPECT_EQ(box->getText(), "-40.0 dB") << text;
        EXPECT_EQ(status.getText(), juce::String("Attenuation not changed: ") + reason) << text;
    }

    // What the rule takes goes out, with or without its '-'.
    const std::vector<std::pair<const char*, int>> taken { { "20", 40 }, { "-12,5 dB", 25 }, { "5", 10 }, { " 0.3db ", 1 } };
    std::vector<int> expected { 80 };
    for (const auto& [text, code] : taken)
    {
        box->setText(text, juce::sendNotificationSync);
        expected.push_back(code);
        ASSERT_TRUE(pumpMessagesUntil([&] { return codesSent().size() >= expected.size(); }, 10s)) << text;
        EXPECT_TRUE(pumpMessagesUntil([&, code = code] { return knob.getValue() == ControlState::attenuationFromCode(static_cast<uint8_t>(code)); }, 10s))
            << text;
    }
    EXPECT_EQ(codesSent(), expected); // and none of the refused texts sent anything
}

TEST_F(MainComponentWithUnitTest, AChangeThatNoReportConfirmsSaysSoInTheStatusLine)
{
    // Another controller writes the older state back right after our write, and again right after
    // its one re-send: no report shows the change.
    auto& toggle4 = control<juce::ToggleButton>(*main, "muteToggle4");
    ASSERT_TRUE(pumpMessagesUntil([&] { return toggle4.isEnabled(); }, 30s)) << "its state never became known";
    const auto older = unit->getState();
    const auto sentBefore = unit->countReceived(ControlStateKind);
    unit->setStateAfter(ControlStateKind, 1, older);
    toggle4.setToggleState(true, juce::sendNotificationSync);
    ASSERT_TRUE(pumpMessagesUntil([&] { return unit->countReceived(ControlStateKind) == sentBefore + 1; }, 10s));
    unit->setStateAfter(ControlStateKind, 1, older); // the re-send leaves 50 ms after the write at the soonest

    auto& status = control<juce::Label>(*main, "statusLabel");
    ASSERT_TRUE(pumpMessagesUntil([&] { return status.getText() == "sent, not confirmed"; }, 10s)) << status.getText();
    EXPECT_EQ(unit->countReceived(ControlStateKind), sentBefore + 2);
    EXPECT_EQ(unit->getState().mutes, older.mutes);
}

TEST_F(MainComponentWithUnitTest, ARenameThatIsCancelledEmptiedOrUnchangedSendsNothing)
{
    struct Case
    {
        const char* what;
        std::function<void(juce::DialogWindow&)> action;
    };
    auto typeAndReturn = [](const char* text) {
        return [text](juce::DialogWindow& dialog) {
            auto& screen = screenOf(dialog);
            screen.field.setText(text, juce::dontSendNotification);
            screen.textEditorReturnKeyPressed(screen.field);
        };
    };
    const std::vector<Case> sendNothing {
        { "Escape", [](juce::DialogWindow& dialog) {
              auto& screen = screenOf(dialog);
              screen.field.setText("Other", juce::dontSendNotification);
              screen.textEditorEscapeKeyPressed(screen.field);
          } },
        { "Cancel", [](juce::DialogWindow& dialog) {
              auto& screen = screenOf(dialog);
              screen.field.setText("Other", juce::dontSendNotification);
              control<juce::Button>(screen, "Cancel").onClick();
          } },
        { "the window's close button", [](juce::DialogWindow& dialog) {
              screenOf(dialog).field.setText("Other", juce::dontSendNotification);
              dialog.userTriedToCloseWindow();
          } },
        { "an emptied name", typeAndReturn("") },
        { "the name unchanged", typeAndReturn("Unit 10.77.0.9") },
    };
    auto& status = control<juce::Label>(*main, "statusLabel");
    for (const auto& row : sendNothing)
    {
        renameWith(*main, row.action);
        EXPECT_TRUE(button("renameButton").isEnabled()) << row.what << ": nothing was asked, so nothing is awaited";
        EXPECT_EQ(status.getText(), "1 unit connected") << row.what;
        EXPECT_EQ(openDialog(), nullptr) << row.what;
        EXPECT_EQ(dialogWindowsOnTheDesktop(), 0) << row.what;
    }

    // A new name is sent off the message thread: Rename... waits for the answer, then the list
    // and the status line show the new name.
    bool renameWaited = false;
    renameWith(*main, typeAndReturn("FOH Left"), [&] { renameWaited = ! button("renameButton").isEnabled(); });
    EXPECT_TRUE(renameWaited);
    EXPECT_EQ(dialogWindowsOnTheDesktop(), 0);
    ASSERT_TRUE(pumpMessagesUntil([&] { return button("renameButton").isEnabled(); }, 10s));
    EXPECT_EQ(status.getText(), "Renamed to FOH Left");
    EXPECT_TRUE(control<juce::ComboBox>(*main, "unitList").getText().startsWith("FOH Left"));
    EXPECT_EQ(unit->getState().name, "FOH Left");
    EXPECT_EQ(renameRequests(), 1u); // the one rename, none from the rows above
}

// A quit ends the message loop for good, so this test needs a process of its own (as ctest runs
// every test). The program deletes its window at quit: the window's open dialog goes with it, as
// cancelled, and nothing it would have started runs.
TEST_F(MainComponentWithUnitTest, AQuitWhileTheRenameDialogIsOpenEndsTheDialogFirst)
{
    if (::testing::UnitTest::GetInstance()->test_to_run_count() != 1)
        GTEST_SKIP() << "runs only on its own: a quit ends the message loop of the process";

    button("renameButton").onClick();
    auto* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    const bool dialogWasOpen = dialog->isShowing();
    screenOf(*dialog).field.setText("FOH Left", juce::dontSendNotification);
    juce::JUCEApplicationBase::quit();
    ASSERT_FALSE(juce::MessageManager::getInstance()->runDispatchLoopUntil(5000)); // the loop ends at the quit
    window.reset();

    EXPECT_TRUE(dialogWasOpen);
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ(dialogWindowsOnTheDesktop(), 0);
    EXPECT_EQ(renameRequests(), 0u);
}

TEST_F(MainComponentWithUnitTest, ANameGivenElsewhereShowsAndAnotherUnitAtTheAddressIsNeitherIdentifiedNorRenamed)
{
    // Another controller renames the unit, which then restarts: the list shows the new name once
    // the link is verified again.
    auto state = unit->getState();
    state.name = "FOH-Left";
    unit->setState(state);
    unit->restart(200ms);
    auto& list = control<juce::ComboBox>(*main, "unitList");
    EXPECT_TRUE(pumpMessagesUntil([&] { return list.getText().startsWith("FOH-Left"); }, 30s)) << list.getText();

    // A spare takes the address: Identify and Rename say so and send it nothing.
    simulator.stop();
    UnitSimulator spares;
    auto spare = spares.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x0b));
    spares.start();
    auto& status = control<juce::Label>(*main, "statusLabel");
    const juce::String refused = "Another unit answers at 10.77.0.9";
    button("identifyButton").onClick();
    EXPECT_TRUE(pumpMessagesUntil([&] { return status.getText() == refused; }, 10s)) << status.getText();
    EXPECT_TRUE(pumpMessagesUntil([&] { return button("identifyButton").isEnabled(); }, 10s));
    renameWith(*main, [](juce::DialogWindow& dialog) {
        auto& screen = screenOf(dialog);
        screen.field.setText("Stage Left", juce::dontSendNotification);
        screen.textEditorReturnKeyPressed(screen.field);
    });
    EXPECT_TRUE(pumpMessagesUntil([&] { return button("renameButton").isEnabled(); }, 10s));
    EXPECT_EQ(status.getText(), refused);
    EXPECT_EQ(spare->countDiscoveryRequests(IdentifyKind), 0u);
    EXPECT_EQ(spare->countDiscoveryRequests(SetUserNameKind), 0u);
    EXPECT_TRUE(list.getText().startsWith("FOH-Left")) << list.getText();
}

TEST_F(MainComponentWithUnitTest, WithASystemTheListShowsRolesAndTheStatusLineTheUnitsMissing)
{
    SystemSupervisor supervisor(window->controller, MessageThread::scheduler());
    struct Shown // the window lets go of the supervisor before it goes, however the test ends
    {
        MainComponent& main;
        ~Shown() { main.showSupervision(nullptr); }
    } shown { *main };
    main->showSupervision(&supervisor);
    SystemModel system;
    SystemModel::Unit left;
    left.mac = idOf(unit->getConfig());
    left.role = "Sub L";
    SystemModel::Unit right; // never powered
    right.mac = "00:1a:2b:3c:4d:0a";
    right.role = "Sub R";
    system.units = { left, right };
    supervisor.setSystem(system);

    auto& list = control<juce::ComboBox>(*main, "unitList");
    auto& status = control<juce::Label>(*main, "statusLabel");
    ASSERT_EQ(list.getNumItems(), 1);
    EXPECT_EQ(list.getItemText(0), "Sub L (Unit 10.77.0.9)   |   IP: 10.77.0.9");

    // The supervision's grace runs from a scan's end; 5 s after it, Sub R is missing.
    button("scanButton").onClick();
    ASSERT_TRUE(pumpMessagesUntil([&] { return status.getText() == "1 missing: Sub R"; }, 30s)) << status.getText();
    EXPECT_EQ(status.findColour(juce::Label::textColourId), Palette::notConnected);

    // Sub L's unit goes too; once it is back, only Sub R is told again, in the usual colour of
    // the status line once nothing is missing.
    simulator.stop();
    ASSERT_TRUE(pumpMessagesUntil([&] { return status.getText() == "2 missing: Sub L, Sub R"; }, 30s)) << status.getText();
    UnitSimulator again;
    again.addUnit(unit->getConfig());
    again.start();
    ASSERT_TRUE(pumpMessagesUntil([&] { return status.getText() == "1 missing: Sub R"; }, 30s)) << status.getText();
    supervisor.setSystem({}); // no system: the window as it always was
    EXPECT_EQ(status.getText(), "1 unit connected");
    EXPECT_EQ(status.findColour(juce::Label::textColourId), Palette::lightGrey);
    EXPECT_EQ(list.getItemText(0), "Unit 10.77.0.9   |   IP: 10.77.0.9");
}
