// The tooltips exist while the pointer moves over a watched window: a tip shows, and once the
// pointer rests for the hold the tooltip window (and with it its polling) is gone.

// Before the X headers, whose macros (None) clash with its names.
#include <gtest/gtest.h>

// JUCE declares its X11 window system only for sources that ask for the X headers first.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "UiTestSupport.h"

#include "ui/TooltipsOnMovement.h"

using namespace std::chrono_literals;

namespace
{
    struct TipWindow : juce::DocumentWindow
    {
        TipWindow() : DocumentWindow("tooltip test", juce::Colours::black, DocumentWindow::closeButton, false)
        {
            setUsingNativeTitleBar(true);
            button.setTooltip("What the button does");
            button.setSize(160, 60);
            setContentNonOwned(&button, true);
            // Out of the way of other tests' windows on the same display, which are centred: the
            // pointer must land on this one.
            const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
            setTopLeftPosition(screen.getRight() - getWidth() - 20, screen.getBottom() - getHeight() - 20);
            addToDesktop();
            setVisible(true);
        }
        void closeButtonPressed() override {}
        juce::TextButton button { "Button" };
    };

    // Moves the display's pointer, as a hand on the mouse does: the display then sends the window
    // under it the movement.
    void movePointerTo(juce::Point<int> where)
    {
        juce::Desktop::setMousePosition(where);
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XFlush(juce::XWindowSystem::getInstance()->getDisplay());
    }

    juce::TooltipWindow* shownTip()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* tip = dynamic_cast<juce::TooltipWindow*>(desktop.getComponent(i)); tip != nullptr && tip->isVisible())
                return tip;
        return nullptr;
    }
}

TEST(TooltipsOnMovementTest, ATipShowsOnMovementAndTheTooltipWindowGoesWhenThePointerRests)
{
    movePointerTo({ 0, 0 });
    TipWindow window;
    TooltipsOnMovement tooltips;
    tooltips.setHold(2500ms); // longer than a tip's 700 ms delay
    tooltips.watch(window);
    ASSERT_TRUE(pumpMessagesUntil([&] { return window.isOnDesktop() && window.button.isShowing(); }, 5s));
    pumpMessages(50ms);
    EXPECT_FALSE(tooltips.isActive()) << "a tooltip window before any movement";

    const auto centre = window.button.getScreenBounds().getCentre();
    // The pointer moves back and forth over the button (as a hand does) until the window has
    // seen a movement: one made before the display delivers the window's motion events is lost.
    int wiggles = 0;
    ASSERT_TRUE(pumpMessagesUntil([&] {
        movePointerTo(centre + juce::Point<int>((++wiggles % 2) * 4, 0));
        return tooltips.isActive();
    }, 5s)) << "no tooltip window on movement";
    auto* tip = static_cast<juce::TooltipWindow*>(nullptr);
    ASSERT_TRUE(pumpMessagesUntil([&] { return (tip = shownTip()) != nullptr; }, 5s)) << "no tip shown";
    EXPECT_EQ(tip->getTipFor(window.button), "What the button does");

    EXPECT_TRUE(pumpMessagesUntil([&] { return ! tooltips.isActive(); }, 10s)) << "the tooltip window stayed";
    EXPECT_EQ(shownTip(), nullptr) << "the tip stayed on the screen";
}
