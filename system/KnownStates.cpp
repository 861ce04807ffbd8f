/*
 * Turns the map of unit states into a JSON document and back. Reading checks the format name and
 * version first, then the number of units, then each entry; the first fault ends it with a reason,
 * so a caller gets either the full set or a text, never a part. ControlStateJson handles the
 * control state inside each entry and is given the unit's kind to read it.
 */
#include "KnownStates.h"

#include "ControlStateJson.h"
#include "SystemModel.h"

namespace
{
    std::variant<KnownStates, std::string> refuse(const std::string& reason) { return reason; }
}

juce::var KnownStates::toJson() const
{
    // juce::var counts references to the object, so the raw pointer needs no delete once a var
    // holds it.
    auto* root = new juce::DynamicObject();
    root->setProperty("format", formatName);
    root->setProperty("version", formatVersion);
    juce::Array<juce::var> entries;
    for (const auto& [mac, known] : units)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty("mac", juce::String(mac));
        entry->setProperty("type", juce::String(shortDeviceTypeName(known.kind)));
        ControlStateJson::write(*entry, known.state);
        entries.add(juce::var(entry));
    }
    root->setProperty("units", entries);
    return juce::var(root);
}

std::variant<KnownStates, std::string> KnownStates::fromJson(const juce::var& document)
{
    if (! document.isObject() || document["format"].toString() != formatName)
        return refuse("not a state file (format is not " + std::string(formatName) + ")");
    const auto version = document["version"];
    // The version must be a JSON integer: the string "1" is refused too.
    if (! version.isInt() || static_cast<int>(version) != formatVersion)
        return refuse("state file version " + version.toString().toStdString() + " is not supported (only "
                      + std::to_string(formatVersion) + ")");
    const auto* entries = document["units"].getArray();
    if (entries == nullptr)
        return refuse("no list of units");
    if (static_cast<size_t>(entries->size()) > maxUnits)
        return refuse("a state file holds at most " + std::to_string(maxUnits) + " units");
    KnownStates states;
    for (const auto& entry : *entries)
    {
        if (! entry.isObject())
            return refuse("a unit entry is not an object");
        const auto mac = entry["mac"].isString() ? SystemModel::canonicalMac(entry["mac"].toString().toStdString()) : std::string();
        if (mac.empty())
            return refuse("a unit has no valid MAC address");
        const auto kind = ControlStateJson::kindFromName(entry["type"]);
        if (! kind)
            return refuse("unit " + mac + ": type is not RVX16 or RVX24");
        std::string reason;
        const auto state = ControlStateJson::read(entry, *kind, "unit " + mac, reason);
        if (! state)
            return refuse(reason);
        // emplace leaves an existing key alone and returns false, which reveals the duplicate. The
        // key is the canonical MAC, so two spellings that canonicalMac makes equal clash as well.
        if (! states.units.emplace(mac, Known { *kind, *state }).second)
            return refuse("unit " + mac + " is in the file twice");
    }
    return states;
}
