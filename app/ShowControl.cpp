#include "ShowControl.h"

#include "base/ZylLog.h"

namespace
{
    void log(const std::string& entry)
    {
        ZylLog::getInstance().log(entry.c_str());
    }
}

std::unique_ptr<OscBridge> startShowControl(RemoteController& controller, RemoteController::Executor executor,
                                            UserSettings& settings, const juce::StringArray& arguments)
{
    auto osc = OscSettings::fromProperties(settings.values());
    if (const auto problem = osc.applyCommandLine(arguments); ! problem.empty())
    {
        log("OSC off: " + problem);
        return nullptr;
    }
    if (! osc.enabled)
        return nullptr;
    if (const auto problem = osc.validate(); ! problem.empty())
    {
        log("OSC off: " + problem);
        return nullptr;
    }
    std::string error;
    auto bridge = OscBridge::start(controller, std::move(executor), osc, error);
    if (bridge == nullptr)
    {
        log(error);
        return nullptr;
    }
    log("OSC on: listening on " + osc.bindAddress + ":" + std::to_string(bridge->localPort()));
    return bridge;
}
