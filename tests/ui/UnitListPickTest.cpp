// The unit list's pop-up while the list changes under it: the open pop-up is shown again with the
// new list, a pick names the unit its entry showed, the end of a replaced pop-up picks nothing, and
// a pick of a unit that has left the list since picks nothing. The operator's pop-up stands in for
// JUCE's menu window (whose life under a virtual display without a window manager depends on
// where the keyboard focus happens to be). In an isolated network namespace.

#include "UiTestSupport.h"

#include "ControlledWindow.h"
#include "ui/UnitListBox.h"

#include "support/SimulatedUnits.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
    // A pop-up as the operator sees it: the entries' texts, and the answer they give.
    struct ShownPopUp
    {
        juce::StringArray texts;
        std::vector<int> itemIds;
        std::function<void(int)> pick;

        int idOf(const juce::String& ip) const
        {
            for (int i = 0; i < texts.size(); ++i)
                if (texts[i].endsWith("IP: " + ip))
                    return itemIds[static_cast<size_t>(i)];
            return 0;
        }
    };
}

TEST(UnitListPickTest, APopUpOpenWhileAUnitJoinsShowsTheNewListAndEveryPickNamesTheUnitItShowed)
{
    UnitSimulator simulator, leaving; // Alpha in a simulator of its own, stopped later
    leaving.addUnit(unitAt("10.77.0.5", VantrelRVX16, 0x05));
    simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    leaving.start();
    simulator.start();
    ControlledWindow window;
    auto& list = control<UnitListBox>(window.main, "unitList");
    std::vector<ShownPopUp> shown;
    list.presenter = [&](const juce::PopupMenu& menu, std::function<void(int)> done) {
        ShownPopUp popUp;
        for (juce::PopupMenu::MenuItemIterator item(menu); item.next();)
        {
            popUp.texts.add(item.getItem().text);
            popUp.itemIds.push_back(item.getItem().itemID);
        }
        popUp.pick = std::move(done);
        shown.push_back(std::move(popUp));
    };
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! window.controller.isScanning() && list.getNumItems() == 2; }, 30s));
    ASSERT_EQ(window.selectedIp(), "10.77.0.5");

    // The operator opens the list (Return on it, as a click does) and sees Alpha, Charlie.
    list.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(pumpMessagesUntil([&] { return shown.size() == 1; }, 10s));
    ASSERT_EQ(shown[0].texts.size(), 2);
    ASSERT_TRUE(shown[0].texts[1].endsWith("IP: 10.77.0.9"));

    // A scan that finds the same units leaves the open pop-up as it is (shown anew, it would lose
    // a click made in it at that moment).
    ASSERT_TRUE(window.controller.scan());
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! window.controller.isScanning(); }, 30s));
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(list.isPopupActive());

    // Bravo joins between them while the pop-up is open: the pop-up is shown again with it.
    UnitSimulator late;
    late.addUnit(unitAt("10.77.0.7", VantrelRVX16, 0x07));
    late.start();
    ASSERT_EQ(window.controller.addUnitAt("10.77.0.7"), UnitController::AddOutcome::added);
    ASSERT_TRUE(pumpMessagesUntil([&] { return shown.size() == 2; }, 10s));
    ASSERT_EQ(shown[1].texts.size(), 3);
    EXPECT_TRUE(shown[1].texts[1].endsWith("IP: 10.77.0.7"));
    EXPECT_TRUE(list.isPopupActive());

    // The replaced pop-up's end picks nothing, whatever it says.
    shown[0].pick(shown[0].idOf("10.77.0.9"));
    EXPECT_TRUE(list.getText().endsWith("IP: 10.77.0.5")); // a pick sets the list's text at once
    EXPECT_TRUE(list.isPopupActive());

    // Charlie, picked: the unit its entry showed in either pop-up (the second entry the operator
    // first saw is Bravo's place now).
    EXPECT_EQ(shown[0].idOf("10.77.0.9"), shown[1].idOf("10.77.0.9"));
    shown[1].pick(shown[0].idOf("10.77.0.9"));
    ASSERT_TRUE(pumpMessagesUntil([&] { return window.selectedIp() == "10.77.0.9"; }, 10s)) << window.selectedIp();
    EXPECT_TRUE(list.getText().endsWith("IP: 10.77.0.9"));
    EXPECT_FALSE(list.isPopupActive());

    // Alpha leaves the list at the end of a scan that does not find it: a pick of its old entry
    // picks nothing, and the list shows the selection as it is.
    leaving.stop();
    ASSERT_TRUE(window.controller.scan());
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! window.controller.isScanning() && list.getNumItems() == 2; }, 30s));
    list.setSelectedId(shown[0].idOf("10.77.0.5"), juce::sendNotificationSync);
    EXPECT_EQ(window.selectedIp(), "10.77.0.9");
    EXPECT_TRUE(list.getText().endsWith("IP: 10.77.0.9"));
}
