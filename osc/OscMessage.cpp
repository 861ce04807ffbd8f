#include "OscMessage.h"

#include <lo/lo_lowlevel.h>

#include <cstring>
#include <memory>

namespace
{
    constexpr char bundleTag[8] = { '#', 'b', 'u', 'n', 'd', 'l', 'e', '\0' };
    constexpr size_t bundleHeaderSize = sizeof(bundleTag) + 8; // the tag and the time tag
    constexpr int maxBundleDepth = 8;

    struct MessageDeleter
    {
        void operator()(lo_message message) const { lo_message_free(message); }
    };
    using MessagePtr = std::unique_ptr<std::remove_pointer_t<lo_message>, MessageDeleter>;

    uint32_t readBigEndian32(const uint8_t* bytes)
    {
        return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
    }

    template <typename T>
    T readAs(const unsigned char* bytes)
    {
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

    std::optional<OscMessage> decodeMessage(const uint8_t* data, size_t size)
    {
        // liblo parses in place and wants a writable buffer; it validates every field.
        std::vector<uint8_t> copy(data, data + size);
        int result = 0;
        MessagePtr decoded(lo_message_deserialise(copy.data(), copy.size(), &result));
        if (decoded == nullptr || result != 0)
            return std::nullopt;
        const char* path = lo_get_path(copy.data(), static_cast<ssize_t>(copy.size()));
        if (path == nullptr)
            return std::nullopt;

        OscMessage message;
        message.address = path;
        const char* types = lo_message_get_types(decoded.get());
        lo_arg** values = lo_message_get_argv(decoded.get());
        const int count = lo_message_get_argc(decoded.get());
        for (int i = 0; i < count; ++i)
        {
            // liblo's argument pointers are 4-byte aligned inside the message, less than its
            // lo_arg union asks for: copy each value out instead of reading through the union.
            const auto* value = reinterpret_cast<const unsigned char*>(values[i]);
            switch (types[i])
            {
                case LO_INT32: message.arguments.emplace_back(readAs<int32_t>(value)); break;
                case LO_FLOAT: message.arguments.emplace_back(readAs<float>(value)); break;
                case LO_DOUBLE: message.arguments.emplace_back(readAs<double>(value)); break;
                case LO_TRUE: message.arguments.emplace_back(true); break;
                case LO_FALSE: message.arguments.emplace_back(false); break;
                case LO_STRING: message.arguments.emplace_back(std::string(reinterpret_cast<const char*>(value))); break;
                default: message.arguments.emplace_back(OscMessage::Unsupported { types[i] }); break;
            }
        }
        return message;
    }

    bool decodeInto(const uint8_t* data, size_t size, int depth, std::vector<OscMessage>& messages)
    {
        if (size >= sizeof(bundleTag) && std::memcmp(data, bundleTag, sizeof(bundleTag)) == 0)
        {
            if (depth >= maxBundleDepth || size < bundleHeaderSize)
                return false;
            size_t offset = bundleHeaderSize;
            while (offset < size)
            {
                if (size - offset < 4)
                    return false;
                const size_t elementSize = readBigEndian32(data + offset);
                offset += 4;
                if (elementSize == 0 || elementSize % 4 != 0 || elementSize > size - offset)
                    return false;
                if (! decodeInto(data + offset, elementSize, depth + 1, messages))
                    return false;
                offset += elementSize;
            }
            return true;
        }
        auto message = decodeMessage(data, size);
        if (! message)
            return false;
        messages.push_back(std::move(*message));
        return true;
    }
}

std::optional<std::vector<OscMessage>> decodeOscDatagram(const uint8_t* data, size_t size)
{
    std::vector<OscMessage> messages;
    if (data == nullptr || size == 0 || ! decodeInto(data, size, 0, messages))
        return std::nullopt;
    return messages;
}

std::vector<uint8_t> encodeOscMessage(const OscMessage& message)
{
    MessagePtr encoded(lo_message_new());
    for (const auto& argument : message.arguments)
    {
        if (const auto* i = std::get_if<int32_t>(&argument))
            lo_message_add_int32(encoded.get(), *i);
        else if (const auto* f = std::get_if<float>(&argument))
            lo_message_add_float(encoded.get(), *f);
        else if (const auto* d = std::get_if<double>(&argument))
            lo_message_add_double(encoded.get(), *d);
        else if (const auto* b = std::get_if<bool>(&argument))
            *b ? lo_message_add_true(encoded.get()) : lo_message_add_false(encoded.get());
        else if (const auto* s = std::get_if<std::string>(&argument))
            lo_message_add_string(encoded.get(), s->c_str());
    }
    size_t size = lo_message_length(encoded.get(), message.address.c_str());
    std::vector<uint8_t> bytes(size);
    lo_message_serialise(encoded.get(), message.address.c_str(), bytes.data(), &size);
    bytes.resize(size);
    return bytes;
}
