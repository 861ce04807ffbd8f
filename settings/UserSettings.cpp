/*
 * Holds the settings in memory as a property set and mirrors them to an XML file. The constructor
 * loads the file; after that, saveChange applies a change in memory, writes the whole set, and
 * puts the old values back if the write fails. `unreadable` links loading and saving: load stores
 * there why an existing file could not be used, and the next save moves that file aside before
 * writing a new one.
 */
#include "UserSettings.h"

#include "base/AppIdentity.h"
#include "base/ParseLimits.h"
#include "base/SafeFiles.h"
#include "base/AppFolders.h"
#include "base/AppLog.h"

#include <cstring>
#include <memory>

namespace
{
    // JUCE's properties file format, as juce::PropertiesFile writes it.
    constexpr const char* fileTag = "PROPERTIES";
    constexpr const char* valueTag = "VALUE";
    constexpr const char* nameAttribute = "name";
    constexpr const char* valueAttribute = "val";

    // What a saved value holds: XML (kept as a child element, as JUCE does) when the value is
    // well-formed XML safe to parse, else the value as text.
    std::unique_ptr<juce::XmlElement> valueAsXml(const juce::String& value)
    {
        // The nesting check runs before the parse. Text that merely starts with '<' but does not
        // parse gives null here too, and save then stores it as plain text.
        if (! value.trimStart().startsWithChar('<') || ! ParseLimits::checkXml(value, UserSettings::maxNestingDepth).empty())
            return nullptr;
        return juce::parseXML(value);
    }
}

juce::File UserSettings::defaultFile()
{
    return AppFolders::supportDirectory().getChildFile(juce::String(AppIdentity::applicationName) + ".settings");
}

UserSettings::UserSettings(const juce::File& file) : settingsFile(file)
{
    load();
    if (! unreadable.empty())
        AppLog::getInstance().log(("The settings file " + settingsFile.getFullPathName().toStdString() + " cannot be read ("
                                   + unreadable + "): the default settings apply, and the file stays as it is until a "
                                     "setting is saved, which first moves it to "
                                   + settingsFile.getFileName().toStdString() + ".unreadable")
                                      .c_str());
}

void UserSettings::load()
{
    const auto read = SafeFiles::readSmallFile(settingsFile, maxFileBytes);
    // A missing file is no error: `unreadable` stays empty, so nothing is logged and a later save
    // has nothing to move aside.
    if (! read.exists)
        return;
    if (! read.isRead())
    {
        unreadable = "the file " + read.problem;
        return;
    }
    const auto* data = static_cast<const char*>(read.bytes.getData());
    const auto size = read.bytes.getSize();
    // The search for a zero byte is separate because a zero ends a JUCE string: the text after it
    // would be lost without notice.
    if (std::memchr(data, 0, size) != nullptr || ! juce::CharPointer_UTF8::isValidString(data, static_cast<int>(size)))
    {
        unreadable = "not UTF-8 text";
        return;
    }
    const auto text = read.bytes.toString();
    // Limits are checked on the raw text, before the parser gets to build a tree from it.
    if (const auto problem = ParseLimits::checkXml(text, maxNestingDepth); ! problem.empty())
    {
        unreadable = "the file " + problem;
        return;
    }
    juce::XmlDocument document(text);
    const auto root = document.getDocumentElement();
    if (root == nullptr)
    {
        unreadable = "not XML (" + document.getLastParseError().toStdString() + ")";
        return;
    }
    if (! root->hasTagName(fileTag))
    {
        unreadable = "not a settings file";
        return;
    }
    for (auto* entry : root->getChildWithTagNameIterator(valueTag))
    {
        const auto name = entry->getStringAttribute(nameAttribute);
        // A value saved as a child element is turned back into one line of XML text without a
        // header; other values come from the attribute. If a name occurs twice, the later entry
        // wins.
        if (name.isNotEmpty())
            properties.setValue(name, entry->getFirstChildElement() != nullptr
                                          ? entry->getFirstChildElement()->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                          : entry->getStringAttribute(valueAttribute));
    }
}

std::string UserSettings::saveChange(const std::function<void(juce::PropertySet&)>& change)
{
    // This has to be a copy: getAllProperties returns a reference to the live set, which `change`
    // is about to alter.
    const auto before = properties.getAllProperties();
    change(properties);
    auto problem = save();
    if (! problem.empty())
    {
        // Clearing first also removes settings that the failed change had added.
        properties.clear();
        for (int i = 0; i < before.size(); ++i)
            properties.setValue(before.getAllKeys()[i], before.getAllValues()[i]);
    }
    return problem;
}

std::string UserSettings::save()
{
    juce::XmlElement document(fileTag);
    const auto& all = properties.getAllProperties();
    for (int i = 0; i < all.size(); ++i)
    {
        auto* entry = document.createNewChildElement(valueTag);
        entry->setAttribute(nameAttribute, all.getAllKeys()[i]);
        // release() hands the element over to `entry`, which deletes it with the rest of the tree.
        if (auto xml = valueAsXml(all.getAllValues()[i]))
            entry->addChildElement(xml.release());
        else
            entry->setAttribute(valueAttribute, all.getAllValues()[i]);
    }

    if (const auto made = settingsFile.getParentDirectory().createDirectory(); made.failed())
        return "cannot make " + settingsFile.getParentDirectory().getFullPathName().toStdString() + " ("
               + made.getErrorMessage().toStdString() + ")";
    // If the move fails, the save stops here with the old file still in place and `unreadable`
    // still set, so the next save tries the move again.
    if (! unreadable.empty() && settingsFile.exists())
    {
        const auto aside = settingsFile.getSiblingFile(settingsFile.getFileName() + ".unreadable");
        if (! settingsFile.moveFileTo(aside))
            return "cannot move the unreadable settings file aside to " + aside.getFullPathName().toStdString();
        AppLog::getInstance().log(("The unreadable settings file was moved to " + aside.getFullPathName().toStdString()).c_str());
    }
    // Cleared so that later saves do not move the newly written file aside as well.
    unreadable.clear();
    if (auto problem = SafeFiles::replaceAtomically(settingsFile, document.toString(), SafeFiles::Readers::ownerOnly); ! problem.empty())
        return "cannot write " + settingsFile.getFullPathName().toStdString() + ": " + problem;
    return {};
}
