#pragma once

// A thread of its own that owns one object (a UnitController, say) the way the application's
// message thread owns its controller: every call on the object runs here, tasks handed over from
// other threads run here in order, and delayed tasks run here once their time has come. A benchmark
// that drives two controllers gives each one an owner, so that neither is ever called from two
// threads.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace bench
{
    class OwnerThread
    {
    public:
        using Task = std::function<void()>;
        using Clock = std::chrono::steady_clock;

        OwnerThread() : thread([this] { run(); }) {}

        // Tasks still waiting are dropped: destroy what the thread owns (with call) first.
        ~OwnerThread()
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                stopping = true;
            }
            wake.notify_all();
            thread.join();
        }

        OwnerThread(const OwnerThread&) = delete;
        OwnerThread& operator=(const OwnerThread&) = delete;

        // Runs `task` on this thread, after the tasks posted before it.
        void post(Task task)
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                tasks.push_back(std::move(task));
            }
            wake.notify_all();
        }

        // Runs `task` on this thread once `delay` has passed.
        void postAfter(std::chrono::milliseconds delay, Task task)
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                delayed.emplace(Clock::now() + delay, std::move(task));
            }
            wake.notify_all();
        }

        // Runs `work` on this thread and returns its result to the caller, which waits for it.
        template <typename Work>
        auto call(Work work) -> decltype(work())
        {
            std::packaged_task<decltype(work())()> packaged(std::move(work));
            auto result = packaged.get_future();
            post([&packaged] { packaged(); });
            return result.get();
        }

        // What a controller takes as its executor and scheduler; this thread must outlive them.
        std::function<void(Task)> executor()
        {
            return [this](Task task) { post(std::move(task)); };
        }
        std::function<void(std::chrono::milliseconds, Task)> scheduler()
        {
            return [this](std::chrono::milliseconds delay, Task task) { postAfter(delay, std::move(task)); };
        }

    private:
        void run()
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (! stopping)
            {
                const auto now = Clock::now();
                while (! delayed.empty() && delayed.begin()->first <= now)
                {
                    tasks.push_back(std::move(delayed.begin()->second));
                    delayed.erase(delayed.begin());
                }
                if (! tasks.empty())
                {
                    auto task = std::move(tasks.front());
                    tasks.pop_front();
                    lock.unlock();
                    task();
                    lock.lock();
                    continue;
                }
                if (delayed.empty())
                    wake.wait(lock);
                else
                    wake.wait_until(lock, delayed.begin()->first);
            }
        }

        std::mutex mutex; // guards everything below but the thread
        std::condition_variable wake;
        bool stopping = false;
        std::deque<Task> tasks;
        std::multimap<Clock::time_point, Task> delayed;
        std::thread thread; // last: it starts once the rest exists
    };
}
