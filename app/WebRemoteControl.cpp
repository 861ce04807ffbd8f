#include "WebRemoteControl.h"

#include "base/AppLog.h"

namespace
{
    void log(const std::string& entry)
    {
        AppLog::getInstance().log(entry.c_str());
    }
}

WebRemoteControl::WebRemoteControl(RemoteController& remoteController, RemoteController::Executor run,
                                   UserSettings& userSettings, const juce::StringArray& arguments)
    : controller(remoteController), executor(std::move(run)), settings(userSettings),
      inEffect(WebSettings::fromProperties(settings.values()))
{
    if (const auto problem = inEffect.applyCommandLine(arguments); ! problem.empty())
    {
        log("Web remote off: " + problem);
        inEffect.enabled = false;
        return;
    }
    start();
}

WebRemoteControl::~WebRemoteControl() = default;

void WebRemoteControl::start()
{
    remote.reset(); // frees the port before it is asked for again
    if (! inEffect.enabled)
        return;
    if (WebSettings::normaliseCode(inEffect.accessCode) != inEffect.accessCode || inEffect.accessCode.size() != WebSettings::accessCodeDigits)
    {
        inEffect.accessCode = WebSettings::makeAccessCode();
        settings.values().setValue("webAccessCode", juce::String(inEffect.accessCode));
        if (const auto problem = settings.save(); ! problem.empty())
            log("Web remote: the new access code holds for this run only: " + problem);
        else
            log("Web remote: a new access code was made and saved with the settings");
    }
    if (const auto problem = inEffect.validate(); ! problem.empty())
    {
        log("Web remote off: " + problem);
        return;
    }
    std::string error;
    remote = WebRemote::start(controller, executor, inEffect, error);
    if (remote == nullptr)
    {
        log(error);
        return;
    }
    log("Web remote on: listening on " + inEffect.bindAddress + ":" + std::to_string(remote->localPort()));
}

std::string WebRemoteControl::makeNewAccessCode()
{
    const auto code = WebSettings::makeAccessCode();
    const auto before = settings.values().getValue("webAccessCode");
    settings.values().setValue("webAccessCode", juce::String(code));
    if (auto problem = settings.save(); ! problem.empty())
    {
        settings.values().setValue("webAccessCode", before);
        return problem;
    }
    inEffect.accessCode = code;
    if (remote != nullptr)
        remote->setAccessCode(code);
    log("Web remote: a new access code was made; every page asks for it again");
    return {};
}
