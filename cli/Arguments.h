#pragma once

#include <optional>
#include <string>
#include <vector>

// The values on rvx-remote's command line, checked before any unit is asked. Each returns nothing
// for text that is not exactly such a value. Pure functions.
namespace Arguments
{
    // A dotted IPv4 address, in canonical form ("010.77.0.9" gives "10.77.0.9").
    std::optional<std::string> address(const std::string& text);

    // "all", or channel numbers from 1 to 24 separated by commas ("1,3,16"). Whether the unit
    // has that many channels is checked once it has answered.
    struct Channels
    {
        bool all = false;
        std::vector<int> numbers; // in the order given, when not all
    };
    std::optional<Channels> channels(const std::string& text);

    // An attenuation is typed text, read by AttenuationInput::fromText as everywhere else.
}
