#pragma once

#include "protocol/ControlState.h"
#include "protocol/DeviceIdentity.h"
#include "protocol/VexaDeviceTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The bytes of a device link, and the 12-byte header that also starts every discovery message.
// All multi-byte fields are little-endian.

inline constexpr uint32_t kLinkMagic = 0x0DEFACED;
inline constexpr size_t kLinkHeaderSize = 12;
// Largest body length the reader accepts, and largest write batch.
inline constexpr size_t kMaxLinkBody = 896;
// Largest body of an accepted packet: header and body within kMaxLinkBody.
inline constexpr size_t kMaxAcceptedBody = kMaxLinkBody - kLinkHeaderSize;
inline constexpr size_t kLinkReceiveBufferSize = 2 * kMaxLinkBody;

inline constexpr size_t kMutesPerPacket = ControlState::maxChannels;
inline constexpr size_t kControlStateBodySize = ControlState::bodySize;
inline constexpr size_t kHeartbeatBodySize = 6;

enum LinkPacketKind : uint16_t
{
    HeartbeatKind = 0,
    StatusRequestKind = 1,
    ControlStateKind = 2
};

struct LinkHeader
{
    uint32_t bodyLength = 0; // read as signed when received
    uint32_t magic = kLinkMagic;
    uint16_t kind = 0;
    uint16_t deviceKind = 0; // low 16 bits of the unit's VexaDeviceTypes value

    void writeTo(uint8_t* destination) const;
    static LinkHeader readFrom(const uint8_t* source);
    int32_t signedBodyLength() const { return static_cast<int32_t>(bodyLength); }
};

inline uint16_t wireDeviceKind(VexaDeviceTypes type) { return static_cast<uint16_t>(static_cast<uint32_t>(type) & 0xffffu); }

// Writes a header (body length, magic, `kind`, `deviceField`) and then `body` to `destination`,
// which holds at least kLinkHeaderSize + bodyLength bytes; returns the packet's size.
size_t writeLinkPacket(uint8_t* destination, uint16_t kind, uint16_t deviceField, const uint8_t* body, size_t bodyLength);
// The same packet, as a vector.
std::vector<uint8_t> makeLinkPacket(uint16_t kind, uint16_t deviceField, const uint8_t* body = nullptr, size_t bodyLength = 0);

// The status request for a unit of `deviceKind`: a header alone.
std::vector<uint8_t> makeStatusRequestPacket(VexaDeviceTypes deviceKind);
// The control-state packet, header and body, for a unit of `kind`.
std::vector<uint8_t> makeControlStatePacket(VexaDeviceTypes kind, const ControlState& state);
// The state a complete, well-formed control-state packet of a unit of `kind` carries (its
// channel count is the kind's); empty for any other packet.
std::optional<ControlState> readControlStatePacket(const uint8_t* packet, size_t length, VexaDeviceTypes kind);

// The 18-byte heartbeat request carrying the MAC the unit must echo.
std::vector<uint8_t> makeHeartbeatRequest(VexaDeviceTypes deviceKind, const MacBytes& mac);

// What the reader does after a header read of `bytesRead` bytes into `header`.
struct HeaderStep
{
    enum Action { ReadHeaderAgain, ReadBody, CheckHeaderOnly, FailLink };

    Action action;
    size_t bodyLength;   // ReadBody: bytes to read after the header
    const char* reason;  // FailLink: why
};

HeaderStep nextStepAfterHeader(const uint8_t* header, size_t bytesRead);

enum class PacketVerdict
{
    Drop,
    Deliver,            // a data packet of a verified link
    ValidHeartbeatReply // the unit echoed our MAC
};

// Checks a complete packet of `length` bytes (header included) against the link's own kind,
// the unit's MAC and whether the link is verified.
PacketVerdict checkReceivedPacket(const uint8_t* packet, size_t length, VexaDeviceTypes ownKind,
                                  const MacBytes& mac, bool verified);

