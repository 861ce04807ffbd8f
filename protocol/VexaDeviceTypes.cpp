/*
 * Looks up what depends on a unit's kind: its link port, channel count and short name.
 */
#include "protocol/VexaDeviceTypes.h"

uint16_t linkPortForDeviceType(VexaDeviceTypes type)
{
    switch (type)
    {
        case VantrelRVX16: return 53005;
        case VantrelRVX24: return 53006;
        default:           return 0;
    }
}

int channelCountForDeviceType(VexaDeviceTypes type)
{
    return type == VantrelRVX24 ? 24 : 16;
}

std::string shortDeviceTypeName(VexaDeviceTypes type)
{
    // Keeps the table index in range, since a kind from the network can be any number.
    if (type < 0 || type >= DeviceTypeMax)
        return "kind " + std::to_string(static_cast<int>(type));
    const std::string name = deviceTypeTable[static_cast<size_t>(type)].name;
    return name.substr(name.find_last_of(' ') + 1);
}
