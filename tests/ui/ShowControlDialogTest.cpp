// The show-control dialog as the window opens it from More...: it shows the settings its owner
// gives, hands back what the operator accepts, shows the owner's objection and stays open, and
// sends nothing on Cancel. The window only presents and forwards; the owner (the application)
// checks, saves and applies. In an isolated network namespace, under a virtual display.

#include "UiTestSupport.h"

#include "ControlledWindow.h"

#include "ui/ShowControlScreen.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
    // Stands in for the window's owner: the two callbacks supply fixed settings and record what
    // the dialog hands back, so a test can tell what was sent without a real service behind it.
    class ShowControlDialogTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            main.showControlSettings = [] {
                // Gives only two of the fields; the allow and feedback fields have no entry here
                // until the operator fills them in.
                return ServiceSettingsText { true, { { "oscPort", "9000" }, { "oscBind", "127.0.0.1" } } };
            };
            main.applyShowControlSettings = [this](const ServiceSettingsText& values) {
                // Recorded before it is judged, so a refused set counts as well.
                applied.push_back(values);
                // Port 0 is the one value refused; an empty string accepts the settings.
                return values.field("oscPort") == "0" ? juce::String("OSC port 0 is not a port from 1 to 65535") : juce::String();
            };
            auto& scan = control<juce::Button>(main, "scanButton");
            // Waits for the Scan button to be enabled, so that each test opens the dialog from a
            // window at rest.
            ASSERT_TRUE(pumpMessagesUntil([&] { return scan.isEnabled(); }, 30s));
        }

        // The action is given first but runs only once the second function has opened the dialog
        // through the menu. Both run inside this call, so a test may let its action fill local
        // variables and check them afterwards.
        void openWith(std::function<void(ShowControlScreen&)> operatorAction)
        {
            withDialog([operatorAction] { operatorAction(frontDialogContent<ShowControlScreen>()); }, [this] {
                auto menu = main.createMoreMenu();
                auto& item = menuItem(menu, "Show control (OSC)...");
                ASSERT_TRUE(item.isEnabled);
                chooseItem(item);
            });
        }

        ControlledWindow window;
        // Refers into window, so it must be declared after it.
        MainComponent& main = window.main;
        std::vector<ServiceSettingsText> applied;
    };
}

TEST_F(ShowControlDialogTest, TheOwnersObjectionKeepsTheDialogOpenAndAnAcceptedChangeIsHandedBack)
{
    juce::String shownPort, problem;
    bool shownEnabled = false, stayedOpen = false;
    openWith([&](ShowControlScreen& screen) {
        shownEnabled = screen.enabledToggle.getToggleState();
        shownPort = screen.field("oscPort").getText();
        screen.field("oscPort").setText("0", false);
        // The first attempt goes by the Return key, the second below by accept(), so both ways of
        // accepting are used on the same open dialog.
        screen.textEditorReturnKeyPressed(screen.field("oscPort")); // Return
        problem = screen.getProblem();
        // Has to be read here: by the time openWith returns, the second attempt has closed the
        // dialog.
        stayedOpen = frontDialog() != nullptr;

        screen.field("oscPort").setText("9100", false);
        screen.field("oscAllow").setText("10.77.0.5, 10.77.0.6", false);
        screen.field("oscFeedback").setText("10.77.0.5:9101", false);
        screen.accept();
    });

    EXPECT_TRUE(shownEnabled);
    EXPECT_EQ(shownPort, "9000");
    EXPECT_EQ(problem, "OSC port 0 is not a port from 1 to 65535");
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(frontDialog(), nullptr);
    // Two entries: the refused port "0" at index 0 and the accepted "9100" at index 1.
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_TRUE(applied[1].enabled);
    EXPECT_EQ(applied[1].field("oscPort"), "9100");
    // Not touched by the operator, so it must come back as the owner gave it.
    EXPECT_EQ(applied[1].field("oscBind"), "127.0.0.1");
    EXPECT_EQ(applied[1].field("oscAllow"), "10.77.0.5, 10.77.0.6");
    EXPECT_EQ(applied[1].field("oscFeedback"), "10.77.0.5:9101");
    EXPECT_EQ(control<juce::Label>(main, "statusLabel").getText(), "Show control settings saved and applied");
}

TEST_F(ShowControlDialogTest, CancelAndEscapeHandNothingBack)
{
    const std::vector<std::pair<const char*, std::function<void(ShowControlScreen&)>>> table {
        { "Cancel", [](ShowControlScreen& screen) { screen.cancel(); } },
        { "Escape", [](ShowControlScreen& screen) { screen.textEditorEscapeKeyPressed(screen.field("oscPort")); } },
    };
    for (const auto& [what, action] : table)
    {
        // The init-capture makes a copy, as C++17 does not let a lambda capture a structured
        // binding by its plain name.
        openWith([action = action](ShowControlScreen& screen) {
            // Makes a real change first, so that there is an edit to throw away.
            screen.enabledToggle.setToggleState(false, juce::dontSendNotification);
            action(screen);
        });
        // The record is not cleared between the rows, so it must still be empty after the second.
        EXPECT_TRUE(applied.empty()) << what;
        EXPECT_EQ(frontDialog(), nullptr) << what;
    }
}
