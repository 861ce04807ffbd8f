#pragma once

// What the tests that drive the controller against simulated units share: links whose steps are
// short (a link verifies within about 100 ms), and the control-state packets a unit received,
// written out byte by byte rather than by the program's encoder.

#include "devicelink/UnitLink.h"
#include "protocol/LinkProtocol.h"
#include "unitsim/SimulatedUnit.h"

#include <chrono>
#include <cstdint>
#include <vector>

inline LinkTimings quickLinks()
{
    using namespace std::chrono_literals;
    LinkTimings timings;
    timings.connectTimeout = 500ms;
    timings.fastReconnectDelay = 100ms;
    timings.slowReconnectDelay = 200ms;
    timings.heartbeatInterval = 100ms;
    timings.heartbeatReplyTimeout = 500ms;
    return timings;
}

// Control-state packets the unit received, whole.
inline std::vector<std::vector<uint8_t>> controlPackets(const SimulatedUnit& unit)
{
    std::vector<std::vector<uint8_t>> packets;
    for (const auto& packet : unit.receivedPackets())
        if (packet.kind == ControlStateKind)
            packets.push_back(packet.bytes);
    return packets;
}

// A 37-byte control-state packet of an RVX16 as the unit must receive it.
inline std::vector<uint8_t> rvx16ControlPacket(const std::vector<int>& mutedChannels, uint8_t attenuationCode)
{
    std::vector<uint8_t> packet { 25, 0, 0, 0, 0xED, 0xAC, 0xEF, 0x0D, 2, 0, 2, 0 };
    packet.resize(12 + 25, 0);
    for (int channel : mutedChannels)
        packet[static_cast<size_t>(11 + channel)] = 1;
    packet[36] = attenuationCode;
    return packet;
}
