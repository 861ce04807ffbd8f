#pragma once

#include "CommandFailure.h"
#include "EventLoop.h"

#include "control/UnitController.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The controller and the loop its tasks run on, made only once the arguments are good. The loop
// outlives the controller, whose links hand it tasks until they are stopped.
struct LoopController
{
    EventLoop loop;
    UnitController controller { loop.executor(), loop.scheduler() };
};

// The controller as a command uses it for every unit a sweep lists (scan and the preset
// commands). Each step runs the loop until what it waits for has happened, or its bound passes:
//   sweep        scans as the program does at start-up: the computer's networks and the addresses
//                the program remembers (its settings file, only read); waits for the scan's end;
//                exitNoUnit when it lists no RVX unit
//   awaitStates  waits until each of the units' links is verified (linkWait), then until each
//                linked unit's state is known from the status report the controller asks for
//                once a link is verified (reportWait more); whyUnknown says which did not
//   reports      asks each unit for its status and waits for one report after the request from
//                each (reportWait): the link keeps the order, so the report shows every state
//                sent before the request
class SweepSession : private UnitController::Listener
{
public:
    static constexpr std::chrono::milliseconds linkWait { 5000 };
    static constexpr std::chrono::milliseconds reportWait { 3000 };

    SweepSession(UnitController& controller, EventLoop& loop);
    ~SweepSession() override;

    SweepSession(const SweepSession&) = delete;
    SweepSession& operator=(const SweepSession&) = delete;

    void sweep();
    void awaitStates(const std::vector<std::string>& unitIds);
    // Empty when the unit's state is known; else why not ("link not verified within 5 s").
    std::string whyUnknown(const std::string& unitId) const;
    // What each unit reported after the request; a unit that did not report is not in the map.
    std::map<std::string, ControlState> reports(const std::vector<std::string>& unitIds);

    // The reasons, as whyUnknown gives them.
    static std::string noLink();
    static std::string noReport();

private:
    void unitStateChanged(const std::string& unitId, bool reported) override;

    UnitController& controller;
    EventLoop& loop;
    std::map<std::string, size_t> reportCounts;
};
