// The unit list's pop-up while the list changes under it: the open pop-up is shown again with the
// new list, a pick names the unit its entry showed, and a pick of a unit that has left the list
// since picks nothing. In an isolated network namespace, under a virtual display.

#include "UiTestSupport.h"

#include "ControlledWindow.h"
#include "ui/UnitMenuEntry.h"

#include "support/SimulatedUnits.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
    void collectShownEntries(juce::Component& parent, std::vector<UnitMenuEntry*>& found)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* entry = dynamic_cast<UnitMenuEntry*>(child); entry != nullptr && entry->isShowing())
                found.push_back(entry);
            collectShownEntries(*child, found);
        }
    }

    // The texts of the unit list's pop-up entries on the screen now, top to bottom.
    juce::StringArray popUpEntriesOnScreen()
    {
        std::vector<UnitMenuEntry*> entries;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            collectShownEntries(*desktop.getComponent(i), entries);
        std::sort(entries.begin(), entries.end(),
                  [](auto* a, auto* b) { return a->getScreenY() < b->getScreenY(); });
        juce::StringArray texts;
        for (auto* entry : entries)
            texts.add(entry->getText());
        return texts;
    }

    // The item id the list gives the entry of the unit at `ip` now.
    int itemIdOf(juce::ComboBox& list, const juce::String& ip)
    {
        for (int i = 0; i < list.getNumItems(); ++i)
            if (list.getItemText(i).endsWith("IP: " + ip))
                return list.getItemId(i);
        return 0;
    }
}

TEST(UnitListPickTest, APopUpOpenWhileAUnitJoinsShowsTheNewListAndEveryPickNamesTheUnitItShowed)
{
    UnitSimulator simulator;
    auto alpha = simulator.addUnit(unitAt("10.77.0.5", VantrelRVX16, 0x05));
    simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    simulator.start();
    ControlledWindow window;
    auto& main = window.main;
    auto& list = control<juce::ComboBox>(main, "comboBoxDev");
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! window.controller.isScanning() && list.getNumItems() == 2; }, 30s));
    ASSERT_EQ(window.selectedIp(), "10.77.0.5");
    main.addToDesktop(0);
    main.setVisible(true);

    // The operator opens the list (Return on it, as a click does) and sees Alpha, Charlie.
    list.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(pumpMessagesUntil([&] { return popUpEntriesOnScreen().size() == 2; }, 10s));
    ASSERT_TRUE(popUpEntriesOnScreen()[1].endsWith("IP: 10.77.0.9"));
    const int charlieAsShown = itemIdOf(list, "10.77.0.9");
    const int alphaAsShown = itemIdOf(list, "10.77.0.5");

    // Bravo joins between them while the pop-up is open: the pop-up is shown again with it.
    UnitSimulator late;
    late.addUnit(unitAt("10.77.0.7", VantrelRVX16, 0x07));
    late.start();
    ASSERT_EQ(window.controller.addUnitAt("10.77.0.7"), RemoteController::AddOutcome::added);
    ASSERT_TRUE(pumpMessagesUntil([&] { return popUpEntriesOnScreen().size() == 3; }, 10s))
        << popUpEntriesOnScreen().joinIntoString("|");
    EXPECT_TRUE(popUpEntriesOnScreen()[1].endsWith("IP: 10.77.0.7"));
    EXPECT_TRUE(list.isPopupActive());

    // A pick of the entry that showed Charlie, the second entry the operator saw, selects Charlie
    // (as the pop-up's end picks: by the item id in the list as it is now).
    list.setSelectedId(charlieAsShown, juce::sendNotificationSync);
    EXPECT_EQ(window.selectedIp(), "10.77.0.9");
    EXPECT_TRUE(list.getText().endsWith("IP: 10.77.0.9"));
    list.hidePopup();

    // Alpha leaves the list at the end of a scan that does not find it: a pick of its old entry
    // picks nothing, and the list shows the selection as it is.
    alpha->stop();
    ASSERT_TRUE(window.controller.scan());
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! window.controller.isScanning() && list.getNumItems() == 2; }, 30s));
    list.setSelectedId(alphaAsShown, juce::sendNotificationSync);
    EXPECT_EQ(window.selectedIp(), "10.77.0.9");
    EXPECT_TRUE(list.getText().endsWith("IP: 10.77.0.9"));
    main.removeFromDesktop();
}
