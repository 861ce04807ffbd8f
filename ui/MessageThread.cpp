/*
 * Runs each scheduled task once, from a JUCE timer on the message thread. The scheduler hands a
 * task to one shared DelayedTasks object, which owns its timer until it fires or JUCE shuts down.
 * A firing timer removes itself from that object before its task runs.
 */
#include "MessageThread.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
    // Each delayed task on a timer of its own, owned here: a timer of juce::Timer::callAfterDelay
    // that is still pending when the program ends is never freed, and the controller always has
    // one pending (its regular reads).
    class DelayedTasks : public juce::DeletedAtShutdown
    {
    public:
        ~DelayedTasks() override
        {
            const juce::ScopedLock hold(lock);
            timers.clear();
            // Without this the singleton pointer would still refer to the deleted object.
            clearSingletonInstance();
        }

        void add(std::chrono::milliseconds delay, std::function<void()> task)
        {
            auto timer = std::make_unique<Pending>(*this, std::move(task));
            auto* started = timer.get();
            const juce::ScopedLock hold(lock);
            timers.push_back(std::move(timer));
            // A zero or negative delay becomes 1 ms, so the task never runs inside add itself.
            started->startTimer(static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, delay.count())));
        }

        JUCE_DECLARE_SINGLETON(DelayedTasks, false)

    private:
        struct Pending : juce::Timer
        {
            Pending(DelayedTasks& tasks, std::function<void()> work) : owner(tasks), task(std::move(work)) {}

            void timerCallback() override
            {
                stopTimer();
                // The task moves to a local because remove destroys this object and its members.
                // The lock is free again by the time it runs, and the task may schedule another.
                auto run = std::move(task);
                owner.remove(this); // deletes this
                run();
            }

            DelayedTasks& owner;
            std::function<void()> task;
        };

        void remove(Pending* done)
        {
            // Declared before the lock so that it is destroyed after it: the timer is deleted with
            // the lock released.
            std::unique_ptr<Pending> gone;
            const juce::ScopedLock hold(lock);
            const auto found = std::find_if(timers.begin(), timers.end(), [done](const auto& t) { return t.get() == done; });
            if (found == timers.end())
                return;
            gone = std::move(*found);
            timers.erase(found);
        }

        juce::CriticalSection lock;
        std::vector<std::unique_ptr<Pending>> timers;
    };

    JUCE_IMPLEMENT_SINGLETON(DelayedTasks)
}

UnitController::Scheduler MessageThread::scheduler()
{
    return [](std::chrono::milliseconds delay, UnitController::Task task) {
        DelayedTasks::getInstance()->add(delay, std::move(task));
    };
}
