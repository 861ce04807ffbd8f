#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Delivers window events that have already been read from the display connection but not yet
// handled.
//
// On X11, JUCE handles window events when the display connection becomes readable. Xlib also
// reads that connection whenever it waits for a reply (a pointer query, a sync, the check for a
// finished paint) and keeps every event that came in meanwhile in its own queue; the connection
// is then empty, so nothing wakes the message loop for those events. They wait until something
// else arrives from the display: a close request sent just after the window appears stayed
// unhandled until the pointer next moved over the window. A pump looks into that queue on every
// fourth vertical blank of the window it watches (the tick on which JUCE paints the window anyway,
// so it adds no wake-up of its own; a look takes the display's lock, and an idle window would pay
// for a hundred a second) and hands what waits there to JUCE's own handler: such an event waits
// at most four blanks, 40 ms. The queue is the display connection's, so one pump serves every
// window of the program, dialogs included. On other platforms it does nothing.
//
// Create it on the message thread for a window on the desktop, and delete it before the window.
class WindowEventPump : private juce::ComponentMovementWatcher,
                        private juce::ComponentPeer::VBlankListener
{
public:
    explicit WindowEventPump(juce::Component& window);
    ~WindowEventPump() override;

    WindowEventPump(const WindowEventPump&) = delete;
    WindowEventPump& operator=(const WindowEventPump&) = delete;

private:
    // Hands the events that wait in the queue now to JUCE's handler.
    void onVBlank() override;

    void componentPeerChanged() override;
    void componentMovedOrResized(bool, bool) override {}
    void componentVisibilityChanged() override {}

    void attach();
    void detach();

    static constexpr int blanksPerLook = 4;

    juce::Component& window;
    juce::ComponentPeer* attachedTo = nullptr;
    int blanksSinceLook = 0;
};
