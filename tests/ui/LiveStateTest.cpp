// The window shows the unit's truth while another controller changes it, and the operator's next
// toggle keeps that controller's change. A second controller of the same kind, on links of its
// own, plays the other controller (a second laptop at the show). In an isolated network
// namespace, under a virtual display.

#include "UiTestSupport.h"

#include "ControlledWindow.h"
#include "protocol/LinkProtocol.h"

#include "support/ControllerTestSupport.h"
#include "support/SimulatedUnits.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(LiveStateTest, AChangeByAnotherControllerShowsAndTheNextToggleKeepsIt)
{
    UnitSimulator simulator;
    auto unit = simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    simulator.start();
    const auto id = idOf(unit->getConfig());
    ControlledWindow window;
    auto& main = window.main;
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! window.controller.isScanning() && window.controller.knownState(id); }, 30s));
    auto& toggle3 = control<juce::ToggleButton>(main, "muteToggle3");
    auto& toggle5 = control<juce::ToggleButton>(main, "muteToggle5");
    ASSERT_FALSE(toggle5.getToggleState());

    // The other controller mutes channel 5.
    UnitController other(MessageThread::executor(), MessageThread::scheduler());
    ASSERT_TRUE(other.scan());
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! other.isScanning() && other.knownState(id); }, 30s));
    other.carryOut(id, UnitCommand::mute(5, true));
    ASSERT_TRUE(pumpMessagesUntil([&] { return unit->getState().mutes[4] == 1; }, 10s));

    // The window shows it without anyone asking.
    ASSERT_TRUE(pumpMessagesUntil([&] { return toggle5.getToggleState(); }, 10s));

    // The operator ticks channel 3: the unit gets 3 and keeps 5.
    const auto sentBefore = controlPackets(*unit).size();
    toggle3.setToggleState(true, juce::sendNotificationSync);
    EXPECT_TRUE(toggle3.getToggleState());
    ASSERT_TRUE(pumpMessagesUntil([&] { return controlPackets(*unit).size() > sentBefore; }, 10s));
    ASSERT_TRUE(pumpMessagesUntil([&] { return unit->getState().mutes[2] == 1; }, 10s));
    EXPECT_EQ(unit->getState().mutes[4], 1) << "the toggle undid the other controller's change";
    EXPECT_TRUE(toggle5.getToggleState());
    EXPECT_TRUE(toggle3.getToggleState());
}
