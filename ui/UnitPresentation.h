#pragma once

#include "discovery/DiscoveryProtocol.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// How the interface lists and describes units, and how the knob's value maps to the attenuation
// byte. Pure functions.
namespace UnitPresentation
{
    // Only RVX16 and RVX24 records, sorted by device type, then by IPv4 address as a number.
    std::vector<DiscoveredUnit> listableUnits(std::vector<DiscoveredUnit> records);

    // Bytes from the network shown as text: valid UTF-8 as it is, anything else with U+FFFD in
    // place of each byte that does not decode.
    juce::String textFromNetwork(const std::string& bytes);

    // "<name>   |   IP: <a.b.c.d>"
    juce::String entryText(const DiscoveredUnit& unit);
    // Type, name, IP, MAC (upper case) and update status, one per line.
    juce::String infoText(const DiscoveredUnit& unit);
    // "No units found.\n...", "1 unit connected" or "<n> units connected".
    juce::String unitsFoundText(size_t count);

    // Attenuation byte for a knob value in dB (0 to -127.5): -2 x value, truncated toward zero.
    uint8_t attenuationCode(double decibels);
    // The knob value for a received byte: -0.5 x code.
    double attenuationFromCode(uint8_t code);
}
