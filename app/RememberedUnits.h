#pragma once

#include "control/RemoteController.h"
#include "settings/UserSettings.h"

// Keeps the addresses of the units added by address between runs: the settings file's
// "rememberedUnits" key, addresses separated by commas. Loads them into the controller when made
// (before the first scan, which then probes them) and saves the controller's list whenever it
// changes.
class RememberedUnits : private RemoteController::Listener
{
public:
    static constexpr const char* key = "rememberedUnits";

    RememberedUnits(RemoteController& controller, UserSettings& settings);
    ~RememberedUnits() override;

    RememberedUnits(const RememberedUnits&) = delete;
    RememberedUnits& operator=(const RememberedUnits&) = delete;

private:
    void rememberedAddressesChanged() override;

    RemoteController& controller;
    UserSettings& settings;
};
