#pragma once

#include "control/RemoteController.h"
#include "ui/MainComponent.h"
#include "ui/MessageThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The main component on a controller of its own whose reports arrive on the message thread, as
// the application makes them. The first scan starts at the first turn of the message loop.
struct ControlledWindow
{
    explicit ControlledWindow(LinkTimings timings = {}, UnitStateSync sync = {})
        : controller(MessageThread::executor(), MessageThread::scheduler(), nullptr, timings, sync),
          main(controller)
    {
    }

    std::string selectedIp() const
    {
        const auto* unit = controller.selectedUnit();
        return unit != nullptr ? ipToString(unit->ip()) : std::string();
    }

    RemoteController controller;
    MainComponent main; // goes before the controller
};
