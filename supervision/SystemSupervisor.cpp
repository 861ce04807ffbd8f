#include "SystemSupervisor.h"

#include "base/AppLog.h"
#include "protocol/DiscoveryProtocol.h"

#include <algorithm>

namespace
{
    using Clock = Supervision::Clock;
}

SystemSupervisor::SystemSupervisor(UnitController& remote, UnitController::Scheduler ownerScheduler)
    : controller(remote), scheduler(std::move(ownerScheduler))
{
    controller.addListener(this);
}

SystemSupervisor::~SystemSupervisor()
{
    alive.end();
    controller.removeListener(this);
}

void SystemSupervisor::addListener(Listener* listener)
{
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void SystemSupervisor::removeListener(Listener* listener)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void SystemSupervisor::setSystem(const SystemModel& system)
{
    expected = system;
    rules.setSystem(system);
    lookAtAll();
    checkNow();
}

bool SystemSupervisor::acknowledge(uint64_t number)
{
    for (auto& alert : raised)
    {
        if (alert.number != number)
            continue;
        if (! alert.acknowledged)
        {
            alert.acknowledged = true;
            const auto round = listeners;
            for (auto* listener : round)
                listener->supervisionChanged();
        }
        return true;
    }
    return false;
}

std::string SystemSupervisor::summary() const
{
    std::vector<std::string> missing;
    std::vector<std::string> silent;
    for (const auto& row : rules.rows())
    {
        const auto& name = row.role.empty() ? row.mac : row.role;
        if (row.state == Supervision::State::missing)
            missing.push_back(name);
        else if (row.state == Supervision::State::notAnswering)
            silent.push_back(name);
    }
    const auto part = [](const std::vector<std::string>& names, const char* what) {
        std::string text = std::to_string(names.size()) + " " + what + ": ";
        for (size_t i = 0; i < names.size(); ++i)
            text += (i == 0 ? "" : ", ") + names[i];
        return text;
    };
    std::string text;
    if (! missing.empty())
        text = part(missing, "missing");
    if (! silent.empty())
        text += (text.empty() ? "" : "; ") + part(silent, "not answering");
    return text;
}

// ---- what the controller tells ----

void SystemSupervisor::scanFinished()
{
    rules.firstScanEnded(Clock::now()); // only the first counts
    lookAtAll();
    planCheck();
}

void SystemSupervisor::unitsChanged()
{
    lookAtAll();
}

void SystemSupervisor::unitLeft(const DiscoveredUnit& unit)
{
    // Told before the unit is out of the list: it counts as gone already.
    tell(rules.update(unit.deviceId(), {}, Clock::now()));
}

void SystemSupervisor::linkChanged(const std::string& unitId, bool)
{
    look(unitId);
}

// ---- the rules ----

Supervision::Facts SystemSupervisor::factsOf(const std::string& unitId) const
{
    Supervision::Facts facts;
    const auto* unit = controller.findUnit(unitId);
    if (unit == nullptr)
        return facts;
    facts.listed = true;
    facts.ip = ipToString(unit->ip());
    facts.linkVerified = controller.isLinkVerified(unitId);
    facts.answering = ! controller.isNotAnswering(unitId);
    return facts;
}

void SystemSupervisor::look(const std::string& unitId)
{
    tell(rules.update(unitId, factsOf(unitId), Clock::now()));
}

void SystemSupervisor::lookAtAll()
{
    std::vector<Supervision::Alert> alerts;
    for (const auto& unit : controller.units())
        for (auto& alert : rules.update(unit.deviceId(), factsOf(unit.deviceId()), Clock::now()))
            alerts.push_back(std::move(alert));
    // The expected units not listed (their last facts may say otherwise: a unit that left).
    for (const auto& unit : expected.units)
        if (controller.findUnit(unit.mac) == nullptr)
            for (auto& alert : rules.update(unit.mac, {}, Clock::now()))
                alerts.push_back(std::move(alert));
    tell(std::move(alerts));
}

void SystemSupervisor::checkNow()
{
    tell(rules.check(Clock::now()));
    planCheck();
}

void SystemSupervisor::planCheck()
{
    const auto due = rules.nextCheck();
    if (! due)
        return;
    const auto plan = ++checkPlan;
    const auto delay = std::max(std::chrono::milliseconds(0),
                                std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()));
    scheduler(delay, alive.guard<>([plan](SystemSupervisor& self) {
        if (plan == self.checkPlan)
            self.checkNow();
    }));
}

void SystemSupervisor::tell(std::vector<Supervision::Alert> alerts)
{
    if (alerts.empty() && rules.version() == toldVersion)
        return;
    toldVersion = rules.version();
    const auto round = listeners;
    for (auto& alert : alerts)
    {
        AppLog::getInstance().log(AppLog::oneLine(alert.text()).c_str());
        raised.push_back({ raised.size() + 1, std::move(alert), std::chrono::system_clock::now(), false });
        for (auto* listener : round)
            if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
                listener->alertRaised(raised.back());
    }
    for (auto* listener : round)
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->supervisionChanged();
}
