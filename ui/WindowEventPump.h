#pragma once

#include <juce_events/juce_events.h>

// Delivers window events that have already been read from the display connection but not yet
// handled.
//
// On X11, JUCE handles window events when the display connection becomes readable. Xlib also
// reads that connection whenever it waits for a reply (a pointer query, a sync, the check for a
// finished paint) and keeps every event that came in meanwhile in its own queue; the connection
// is then empty, so nothing wakes the message loop for those events. They wait until something
// else arrives from the display: a close request sent just after the window appears stayed
// unhandled until the pointer next moved over the window. While a pump exists, a timer on the
// message thread looks into that queue every `intervalMs` and hands what waits there to JUCE's
// own handler. On other platforms it does nothing.
//
// Create it on the message thread, once the GUI is initialised; the application keeps one for its
// whole run.
class WindowEventPump : private juce::Timer
{
public:
    static constexpr int intervalMs = 20;

    WindowEventPump();
    ~WindowEventPump() override;

    WindowEventPump(const WindowEventPump&) = delete;
    WindowEventPump& operator=(const WindowEventPump&) = delete;

private:
    // Hands the events that wait in the queue now to JUCE's handler.
    void timerCallback() override;
};
