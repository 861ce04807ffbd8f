#pragma once

#include "protocol/DiscoveryProtocol.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// Which units the operator is offered, in which order, and how their names read.
namespace ListingRules
{
    // Only RVX16 and RVX24 records, sorted by device type, then by IPv4 address as a number.
    std::vector<DiscoveredUnit> listableUnits(std::vector<DiscoveredUnit> records);
    // Bytes from the network shown as text: valid UTF-8 as it is, anything else with U+FFFD in
    // place of each byte that does not decode.
    juce::String textFromNetwork(const std::string& bytes);
}
