/*
 * Builds the discovery requests and reads or changes the fields of a unit's record in place. Each
 * request comes from one helper that puts a link header before a zeroed body. The record accessors
 * work on the raw bytes at fixed offsets, so a getter sees what the matching setter wrote. Names
 * live in fields of fixed size: longer ones are cut, shorter ones padded with zeros.
 */
#include "DiscoveryProtocol.h"

#include "devicelink/LinkProtocol.h"

#include <boost/endian/conversion.hpp>

#include <algorithm>
#include <cstring>

namespace
{
    std::vector<uint8_t> makeRequest(DiscoveryRequestKind kind, uint16_t parameter, size_t bodyLength)
    {
        std::vector<uint8_t> request(kLinkHeaderSize + bodyLength, 0);
        LinkHeader header;
        // Counts the body alone: a request without a body says 0 here, though the header's own
        // bytes are still sent.
        header.bodyLength = static_cast<uint32_t>(bodyLength);
        header.kind = kind;
        header.deviceKind = parameter;
        header.writeTo(request.data());
        return request;
    }
}

VexaDeviceTypes DiscoveredUnit::deviceType() const
{
    return static_cast<VexaDeviceTypes>(boost::endian::load_little_s32(bytes.data() + deviceTypeOffset));
}

void DiscoveredUnit::setDeviceType(int32_t type)
{
    boost::endian::store_little_s32(bytes.data() + deviceTypeOffset, type);
}

std::string DiscoveredUnit::userName() const
{
    return userNameFromField(bytes.data() + userNameOffset);
}

void DiscoveredUnit::setUserName(const std::string& name)
{
    // Clearing the whole field first removes the tail of a longer old name: "Hall" written over
    // "Kitchen" would otherwise read back as "Hallhen".
    std::fill_n(bytes.data() + userNameOffset, kUserNameFieldSize, uint8_t { 0 });
    std::memcpy(bytes.data() + userNameOffset, name.data(), std::min(name.size(), kUserNameFieldSize));
}

MacBytes DiscoveredUnit::mac() const
{
    MacBytes mac;
    std::memcpy(mac.data(), bytes.data() + macOffset, mac.size());
    return mac;
}

void DiscoveredUnit::setMac(const MacBytes& mac)
{
    std::memcpy(bytes.data() + macOffset, mac.data(), mac.size());
}

Ipv4Bytes DiscoveredUnit::ip() const
{
    Ipv4Bytes ip;
    std::memcpy(ip.data(), bytes.data() + ipOffset, ip.size());
    return ip;
}

void DiscoveredUnit::setIp(const Ipv4Bytes& ip)
{
    std::memcpy(bytes.data() + ipOffset, ip.data(), ip.size());
}

std::string userNameFromField(const uint8_t* field)
{
    // A name that fills the field has no zero after it; the search then stops at the field's end
    // and the whole field is the name.
    const auto* end = std::find(field, field + kUserNameFieldSize, uint8_t { 0 });
    return std::string(reinterpret_cast<const char*>(field), static_cast<size_t>(end - field));
}

std::vector<uint8_t> makeDiscoverRequest()
{
    return makeRequest(DiscoverKind, kDiscoverParameter, 0);
}

std::vector<uint8_t> makeIdentifyRequest(int32_t deviceType)
{
    return makeRequest(IdentifyKind, wireDeviceKind(static_cast<VexaDeviceTypes>(deviceType)), 0);
}

std::vector<uint8_t> makeSetUserNameRequest(int32_t deviceType, const std::string& name)
{
    auto request = makeRequest(SetUserNameKind, wireDeviceKind(static_cast<VexaDeviceTypes>(deviceType)), kUserNameFieldSize);
    std::memcpy(request.data() + kLinkHeaderSize, name.data(), std::min(name.size(), kUserNameFieldSize));
    return request;
}
