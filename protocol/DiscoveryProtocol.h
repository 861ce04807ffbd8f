#pragma once

#include "protocol/DeviceIdentity.h"
#include "protocol/VexaDeviceTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The discovery port's messages: one request per TCP connection, each starting with the link
// header (LinkHeader), and the 123-byte unit record that answers discover and set user name.

inline constexpr uint16_t kDiscoveryPort = 51000;
inline constexpr size_t kDiscoveredUnitSize = 123;
inline constexpr size_t kUserNameFieldSize = 31;
inline constexpr uint16_t kDiscoverParameter = 0xFFFF;

enum DiscoveryRequestKind : uint16_t
{
    DiscoverKind = 0,
    SetUserNameKind = 1,
    IdentifyKind = 2
};

// A unit record, kept whole as received: only the length of a reply is checked, no field.
struct DiscoveredUnit
{
    static constexpr size_t deviceTypeOffset = 12;
    static constexpr size_t userNameOffset = 17;
    static constexpr size_t macOffset = 48;
    static constexpr size_t ipOffset = 54;
    static constexpr size_t updateFlagOffset = 58;

    std::array<uint8_t, kDiscoveredUnitSize> bytes {};

    // As received: a value outside the kinds the program knows is kept.
    VexaDeviceTypes deviceType() const;
    // The name's bytes up to the first zero or the end of the field. They come from the network
    // and need not be valid UTF-8.
    std::string userName() const;
    MacBytes mac() const;
    // The MAC text under which the unit's link is known.
    std::string deviceId() const { return macToString(mac()); }
    Ipv4Bytes ip() const;
    // Nonzero flag: the unit's interface needs an update.
    bool needsUpdate() const { return bytes[updateFlagOffset] != 0; }
    // Records describe the same unit when their MAC addresses are equal.
    bool isSameUnitAs(const DiscoveredUnit& other) const { return mac() == other.mac(); }

    // Writers, for making records (the unit simulator).
    void setDeviceType(int32_t type);
    void setUserName(const std::string& name); // cut at the field size
    void setMac(const MacBytes& mac);
    void setIp(const Ipv4Bytes& ip);
    void setUpdateFlag(uint8_t flag) { bytes[updateFlagOffset] = flag; }
};
static_assert(sizeof(DiscoveredUnit) == kDiscoveredUnitSize, "records are stored end to end");

// The requests; the device type's low 16 bits go into the header's parameter field.
std::vector<uint8_t> makeDiscoverRequest();
std::vector<uint8_t> makeIdentifyRequest(int32_t deviceType);
// The name's first 31 bytes (cut even inside a multi-byte character), zero-filled; a name of 31
// bytes or more has no terminating zero.
std::vector<uint8_t> makeSetUserNameRequest(int32_t deviceType, const std::string& name);

// The name carried by a set-user-name body of kUserNameFieldSize bytes.
std::string userNameFromField(const uint8_t* field);
