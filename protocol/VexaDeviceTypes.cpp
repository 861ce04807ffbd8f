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
