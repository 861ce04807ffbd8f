#include "LocalAddresses.h"

#include "protocol/DeviceIdentity.h"

#include <algorithm>

#if defined(_WIN32)
 #include <winsock2.h>
 #include <ws2tcpip.h>
 #include <iphlpapi.h>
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

// The adapters' own addresses, as getifaddrs gives them on Linux: resolving the host name would
// also give the addresses of adapters that are down, and nothing at all when name resolution fails.
std::vector<std::string> localIPv4Addresses()
{
    std::vector<std::string> addresses;
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // The list can grow between the call that sizes it and the one that fills it.
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt)
    {
        buffer.resize(size);
        result = ::GetAdaptersAddresses(AF_INET, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (result != NO_ERROR)
        return addresses;

    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr; adapter = adapter->Next)
    {
        if (adapter->OperStatus != IfOperStatusUp)
            continue;
        for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next)
        {
            const auto* address = reinterpret_cast<const sockaddr_in*>(unicast->Address.lpSockaddr);
            if (address == nullptr || address->sin_family != AF_INET)
                continue;
            char text[INET_ADDRSTRLEN] = {};
            if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr)
                addAddress(addresses, text);
        }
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
