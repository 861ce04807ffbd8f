#pragma once

#include "base/AliveToken.h"
#include "control/UnitController.h"
#include "system/ReturnCheck.h"
#include "system/Supervision.h"
#include "system/SystemModel.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The system as the running program supervises it: each expected unit's state from the
// controller's list and links (Supervision's rules), and the alerts of this run, each logged once
// ("Sub L (00:1a:2b:3c:4d:09) missing", "Sub L back at 10.77.0.9") and kept with its time until
// the program ends, to be acknowledged. The grace after the first scan runs on the controller's
// scheduler.
//
// It also keeps each expected unit's last known state (ReturnCheck): a unit whose first report on
// a link verified anew differs from it came back different, an alert ("Sub L came back
// different: channels 1-4 unmuted"), and waits for restore() or keep(); nothing is sent until
// then, unless the system's restoreOnReturn is on and the known state is this run's own (then it
// is restored at once).
//
// While the controller finds units by itself, each missing expected unit that is not listed is
// asked for its record at its last address every missingAskInterval, on discovery's background
// budget, at most maxMissingAsks at once (the others in turn): one that answers is listed, as a
// sweep of the program's own lists it. Every call and every listener call on the owner's thread.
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
        // An expected unit's known state changed (to be kept in the state file).
        virtual void knownStateChanged(const std::string& /*mac*/, const KnownStates::Known& /*known*/) {}
    };

    static constexpr std::chrono::milliseconds missingAskInterval { 5000 };
    static constexpr size_t maxMissingAsks = 16;

    SystemSupervisor(UnitController& controller, UnitController::Scheduler scheduler);
    ~SystemSupervisor() override;

    SystemSupervisor(const SystemSupervisor&) = delete;
    SystemSupervisor& operator=(const SystemSupervisor&) = delete;

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    // The system to supervise from now on (no units: none); each unit's state follows at once.
    void setSystem(const SystemModel& system);
    const SystemModel& system() const { return expected; }

    // The expected units in the system's order, then the unexpected ones by MAC; a present unit
    // that came back different and waits for a choice is `different`.
    std::vector<Supervision::Row> rows() const;
    std::optional<Supervision::State> stateOf(const std::string& mac) const;
    const std::vector<RunAlert>& alerts() const { return raised; }
    // False when no alert has that number.
    bool acknowledge(uint64_t number);

    // What the main window shows beside the list while an expected unit is missing, not
    // answering or different: "1 missing: Sub L", "2 missing: Sub L, Sub R; 1 not answering:
    // Front fill; 1 different: Delay 1" (a unit without a role by its MAC); "" when none is.
    std::string summary() const;

    // ---- the units that came back ----
    // The states of an earlier run (the state file, read at the start): compared, never restored
    // by themselves.
    void takeEarlierStates(const KnownStates& states);
    // The state file changed (rvx-remote keep): its states are known now, but for those `except`
    // (this run's own, not written yet).
    void takeStatesFromFile(const KnownStates& states, const std::vector<std::string>& except);
    const std::map<std::string, ReturnCheck::Different>& cameBackDifferent() const { return returns.awaiting(); }
    std::optional<KnownStates::Known> knownState(const std::string& mac) const { return returns.known(mac); }
    // The unit's last known state goes out as one complete state; false when it waits for no
    // choice or is not listed.
    bool restore(const std::string& mac);
    // The unit's reported state becomes the known one; false when it waits for no choice.
    bool keep(const std::string& mac);
    // Each unit waiting for a choice; how many were.
    size_t restoreAll();
    size_t keepAll();
    // A swap done in the system file (SystemEditing::replace): the unit `newMac` plays the role of
    // `oldMac` from now on and gets its last known state, as one complete state, at once.
    void replaced(const std::string& oldMac, const std::string& newMac);
    // The listed unit at `ip` ("10.77.0.9"), by MAC; "" when none is.
    std::string macAt(const std::string& ip) const;

private:
    // UnitController::Listener
    void scanFinished() override;
    void unitsChanged() override;
    void unitLeft(const DiscoveredUnit& unit) override;
    void linkChanged(const std::string& unitId, bool connected) override;
    void unitReported(const std::string& unitId, bool firstOnLink) override;

    Supervision::Facts factsOf(const std::string& unitId) const;
    void look(const std::string& unitId);
    void lookAtAll();
    void checkNow();
    void planCheck();
    void tell(std::vector<Supervision::Alert> alerts);
    void changed();
    // Calls `call` on every listener; one removed during the round is skipped.
    template <typename Call>
    void notify(Call&& call)
    {
        const auto round = listeners;
        for (auto* listener : round)
            if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
                call(*listener);
    }
    // Asks the missing units' last addresses that are due, and plans the next turn.
    void askMissing();
    std::string nameOf(const std::string& mac) const;
    void sendKnown(const std::string& mac, const KnownStates::Known& known, const char* how);
    void sendKnown(const std::string& mac, const std::string& name, const KnownStates::Known& known, const char* how);
    void decided(const std::string& mac);

    UnitController& controller;
    const UnitController::Scheduler scheduler;
    AliveToken<SystemSupervisor> alive { *this };
    Supervision rules;
    ReturnCheck returns;
    SystemModel expected;
    std::vector<RunAlert> raised;
    std::vector<Listener*> listeners;
    uint64_t checkPlan = 0; // the planned check's number; an earlier plan's timer is ignored
    uint64_t toldVersion = 0; // the rules' version the listeners last heard of
    std::map<std::string, Supervision::Clock::time_point> lastAsked; // by MAC: when its last address was asked
    std::set<std::string> asking;                     // MACs whose ask is in flight
    uint64_t askPlan = 0;                             // the planned turn; an earlier plan's timer is ignored
    std::optional<Supervision::Clock::time_point> askPlannedFor;
};
