/*
 * Runs a group of simulated units on one I/O thread. Units are added first, start() binds them on
 * the caller's thread and then launches the I/O thread, and stop() closes them on that thread
 * before joining it.
 */
#include "UnitSimulator.h"

#include <boost/asio/post.hpp>

#include <future>

UnitSimulator::UnitSimulator(SimulatedUnit::EventSink eventSink)
    : sink(std::move(eventSink)), workGuard(boost::asio::make_work_guard(ioContext))
{
}

UnitSimulator::~UnitSimulator()
{
    stop();
}

std::shared_ptr<SimulatedUnit> UnitSimulator::addUnit(const UnitConfig& config)
{
    units.push_back(std::make_shared<SimulatedUnit>(ioContext, config, sink));
    return units.back();
}

void UnitSimulator::start()
{
    // Binding comes before the thread exists, so when a unit throws there is no thread to join and
    // stop() returns at once.
    for (auto& unit : units)
        unit->start();
    ioThread = std::thread([this] { ioContext.run(); });
}

void UnitSimulator::stop()
{
    if (! ioThread.joinable())
        return;

    std::promise<void> closed;
    // Closing is posted because the units' links belong to the I/O thread. Waiting for it matters:
    // ioContext.stop() could otherwise leave the handler unrun. Calling stop() on the I/O thread
    // itself would wait forever.
    boost::asio::post(ioContext, [this, &closed] {
        for (auto& unit : units)
            unit->stop();
        closed.set_value();
    });
    closed.get_future().wait();

    workGuard.reset();
    ioContext.stop();
    ioThread.join();
}
