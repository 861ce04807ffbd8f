#include "ShowControl.h"

std::unique_ptr<OscBridge> ShowControlFamily::start(RemoteController& controller, RemoteController::Executor executor,
                                                    const OscSettings& settings, const UserSettings&, std::string& error)
{
    return OscBridge::start(controller, std::move(executor), settings, error);
}
