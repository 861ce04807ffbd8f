// JUCE declares its X11 window system (the display connection and Xlib's entry points) only for
// sources that ask for the X headers, before JUCE's GUI header is first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "WindowEventPump.h"

#if JUCE_LINUX || JUCE_BSD
 // The hook through which a host's run loop hands a ready descriptor to JUCE's handler for it.
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

WindowEventPump::WindowEventPump(juce::Component& watched) : juce::ComponentMovementWatcher(&watched), window(watched)
{
    attach();
}

WindowEventPump::~WindowEventPump()
{
    detach();
}

void WindowEventPump::attach()
{
    attachedTo = window.getPeer();
    if (attachedTo != nullptr)
        attachedTo->addVBlankListener(this);
}

void WindowEventPump::detach()
{
    // The peer we listen to may be gone already; only a live one is told.
    if (attachedTo != nullptr && juce::ComponentPeer::isValidPeer(attachedTo))
        attachedTo->removeVBlankListener(this);
    attachedTo = nullptr;
}

void WindowEventPump::componentPeerChanged()
{
    detach();
    attach();
}

void WindowEventPump::onVBlank()
{
#if JUCE_LINUX || JUCE_BSD
    if (++blanksSinceLook < blanksPerLook)
        return;
    blanksSinceLook = 0;

    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;

    auto& xlib = *juce::X11Symbols::getInstance();
    int waiting = 0;
    int connection = -1;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        waiting = xlib.xEventsQueued(display, QueuedAlready); // reads nothing from the connection
        connection = xlib.xConnectionNumber(display);
    }
    // The handler JUCE runs when the connection is readable takes every queued event, then
    // whatever the connection holds.
    if (waiting > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(connection);
#endif
}
