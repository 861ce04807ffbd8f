#pragma once

#include <array>
#include <cstdint>
#include <string>

// The kinds of Vexa unit the program knows. The value travels on the wire (32 bits in the
// discovery record, the low 16 bits in every link header) and indexes deviceTypeTable.
enum VexaDeviceTypes : int32_t
{
    Vexa3150Console = 0,
    QTR2290 = 1,
    VantrelRVX16 = 2,
    VantrelHX640 = 3,
    VantrelRVX24 = 4,
    VexaFL5520Remote = 5,
    VexaFL31RRemote = 6,
    VexaDynamicsRemote = 7,
    Vexa3150RemoteControl = 8,
    DeviceTypeMax = 9
};

struct DeviceTypeInfo
{
    int32_t id;        // equal to the row index
    uint8_t marker;    // 1 for a real kind, 0 for the closing sentinel
    char name[31];     // display name, zero-terminated
};

inline constexpr std::array<DeviceTypeInfo, DeviceTypeMax + 1> deviceTypeTable { {
    { Vexa3150Console,       1, "Vexa 3150 Console" },
    { QTR2290,               1, "2290 QTR" },
    { VantrelRVX16,          1, "Vantrel RVX16" },
    { VantrelHX640,          1, "Vantrel HX640" },
    { VantrelRVX24,          1, "Vantrel RVX24" },
    { VexaFL5520Remote,      1, "Vexa FL5520 Remote" },
    { VexaFL31RRemote,       1, "Vexa FL31R Remote" },
    { VexaDynamicsRemote,    1, "Vexa Dynamics Remote" },
    { Vexa3150RemoteControl, 1, "Vexa 3150 Remote Control" },
    { DeviceTypeMax,         0, "DeviceTypeMax" },
} };

// TCP port of the persistent device link of a kind; 0 means the kind has no link.
uint16_t linkPortForDeviceType(VexaDeviceTypes type);

// The last word of a kind's display name ("RVX16" for "Vantrel RVX16"); "kind N" for a number
// outside the table.
std::string shortDeviceTypeName(VexaDeviceTypes type);

// Number of mutable channels of a kind with a link (24 for an RVX24, 16 otherwise).
int channelCountForDeviceType(VexaDeviceTypes type);
