/*
 * Runs one Asio context on one thread, from start() through one of three ways of ending it to
 * join().
 */
#include "IoThread.h"

#include <boost/asio/post.hpp>

IoThread::IoThread(int concurrencyHint) : io(concurrencyHint) {}

IoThread::~IoThread()
{
    stop();
    join();
}

void IoThread::start()
{
    if (thread.joinable())
        return;
    if (io.stopped())
        io.restart();
    // Made before the thread starts, since run() would return at once on a context without work.
    work.emplace(boost::asio::make_work_guard(io));
    thread = std::thread([this] { io.run(); });
}

void IoThread::stop()
{
    work.reset();
    io.stop();
}

void IoThread::stopAfterQueued()
{
    work.reset();
    boost::asio::post(io, [context = &io] { context->stop(); });
}

void IoThread::finish()
{
    work.reset();
}

bool IoThread::join()
{
    if (! thread.joinable())
        return true;
    if (thread.get_id() == std::this_thread::get_id())
        return false;
    thread.join();
    return true;
}
