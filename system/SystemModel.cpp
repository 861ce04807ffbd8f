/*
 * Looks up units in a system and holds the rules a system has to keep. The lookups walk the list
 * and compare text exactly, so a MAC must be in canonicalMac's form before it is passed to find.
 * checkLabel has the rules for a single text, shared by roles and channel names; check applies
 * them to each unit and adds those that need the whole list. The checks stop at the first problem
 * and return it as text, or "" when there is none.
 */
#include "SystemModel.h"

#include "base/AppLog.h"
#include "protocol/DeviceIdentity.h"

#include <juce_core/juce_core.h>

#include <set>

namespace
{
    // `what` begins each message, as in "a role has at most 29 characters". The encoding is tested
    // first because the count after it walks the text as UTF-8. An empty text passes every test.
    std::string checkLabel(const std::string& text, int maxLength, const char* what)
    {
        // isValidString and the count below both stop at a zero byte, so without the search for
        // one, whatever follows it would go unexamined.
        if (! juce::CharPointer_UTF8::isValidString(text.c_str(), static_cast<int>(text.size()))
            || text.find('\0') != std::string::npos)
            return std::string(what) + " is not UTF-8 text";
        // Counts code points, not bytes: "Bühne" is 5 characters in 6 bytes.
        const auto length = juce::CharPointer_UTF8(text.c_str()).length();
        if (length > static_cast<size_t>(maxLength))
            return std::string(what) + " has at most " + std::to_string(maxLength) + " characters";
        // One rule for what may not be shown as it is: the log's, which covers every display's.
        if (AppLog::oneLine(text) != text)
            return std::string(what) + " holds a control character";
        if (! text.empty() && (text.front() == ' ' || text.back() == ' '))
            return std::string(what) + " does not start or end with a space";
        return {};
    }
}

const SystemModel::Unit* SystemModel::find(const std::string& mac) const
{
    for (const auto& unit : units)
        if (unit.mac == mac)
            return &unit;
    return nullptr;
}

SystemModel::Unit* SystemModel::find(const std::string& mac)
{
    // Shares the const version's search; the cast is allowed because this overload is called on a
    // model that is not const.
    return const_cast<Unit*>(static_cast<const SystemModel&>(*this).find(mac));
}

const SystemModel::Unit* SystemModel::findByRole(const std::string& role) const
{
    // Several units may have no role, so "" must not match the first of them.
    if (role.empty())
        return nullptr;
    for (const auto& unit : units)
        if (unit.role == role)
            return &unit;
    return nullptr;
}

std::string SystemModel::checkRole(const std::string& text)
{
    return checkLabel(text, maxRoleLength, "a role");
}

std::string SystemModel::checkChannelName(const std::string& text)
{
    return checkLabel(text, maxChannelNameLength, "a channel name");
}

std::string SystemModel::canonicalMac(const std::string& text)
{
    MacBytes bytes {};
    return parseMacAddress(text, bytes) ? macToString(bytes) : std::string();
}

bool SystemModel::isSystemKind(VexaDeviceTypes kind)
{
    return kind == VantrelRVX16 || kind == VantrelRVX24;
}

std::string SystemModel::check() const
{
    if (units.size() > maxUnits)
        return "a system holds at most " + std::to_string(maxUnits) + " units";
    std::set<std::string> macs, roles;
    for (const auto& unit : units)
    {
        // Also refuses a valid MAC in another spelling, which the set below and find would take
        // for a different unit.
        if (canonicalMac(unit.mac) != unit.mac)
            return "a unit has no valid MAC address";
        if (! macs.insert(unit.mac).second)
            return "unit " + unit.mac + " is in the system twice";
        if (! isSystemKind(unit.kind))
            return "unit " + unit.mac + ": kind is not RVX16 or RVX24";
        if (const auto problem = checkRole(unit.role); ! problem.empty())
            return "unit " + unit.mac + ": " + problem;
        // Units without a role are left out of the set, otherwise the second of them would count
        // as a duplicate.
        if (! unit.role.empty() && ! roles.insert(unit.role).second)
            return "the role \"" + AppLog::oneLine(unit.role) + "\" is given twice";
        // Goes through the whole array, not just the unit's own channels, to catch a name beyond
        // the kind's count; toJson would leave such a name out of the file.
        for (int channel = 1; channel <= ControlState::maxChannels; ++channel)
        {
            const auto& name = unit.channelNames[static_cast<size_t>(channel - 1)];
            if (channel > unit.channels() && ! name.empty())
                return "unit " + unit.mac + " has no channel " + std::to_string(channel);
            if (const auto problem = checkChannelName(name); ! problem.empty())
                return "unit " + unit.mac + ", channel " + std::to_string(channel) + ": " + problem;
        }
    }
    return {};
}

// Order counts: the same units listed in another order make a different system.
bool SystemModel::operator==(const SystemModel& other) const
{
    if (restoreOnReturn != other.restoreOnReturn || units.size() != other.units.size())
        return false;
    for (size_t i = 0; i < units.size(); ++i)
    {
        const auto& a = units[i];
        const auto& b = other.units[i];
        if (a.mac != b.mac || a.kind != b.kind || a.role != b.role || a.channelNames != b.channelNames)
            return false;
    }
    return true;
}
