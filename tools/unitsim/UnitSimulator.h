#pragma once

#include "SimulatedUnit.h"

#include <boost/asio/executor_work_guard.hpp>

#include <memory>
#include <thread>
#include <vector>

// A set of simulated units served by one I/O thread of their own.
class UnitSimulator
{
public:
    explicit UnitSimulator(SimulatedUnit::EventSink sink = {});
    ~UnitSimulator();

    // Adds a unit; call before start().
    std::shared_ptr<SimulatedUnit> addUnit(const UnitConfig& config);

    // Binds every unit and starts serving; throws boost::system::system_error when a unit's
    // address or port cannot be bound.
    void start();
    // Closes every listener and link and joins the I/O thread. Idempotent.
    void stop();

    const std::vector<std::shared_ptr<SimulatedUnit>>& getUnits() const { return units; }

    // The serving thread, so that a benchmark can tell its CPU time apart from the rest.
    std::thread::native_handle_type ioThreadHandle() { return ioThread.native_handle(); }

private:
    SimulatedUnit::EventSink sink;
    boost::asio::io_context ioContext;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> workGuard;
    std::vector<std::shared_ptr<SimulatedUnit>> units;
    std::thread ioThread;
};
