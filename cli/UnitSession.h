#pragma once

#include "CommandFailure.h"
#include "EventLoop.h"

#include "control/UnitController.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

// The controller as one command uses it, for one unit reached by its address. Each step runs the
// loop until what it waits for has happened and throws CommandFailure when it does not:
//   reach            the unit answers its address with an RVX16 or RVX24 record and is listed
//                    (exitNoUnit otherwise)
//   awaitLink        it is connected (its link verified, the unit answering on it) within
//                    linkWait (exitLinkNotVerified)
//   awaitFirstReport the status report the controller asks for once the link is verified,
//                    within reportWait (exitNotConfirmed)
//   changeAndConfirm sends the known state with a change (or a whole state as it is), asks for the
//                    status again and returns the report if it shows exactly what was sent
//                    (exitNotConfirmed otherwise)
//   watch            after awaitFirstReport: has the unit read as often as the selected one and
//                    runs the loop until `stopped` holds, telling each report that changes the
//                    unit's known state, each loss of its link, and each time the unit stops
//                    answering on its link and answers again; a lost link comes back by itself,
//                    and its first report is told only when the state changed meanwhile. Never
//                    fails. A new name in the unit's record (read again by the controller) is
//                    told too.
// The steps go in this order; identify and rename need only `reach`.
class UnitSession : private UnitController::Listener
{
public:
    static constexpr std::chrono::milliseconds linkWait { 5000 };
    static constexpr std::chrono::milliseconds reportWait { 3000 };
    // Identify and rename: the controller's exchanges are bounded by 5 s each (the discover that
    // checks the address, then the request itself).
    static constexpr std::chrono::milliseconds requestWait { 15000 };

    UnitSession(UnitController& controller, EventLoop& loop);
    ~UnitSession() override;

    UnitSession(const UnitSession&) = delete;
    UnitSession& operator=(const UnitSession&) = delete;

    void reach(const std::string& address);
    // The record the unit answered with (its latest, after a rename).
    const DiscoveredUnit& unit() const { return record; }

    void awaitLink();
    ControlState awaitFirstReport();
    ControlState changeAndConfirm(const UnitCommand& command);

    struct WatchEvents
    {
        std::function<void(const ControlState&)> stateChanged;
        std::function<void()> linkLost;
        std::function<void()> notAnswering; // the link stands, the unit does not answer on it
        std::function<void()> answersAgain;
        std::function<void(const DiscoveredUnit&)> renamed; // the record with the new name
    };
    // `stopped` is checked between tasks, as runUntil's `done`.
    void watch(const WatchEvents& events, const std::function<bool()>& stopped);

    void identify();
    // An unchanged name sends nothing; otherwise the unit must answer with its renamed record.
    void rename(const std::string& name);

private:
    void linkChanged(const std::string& unitId, bool connected) override;
    void unitStateChanged(const std::string& unitId, bool reported) override;
    void unitsChanged() override;

    // Makes `request` and runs the loop until the controller tells its outcome; nothing when it
    // did not tell within requestWait.
    std::optional<UnitController::RequestOutcome> awaitRequest(const std::function<void(UnitController::RequestDone)>& request);
    // Throws for an identify or a rename that another unit answered at the address.
    void refuseAnotherUnit(const std::optional<UnitController::RequestOutcome>& outcome) const;
    // The report after `reportsSeen` reports, within reportWait.
    ControlState awaitReportAfter(size_t reportsSeen, const char* what);
    std::string where() const;

    UnitController& controller;
    EventLoop& loop;
    DiscoveredUnit record {};
    std::string address;
    std::string unitId;
    bool linkStands = false;   // verified, the unit answering or not
    bool connected = false;
    bool notAnswering = false;
    size_t reports = 0;
    const WatchEvents* watching = nullptr; // while watch runs
};
