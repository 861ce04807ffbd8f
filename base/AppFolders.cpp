#include "base/AppFolders.h"

#include "base/AppIdentity.h"

juce::File AppFolders::supportDirectory()
{
    // JUCE's user application data folder is the roaming AppData folder on Windows and the
    // XDG configuration folder (~/.config) on Linux.
    const auto base = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
    const auto folder = base.getChildFile(AppIdentity::companyFolderName)
                            .getChildFile(AppIdentity::applicationName);

    if (folder.getFullPathName().isEmpty() || ! folder.exists())
        folder.createDirectory();

    return folder;
}
