// Runs the interface tests inside a JUCE GUI session: a message manager, the default look-and-feel,
// and no application object (so Xlib errors go to JUCE's handler, not Xlib's default one).

#include "ui/EmbeddedTypefaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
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
