// Operating the window without a mouse: the shortcuts' names, a Tab order that follows the
// layout, the knob's page keys, and (on the main window) each shortcut under the buttons' rule.

#include "UiTestSupport.h"

#include "ui/KeyboardOperation.h"

#include <gtest/gtest.h>

TEST(KeyboardOperationTest, ShortcutNamesForTheTooltips)
{
    EXPECT_EQ(KeyboardOperation::describe(KeyboardOperation::scanKey), "F5");
    EXPECT_EQ(KeyboardOperation::describe(KeyboardOperation::refreshKey), "Ctrl+R");
    EXPECT_EQ(KeyboardOperation::describe(KeyboardOperation::identifyKey), "Ctrl+I");
    EXPECT_EQ(KeyboardOperation::describe(KeyboardOperation::muteAllKey), "Ctrl+M");
    EXPECT_EQ(KeyboardOperation::describe(KeyboardOperation::unmuteAllKey), "Ctrl+Shift+M");
}

TEST(KeyboardOperationTest, TheTabOrderFollowsTheLayoutAndTheKnobPagesBy6Db)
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
    KeyboardOperation::orderByLayout({ &lower, &right, &lowerLeft, &left });
    juce::StringArray order;
    for (auto* component : juce::KeyboardFocusTraverser().getAllComponents(&parent))
        order.add(component->getName());
    EXPECT_EQ(order.joinIntoString(" "), "left right lowerLeft lower");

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
