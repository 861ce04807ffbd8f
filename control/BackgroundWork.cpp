/*
 * Starts each job on its own thread and collects the ended ones at the next call of run, which
 * frees their places before the limit is checked.
 */
#include "BackgroundWork.h"

#include <system_error>

BackgroundWork::~BackgroundWork()
{
    // Joined without `lock`, which a job still needs to mark itself finished; holding it here
    // would deadlock.
    for (auto& job : jobs)
        job.thread.join();
}

bool BackgroundWork::run(std::function<void()> work)
{
    reapFinished();
    {
        std::lock_guard<std::mutex> guard(lock);
        if (jobs.size() >= maxRunning)
            return false;
    }
    auto finished = std::make_shared<bool>(false);
    try
    {
        std::thread thread([this, finished, work = std::move(work)] {
            work();
            std::lock_guard<std::mutex> guard(lock);
            *finished = true;
        });
        std::lock_guard<std::mutex> guard(lock);
        jobs.push_back({ std::move(thread), finished });
    }
    catch (const std::system_error&)
    {
        return false;
    }
    return true;
}

void BackgroundWork::reapFinished()
{
    std::list<Job> done;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto job = jobs.begin(); job != jobs.end();)
        {
            // Taken first, because splice moves the node into `done`, where the walk would
            // otherwise continue.
            auto next = std::next(job);
            if (*job->finished)
                done.splice(done.end(), jobs, job);
            job = next;
        }
    }
    for (auto& job : done)
        job.thread.join();
}
