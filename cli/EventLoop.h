#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

// The command line's message loop: tasks handed over from any thread (the links' and the scan's
// completions) run one at a time on the thread that calls runUntil, in the order they came;
// delayed tasks join them once their time has come. Between calls of runUntil nothing runs, and
// tasks wait. The loop must outlive every holder of its executor and scheduler.
class EventLoop
{
public:
    using Task = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    EventLoop() = default;
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    void post(Task task);
    void postAfter(std::chrono::milliseconds delay, Task task);

    // The two as the controller takes them.
    std::function<void(Task)> executor();
    std::function<void(std::chrono::milliseconds, Task)> scheduler();

    // Runs tasks until `done` holds, which is checked first and after every task: it is to depend
    // only on what the tasks change. False when `timeout` passes first. Sleeps while nothing is due.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

private:
    // The next task due, or none by `deadline`; with the lock held.
    bool takeNext(std::unique_lock<std::mutex>& lock, Clock::time_point deadline, Task& task);

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> ready;
    std::multimap<Clock::time_point, Task> timers; // equal times keep the order they came in
};
