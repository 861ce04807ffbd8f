/*
 * Selects and orders the units the operator is offered and turns name bytes from the network into
 * text that can be shown. Both file-local helpers work without shared state: one packs an address
 * into a number for sorting, the other decodes one character and answers 0 for malformed bytes,
 * which the text conversion shows as U+FFFD.
 */
#include "ListingRules.h"

#include <algorithm>

namespace
{
    uint32_t ipAsNumber(const DiscoveredUnit& unit)
    {
        const auto ip = unit.ip();
        return static_cast<uint32_t>(ip[0]) << 24 | static_cast<uint32_t>(ip[1]) << 16
               | static_cast<uint32_t>(ip[2]) << 8 | static_cast<uint32_t>(ip[3]);
    }

    // Length of the well-formed UTF-8 sequence at `bytes[i]` (and its code point), or 0.
    size_t decodeOne(const std::string& bytes, size_t i, juce::juce_wchar& codePoint)
    {
        const auto byteAt = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
        const uint8_t lead = byteAt(i);
        size_t length = 0;
        uint32_t value = 0, minimum = 0;
        if (lead < 0x80)
        {
            codePoint = lead;
            return 1;
        }
        if ((lead & 0xe0) == 0xc0) { length = 2; value = lead & 0x1fu; minimum = 0x80; }
        else if ((lead & 0xf0) == 0xe0) { length = 3; value = lead & 0x0fu; minimum = 0x800; }
        else if ((lead & 0xf8) == 0xf0) { length = 4; value = lead & 0x07u; minimum = 0x10000; }
        else return 0;

        // A sequence cut off by the end of the text is malformed; checking here keeps the loop
        // below inside the string.
        if (i + length > bytes.size())
            return 0;
        for (size_t k = 1; k < length; ++k)
        {
            const uint8_t next = byteAt(i + k);
            if ((next & 0xc0) != 0x80)
                return 0;
            value = value << 6 | (next & 0x3fu);
        }
        // Refuses overlong forms, surrogates and values past U+10FFFF: C0 80 decodes to 0, below
        // the two-byte minimum of 0x80.
        if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return 0;
        codePoint = static_cast<juce::juce_wchar>(value);
        return length;
    }
}

namespace ListingRules
{
    std::vector<DiscoveredUnit> listableUnits(std::vector<DiscoveredUnit> records)
    {
        records.erase(std::remove_if(records.begin(), records.end(),
                                     [](const DiscoveredUnit& unit) {
                                         const auto type = unit.deviceType();
                                         return type != VantrelRVX16 && type != VantrelRVX24;
                                     }),
                      records.end());
        std::stable_sort(records.begin(), records.end(), [](const DiscoveredUnit& a, const DiscoveredUnit& b) {
            if (a.deviceType() != b.deviceType())
                return a.deviceType() < b.deviceType();
            return ipAsNumber(a) < ipAsNumber(b);
        });
        return records;
    }

    juce::String textFromNetwork(const std::string& bytes)
    {
        juce::String text;
        text.preallocateBytes(bytes.size() + 8);
        for (size_t i = 0; i < bytes.size();)
        {
            juce::juce_wchar codePoint = 0;
            const size_t used = decodeOne(bytes, i, codePoint);
            text += used == 0 ? juce::juce_wchar(0xfffd) : codePoint;
            // Skipping one byte after a failure lets decoding resume at once: 41 C3 42 reads as A,
            // U+FFFD, B.
            i += used == 0 ? 1 : used;
        }
        return text;
    }
}
