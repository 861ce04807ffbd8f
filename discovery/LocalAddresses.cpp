#include "LocalAddresses.h"

#include "protocol/DeviceIdentity.h"

#include <algorithm>

#if defined(_WIN32)
 #include <boost/asio/io_context.hpp>
 #include <boost/asio/ip/host_name.hpp>
 #include <boost/asio/ip/tcp.hpp>
#else
 #include <arpa/inet.h>
 #include <ifaddrs.h>
 #include <net/if.h>
 #include <netinet/in.h>
#endif

namespace
{
    void addAddress(std::vector<std::string>& addresses, const std::string& text)
    {
        if (text.empty() || text.rfind("127.", 0) == 0)
            return;
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.push_back(text);
    }
}

#if defined(_WIN32)

// Windows resolves the host name to the addresses of its interfaces.
std::vector<std::string> localIPv4Addresses()
{
    std::vector<std::string> addresses;
    try
    {
        boost::asio::io_context context;
        boost::asio::ip::tcp::resolver resolver(context);
        for (const auto& entry : resolver.resolve(boost::asio::ip::host_name(), ""))
            if (entry.endpoint().address().is_v4())
                addAddress(addresses, entry.endpoint().address().to_string());
    }
    catch (const std::exception&)
    {
        // The addresses collected so far are the result.
    }
    return addresses;
}

#else

// Resolving the host name gives only a loopback address on a typical Linux machine, so the
// interfaces are asked directly.
std::vector<std::string> localIPv4Addresses()
{
    std::vector<std::string> addresses;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return addresses;

    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next)
    {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_UP) == 0)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr)
            addAddress(addresses, text);
    }
    freeifaddrs(interfaces);
    return addresses;
}

#endif

std::vector<std::string> sweepCandidates(const std::vector<std::string>& localAddresses)
{
    std::vector<std::string> candidates;
    candidates.reserve(254 * localAddresses.size());
    for (const auto& local : localAddresses)
    {
        const auto valid = validateIpv4Address(local);
        if (valid.empty())
            continue;
        const auto lastDot = valid.rfind('.');
        const auto network = valid.substr(0, lastDot + 1);
        const int ownHost = std::stoi(valid.substr(lastDot + 1));
        for (int host = 1; host <= 254; ++host)
            if (host != ownHost)
                candidates.push_back(network + std::to_string(host));
    }
    return candidates;
}
