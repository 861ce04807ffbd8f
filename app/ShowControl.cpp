/*
 * Runs the OSC bridge from one set of settings, `inEffect`, which starts as the stored values with
 * the command line laid over them. Construction and an accepted dialog both end in start(), which
 * replaces the bridge. A null `bridge` means that show control is off, whatever `inEffect.enabled`
 * says.
 */
#include "ShowControl.h"

#include "base/AppLog.h"

namespace
{
    void log(const std::string& entry)
    {
        AppLog::getInstance().log(entry.c_str());
    }
}

ShowControl::ShowControl(RemoteController& remote, RemoteController::Executor run, UserSettings& userSettings,
                         const juce::StringArray& arguments)
    : controller(remote), executor(std::move(run)), settings(userSettings),
      inEffect(OscSettings::fromProperties(settings.values()))
{
    if (const auto problem = inEffect.applyCommandLine(arguments); ! problem.empty())
    {
        // Only this run is switched off: the stored settings stay as they are, and values() then
        // shows the dialog "off".
        log("OSC off: " + problem);
        inEffect.enabled = false;
        return;
    }
    start();
}

// `bridge` is declared last and so destroyed first, while the executor and settings it was started
// with still exist.
ShowControl::~ShowControl() = default;

std::string ShowControl::start()
{
    bridge.reset(); // frees the port before it is asked for again
    if (! inEffect.enabled)
        return {};
    if (auto problem = inEffect.validate(); ! problem.empty())
    {
        log("OSC off: " + problem);
        return problem;
    }
    std::string error;
    bridge = OscBridge::start(controller, executor, inEffect, error);
    if (bridge == nullptr)
    {
        log(error);
        return error;
    }
    // The port is asked of the bridge, not of the settings, so the entry names the one really in
    // use.
    log("OSC on: listening on " + inEffect.bindAddress + ":" + std::to_string(bridge->localPort()));
    return {};
}

ShowControlScreen::Values ShowControl::values() const
{
    juce::PropertySet stored;
    inEffect.toProperties(stored);
    return { inEffect.enabled, stored.getValue("oscPort"), stored.getValue("oscBind"), stored.getValue("oscAllow"),
             stored.getValue("oscFeedback") };
}

juce::String ShowControl::apply(const ShowControlScreen::Values& values)
{
    // containsOnly accepts an empty string, so emptiness needs its own test. Signs and spaces are
    // refused here too.
    if (values.port.isEmpty() || ! values.port.containsOnly("0123456789"))
        return "OSC port '" + values.port + "' is not a port from 1 to 65535";

    // Read back as the file would be, so what runs is what the next start reads.
    juce::PropertySet typed;
    typed.setValue("oscEnabled", values.enabled);
    // More than five characters become 0, so a long row of digits never reaches getIntValue, where
    // it could overflow. 70000 has five and goes on to validate() as it is.
    typed.setValue("oscPort", values.port.length() > 5 ? 0 : values.port.getIntValue());
    typed.setValue("oscBind", values.bindAddress);
    typed.setValue("oscAllow", values.allowedSenders);
    typed.setValue("oscFeedback", values.feedbackTarget);
    const auto chosen = OscSettings::fromProperties(typed);
    if (const auto problem = chosen.validate(); ! problem.empty())
        return problem;

    // Saved first: settings that cannot be kept are not applied.
    if (const auto problem = settings.saveChange([&chosen](juce::PropertySet& stored) { chosen.toProperties(stored); });
        ! problem.empty())
    {
        log("OSC settings not saved: " + problem);
        return juce::String("Not saved, nothing changed: ") + juce::String(juce::CharPointer_UTF8(problem.c_str()));
    }
    log(std::string("OSC settings saved: ") + (chosen.enabled ? "on" : "off"));
    inEffect = chosen;
    // A failed start does not undo the save: `inEffect` keeps the new values, and the dialog goes
    // on showing them.
    if (const auto problem = start(); ! problem.empty())
        return juce::String("Saved, but show control is off: ") + problem;
    return {};
}
