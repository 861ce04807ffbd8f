#pragma once

#include "base/AliveToken.h"
#include "control/UnitController.h"
#include "system/Supervision.h"
#include "system/SystemModel.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// The system as the running program supervises it: each expected unit's state from the
// controller's list and links (Supervision's rules), and the alerts of this run, each logged once
// ("Sub L (00:1a:2b:3c:4d:09) missing", "Sub L back at 10.77.0.9") and kept with its time until
// the program ends, to be acknowledged. The grace after the first scan runs on the controller's
// scheduler. Every call and every listener call on the owner's thread.
class SystemSupervisor : private UnitController::Listener
{
public:
    struct RunAlert
    {
        uint64_t number = 0; // 1 for the run's first
        Supervision::Alert alert;
        std::chrono::system_clock::time_point when {}; // for the operator
        bool acknowledged = false;
    };

    struct Listener
    {
        virtual ~Listener() = default;
        // A unit's state changed into or out of not answering or missing (the alert is also in
        // alerts()).
        virtual void alertRaised(const RunAlert& /*alert*/) {}
        // Any unit's state, the system or an alert's acknowledgement changed.
        virtual void supervisionChanged() {}
    };

    SystemSupervisor(UnitController& controller, UnitController::Scheduler scheduler);
    ~SystemSupervisor() override;

    SystemSupervisor(const SystemSupervisor&) = delete;
    SystemSupervisor& operator=(const SystemSupervisor&) = delete;

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    // The system to supervise from now on (no units: none); each unit's state follows at once.
    void setSystem(const SystemModel& system);
    const SystemModel& system() const { return expected; }

    std::vector<Supervision::Row> rows() const { return rules.rows(); }
    std::optional<Supervision::State> stateOf(const std::string& mac) const { return rules.stateOf(mac); }
    const std::vector<RunAlert>& alerts() const { return raised; }
    // False when no alert has that number.
    bool acknowledge(uint64_t number);

    // What the main window shows beside the list while an expected unit is missing or not
    // answering: "1 missing: Sub L", "2 missing: Sub L, Sub R; 1 not answering: Front fill"
    // (a unit without a role by its MAC); "" when none is.
    std::string summary() const;

private:
    // UnitController::Listener
    void scanFinished() override;
    void unitsChanged() override;
    void unitLeft(const DiscoveredUnit& unit) override;
    void linkChanged(const std::string& unitId, bool connected) override;

    Supervision::Facts factsOf(const std::string& unitId) const;
    void look(const std::string& unitId);
    void lookAtAll();
    void checkNow();
    void planCheck();
    void tell(std::vector<Supervision::Alert> alerts);

    UnitController& controller;
    const UnitController::Scheduler scheduler;
    AliveToken<SystemSupervisor> alive { *this };
    Supervision rules;
    SystemModel expected;
    std::vector<RunAlert> raised;
    std::vector<Listener*> listeners;
    uint64_t checkPlan = 0; // the planned check's number; an earlier plan's timer is ignored
    uint64_t toldVersion = 0; // the rules' version the listeners last heard of
};
