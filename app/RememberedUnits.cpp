/*
 * Passes the remembered addresses between the settings file and the controller, as text in the one
 * and a list in the other.
 */
#include "RememberedUnits.h"

#include "base/AppLog.h"
#include "control/RememberedAddresses.h"

RememberedUnits::RememberedUnits(UnitController& remote, UserSettings& userSettings)
    : controller(remote), settings(userSettings)
{
    // Set before this listens, so that loading cannot trigger a save.
    controller.setRememberedAddresses(RememberedAddresses::fromText(settings.values().getValue(RememberedAddresses::key)));
    controller.addListener(this);
}

RememberedUnits::~RememberedUnits()
{
    controller.removeListener(this);
}

void RememberedUnits::rememberedAddressesChanged()
{
    settings.values().setValue(RememberedAddresses::key, RememberedAddresses::toText(controller.rememberedAddresses()));
    // An empty result also clears an earlier problem.
    lastSaveProblem = settings.save();
    if (! lastSaveProblem.empty())
        AppLog::getInstance().log(("The remembered units could not be saved: " + lastSaveProblem).c_str());
}
