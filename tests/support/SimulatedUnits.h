#pragma once

#include "unitsim/UnitSimulator.h"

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
