#include "UserSettings.h"

#include "base/AppIdentity.h"
#include "base/ZYLFileSystem.h"

juce::File UserSettings::defaultFile()
{
    return ZYLFileSystem::getApplicationSupportDirectory().getChildFile(juce::String(AppIdentity::applicationName) + ".settings");
}

UserSettings::UserSettings(const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1; // saved when asked, never from a timer
    options.doNotSave = false;
    properties = std::make_unique<juce::PropertiesFile>(file, options);
}

bool UserSettings::save()
{
    return properties->save();
}
