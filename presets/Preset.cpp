/*
 * Writes a preset as JSON text, reads one back, and decides which names a preset may have. Reading
 * passes a series of gates, each relying on the one before: nesting, JSON syntax, format name,
 * version, preset name, then the units one by one. The first failure ends it with a reason, so a
 * caller gets a whole preset or none. toJson checks nothing itself, not even the name.
 */
#include "Preset.h"

#include "base/ParseLimits.h"
#include "system/ControlStateJson.h"
#include "system/SystemModel.h"

namespace
{
    std::variant<Preset, std::string> refuse(const std::string& reason) { return reason; }

    // On failure the result is empty and `reason` says why. The MAC is read first so that later
    // reasons can name the unit.
    std::optional<Preset::Unit> readUnit(const juce::var& entry, std::string& reason)
    {
        if (! entry.isObject())
        {
            reason = "a unit entry is not an object";
            return std::nullopt;
        }
        Preset::Unit unit;
        const auto mac = entry["mac"];
        if (! mac.isString() || ! isValidMacAddress(mac.toString().toStdString()))
        {
            reason = "a unit has no valid MAC address";
            return std::nullopt;
        }
        // Brought to one spelling, since units are later matched by plain string comparison:
        // "00-1A-2B-3C-4D-09" becomes "00:1a:2b:3c:4d:09".
        unit.mac = mac.toString().toLowerCase().replaceCharacter('-', ':').toStdString();
        const auto type = ControlStateJson::kindFromName(entry["type"]);
        if (! type)
        {
            reason = "unit " + unit.mac + ": type is not RVX16 or RVX24";
            return std::nullopt;
        }
        unit.type = *type;
        // Name and address are not checked: a missing one becomes an empty string and does not
        // refuse the unit.
        unit.name = entry["name"].toString().toStdString();
        unit.ip = entry["ip"].toString().toStdString();
        // A missing role leaves the field empty, which means none. A role that is there but empty
        // is refused; toJson leaves the key out in that case.
        if (entry.hasProperty("role"))
        {
            const auto role = entry["role"];
            unit.role = role.toString().toStdString();
            // The type is tested as well as the text, because toString would turn the number 5
            // into an acceptable looking "5".
            if (! role.isString() || unit.role.empty() || ! SystemModel::checkRole(unit.role).empty())
            {
                reason = "unit " + unit.mac + ": its role is not a role";
                return std::nullopt;
            }
        }
        // Needs unit.type, set above. It is given `reason` to fill, so the failure branch adds
        // none.
        const auto state = ControlStateJson::read(entry, unit.type, "unit " + unit.mac, reason);
        if (! state)
            return std::nullopt;
        unit.state = *state;
        return unit;
    }
}

std::string Preset::checkName(const std::string& name)
{
    // Must come first: front() and back() below are undefined on an empty string.
    if (name.empty())
        return "a preset name needs at least one character";
    for (const char c : name)
    {
        // Plain ASCII ranges, independent of the locale. Slashes, backslashes and colons fall
        // outside them, which matters because the name becomes a file name.
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' '
                             || c == '_' || c == '-' || c == '.';
        if (! allowed)
            return "a preset name holds only letters, digits, spaces, '_', '-' and '.'";
    }
    // One byte per character from here on.
    if (name.size() > static_cast<size_t>(maxNameLength))
        return "a preset name has at most 40 characters";
    if (name.front() == ' ' || name.front() == '.' || name.back() == ' ')
        return "a preset name does not start with a space or a dot, nor end with a space";
    return {};
}

juce::String Preset::toJson() const
{
    // A bare pointer until the juce::var at the end takes a reference to it; the same goes for
    // each unit's entry below.
    auto* root = new juce::DynamicObject();
    root->setProperty("format", formatName);
    root->setProperty("version", formatVersion);
    root->setProperty("name", juce::String(name));
    juce::Array<juce::var> entries;
    for (const auto& unit : units)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty("mac", juce::String(unit.mac));
        entry->setProperty("type", juce::String(shortDeviceTypeName(unit.type)));
        // Decoded as UTF-8, the encoding toStdString produced when the name was read.
        entry->setProperty("name", juce::String(juce::CharPointer_UTF8(unit.name.c_str())));
        entry->setProperty("ip", juce::String(unit.ip));
        if (! unit.role.empty())
            entry->setProperty("role", juce::String(juce::CharPointer_UTF8(unit.role.c_str())));
        ControlStateJson::write(*entry, unit.state);
        entries.add(juce::var(entry));
    }
    root->setProperty("units", entries);
    return juce::JSON::toString(juce::var(root));
}

std::variant<Preset, std::string> Preset::fromJson(const juce::String& text)
{
    // Done before parsing because the parser recurses with each level of nesting.
    if (const auto problem = ParseLimits::checkJson(text, maxNestingDepth); ! problem.empty())
        return refuse("not a preset file (" + problem + ")");
    juce::var root;
    if (const auto parsed = juce::JSON::parse(text, root); parsed.failed())
        return refuse("not JSON (" + parsed.getErrorMessage().toStdString() + ")");
    if (! root.isObject())
        return refuse("not a preset file");
    if (root["format"].toString() != formatName)
        return refuse("not a preset file (format is not " + std::string(formatName) + ")");
    // Only a JSON integer passes: "1" in quotes and 1.0 are both refused.
    if (! root["version"].isInt() || static_cast<int>(root["version"]) != formatVersion)
        return refuse("preset format version " + root["version"].toString().toStdString() + " is not supported (only "
                      + std::to_string(formatVersion) + ")");

    Preset preset;
    // A missing name turns into an empty string, which checkName then refuses.
    preset.name = root["name"].toString().toStdString();
    if (const auto problem = checkName(preset.name); ! problem.empty())
        return refuse("bad name: " + problem);
    // Null when "units" is missing or is not an array. An empty array is accepted and gives a
    // preset without units.
    const auto* entries = root["units"].getArray();
    if (entries == nullptr)
        return refuse("no list of units");
    for (const auto& entry : *entries)
    {
        std::string reason;
        const auto unit = readUnit(entry, reason);
        if (! unit)
            return refuse(reason);
        preset.units.push_back(*unit);
    }
    return preset;
}
