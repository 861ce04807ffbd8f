#pragma once

#include "unitsim/UnitConfig.h"

#include <fstream>
#include <string>

namespace bench
{
    // A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:") or as a count ("Threads:").
    inline long statusValue(const char* field)
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(field, 0) == 0)
                return std::stol(line.substr(std::string(field).size()));
        return 0;
    }

    // The i-th simulated unit of a benchmark: RVX16 and RVX24 in turn, on 10.77.0.2 onwards.
    inline UnitConfig unitNumber(int i)
    {
        UnitConfig config;
        config.kind = i % 2 == 0 ? VantrelRVX16 : VantrelRVX24;
        config.ip = "10.77.0." + std::to_string(2 + i);
        config.mac = { 0x02, 0x77, 0x00, 0x00, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i & 0xff) };
        return config;
    }
}
