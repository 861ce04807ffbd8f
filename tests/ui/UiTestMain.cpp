// Runs the interface tests inside a JUCE GUI session: a message manager, the default look-and-feel,
// and no application object (so Xlib errors go to JUCE's handler, not Xlib's default one).
// Every run gets a home folder of its own, so the log a test reads is the one that run wrote.

#include "support/PrivateHome.h"
#include "ui/EmbeddedTypefaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#if JUCE_LINUX
    #include <X11/Xlib.h>
#endif

namespace
{
#if JUCE_LINUX
    // A bare X server without a window manager has no WM_PROTOCOLS atoms, and JUCE only looks them
    // up when it connects: made now, as a window manager would have made them, windows of the tests
    // understand a close request.
    void internWindowManagerAtoms()
    {
        if (auto* display = XOpenDisplay(nullptr))
        {
            for (const char* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS" })
                XInternAtom(display, name, False);
            XSync(display, False);
            XCloseDisplay(display);
        }
    }
#else
    // Other platforms' window systems need no such help.
    void internWindowManagerAtoms() {}
#endif
}

int main(int argc, char** argv)
{
    const PrivateHome home("rvx-ui-test-home");
    internWindowManagerAtoms();

    juce::JUCEApplicationBase::createInstance = +[]() -> juce::JUCEApplicationBase* { return nullptr; };
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        EmbeddedTypefaces::load();
        result = RUN_ALL_TESTS();
        EmbeddedTypefaces::release();
    }
    return result;
}
