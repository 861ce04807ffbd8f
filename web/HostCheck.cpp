/*
 * Answers whether a request's Host names this computer at the port served. nameServed() checks and
 * cuts off the port and returns the name in lower case, or nothing for a refusal; allows() then
 * compares that name with the loopback range, the interface addresses, "localhost" and the
 * computer's name. What matches none of these is refused.
 */
#include "HostCheck.h"

#include "protocol/DeviceIdentity.h"

#include <algorithm>
#include <cctype>

namespace
{
    std::string lowerCase(std::string_view text)
    {
        std::string lower(text);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return lower;
    }

    std::string withoutLocalSuffix(const std::string& name)
    {
        const std::string suffix = ".local";
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return name.substr(0, name.size() - suffix.size());
        return name;
    }

    // The name without its port, lower case; empty when the port is not the one served or the
    // text is no host name at all.
    std::string nameServed(std::string_view host, uint16_t servedPort)
    {
        // With port 8080 served, "Studio.local:8080" gives "studio.local". An IPv6 literal such as
        // "[::1]" is cut at its first colon, and the "[" left over is refused.
        const auto colon = host.find(':');
        const auto name = host.substr(0, colon);
        if (name.empty() || name.find_first_of("[]/@ \t") != std::string_view::npos)
            return {};
        if (colon != std::string_view::npos)
        {
            const auto port = parsePortNumber(std::string(host.substr(colon + 1)));
            if (! port || *port != servedPort)
                return {};
        }
        return lowerCase(name);
    }
}

bool HostCheck::allows(std::string_view host, uint16_t servedPort, const std::string& computerName,
                       const AddressSource& interfaceAddresses)
{
    const auto name = nameServed(host, servedPort);
    if (name.empty())
        return false;
    if (isCanonicalIpv4(name))
    {
        if (name.rfind("127.", 0) == 0)
            return true;
        const auto own = interfaceAddresses();
        return std::find(own.begin(), own.end(), name) != own.end();
    }
    if (name == "localhost")
        return true;
    const auto computer = withoutLocalSuffix(lowerCase(computerName));
    // Both sides lose ".local", so either form of the name matches the other; an empty computer
    // name matches nothing.
    return ! computer.empty() && withoutLocalSuffix(name) == computer;
}
