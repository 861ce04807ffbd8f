#include "WebRemoteControl.h"

#include "base/AppLog.h"
#include "discovery/LocalAddresses.h"
#include "web/SessionFile.h"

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

std::string WebRemoteControl::start()
{
    remote.reset(); // frees the port before it is asked for again
    if (! inEffect.enabled)
        return {};
    if (! WebSettings::isAccessCode(inEffect.accessCode))
    {
        inEffect.accessCode = WebSettings::makeAccessCode();
        settings.values().setValue("webAccessCode", juce::String(inEffect.accessCode));
        if (const auto problem = settings.save(); ! problem.empty())
            log("Web remote: the new access code holds for this run only: " + problem);
        else
            log("Web remote: a new access code was made and saved with the settings");
    }
    if (auto problem = inEffect.validate(); ! problem.empty())
    {
        log("Web remote off: " + problem);
        return problem;
    }
    std::string error;
    remote = WebRemote::start(controller, executor, inEffect, error, PresetStore(), {},
                              SessionFile::besideSettings(settings.file()));
    if (remote == nullptr)
    {
        log("Web remote off: " + error);
        return error;
    }
    log("Web remote on: listening on " + inEffect.bindAddress + ":" + std::to_string(remote->localPort()));
    return {};
}

std::string WebRemoteControl::makeNewAccessCode()
{
    const auto code = WebSettings::makeAccessCode();
    if (auto problem = settings.saveChange([&code](juce::PropertySet& stored) { stored.setValue("webAccessCode", juce::String(code)); });
        ! problem.empty())
        return problem;
    inEffect.accessCode = code;
    if (remote != nullptr)
        remote->setAccessCode(code);
    else if (const auto sessions = SessionFile::besideSettings(settings.file()); sessions.exists())
        if (const auto problem = SessionFile::endAll(sessions); ! problem.empty())
            log("Web remote: the sessions from before the new code could not be ended in "
                + sessions.getFullPathName().toStdString() + ": " + problem);
    log("Web remote: a new access code was made; every page asks for it again");
    return {};
}

WebRemoteScreen::Values WebRemoteControl::values() const
{
    return { inEffect.enabled, juce::String(inEffect.port), juce::String(inEffect.bindAddress) };
}

juce::String WebRemoteControl::apply(const WebRemoteScreen::Values& values)
{
    if (values.port.isEmpty() || ! values.port.containsOnly("0123456789"))
        return "Web remote port '" + values.port + "' is not a port from 1 to 65535";

    WebSettings chosen = inEffect; // the access code stays
    chosen.enabled = values.enabled;
    chosen.port = values.port.length() > 5 ? 0 : values.port.getIntValue();
    chosen.bindAddress = values.bindAddress.toStdString();
    if (! WebSettings::isAccessCode(chosen.accessCode))
        chosen.accessCode = WebSettings::makeAccessCode(); // none usable yet: saved with the rest
    if (const auto problem = chosen.validate(); ! problem.empty())
        return juce::String(juce::CharPointer_UTF8(problem.c_str()));

    // Saved first: settings that cannot be kept are not applied.
    if (const auto problem = settings.saveChange([&chosen](juce::PropertySet& stored) { chosen.toProperties(stored); });
        ! problem.empty())
    {
        log("Web remote settings not saved: " + problem);
        return juce::String("Not saved, nothing changed: ") + juce::String(juce::CharPointer_UTF8(problem.c_str()));
    }
    log(std::string("Web remote settings saved: ") + (chosen.enabled ? "on" : "off"));
    inEffect = chosen;
    if (const auto problem = start(); ! problem.empty())
        return juce::String("Saved, but the web remote is off: ") + juce::String(juce::CharPointer_UTF8(problem.c_str()));
    return {};
}

WebRemoteScreen::Serving WebRemoteControl::serving() const
{
    WebRemoteScreen::Serving now;
    if (remote != nullptr)
    {
        const auto everyInterface = inEffect.bindAddress == "0.0.0.0";
        for (const auto& address : pageAddresses(inEffect.bindAddress, remote->localPort(),
                                                 everyInterface ? localIPv4Addresses() : std::vector<std::string>()))
            now.addresses.add(address);
    }
    now.groupedCode = WebSettings::groupedCode(inEffect.accessCode);
    return now;
}

std::vector<std::string> WebRemoteControl::pageAddresses(const std::string& bindAddress, uint16_t port,
                                                         const std::vector<std::string>& localAddresses)
{
    const auto page = [port](const std::string& address) { return "http://" + address + ":" + std::to_string(port) + "/"; };
    if (bindAddress != "0.0.0.0")
        return { page(bindAddress) };
    std::vector<std::string> pages;
    for (const auto& address : localAddresses)
        pages.push_back(page(address));
    if (pages.empty())
        pages.push_back(page("127.0.0.1"));
    return pages;
}
