/*
 * Queues tasks from any thread under one mutex and runs them on the thread inside runUntil. Posted
 * tasks go straight to the ready queue; delayed ones wait in a map sorted by due time until
 * takeNext moves them to the back of that queue. Both ways in notify the sleeper, so it looks
 * again.
 */
#include "EventLoop.h"

#include <algorithm>
#include <utility>

void EventLoop::post(Task task)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        ready.push_back(std::move(task));
    }
    wake.notify_one();
}

void EventLoop::postAfter(std::chrono::milliseconds delay, Task task)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        timers.emplace(Clock::now() + delay, std::move(task));
    }
    // The sleeper may be waiting for a later time than this one.
    wake.notify_one();
}

std::function<void(EventLoop::Task)> EventLoop::executor()
{
    return [this](Task task) { post(std::move(task)); };
}

std::function<void(std::chrono::milliseconds, EventLoop::Task)> EventLoop::scheduler()
{
    return [this](std::chrono::milliseconds delay, Task task) { postAfter(delay, std::move(task)); };
}

bool EventLoop::takeNext(std::unique_lock<std::mutex>& lock, Clock::time_point deadline, Task& task)
{
    for (;;)
    {
        const auto now = Clock::now();
        while (! timers.empty() && timers.begin()->first <= now)
        {
            ready.push_back(std::move(timers.begin()->second));
            timers.erase(timers.begin());
        }
        if (! ready.empty())
        {
            task = std::move(ready.front());
            ready.pop_front();
            return true;
        }
        // Looked at only once the ready queue is empty, so a task already due is still handed out
        // after the deadline.
        if (now >= deadline)
            return false;
        const auto until = timers.empty() ? deadline : std::min(deadline, timers.begin()->first);
        wake.wait_until(lock, until);
    }
}

bool EventLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (! done())
    {
        Task task;
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (! takeNext(lock, deadline, task))
                return false;
        }
        // The mutex is free here, so the task can post further tasks without a deadlock.
        task();
    }
    return true;
}
