#pragma once

#include "protocol/DeviceIdentity.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <string>
#include <vector>

// How the settings file keeps the addresses of the units added by address, which every scan asks
// (UnitController::setRememberedAddresses): key "rememberedUnits", the addresses separated by
// commas. The program reads and writes it (app/RememberedUnits), rvx-remote only reads it. Pure.
namespace RememberedAddresses
{
    inline constexpr const char* key = "rememberedUnits";

    // The addresses a value holds, canonical, in its order. A hand-edited file may hold
    // anything: text that is not an IPv4 address is left out.
    inline std::vector<std::string> fromText(const juce::String& value)
    {
        std::vector<std::string> addresses;
        for (const auto& text : juce::StringArray::fromTokens(value, ",", ""))
            if (const auto address = validateIpv4Address(text.trim().toStdString()); ! address.empty())
                addresses.push_back(address);
        return addresses;
    }

    inline juce::String toText(const std::vector<std::string>& addresses)
    {
        juce::StringArray texts;
        for (const auto& address : addresses)
            texts.add(address);
        return texts.joinIntoString(",");
    }
}

// The remembered addresses themselves: the units beyond the swept networks that every scan asks,
// each address once, in the order they were remembered.
class RememberedAddressList
{
public:
    const std::vector<std::string>& addresses() const { return list; }
    void replace(std::vector<std::string> addresses) { list = std::move(addresses); }
    bool contains(const std::string& address) const { return std::find(list.begin(), list.end(), address) != list.end(); }

    // False when the address was remembered already.
    bool add(const std::string& address)
    {
        if (contains(address))
            return false;
        list.push_back(address);
        return true;
    }

    // False when the address was not remembered.
    bool remove(const std::string& address)
    {
        const auto before = list.size();
        list.erase(std::remove(list.begin(), list.end(), address), list.end());
        return list.size() != before;
    }

private:
    std::vector<std::string> list;
};
