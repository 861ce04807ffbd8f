// A window event that Xlib has already read off the display connection reaches its window.

// Before the X headers, whose macros (None) clash with its names.
#include <gtest/gtest.h>

// JUCE declares its X11 window system only for sources that ask for the X headers first.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "UiTestSupport.h"

#include "ui/WindowEventPump.h"

using namespace std::chrono_literals;

namespace
{
    // A window that counts the close requests it gets instead of closing.
    struct CountingWindow : juce::DocumentWindow
    {
        CountingWindow() : DocumentWindow("pump test", juce::Colours::black, DocumentWindow::closeButton, false)
        {
            setUsingNativeTitleBar(true);
            setSize(200, 100);
            addToDesktop();
            setVisible(true);
        }
        void closeButtonPressed() override { ++closeRequests; }
        int closeRequests = 0;
    };

    ::Display* display() { return juce::XWindowSystem::getInstance()->getDisplay(); }

    int eventsWaitingInXlib()
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        return XEventsQueued(display(), QueuedAlready);
    }

    // Sends `window` the close request a window manager's close button sends, then waits for a
    // reply of the server on the same connection. Xlib keeps every event that arrives before that
    // reply in its own queue, so the close request ends up there and the connection is left
    // with nothing to read: the state in which the request used to wait unhandled.
    void sendCloseRequestAndReadItIntoXlib(juce::Component& window)
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = reinterpret_cast<::Window>(window.getWindowHandle());
        event.xclient.message_type = XInternAtom(display(), "WM_PROTOCOLS", True);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display(), "WM_DELETE_WINDOW", True));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display(), event.xclient.window, False, NoEventMask, &event);
        XSync(display(), False);
    }
}

TEST(WindowEventPumpTest, ACloseRequestXlibHasAlreadyReadReachesTheWindow)
{
    ASSERT_NE(display(), nullptr);
    ASSERT_NE(XInternAtom(display(), "WM_PROTOCOLS", True), static_cast<Atom>(None)); // interned before JUCE started
    CountingWindow window;
    WindowEventPump pump(window);

    sendCloseRequestAndReadItIntoXlib(window);
    ASSERT_GT(eventsWaitingInXlib(), 0); // the close request waits in Xlib's queue

    EXPECT_TRUE(pumpMessagesUntil([&] { return window.closeRequests > 0; }, 5s)) << "the close request was not handled";
    EXPECT_EQ(window.closeRequests, 1);
    // What the window's own painting reads in meanwhile does not stay there either.
    EXPECT_TRUE(pumpMessagesUntil([] { return eventsWaitingInXlib() == 0; }, 5s));
}
