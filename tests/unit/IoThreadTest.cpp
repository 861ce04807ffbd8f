// The one I/O thread holder: how each way of ending treats the handlers still queued, and a start
// after an ending (the link manager's restart).

#include "base/IoThread.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>

namespace
{
    constexpr auto bound = std::chrono::seconds(10);

    // Holds the I/O thread in a handler until release(), so that what is posted meanwhile queues.
    struct Gate
    {
        std::promise<void> entered;
        std::promise<void> opened;

        void hold(IoThread& io)
        {
            boost::asio::post(io.context(), [this] {
                entered.set_value();
                opened.get_future().wait();
            });
            ASSERT_EQ(entered.get_future().wait_for(bound), std::future_status::ready);
        }
        void release() { opened.set_value(); }
    };
}

TEST(IoThreadTest, EachEndingRunsOrLeavesTheQueuedHandlers)
{
    enum class Ending { stop, stopAfterQueued, finish };
    // Whether a handler queued before and one queued after the call runs; nothing where the
    // platform decides (a stop's handlers still queued run on Windows, not on Linux).
    struct Case
    {
        Ending ending;
        std::optional<bool> queuedBeforeRuns;
        std::optional<bool> queuedAfterRuns;
    };
#ifdef _WIN32
    const std::optional<bool> stoppedRuns;
#else
    const std::optional<bool> stoppedRuns = false;
#endif
    for (const auto& c : { Case { Ending::stop, stoppedRuns, stoppedRuns }, Case { Ending::stopAfterQueued, true, stoppedRuns },
                           Case { Ending::finish, true, true } })
    {
        SCOPED_TRACE(static_cast<int>(c.ending));
        IoThread io;
        io.start();
        Gate gate;
        gate.hold(io);
        std::atomic<bool> before { false }, after { false };
        boost::asio::post(io.context(), [&] { before = true; });
        if (c.ending == Ending::stop)
            io.stop();
        else if (c.ending == Ending::stopAfterQueued)
            io.stopAfterQueued();
        else
            io.finish();
        boost::asio::post(io.context(), [&] { after = true; });
        gate.release();
        EXPECT_TRUE(io.join());
        EXPECT_FALSE(io.hasThread());
        if (c.queuedBeforeRuns)
        {
            EXPECT_EQ(before.load(), *c.queuedBeforeRuns);
        }
        if (c.queuedAfterRuns)
        {
            EXPECT_EQ(after.load(), *c.queuedAfterRuns);
        }
    }
}

TEST(IoThreadTest, StartsAgainAfterAStopAndRunsWhatWaited)
{
    IoThread io(1);
    io.start();
    EXPECT_TRUE(io.hasThread());
    io.stop();
    ASSERT_TRUE(io.join());

    std::promise<std::thread::id> ran;
    boost::asio::post(io.context(), [&] { ran.set_value(std::this_thread::get_id()); });
    io.start();
    auto future = ran.get_future();
    ASSERT_EQ(future.wait_for(bound), std::future_status::ready);
    EXPECT_NE(future.get(), std::this_thread::get_id());
    EXPECT_TRUE(io.hasThread());
}

TEST(IoThreadTest, TheThreadCannotJoinItself)
{
    IoThread io;
    io.start();
    std::promise<bool> joined;
    boost::asio::post(io.context(), [&] { joined.set_value(io.join()); });
    auto future = joined.get_future();
    ASSERT_EQ(future.wait_for(bound), std::future_status::ready);
    EXPECT_FALSE(future.get());
    EXPECT_TRUE(io.hasThread());
}
