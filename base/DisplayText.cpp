/*
 * Replaces bidirectional control characters with '?' in two forms of text. The std::string version
 * matches bytes, so that malformed UTF-8 survives, while the juce::String version walks whole
 * characters. Both rely on isBidiControl() for the listed ranges, except that the byte version
 * matches U+061C directly.
 */
#include "base/DisplayText.h"

namespace DisplayText
{
    bool isBidiControl(juce::juce_wchar c)
    {
        return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
    }

    std::string withBidiControlsShown(const std::string& text)
    {
        // Every one of them takes three bytes in UTF-8 but U+061C (0xd8 0x9c); matching the byte
        // sequences leaves malformed input as it is.
        const auto byteAt = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
        std::string shown;
        shown.reserve(text.size());
        for (size_t i = 0; i < text.size();)
        {
            const auto byte = byteAt(i);
            size_t length = 0;
            if (byte == 0xd8 && byteAt(i + 1) == 0x9c)
                length = 2;
            else if (byte == 0xe2 && byteAt(i + 1) >= 0x80 && byteAt(i + 1) <= 0x81 && (byteAt(i + 2) & 0xc0) == 0x80)
            {
                // Lead byte 0xe2 with 0x80 or 0x81 next covers U+2000 to U+207F. For e2 81 a6 this
                // gives 0x2000 + 0x40 + 0x26 = U+2066, a control.
                const auto c = static_cast<juce::juce_wchar>(0x2000 + ((byteAt(i + 1) & 0x3f) << 6) + (byteAt(i + 2) & 0x3f));
                length = isBidiControl(c) ? 3 : 0;
            }
            if (length > 0)
            {
                shown += '?';
                i += length;
            }
            else
                shown += text[i++];
        }
        return shown;
    }

    juce::String withBidiControlsShown(const juce::String& text)
    {
        juce::String shown;
        // A replacement never takes more bytes than the character it replaces, so this is enough
        // room.
        shown.preallocateBytes(text.getNumBytesAsUTF8());
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            shown += isBidiControl(c) ? juce::juce_wchar('?') : c;
        }
        return shown;
    }
}
