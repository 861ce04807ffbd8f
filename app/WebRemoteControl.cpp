/*
 * Prepares the web remote's settings, starts its server and keeps the access code in step between
 * the settings file, the settings in effect and the running server. A code is made only where no
 * usable one exists or a new one is asked for. The pages shown to the operator are built from the
 * bound address and the running server's port, so there are none while no server runs.
 */
#include "WebRemoteControl.h"

#include "discovery/LocalAddresses.h"
#include "web/SessionFile.h"

void WebRemoteFamily::prepareToStart(WebSettings& inEffect, UserSettings& file)
{
    // A usable code is kept, so repeated starts neither change it nor write the file.
    if (WebSettings::isAccessCode(inEffect.accessCode))
        return;
    // Set before the save, so that the server has a usable code for this run even when the file
    // cannot be written.
    inEffect.accessCode = WebSettings::makeAccessCode();
    file.values().setValue(WebSettings::accessCodeKey, juce::String(inEffect.accessCode));
    if (const auto problem = file.save(); ! problem.empty())
        AppLog::getInstance().log(("Web remote: the new access code holds for this run only: " + problem).c_str());
    else
        AppLog::getInstance().log("Web remote: a new access code was made and saved with the settings");
}

void WebRemoteFamily::prepareChosen(WebSettings& chosen)
{
    if (! WebSettings::isAccessCode(chosen.accessCode))
        chosen.accessCode = WebSettings::makeAccessCode(); // none usable yet: saved with the rest
}

std::unique_ptr<WebRemote> WebRemoteFamily::start(UnitController& controller, UnitController::Executor executor,
                                                  const WebSettings& settings, const UserSettings& file,
                                                  const std::optional<SystemAccess>& system, std::string& error)
{
    return WebRemote::start(controller, std::move(executor), settings, error, PresetStore(), {},
                            SessionFile::besideSettings(file.file()), system);
}

std::string WebRemoteControl::makeNewAccessCode()
{
    const auto code = WebSettings::makeAccessCode();
    // Saved first, applied only on success: a failed save returns here with the old code still in
    // effect and the server untouched.
    if (auto problem = settings.saveChange([&code](juce::PropertySet& stored) {
            stored.setValue(WebSettings::accessCodeKey, juce::String(code));
        });
        ! problem.empty())
        return problem;
    inEffect.accessCode = code;
    // A running server is handed the code; without one, the sessions an earlier run left in the
    // file are ended here.
    if (server != nullptr)
        server->setAccessCode(code);
    else if (const auto sessions = SessionFile::besideSettings(settings.file()); sessions.exists())
        if (const auto problem = SessionFile::endAll(sessions); ! problem.empty())
            log("Web remote: the sessions from before the new code could not be ended in "
                + sessions.getFullPathName().toStdString() + ": " + problem);
    log("Web remote: a new access code was made; every page asks for it again");
    return {};
}

WebRemoteServing WebRemoteControl::serving() const
{
    WebRemoteServing now;
    if (server != nullptr)
    {
        // Only the wildcard address needs the system's list; any other is passed on with an empty
        // list, which pageAddresses ignores.
        const auto everyInterface = inEffect.bindAddress == "0.0.0.0";
        for (const auto& address : pageAddresses(inEffect.bindAddress, server->localPort(),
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
    // Two local addresses at port 8080 give two pages, both ending in ":8080/".
    std::vector<std::string> pages;
    for (const auto& address : localAddresses)
        pages.push_back(page(address));
    if (pages.empty())
        pages.push_back(page("127.0.0.1"));
    return pages;
}
