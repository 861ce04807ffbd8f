#include "OscMessage.h"

#include <cstring>

// The OSC 1.0 binary format: every field is a multiple of 4 bytes, numbers are big-endian, a
// string ends with a zero byte and is padded with zero bytes to the next multiple of 4. A message
// is its address, its type tag string (',' then one letter per argument) and its arguments.
namespace
{
    constexpr char bundleTag[8] = { '#', 'b', 'u', 'n', 'd', 'l', 'e', '\0' };
    constexpr size_t bundleHeaderSize = sizeof(bundleTag) + 8; // the tag and the time tag
    constexpr int maxBundleDepth = 8;

    uint32_t readBigEndian32(const uint8_t* bytes)
    {
        return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
    }

    uint64_t readBigEndian64(const uint8_t* bytes)
    {
        return (uint64_t(readBigEndian32(bytes)) << 32) | readBigEndian32(bytes + 4);
    }

    template <typename To, typename From>
    To bitsAs(From bits)
    {
        static_assert(sizeof(To) == sizeof(From));
        To value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // Reads the fields of one message in order; any field that does not fit, or breaks the
    // format, fails the whole read.
    class Reader
    {
    public:
        Reader(const uint8_t* bytes, size_t length) : data(bytes), size(length) {}

        bool atEnd() const { return offset == size; }

        // A zero-terminated string padded with zero bytes to a multiple of 4.
        bool readString(std::string& out)
        {
            const auto* start = data + offset;
            const auto* end = static_cast<const uint8_t*>(std::memchr(start, 0, size - offset));
            if (end == nullptr)
                return false;
            const size_t length = size_t(end - start);
            const size_t padded = (length + 4) & ~size_t(3);
            if (padded > size - offset)
                return false;
            for (size_t i = length; i < padded; ++i)
                if (start[i] != 0)
                    return false;
            out.assign(reinterpret_cast<const char*>(start), length);
            offset += padded;
            return true;
        }

        bool read32(uint32_t& out) { return readBytes(4, [&](const uint8_t* p) { out = readBigEndian32(p); }); }
        bool read64(uint64_t& out) { return readBytes(8, [&](const uint8_t* p) { out = readBigEndian64(p); }); }

        // A blob: its length, then its bytes padded with zero bytes to a multiple of 4.
        bool skipBlob()
        {
            uint32_t length = 0;
            if (! read32(length))
                return false;
            const size_t padded = (size_t(length) + 3) & ~size_t(3);
            if (padded > size - offset)
                return false;
            offset += padded;
            return true;
        }

    private:
        template <typename Use>
        bool readBytes(size_t count, Use&& use)
        {
            if (count > size - offset)
                return false;
            use(data + offset);
            offset += count;
            return true;
        }

        const uint8_t* data;
        size_t size;
        size_t offset = 0;
    };

    // One argument of the type tag `type`; types the show control does not use are read past
    // (so that the message is still checked whole) and kept as Unsupported.
    bool readArgument(Reader& reader, char type, OscMessage& message)
    {
        uint32_t bits32 = 0;
        uint64_t bits64 = 0;
        std::string text;
        switch (type)
        {
            case 'i': if (! reader.read32(bits32)) return false; message.arguments.emplace_back(bitsAs<int32_t>(bits32)); return true;
            case 'f': if (! reader.read32(bits32)) return false; message.arguments.emplace_back(bitsAs<float>(bits32)); return true;
            case 'd': if (! reader.read64(bits64)) return false; message.arguments.emplace_back(bitsAs<double>(bits64)); return true;
            case 'T': message.arguments.emplace_back(true); return true;
            case 'F': message.arguments.emplace_back(false); return true;
            case 's': if (! reader.readString(text)) return false; message.arguments.emplace_back(std::move(text)); return true;
            case 'c': case 'r': case 'm': if (! reader.read32(bits32)) return false; break;  // char, colour, MIDI
            case 'h': case 't': if (! reader.read64(bits64)) return false; break;            // int64, time tag
            case 'S': if (! reader.readString(text)) return false; break;                    // symbol
            case 'b': if (! reader.skipBlob()) return false; break;
            case 'N': case 'I': break;                                                       // nil, infinitum
            default: return false;                                                           // unknown: malformed
        }
        message.arguments.emplace_back(OscMessage::Unsupported { type });
        return true;
    }

    std::optional<OscMessage> decodeMessage(const uint8_t* data, size_t size)
    {
        if (size % 4 != 0)
            return std::nullopt;
        Reader reader(data, size);
        OscMessage message;
        std::string types;
        if (! reader.readString(message.address) || ! reader.readString(types) || types.empty() || types[0] != ',')
            return std::nullopt;
        for (size_t i = 1; i < types.size(); ++i)
            if (! readArgument(reader, types[i], message))
                return std::nullopt;
        if (! reader.atEnd())
            return std::nullopt;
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

    void writeBigEndian32(std::vector<uint8_t>& out, uint32_t value)
    {
        out.insert(out.end(), { uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value) });
    }

    void writeString(std::vector<uint8_t>& out, const std::string& text)
    {
        // Up to the first zero byte: the format's strings cannot hold one.
        const size_t length = std::strlen(text.c_str());
        out.insert(out.end(), text.begin(), text.begin() + std::ptrdiff_t(length));
        out.resize(out.size() + 4 - length % 4, 0);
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
    std::string types = ",";
    std::vector<uint8_t> arguments;
    for (const auto& argument : message.arguments)
    {
        if (const auto* i = std::get_if<int32_t>(&argument))
        {
            types += 'i';
            writeBigEndian32(arguments, bitsAs<uint32_t>(*i));
        }
        else if (const auto* f = std::get_if<float>(&argument))
        {
            types += 'f';
            writeBigEndian32(arguments, bitsAs<uint32_t>(*f));
        }
        else if (const auto* d = std::get_if<double>(&argument))
        {
            types += 'd';
            const auto bits = bitsAs<uint64_t>(*d);
            writeBigEndian32(arguments, uint32_t(bits >> 32));
            writeBigEndian32(arguments, uint32_t(bits));
        }
        else if (const auto* b = std::get_if<bool>(&argument))
            types += *b ? 'T' : 'F';
        else if (const auto* s = std::get_if<std::string>(&argument))
        {
            types += 's';
            writeString(arguments, *s);
        }
        // Unsupported arguments are only ever read, never written.
    }
    std::vector<uint8_t> bytes;
    writeString(bytes, message.address);
    writeString(bytes, types);
    bytes.insert(bytes.end(), arguments.begin(), arguments.end());
    return bytes;
}
