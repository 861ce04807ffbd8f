#pragma once

#include "control/UnitController.h"
#include "settings/UserSettings.h"

#include <string>

// Keeps the addresses of the units added by address between runs, in the settings file
// (control/RememberedAddresses.h holds the key and the format). Loads them into the controller when
// made (before the first scan, which then probes them) and saves the controller's list whenever it
// changes. A save that fails is logged, and its reason kept for the window to show.
class RememberedUnits : private UnitController::Listener
{
public:
    RememberedUnits(UnitController& controller, UserSettings& settings);
    ~RememberedUnits() override;

    RememberedUnits(const RememberedUnits&) = delete;
    RememberedUnits& operator=(const RememberedUnits&) = delete;

    // Why the last change of the list was not saved; empty when it was (or none came yet). The
    // list stays in effect for this run either way, and goes with the next save that succeeds.
    const std::string& saveProblem() const { return lastSaveProblem; }

private:
    void rememberedAddressesChanged() override;

    UnitController& controller;
    UserSettings& settings;
    std::string lastSaveProblem;
};
