#pragma once

#include <string>
#include <vector>

// The rule for an address the operator types to reach a unit beyond the swept networks: a
// unit's own IPv4 host address, never this computer and never an address that reaches many
// hosts at once. Pure.
namespace UnitAddress
{
    // Empty when `text` (spaces around it allowed) may be asked for a unit record; otherwise one
    // sentence for the operator saying why not. `ownAddresses` are this computer's addresses
    // (localIPv4Addresses()); every 127.x address counts as its own too.
    std::string problemWith(const std::string& text, const std::vector<std::string>& ownAddresses);

    // The canonical text of an address problemWith accepts ("010.77.1.5 " gives "10.77.1.5").
    std::string canonical(const std::string& text);
}
