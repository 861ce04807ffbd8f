/*
 * Reads and writes fields at fixed offsets inside a raw unit record, and builds the three
 * discovery requests. The accessors decode from the stored bytes at each call, so there is no
 * second copy of a field to keep in step. Requests go through makeLinkPacket, which puts the same
 * header in front as on the device link.
 */
#include "protocol/DiscoveryProtocol.h"

#include "protocol/LinkProtocol.h"

#include <boost/endian/conversion.hpp>

#include <algorithm>
#include <cstring>

VexaDeviceTypes DiscoveredUnit::deviceType() const
{
    // The enum has int32_t as its underlying type, so a number outside the listed kinds can be
    // held and compared.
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
    // Clearing the whole field first keeps the tail of a longer old name from showing after a
    // shorter new one.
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
    // With no zero in the field, find returns its end and the name is all 31 bytes.
    const auto* end = std::find(field, field + kUserNameFieldSize, uint8_t { 0 });
    return std::string(reinterpret_cast<const char*>(field), static_cast<size_t>(end - field));
}

std::vector<uint8_t> makeDiscoverRequest()
{
    return makeLinkPacket(DiscoverKind, kDiscoverParameter);
}

std::vector<uint8_t> makeIdentifyRequest(int32_t deviceType)
{
    return makeLinkPacket(IdentifyKind, wireDeviceKind(static_cast<VexaDeviceTypes>(deviceType)));
}

std::vector<uint8_t> makeSetUserNameRequest(int32_t deviceType, const std::string& name)
{
    std::array<uint8_t, kUserNameFieldSize> field {};
    std::memcpy(field.data(), name.data(), std::min(name.size(), kUserNameFieldSize));
    // The whole field is sent whatever the name's length, so the packet is 12 + 31 = 43 bytes.
    return makeLinkPacket(SetUserNameKind, wireDeviceKind(static_cast<VexaDeviceTypes>(deviceType)), field.data(), field.size());
}
