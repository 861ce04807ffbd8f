#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Whom a request names as its host. A page of another site can have its own name resolve to
// this computer (DNS rebinding) and then use the remote as if it were its own origin; such a
// request still carries that name in its Host header. So a request is served only when its Host,
// without its port and compared without case, is
//   - an IPv4 address of this computer: one of its interfaces' or a loopback address (127.x),
//   - "localhost",
//   - this computer's name, with or without ".local",
// and its port, when given, is the port served. No Host, an IPv6 literal, anything else: no.
namespace HostCheck
{
    // This computer's interfaces' IPv4 addresses; asked only for a Host that is an IPv4 address
    // outside loopback, so that an address the computer got a moment ago counts.
    using AddressSource = std::function<std::vector<std::string>()>;

    bool allows(std::string_view host, uint16_t servedPort, const std::string& computerName,
                const AddressSource& interfaceAddresses);
}
