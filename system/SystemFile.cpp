/*
 * Turns a system into the JSON tree of the system file and back. toJson writes the model as it
 * stands, without checking it. fromJson reads field by field and then has SystemModel::check judge
 * the whole, because readUnit sees one unit at a time and cannot notice a MAC or role given twice.
 * The first problem ends the reading and is returned in place of the system.
 */
#include "SystemFile.h"

#include "ControlStateJson.h"
#include "JsonFile.h"

namespace
{
    std::variant<SystemModel, std::string> refuse(const std::string& reason) { return reason; }

    bool readString(const juce::var& value, std::string& out)
    {
        return JsonFile::readText(value, out);
    }

    // Fills `unit` as it goes, so after a failure it is half filled and the caller has to drop it.
    // The MAC is read first because the later messages name the unit by it, and the kind before
    // the channels because unit.channels() depends on it.
    std::string readUnit(const juce::var& entry, SystemModel::Unit& unit)
    {
        if (! entry.isObject())
            return "a unit entry is not an object";
        std::string mac;
        // The canonical form is what gets stored, so a MAC written in upper case in the file
        // becomes lower case here and passes check, which accepts no other spelling.
        if (! readString(entry["mac"], mac) || (unit.mac = SystemModel::canonicalMac(mac)).empty())
            return "a unit has no valid MAC address";
        const auto kind = ControlStateJson::kindFromName(entry["type"]);
        if (! kind)
            return "unit " + unit.mac + ": type is not RVX16 or RVX24";
        unit.kind = *kind;
        if (! readString(entry["role"], unit.role))
            return "unit " + unit.mac + ": role is not text";
        // getArray gives null for anything but a list. The length must match exactly: toJson
        // writes "" for a channel without a name rather than leaving it out.
        const auto* channels = entry["channels"].getArray();
        if (channels == nullptr || channels->size() != unit.channels())
            return "unit " + unit.mac + ": channels is not a list of " + std::to_string(unit.channels()) + " names";
        for (int i = 0; i < channels->size(); ++i)
            if (! readString(channels->getReference(i), unit.channelNames[static_cast<size_t>(i)]))
                return "unit " + unit.mac + ": the name of channel " + std::to_string(i + 1) + " is not text";
        return {};
    }
}

juce::var SystemFile::toJson(const SystemModel& system)
{
    // The object is reference-counted: the juce::var made from it at the end takes ownership, as
    // the one around each entry does.
    auto* root = new juce::DynamicObject();
    root->setProperty("format", formatName);
    root->setProperty("version", formatVersion);
    root->setProperty("restoreOnReturn", system.restoreOnReturn);
    juce::Array<juce::var> entries;
    for (const auto& unit : system.units)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty("mac", juce::String(unit.mac));
        entry->setProperty("type", juce::String(shortDeviceTypeName(unit.kind)));
        // Roles and names may hold any UTF-8 text, which juce::String's plain char constructor is
        // not meant for; fromUTF8 keeps a role such as "Bühne" whole.
        entry->setProperty("role", juce::String::fromUTF8(unit.role.c_str()));
        juce::Array<juce::var> names;
        for (int channel = 1; channel <= unit.channels(); ++channel)
            names.add(juce::String::fromUTF8(unit.channelNames[static_cast<size_t>(channel - 1)].c_str()));
        entry->setProperty("channels", names);
        entries.add(juce::var(entry));
    }
    root->setProperty("units", entries);
    return juce::var(root);
}

std::variant<SystemModel, std::string> SystemFile::fromJson(const juce::var& document)
{
    // The format name is tested before the version, so that some other JSON file is reported as
    // not a system file rather than as an unsupported version.
    if (! document.isObject() || document["format"].toString() != formatName)
        return refuse("not a system file (format is not " + std::string(formatName) + ")");
    const auto version = document["version"];
    // No conversion is accepted: a version held as the text "1" or the double 1.0 is refused,
    // though either would convert to 1.
    if (! version.isInt() || static_cast<int>(version) != formatVersion)
        return refuse("system file version " + version.toString().toStdString() + " is not supported (only "
                      + std::to_string(formatVersion) + ")");
    SystemModel system;
    const auto restore = document["restoreOnReturn"];
    if (! restore.isBool())
        return refuse("restoreOnReturn is not true or false");
    system.restoreOnReturn = static_cast<bool>(restore);
    const auto* entries = document["units"].getArray();
    if (entries == nullptr)
        return refuse("no list of units");
    // Counted before each entry is read, so a long list costs nothing.
    if (static_cast<size_t>(entries->size()) > SystemModel::maxUnits)
        return refuse("a system holds at most " + std::to_string(SystemModel::maxUnits) + " units");
    for (const auto& entry : *entries)
    {
        SystemModel::Unit unit;
        if (const auto problem = readUnit(entry, unit); ! problem.empty())
            return refuse(problem);
        system.units.push_back(std::move(unit));
    }
    if (const auto problem = system.check(); ! problem.empty())
        return refuse(problem);
    return system;
}
