#pragma once

#include "unitsim/UnitSimulator.h"

#include "protocol/LinkProtocol.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

// Helpers for tests that serve simulated units.

inline UnitConfig unitAt(const std::string& ip, VexaDeviceTypes kind, uint8_t lastMacByte)
{
    UnitConfig config;
    config.kind = kind;
    config.ip = ip;
    config.mac = { 0x00, 0x1a, 0x2b, 0x3c, 0x4d, lastMacByte };
    config.name = "Unit " + ip;
    return config;
}

inline std::string idOf(const UnitConfig& config) { return macToString(config.mac); }

// Whether the status request that confirms the unit's last control state has reached it (true
// before any control state): a controller then has no request of its own left in flight, unless it
// reads regularly.
inline bool lastWriteConfirmArrived(const SimulatedUnit& unit)
{
    const auto received = unit.receivedPackets();
    const auto lastWrite = std::find_if(received.rbegin(), received.rend(),
                                        [](const auto& packet) { return packet.kind == ControlStateKind; });
    return lastWrite == received.rend()
           || std::any_of(received.rbegin(), lastWrite, [](const auto& packet) { return packet.kind == StatusRequestKind; });
}

template <typename Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (! predicate())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
