#pragma once

// An executor for tests: tasks handed to it from any thread wait until the test's own thread runs
// them, as a message loop would. Delayed tasks join the queue once their delay has passed.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

class TaskQueue
{
public:
    using Task = std::function<void()>;

    // Hands tasks to this queue; the queue must outlive every holder of the function.
    std::function<void(Task)> executor()
    {
        return [this](Task task) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                tasks.push_back(std::move(task));
            }
            wake.notify_all();
        };
    }

    // Hands tasks to this queue after a delay; the same lifetime rule.
    std::function<void(std::chrono::milliseconds, Task)> scheduler()
    {
        return [this](std::chrono::milliseconds delay, Task task) {
            std::lock_guard<std::mutex> lock(mutex);
            delayed.push_back({ std::chrono::steady_clock::now() + delay, std::move(task) });
        };
    }

    // Runs tasks as they come until `done` holds (checked before each wait); false when `timeout`
    // passes first.
    template <typename Predicate>
    bool runUntil(Predicate done, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (! done())
        {
            Task task;
            {
                std::unique_lock<std::mutex> lock(mutex);
                moveDueTasks();
                // Short waits: `done` may also depend on other threads than the queue's.
                if (! wake.wait_for(lock, std::chrono::milliseconds(5), [&] { return ! tasks.empty(); }))
                {
                    if (std::chrono::steady_clock::now() > deadline)
                        return false;
                    continue;
                }
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
        }
        return true;
    }

    // Waits, without running anything, until a task is queued; false when `timeout` passes first.
    bool waitForTask(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return wake.wait_for(lock, timeout, [&] { return ! tasks.empty(); });
    }

private:
    // With the lock held.
    void moveDueTasks()
    {
        const auto now = std::chrono::steady_clock::now();
        for (auto entry = delayed.begin(); entry != delayed.end();)
        {
            if (entry->first <= now)
            {
                tasks.push_back(std::move(entry->second));
                entry = delayed.erase(entry);
            }
            else
                ++entry;
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;
    std::deque<std::pair<std::chrono::steady_clock::time_point, Task>> delayed;
};
