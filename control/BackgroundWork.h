#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

// Blocking exchanges with units, each on a thread of its own, so that the owner's thread never
// waits for a unit; at most `maxRunning` at once, so that no flood of requests can exhaust the
// program's threads. The destructor waits for the exchanges still running (each is bounded by its
// time-out; ending them early is the exchanges' own business).
class BackgroundWork
{
public:
    BackgroundWork() = default;
    ~BackgroundWork();

    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    static constexpr size_t maxRunning = 16;

    // Runs `work` on a new thread; false (and `work` not run) when `maxRunning` exchanges run or
    // no thread could be had.
    bool run(std::function<void()> work);

private:
    struct Job
    {
        std::thread thread;
        std::shared_ptr<bool> finished; // written under `lock`
    };
    void reapFinished();

    std::mutex lock;
    std::list<Job> jobs;
};
