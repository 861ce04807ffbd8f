#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// One OSC message as the show-control interface reads and writes it: an address and the
// arguments of the types it understands (int32, float32, float64, true/false, string). Other
// argument types are carried as `Unsupported`, so that a handler can refuse the message.
struct OscMessage
{
    struct Unsupported
    {
        char type;
        bool operator==(const Unsupported& other) const { return type == other.type; }
    };
    using Argument = std::variant<int32_t, float, double, bool, std::string, Unsupported>;

    std::string address;
    std::vector<Argument> arguments;

    bool operator==(const OscMessage& other) const
    {
        return address == other.address && arguments == other.arguments;
    }
};

// The messages one datagram carries: a message, or a bundle of messages and bundles (nested at
// most 8 deep; time tags are ignored, everything applies at once). Empty when any part of the
// datagram is malformed: nothing of a bad datagram is used.
std::optional<std::vector<OscMessage>> decodeOscDatagram(const uint8_t* data, size_t size);

// The datagram of one message.
std::vector<uint8_t> encodeOscMessage(const OscMessage& message);
