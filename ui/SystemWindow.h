#pragma once

#include "SystemComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The System window: SystemComponent in a resizable window of its own, beside the main window.
// Its size is handed to `keepSize` when it is closed (hidden: it opens again as it was) and when
// it goes, to be given back the next time it is made.
class SystemWindow : public juce::DocumentWindow
{
public:
    SystemWindow(UnitController& controller, SystemAccess system, juce::Rectangle<int> size,
                 std::function<void(juce::Rectangle<int>)> keepSize);
    ~SystemWindow() override;

    SystemComponent& content() { return *static_cast<SystemComponent*>(getContentComponent()); }

    void closeButtonPressed() override;

    static constexpr int minWidth = 760;
    static constexpr int minHeight = 420;

private:
    void tellSize();

    std::function<void(juce::Rectangle<int>)> keepSize;
};
