#pragma once

#include "control/UnitController.h"

#include <juce_events/juce_events.h>

// The controller's executor and scheduler for a program with a JUCE message loop: its tasks run on
// the message thread. Delayed tasks still pending when JUCE shuts down are dropped (and freed).
namespace MessageThread
{
    inline UnitController::Executor executor()
    {
        return [](UnitController::Task task) { juce::MessageManager::callAsync(std::move(task)); };
    }

    UnitController::Scheduler scheduler();
}
