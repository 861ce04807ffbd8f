#pragma once

#include "control/RemoteController.h"

#include <juce_events/juce_events.h>

// The controller's executor and scheduler for a program with a JUCE message loop: its tasks run on
// the message thread.
namespace MessageThread
{
    inline RemoteController::Executor executor()
    {
        return [](RemoteController::Task task) { juce::MessageManager::callAsync(std::move(task)); };
    }

    inline RemoteController::Scheduler scheduler()
    {
        return [](std::chrono::milliseconds delay, RemoteController::Task task) {
            juce::Timer::callAfterDelay(static_cast<int>(delay.count()), std::move(task));
        };
    }
}
