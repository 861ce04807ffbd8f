#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The component the main window shows, sized 690 x 415.
std::unique_ptr<juce::Component> createMainContent();
