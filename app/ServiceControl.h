#pragma once

#include "base/AppLog.h"
#include "control/UnitController.h"
#include "settings/ServiceSettingsText.h"
#include "settings/UserSettings.h"
#include "supervision/SystemEditing.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// One of the program's network services (show control, the web remote), from the settings file
// and the program's options to a running server: on when the stored settings or the options turn
// it on. The options come checked (ProgramOptions); a bad value in the settings file or a server
// that cannot start leaves it off, with one log entry saying why; the rest of the program runs
// either way.
//
// Its dialog shows the settings in effect and hands back the operator's: those are checked, saved
// to the settings file and applied at once. From then on the file alone decides: the options of
// this run no longer apply.
//
// `Family` says what differs between the services (ShowControl.h, WebRemoteControl.h):
//   Settings, Server     the settings (fromProperties, toProperties, applyCommandLine, validate,
//                        enabled, bindAddress; enabledKey, portKey) and what runs (localPort)
//   name                 begins the service's log lines and refusals ("OSC", "Web remote")
//   offWhenSaved         ends "Saved, but ... is off: " ("show control")
//   startFailurePrefix   before the server's own reason in the log
//   fieldKeys            the keys the dialog edits, besides on or off
//   prepareToStart(settings in effect, file): what a start needs first and the file keeps
//   prepareChosen(chosen): what the operator's settings need before they are checked
//   start(controller, executor, settings in effect, file, system, error): the server, or empty and
//                        error; `system` the program's, when it has one
template <typename Family>
class ServiceControl
{
public:
    using Settings = typename Family::Settings;
    using Server = typename Family::Server;

    ServiceControl(UnitController& remote, UnitController::Executor run, UserSettings& userSettings,
                   const juce::StringArray& arguments, std::optional<SystemAccess> programSystem = std::nullopt)
        : controller(remote), executor(std::move(run)), settings(userSettings), system(programSystem),
          inEffect(Settings::fromProperties(settings.values()))
    {
        if (const auto problem = inEffect.applyCommandLine(arguments); ! problem.empty())
        {
            log(std::string(Family::name) + " off: " + problem);
            inEffect.enabled = false;
            return;
        }
        start();
    }
    ~ServiceControl() = default;

    ServiceControl(const ServiceControl&) = delete;
    ServiceControl& operator=(const ServiceControl&) = delete;

    const Settings& settingsInEffect() const { return inEffect; }
    // The port listened on; 0 when off.
    uint16_t listeningPort() const { return server != nullptr ? server->localPort() : 0; }

    // The settings in effect as the dialog shows them.
    ServiceSettingsText values() const
    {
        juce::PropertySet stored;
        inEffect.toProperties(stored);
        ServiceSettingsText text;
        text.enabled = inEffect.enabled;
        for (const char* key : Family::fieldKeys)
            text.fields[key] = stored.getValue(key);
        return text;
    }

    // Empty when `values` were saved and applied; else one sentence (a bad value, or a settings
    // file that cannot be written: nothing saved, nothing changed; a server that cannot start:
    // saved, the service off).
    juce::String apply(const ServiceSettingsText& values)
    {
        const auto port = values.field(Settings::portKey);
        if (port.isEmpty() || ! port.containsOnly("0123456789"))
            return juce::String(Family::name) + " port '" + port + "' is not a port from 1 to 65535";

        // Read back as the file would be, so what runs is what the next start reads; what the
        // dialog does not edit stays as it is.
        juce::PropertySet typed;
        inEffect.toProperties(typed);
        typed.setValue(Settings::enabledKey, values.enabled);
        for (const char* key : Family::fieldKeys)
            if (const auto given = values.fields.find(key); given != values.fields.end())
                typed.setValue(key, given->second);
        typed.setValue(Settings::portKey, port.length() > 5 ? 0 : port.getIntValue());
        auto chosen = Settings::fromProperties(typed);
        Family::prepareChosen(chosen);
        if (const auto problem = chosen.validate(); ! problem.empty())
            return text(problem);

        // Saved first: settings that cannot be kept are not applied.
        if (const auto problem = settings.saveChange([&chosen](juce::PropertySet& stored) { chosen.toProperties(stored); });
            ! problem.empty())
        {
            log(std::string(Family::name) + " settings not saved: " + problem);
            return "Not saved, nothing changed: " + text(problem);
        }
        log(std::string(Family::name) + " settings saved: " + (chosen.enabled ? "on" : "off"));
        inEffect = chosen;
        if (const auto problem = start(); ! problem.empty())
            return juce::String("Saved, but ") + Family::offWhenSaved + " is off: " + text(problem);
        return {};
    }

protected:
    static void log(const std::string& entry) { AppLog::getInstance().log(entry.c_str()); }
    static juce::String text(const std::string& utf8) { return juce::String(juce::CharPointer_UTF8(utf8.c_str())); }

    UnitController& controller;
    const UnitController::Executor executor;
    UserSettings& settings;
    const std::optional<SystemAccess> system;
    Settings inEffect;
    std::unique_ptr<Server> server;

private:
    // Starts the server for `inEffect` when it is on and valid; else the reason it is off.
    std::string start()
    {
        server.reset(); // frees the port before it is asked for again
        if (! inEffect.enabled)
            return {};
        Family::prepareToStart(inEffect, settings);
        if (auto problem = inEffect.validate(); ! problem.empty())
        {
            log(std::string(Family::name) + " off: " + problem);
            return problem;
        }
        std::string error;
        server = Family::start(controller, executor, inEffect, settings, system, error);
        if (server == nullptr)
        {
            log(Family::startFailurePrefix + error);
            return error;
        }
        log(std::string(Family::name) + " on: listening on " + inEffect.bindAddress + ":"
            + std::to_string(server->localPort()));
        return {};
    }
};
