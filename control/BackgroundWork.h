#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

// Blocking exchanges with units, each on a thread of its own, so that the owner's thread never
// waits for a unit. The destructor waits for the exchanges still running (each is bounded by its
// time-out).
class BackgroundWork
{
public:
    BackgroundWork() = default;
    ~BackgroundWork();

    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Runs `work` on a new thread; false (and `work` not run) when no thread could be had.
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
