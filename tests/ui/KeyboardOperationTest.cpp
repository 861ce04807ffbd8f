// Operating the window without a mouse: the shortcuts' names, a Tab order that follows the
// layout, the knob's page keys, and (on the main window) each shortcut under the buttons' rule.

#include "UiTestSupport.h"

#include "ControlledWindow.h"
#include "ui/KeyboardOperation.h"
#include "ui/WindowCommands.h"
#include "ui/Palette.h"

#include "protocol/LinkProtocol.h"
#include "support/SimulatedUnits.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(KeyboardOperationTest, ShortcutNamesForTheTooltips)
{
    EXPECT_EQ(KeyboardOperation::describe(KeyboardOperation::scanKey), "F5");
    EXPECT_EQ(KeyboardOperation::describe(KeyboardOperation::refreshKey), "Ctrl+R");
    EXPECT_EQ(KeyboardOperation::describe(KeyboardOperation::identifyKey), "Ctrl+I");
    EXPECT_EQ(KeyboardOperation::describe(KeyboardOperation::muteAllKey), "Ctrl+M");
    EXPECT_EQ(KeyboardOperation::describe(KeyboardOperation::unmuteAllKey), "Ctrl+Shift+M");
}

TEST(KeyboardOperationTest, TheTabOrderIsTheGivenOneAndTheKnobPagesBy6Db)
{
    juce::Component parent;
    parent.setSize(400, 300);
    parent.setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
    juce::TextButton right("right"), left("left"), lower("lower"), lowerLeft("lowerLeft");
    right.setBounds(200, 10, 50, 20);
    left.setBounds(10, 10, 50, 20);
    lower.setBounds(200, 100, 50, 20);
    lowerLeft.setBounds(10, 100, 50, 20);
    for (auto* button : { &right, &left, &lower, &lowerLeft })
        parent.addAndMakeVisible(*button);
    KeyboardOperation::setTabOrder({ &left, &right, &lowerLeft, &lower });
    lowerLeft.setVisible(false);
    juce::StringArray order;
    for (auto* component : juce::KeyboardFocusTraverser().getAllComponents(&parent))
        order.add(component->getName());
    EXPECT_EQ(order.joinIntoString(" "), "left right lower"); // the hidden one is passed over

    juce::Slider knob;
    knob.setRange(-127.5, 0.0, 0.5);
    knob.setValue(-20.0);
    KeyboardOperation::KnobPageKeys pageKeys;
    EXPECT_TRUE(pageKeys.keyPressed(juce::KeyPress(juce::KeyPress::pageDownKey), &knob));
    EXPECT_EQ(knob.getValue(), -26.0);
    EXPECT_TRUE(pageKeys.keyPressed(juce::KeyPress(juce::KeyPress::pageUpKey), &knob));
    EXPECT_TRUE(pageKeys.keyPressed(juce::KeyPress(juce::KeyPress::pageUpKey), &knob));
    EXPECT_EQ(knob.getValue(), -14.0);
    knob.setValue(-3.0);
    EXPECT_TRUE(pageKeys.keyPressed(juce::KeyPress(juce::KeyPress::pageUpKey), &knob));
    EXPECT_EQ(knob.getValue(), 0.0); // within the range
    EXPECT_FALSE(pageKeys.keyPressed(juce::KeyPress('a'), &knob));
    // The arrows are the slider's own: one 0.5 dB step.
    knob.setValue(-10.0);
    EXPECT_TRUE(knob.keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_EQ(knob.getValue(), -10.5);
}

// The main window against a linked unit, operated by keys only.
TEST(KeyboardOperationTest, TheMainWindowByKeysOnly)
{
    UnitSimulator simulator;
    auto unit = simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    simulator.start();
    // Without regular reads, every status request the unit receives is one the test can account for.
    StateTimings sync;
    sync.regularReads = false;
    ControlledWindow window({}, sync);
    auto& main = window.main;
    ASSERT_TRUE(pumpMessagesUntil([&] { return main.getStatusColour() == Palette::connected && ! window.controller.isScanning(); }, 30s));
    const auto id = idOf(unit->getConfig());
    ASSERT_TRUE(pumpMessagesUntil([&] { return window.controller.knownState(id).has_value(); }, 20s));

    // The Tab order reads the window as a page; an RVX16's toggles 17 to 24 are hidden and passed over.
    juce::StringArray order;
    for (auto* component : juce::KeyboardFocusTraverser().getAllComponents(&main))
        order.add(component->getComponentID());
    juce::StringArray expected { "moreButton", "scanButton", "unitList", "renameButton", "identifyButton" };
    for (int channel = 1; channel <= 16; ++channel)
        expected.add("muteToggle" + juce::String(channel));
    // After the knob its value box, to type a value into.
    expected.addArray({ "attenuationKnob", "", "muteAllButton", "unmuteAllButton", "refreshButton" });
    EXPECT_EQ(order.joinIntoString(" "), expected.joinIntoString(" "));

    const auto controlStates = [&] { return unit->countReceived(ControlStateKind); };
    struct Step
    {
        const char* what;
        std::function<void()> press;
        std::function<bool()> done;
    };
    // Keys go as the window's peer delivers them: to the focused control first, then up.
    main.addToDesktop(0);
    main.setVisible(true);
    auto* peer = main.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto pressOn = [&](juce::Component& target, const juce::KeyPress& key) {
        target.grabKeyboardFocus();
        ASSERT_TRUE(target.hasKeyboardFocus(false)) << target.getComponentID();
        peer->handleKeyPress(key);
    };
    auto& toggle4 = control<juce::Button>(main, "muteToggle4");
    auto& knob = control<juce::Slider>(main, "attenuationKnob");
    const std::vector<Step> steps {
        { "Ctrl+M mutes all", [&] { pressOn(toggle4, KeyboardOperation::muteAllKey); },
          [&] { return unit->getState().mutes[15] == 1; } },
        { "Ctrl+Shift+M unmutes all", [&] { pressOn(knob, KeyboardOperation::unmuteAllKey); },
          [&] { return unit->getState().mutes[15] == 0; } },
        { "Space on toggle 4", [&] { pressOn(toggle4, juce::KeyPress(juce::KeyPress::spaceKey)); },
          [&] { return unit->getState().mutes[3] == 1; } },
        { "Page Down on the knob: -6 dB", [&] { pressOn(knob, juce::KeyPress(juce::KeyPress::pageDownKey)); },
          [&] { return unit->getState().attenuation == 12; } },
        { "Down on the knob: -6.5 dB", [&] { pressOn(knob, juce::KeyPress(juce::KeyPress::downKey)); },
          [&] { return unit->getState().attenuation == 13; } },
        { "Ctrl+I identifies", [&] { pressOn(toggle4, KeyboardOperation::identifyKey); },
          [&] { return unit->countDiscoveryRequests(IdentifyKind) == 1; } },
    };
    for (const auto& step : steps)
    {
        const auto before = controlStates();
        step.press();
        EXPECT_TRUE(pumpMessagesUntil(step.done, 20s)) << step.what;
        const bool sendsAState = std::string(step.what).find("identifies") == std::string::npos;
        EXPECT_EQ(controlStates(), before + (sendsAState ? 1 : 0)) << step.what;
    }

    // Ctrl+R asks the unit once, once the reports that confirm the changes have arrived.
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! window.controller.awaitsConfirmation(id); }, 20s));
    const auto requests = unit->countReceived(StatusRequestKind);
    pressOn(knob, KeyboardOperation::refreshKey);
    EXPECT_TRUE(pumpMessagesUntil([&] { return unit->countReceived(StatusRequestKind) >= requests + 1; }, 20s));
    EXPECT_EQ(unit->countReceived(StatusRequestKind), requests + 1);

    // F5 scans: the unit is asked once more; Scan Network (and so its shortcut) waits for the end.
    const auto discovers = unit->countDiscoveryRequests(DiscoverKind);
    pressOn(toggle4, KeyboardOperation::scanKey);
    ASSERT_TRUE(pumpMessagesUntil([&] { return window.controller.isScanning(); }, 20s));
    EXPECT_FALSE(control<juce::Button>(main, "scanButton").isEnabled());
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! window.controller.isScanning(); }, 30s));
    EXPECT_EQ(unit->countDiscoveryRequests(DiscoverKind), discovers + 1);
    EXPECT_FALSE(main.keyPressed(juce::KeyPress('q', juce::ModifierKeys::commandModifier, 0)));
    main.removeFromDesktop();
}

// The buttons, the More... menu and the shortcuts are one set of commands: each button is enabled
// exactly when its command is, each shortcut is its command's key, and each menu item runs its
// command, before the first scan and with a unit selected.
TEST(KeyboardOperationTest, ButtonsMenuItemsAndShortcutsAreTheWindowsCommands)
{
    UnitSimulator simulator;
    simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    simulator.start();
    ControlledWindow window;
    auto& main = window.main;
    auto& manager = main.getCommandManager();
    const auto commandEnabled = [&](juce::CommandID id) {
        juce::ApplicationCommandInfo info(id);
        return manager.getTargetForCommand(id, info) != nullptr && (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    };
    struct Row
    {
        const char* button;
        juce::CommandID command;
        const juce::KeyPress* key;
    };
    const Row rows[] {
        { "scanButton", CommandIDs::scanNetwork, &KeyboardOperation::scanKey },
        { "refreshButton", CommandIDs::refreshUnit, &KeyboardOperation::refreshKey },
        { "identifyButton", CommandIDs::identifyUnit, &KeyboardOperation::identifyKey },
        { "renameButton", CommandIDs::renameUnit, nullptr },
        { "muteAllButton", CommandIDs::muteAll, &KeyboardOperation::muteAllKey },
        { "unmuteAllButton", CommandIDs::unmuteAll, &KeyboardOperation::unmuteAllKey },
    };
    const auto expectAgreement = [&](const char* when) {
        for (const auto& row : rows)
        {
            auto& button = control<juce::Button>(main, row.button);
            EXPECT_EQ(button.isEnabled(), commandEnabled(row.command)) << row.button << ", " << when;
            EXPECT_EQ(manager.getNameOfCommand(row.command), juce::String(button.getButtonText() == "Scanning..." ? "Scan Network" : button.getButtonText()))
                << row.button;
            const auto keys = manager.getKeyMappings()->getKeyPressesAssignedToCommand(row.command);
            EXPECT_EQ(keys.size(), row.key != nullptr ? 1 : 0) << row.button;
            if (row.key != nullptr && ! keys.isEmpty())
            {
                EXPECT_EQ(keys[0], *row.key) << row.button;
            }
        }
        auto menu = main.createMoreMenu();
        for (juce::PopupMenu::MenuItemIterator items(menu); items.next();)
        {
            const auto& item = items.getItem();
            if (item.isSeparator)
                continue;
            EXPECT_EQ(item.commandManager, &manager) << item.text;
            EXPECT_EQ(item.text, manager.getNameOfCommand(item.itemID)) << item.text;
            EXPECT_EQ(item.isEnabled, commandEnabled(item.itemID)) << item.text << ", " << when;
        }
    };

    expectAgreement("before the first scan");
    EXPECT_FALSE(commandEnabled(CommandIDs::scanNetwork));
    ASSERT_TRUE(pumpMessagesUntil([&] { return window.selectedIp() == "10.77.0.9" && ! window.controller.isScanning(); }, 30s));
    expectAgreement("with a unit selected");
    // Mute All waits for the unit to be connected and its state known.
    ASSERT_TRUE(pumpMessagesUntil([&] { return window.controller.isShownStateKnown() && main.getStatusColour() == Palette::connected; }, 30s));
    expectAgreement("with a connected unit's state shown");
    EXPECT_TRUE(commandEnabled(CommandIDs::muteAll));
    EXPECT_FALSE(commandEnabled(CommandIDs::forgetUnit)); // found by the sweep, not remembered
}
