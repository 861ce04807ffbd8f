#pragma once

#include "control/ListingRules.h"
#include "protocol/DiscoveryProtocol.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

// How the interface describes units. Pure functions.
namespace UnitPresentation
{
    using ListingRules::listableUnits;
    using ListingRules::textFromNetwork;

    // A unit's name as the window shows it: the bytes as text, each bidirectional control as '?'
    // (base/DisplayText.h).
    juce::String shownName(const std::string& bytes);

    // What a unit's link is to the operator: connected (its link verified and the unit answering
    // on it), verified but the unit not answering, or not connected (no verified link).
    enum class Link
    {
        connected,
        notAnswering,
        notConnected,
    };

    // "<name>   |   IP: <a.b.c.d>", the name as shownName shows it; with a role (the system's),
    // "<role> (<name>)   |   IP: <a.b.c.d>".
    juce::String entryText(const DiscoveredUnit& unit, const std::string& role = {});
    // Type, name (shownName), IP, MAC (upper case), update status and link, one per line.
    juce::String infoText(const DiscoveredUnit& unit, Link link);
    // "connected", "not answering" or "not connected".
    juce::String linkText(Link link);
    // With no unit listed "No units found.\n..."; with every listed unit connected "1 unit
    // connected" or "<n> units connected"; otherwise "<c> of <n> units connected" ("0 of 1 unit
    // connected").
    juce::String unitsConnectedText(size_t connected, size_t listed);
}
