#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <optional>
#include <thread>

// One Asio I/O context and the one thread that runs it: the link manager's, the discovery's, the
// show-control server's and the web remote server's. While started, a work guard keeps the thread
// running when the context runs out of work; how it ends is the owner's choice, since each ends
// its work in its own order:
// - stop(): run() returns as soon as it can, after the handler running now; whether handlers
//   still queued run first is the platform's (on Linux they stay unrun until the context runs
//   again or is destroyed; Windows' completion port may still hand out those queued before the
//   stop);
// - stopAfterQueued(): the same, once the handlers queued before the call have run;
// - finish(): the thread runs until what is queued and in flight has completed, then ends;
// and join() then waits for the thread. A stopped context is restarted by the next start().
//
// The owner calls every member from one thread, never from the I/O thread itself (join() refuses
// that). The destructor stops and joins a thread still running.
class IoThread
{
public:
    // `concurrencyHint` as for io_context (1: one thread alone runs it, so Asio may skip locks).
    explicit IoThread(int concurrencyHint = BOOST_ASIO_CONCURRENCY_HINT_DEFAULT);
    ~IoThread();

    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;

    boost::asio::io_context& context() { return io; }

    // Starts the thread unless it runs; a context that was stopped is restarted first.
    void start();
    // Ends the run after the handler running now (see above); returns at once.
    void stop();
    // Ends the run once the handlers queued before this call have run; returns at once.
    void stopAfterQueued();
    // Lets the thread end once the context runs out of work; returns at once.
    void finish();
    // Waits for the thread to end; false when called on the thread itself, which then keeps
    // running (a thread cannot wait for itself).
    bool join();
    // Whether a thread was started and not yet joined.
    bool hasThread() const { return thread.joinable(); }

private:
    boost::asio::io_context io;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::thread thread;
};
