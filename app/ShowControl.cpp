/*
 * Starts the OSC bridge for ServiceControl, with a default-made PresetStore; the settings file it
 * is handed goes unused.
 */
#include "ShowControl.h"

std::unique_ptr<OscBridge> ShowControlFamily::start(UnitController& controller, UnitController::Executor executor,
                                                    const OscSettings& settings, const UserSettings&,
                                                    const std::optional<SystemAccess>& system, std::string& error)
{
    return OscBridge::start(controller, std::move(executor), settings, error, PresetStore(), system);
}
