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

    // "<name>   |   IP: <a.b.c.d>"
    juce::String entryText(const DiscoveredUnit& unit);
    // Type, name, IP, MAC (upper case) and update status, one per line.
    juce::String infoText(const DiscoveredUnit& unit);
    // "No units found.\n...", "1 unit connected" or "<n> units connected".
    juce::String unitsFoundText(size_t count);
}
