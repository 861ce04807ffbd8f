#pragma once

#include "control/UnitList.h"
#include "protocol/DiscoveryProtocol.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// How the interface describes units. Pure functions.
namespace UnitPresentation
{
    using UnitList::listableUnits;
    using UnitList::textFromNetwork;

    // A unit's name as the window shows it: the bytes as text, each bidirectional control as '?'
    // (base/DisplayText.h).
    juce::String shownName(const std::string& bytes);
    // "<name>   |   IP: <a.b.c.d>", the name as shownName shows it.
    juce::String entryText(const DiscoveredUnit& unit);
    // Type, name (shownName), IP, MAC (upper case) and update status, one per line.
    juce::String infoText(const DiscoveredUnit& unit);
    // "No units found.\n...", "1 unit connected" or "<n> units connected".
    juce::String unitsFoundText(size_t count);
}
