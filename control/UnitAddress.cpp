/*
 * Turns typed text into a canonical IPv4 address and finds the first reason why it can't be a
 * unit's. problemWith trims the text, validates it through canonical, splits the result into
 * octets and tests the ranges in order, so the first match decides the sentence shown.
 */
#include "UnitAddress.h"

#include "protocol/DeviceIdentity.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace
{
    std::string trimmed(const std::string& text)
    {
        // std::isspace needs a value in the unsigned char range; a negative char would be
        // undefined behaviour.
        const auto notSpace = [](unsigned char c) { return std::isspace(c) == 0; };
        const auto first = std::find_if(text.begin(), text.end(), notSpace);
        // For text of spaces only, this is the beginning and first is the end, so the test below
        // gives an empty string.
        const auto last = std::find_if(text.rbegin(), text.rend(), notSpace).base();
        return first < last ? std::string(first, last) : std::string();
    }

    std::array<int, 4> octetsOf(const std::string& canonicalText)
    {
        std::array<int, 4> octets {};
        const char* at = canonicalText.c_str();
        for (auto& octet : octets)
        {
            char* end = nullptr;
            octet = static_cast<int>(std::strtol(at, &end, 10));
            at = *end == '.' ? end + 1 : end;
        }
        return octets;
    }
}

namespace UnitAddress
{
    std::string canonical(const std::string& text)
    {
        return validateIpv4Address(trimmed(text));
    }

    std::string problemWith(const std::string& text, const std::vector<std::string>& ownAddresses)
    {
        const auto shown = trimmed(text);
        if (shown.empty())
            return "Type the unit's IPv4 address, like 192.168.1.20.";
        const auto address = canonical(text);
        if (address.empty())
            return "'" + shown + "' is not an IPv4 address: four numbers from 0 to 255 with dots, like 192.168.1.20.";

        const auto octets = octetsOf(address);
        // Own addresses are compared as text, so they must be in canonical form too.
        if (octets[0] == 127 || std::find(ownAddresses.begin(), ownAddresses.end(), address) != ownAddresses.end())
            return address + " is this computer, not a unit.";
        // Tested ahead of the reserved range, which also covers this address and would give a less
        // exact reason.
        if (address == "255.255.255.255")
            return address + " is the broadcast address, not a unit.";
        if (octets[0] == 0)
            return address + " is not a host address: no unit can have it.";
        if (octets[0] >= 224 && octets[0] <= 239)
            return address + " is a multicast address, not a unit.";
        if (octets[0] >= 240)
            return address + " is a reserved address: no unit can have it.";
        // Show networks are /24: its first and last addresses name the network and its broadcast.
        if (octets[3] == 0)
            return address + " is the address of a network, not of a unit.";
        if (octets[3] == 255)
            return address + " is the broadcast address of a network, not a unit.";
        return {};
    }
}
