#pragma once

#include "control/RemoteController.h"
#include "settings/UserSettings.h"

// Keeps the addresses of the units added by address between runs, in the settings file
// (control/RememberedAddresses.h holds the key and the format). Loads them into the controller when
// made (before the first scan, which then probes them) and saves the controller's list whenever it
// changes.
class RememberedUnits : private RemoteController::Listener
{
public:
    RememberedUnits(RemoteController& controller, UserSettings& settings);
    ~RememberedUnits() override;

    RememberedUnits(const RememberedUnits&) = delete;
    RememberedUnits& operator=(const RememberedUnits&) = delete;

private:
    void rememberedAddressesChanged() override;

    RemoteController& controller;
    UserSettings& settings;
};
