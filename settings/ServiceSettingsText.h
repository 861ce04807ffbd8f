#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>

// A network service's settings (show control, the web remote) as its dialog shows them and the
// operator types them: on or off, and the text of each field under the settings file's key of the
// value it stands for ("oscPort"). The service makes them from the settings in effect and takes
// them back checked (app/ServiceControl.h); the dialog only shows and edits them
// (ui/ServiceSettingsScreen.h).
struct ServiceSettingsText
{
    bool enabled = false;
    std::map<std::string, juce::String> fields;

    // The text under `key`; empty when there is none.
    juce::String field(const std::string& key) const
    {
        const auto found = fields.find(key);
        return found != fields.end() ? found->second : juce::String();
    }
};

// What the web remote serves now, as its dialog shows it.
struct WebRemoteServing
{
    juce::StringArray addresses; // the pages to open ("http://A.B.C.D:PORT/"); empty while off
    juce::String groupedCode;    // the access code as shown to people ("1234 5678"); empty: none made yet
};
