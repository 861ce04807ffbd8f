/*
 * Builds link packets and judges received ones. Outgoing packets pass through writeLinkPacket,
 * which puts the header before the body. For incoming data, nextStepAfterHeader decides from the
 * header how much to read, and checkReceivedPacket then decides whether the complete packet is
 * dropped, delivered or counts as a heartbeat reply. Nothing here keeps state: the caller passes
 * in whether the link is verified, and data packets are dropped until it is.
 */
#include "protocol/LinkProtocol.h"

#include <boost/endian/conversion.hpp>

#include <algorithm>
#include <cstring>

void LinkHeader::writeTo(uint8_t* destination) const
{
    boost::endian::store_little_u32(destination, bodyLength);
    boost::endian::store_little_u32(destination + 4, magic);
    boost::endian::store_little_u16(destination + 8, kind);
    boost::endian::store_little_u16(destination + 10, deviceKind);
}

LinkHeader LinkHeader::readFrom(const uint8_t* source)
{
    LinkHeader header;
    header.bodyLength = boost::endian::load_little_u32(source);
    header.magic = boost::endian::load_little_u32(source + 4);
    header.kind = boost::endian::load_little_u16(source + 8);
    header.deviceKind = boost::endian::load_little_u16(source + 10);
    return header;
}

size_t writeLinkPacket(uint8_t* destination, uint16_t kind, uint16_t deviceField, const uint8_t* body, size_t bodyLength)
{
    LinkHeader header;
    header.bodyLength = static_cast<uint32_t>(bodyLength);
    header.kind = kind;
    header.deviceKind = deviceField;
    header.writeTo(destination);
    // A packet without a body may come with a null `body`, which must not reach memcpy.
    if (bodyLength > 0)
        std::memcpy(destination + kLinkHeaderSize, body, bodyLength);
    return kLinkHeaderSize + bodyLength;
}

std::vector<uint8_t> makeLinkPacket(uint16_t kind, uint16_t deviceField, const uint8_t* body, size_t bodyLength)
{
    std::vector<uint8_t> packet(kLinkHeaderSize + bodyLength);
    writeLinkPacket(packet.data(), kind, deviceField, body, bodyLength);
    return packet;
}

std::vector<uint8_t> makeStatusRequestPacket(VexaDeviceTypes deviceKind)
{
    return makeLinkPacket(StatusRequestKind, wireDeviceKind(deviceKind));
}

std::vector<uint8_t> makeControlStatePacket(VexaDeviceTypes kind, const ControlState& state)
{
    const auto body = state.toBody();
    return makeLinkPacket(ControlStateKind, wireDeviceKind(kind), body.data(), body.size());
}

std::optional<ControlState> readControlStatePacket(const uint8_t* packet, size_t length, VexaDeviceTypes kind)
{
    // The exact length, 12 + 25 = 37 bytes, is settled first, so the header and body reads below
    // stay inside the packet.
    if (packet == nullptr || length != kLinkHeaderSize + ControlState::bodySize)
        return std::nullopt;
    const auto header = LinkHeader::readFrom(packet);
    if (header.magic != kLinkMagic || header.deviceKind != wireDeviceKind(kind)
        || header.bodyLength != ControlState::bodySize || header.kind != ControlStateKind)
        return std::nullopt;
    // The channel count comes from the kind, as the body does not carry it.
    return ControlState::fromBody(packet + kLinkHeaderSize, channelCountForDeviceType(kind));
}

std::vector<uint8_t> makeHeartbeatRequest(VexaDeviceTypes deviceKind, const MacBytes& mac)
{
    return makeLinkPacket(HeartbeatKind, wireDeviceKind(deviceKind), mac.data(), mac.size());
}

HeaderStep nextStepAfterHeader(const uint8_t* header, size_t bytesRead)
{
    if (bytesRead == 0)
        return { HeaderStep::ReadHeaderAgain, 0, nullptr };
    if (bytesRead != kLinkHeaderSize)
        return { HeaderStep::FailLink, 0, "Invalid header size in header read." };

    // Read as signed, so a length field of 0xFFFFFFFF is -1 and fails the link below.
    const int32_t bodyLength = LinkHeader::readFrom(header).signedBodyLength();
    if (bodyLength == 0)
        return { HeaderStep::CheckHeaderOnly, 0, nullptr };
    // This limit is wider than that of checkReceivedPacket: a body of 890 bytes is read here, then
    // dropped there for exceeding 884, and the link goes on.
    if (bodyLength < 0 || bodyLength > static_cast<int32_t>(kMaxLinkBody))
        return { HeaderStep::FailLink, 0, "Invalid body size in header read." };
    return { HeaderStep::ReadBody, static_cast<size_t>(bodyLength), nullptr };
}

PacketVerdict checkReceivedPacket(const uint8_t* packet, size_t length, VexaDeviceTypes ownKind,
                                  const MacBytes& mac, bool verified)
{
    // The first test must come before the subtraction, which would wrap round for a length under
    // 12.
    if (length < kLinkHeaderSize || length - kLinkHeaderSize > kMaxAcceptedBody)
        return PacketVerdict::Drop;

    const auto header = LinkHeader::readFrom(packet);
    // The header's own length must agree with the bytes at hand, so a cut or overlong packet is
    // dropped.
    if (header.signedBodyLength() != static_cast<int32_t>(length - kLinkHeaderSize)
        || header.magic != kLinkMagic
        || header.deviceKind != wireDeviceKind(ownKind))
        return PacketVerdict::Drop;

    // Heartbeats pass on to the MAC check even on an unverified link; any other kind needs a
    // verified one.
    if (header.kind != HeartbeatKind)
        return verified ? PacketVerdict::Deliver : PacketVerdict::Drop;

    // Makes sure that the six bytes compared below are there, and nothing after them.
    if (length != kLinkHeaderSize + kHeartbeatBodySize)
        return PacketVerdict::Drop;

    return std::equal(mac.begin(), mac.end(), packet + kLinkHeaderSize) ? PacketVerdict::ValidHeartbeatReply
                                                                        : PacketVerdict::Drop;
}
