// The More... menu and the units the sweep does not find: adding one by its address through the
// dialog (bad addresses stay in the dialog and send nothing), the outcomes in the status line,
// remembering it for every later scan and forgetting it. Inside `scripts/netns-run --lan`, under
// a virtual display: the computer sweeps 10.77.0.0/24, where absent hosts stay silent, and the
// units of 10.77.1.0/24 are on another subnet, reached by their address only.

#include "UiTestSupport.h"

#include "ControlledWindow.h"
#include "ui/TextFieldScreen.h"

#include "support/SimulatedUnits.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
    class UnitsBeyondTheSweepTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_NE(std::getenv("RVX_LAN_ADDRESS"), nullptr) << "runs inside scripts/netns-run --lan only";
            beyond = simulator.addUnit(unitAt("10.77.1.20", VantrelRVX16, 0x20));
            auto otherKind = unitAt("10.77.1.22", VantrelRVX16, 0x22);
            otherKind.kind = static_cast<VexaDeviceTypes>(3);
            simulator.addUnit(otherKind);
            simulator.start();
            window = std::make_unique<ControlledWindow>();
            main = &window->main;
            ASSERT_TRUE(pumpUntilScanned());
            ASSERT_EQ(list().getNumItems(), 0) << "the sweep found the unit beyond it";
        }

        bool pumpUntilScanned()
        {
            auto& scan = control<juce::Button>(*main, "scanButton");
            return pumpMessagesUntil([&] { return scan.isEnabled(); }, 30s);
        }

        juce::ComboBox& list() { return control<juce::ComboBox>(*main, "unitList"); }
        juce::String status() { return control<juce::Label>(*main, "statusLabel").getText(); }

        // Chooses `text` from the More... menu as it opens now.
        void choose(const juce::String& text)
        {
            auto menu = main->createMoreMenu();
            auto& item = menuItem(menu, text);
            ASSERT_TRUE(item.isEnabled) << text;
            chooseItem(item);
        }

        // Types `address` into the add dialog and presses Return; it ends when the address passes.
        // Returns the status line as the dialog ended (before any answer).
        juce::String addByAddress(const juce::String& address)
        {
            juce::String statusAtTheEnd;
            withDialog([address] {
                auto& screen = frontDialogContent<TextFieldScreen>();
                screen.field.setText(address, true);
                screen.accept();
            }, [this] { choose("Add unit by address..."); }, [&] { statusAtTheEnd = status(); });
            return statusAtTheEnd;
        }

        UnitSimulator simulator;
        std::shared_ptr<SimulatedUnit> beyond;
        std::unique_ptr<ControlledWindow> window;
        MainComponent* main = nullptr;
    };
}

TEST_F(UnitsBeyondTheSweepTest, TheMoreMenuHoldsItsItemsInOrder)
{
    auto menu = main->createMoreMenu();
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator items(menu); items.next();)
        texts.add(items.getItem().isSeparator ? "--" : items.getItem().text);
    EXPECT_EQ(texts.joinIntoString("|"), "Add unit by address...|Forget unit|System...|--|Save preset...|Recall preset...|"
                                         "Show control (OSC)...|Web remote...|Open log folder");
    EXPECT_FALSE(menuItem(menu, "System...").isEnabled); // no system here
    EXPECT_TRUE(menuItem(menu, "Add unit by address...").isEnabled);
    EXPECT_FALSE(menuItem(menu, "Forget unit").isEnabled); // nothing selected, nothing remembered
    EXPECT_FALSE(menuItem(menu, "Show control (OSC)...").isEnabled); // nobody owns show control here
    EXPECT_FALSE(menuItem(menu, "Web remote...").isEnabled);         // nor the web remote
    EXPECT_TRUE(menuItem(menu, "Open log folder").isEnabled);

    main->showControlSettings = [] { return ServiceSettingsText {}; };
    main->applyShowControlSettings = [](const ServiceSettingsText&) { return juce::String(); };
    menu = main->createMoreMenu();
    EXPECT_TRUE(menuItem(menu, "Show control (OSC)...").isEnabled);
    EXPECT_FALSE(menuItem(menu, "Web remote...").isEnabled);

    main->webRemoteSettings = [] { return ServiceSettingsText {}; };
    main->webRemoteServing = [] { return WebRemoteServing {}; };
    main->applyWebRemoteSettings = [](const ServiceSettingsText&) { return juce::String(); };
    main->makeNewWebAccessCode = [] { return juce::String(); };
    menu = main->createMoreMenu();
    EXPECT_TRUE(menuItem(menu, "Web remote...").isEnabled);
}

TEST_F(UnitsBeyondTheSweepTest, ABadAddressStaysInTheDialogWithItsReasonAndSendsNothing)
{
    const auto requestsBefore = beyond->countDiscoveryRequests(DiscoverKind);
    const std::vector<std::pair<juce::String, juce::String>> table {
        { "10.77.0.1", "10.77.0.1 is this computer, not a unit." },
        { "127.0.0.20", "127.0.0.20 is this computer, not a unit." },
        { "10.77.1.255", "10.77.1.255 is the broadcast address of a network, not a unit." },
        { "10.77.1.0", "10.77.1.0 is the address of a network, not of a unit." },
        { "224.0.0.251", "224.0.0.251 is a multicast address, not a unit." },
        { "10.77.0", "'10.77.0' is not an IPv4 address: four numbers from 0 to 255 with dots, like 192.168.1.20." },
    };
    std::vector<juce::String> shown;
    bool stayedOpen = true;
    withDialog([&] {
        auto& screen = frontDialogContent<TextFieldScreen>();
        for (const auto& row : table)
        {
            screen.field.setText(row.first, true);
            screen.accept();
            shown.push_back(screen.getProblem());
            stayedOpen = stayedOpen && frontDialog() != nullptr;
        }
        screen.cancel();
    }, [this] { choose("Add unit by address..."); });

    ASSERT_EQ(shown.size(), table.size());
    for (size_t k = 0; k < table.size(); ++k)
        EXPECT_EQ(shown[k], table[k].second) << table[k].first;
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(frontDialog(), nullptr);
    pumpMessages(50ms); // a request, were one started, would be on its way by now
    EXPECT_EQ(beyond->countDiscoveryRequests(DiscoverKind), requestsBefore);
    EXPECT_EQ(status(), "No units found.\nIf unit recently powered, wait 70-90s before scanning.");
}

TEST_F(UnitsBeyondTheSweepTest, AUnitAddedByItsAddressIsListedRememberedForgottenAndAddedAgain)
{
    EXPECT_EQ(addByAddress(" 10.77.1.20"), "Asking 10.77.1.20...");
    ASSERT_TRUE(pumpMessagesUntil([&] { return list().getNumItems() == 1; }, 10s));
    EXPECT_EQ(status(), "Added the unit at 10.77.1.20");
    EXPECT_EQ(window->selectedIp(), "10.77.1.20");
    EXPECT_EQ(window->controller.rememberedAddresses(), std::vector<std::string> { "10.77.1.20" });
    EXPECT_TRUE(control<juce::Button>(*main, "identifyButton").isEnabled());

    // Every scan asks it again: it stays listed.
    const auto asked = beyond->countDiscoveryRequests(DiscoverKind);
    control<juce::Button>(*main, "scanButton").onClick();
    ASSERT_TRUE(pumpUntilScanned());
    EXPECT_EQ(beyond->countDiscoveryRequests(DiscoverKind), asked + 1);
    ASSERT_EQ(list().getNumItems(), 1);
    EXPECT_EQ(window->selectedIp(), "10.77.1.20");

    // Forgotten, it stays listed until the next scan, which no longer asks it.
    choose("Forget unit");
    EXPECT_TRUE(window->controller.rememberedAddresses().empty());
    EXPECT_EQ(status(), "Scans no longer ask 10.77.1.20");
    auto menu = main->createMoreMenu();
    EXPECT_FALSE(menuItem(menu, "Forget unit").isEnabled);
    EXPECT_EQ(list().getNumItems(), 1);
    control<juce::Button>(*main, "scanButton").onClick();
    ASSERT_TRUE(pumpUntilScanned());
    EXPECT_EQ(beyond->countDiscoveryRequests(DiscoverKind), asked + 1);
    EXPECT_EQ(list().getNumItems(), 0);

    // Asked for again, it is listed and remembered again.
    addByAddress("10.77.1.20");
    ASSERT_TRUE(pumpMessagesUntil([&] { return status() == "Added the unit at 10.77.1.20"; }, 10s));
    EXPECT_EQ(list().getNumItems(), 1);
    EXPECT_EQ(window->controller.rememberedAddresses(), std::vector<std::string> { "10.77.1.20" });
    menu = main->createMoreMenu();
    EXPECT_TRUE(menuItem(menu, "Forget unit").isEnabled);
}

TEST_F(UnitsBeyondTheSweepTest, AnAddressWithoutAnRvxUnitSaysSoAndAddsNothing)
{
    const std::vector<std::pair<juce::String, juce::String>> table {
        { "10.77.0.50", "No RVX unit answered at 10.77.0.50" },        // silent: the request times out
        { "10.77.1.21", "No RVX unit answered at 10.77.1.21" },        // nothing listens there
        { "10.77.1.22", "10.77.1.22 is not an RVX16 or RVX24 unit" }, // a unit of another kind
    };
    for (const auto& [address, outcome] : table)
    {
        EXPECT_EQ(addByAddress(address), "Asking " + address + "...");
        EXPECT_TRUE(pumpMessagesUntil([&, outcome = outcome] { return status() == outcome; }, 10s)) << status();
        EXPECT_EQ(list().getNumItems(), 0) << address;
        EXPECT_TRUE(window->controller.rememberedAddresses().empty()) << address;
    }
}

// The program around the window could not save the remembered units: adding and forgetting say
// so in the status line (the change holds for this run), and an unchanged list says nothing.
TEST_F(UnitsBeyondTheSweepTest, ARememberedUnitsSaveThatFailsShowsInTheOutcome)
{
    main->rememberedUnitsSaveProblem = [] { return juce::String("File too large"); };
    addByAddress("10.77.1.20");
    ASSERT_TRUE(pumpMessagesUntil([&] { return list().getNumItems() == 1; }, 10s));
    EXPECT_EQ(status(), "Added the unit at 10.77.1.20, for this run only: not saved (File too large)");
    EXPECT_EQ(window->controller.rememberedAddresses(), std::vector<std::string> { "10.77.1.20" });

    choose("Forget unit");
    EXPECT_EQ(status(), "Scans no longer ask 10.77.1.20, for this run only: not saved (File too large)");
}
