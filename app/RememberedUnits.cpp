#include "RememberedUnits.h"

#include "base/ZylLog.h"
#include "control/RememberedAddresses.h"

RememberedUnits::RememberedUnits(RemoteController& remote, UserSettings& userSettings)
    : controller(remote), settings(userSettings)
{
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
    if (! settings.save())
        ZylLog::getInstance().log("The remembered units could not be saved to the settings file");
}
