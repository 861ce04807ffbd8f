// Text from outside as every display shows it: the bidirectional controls as '?', their
// neighbours in the code charts as they are.

#include "base/AppLog.h"
#include "base/DisplayText.h"

#include <gtest/gtest.h>

namespace
{
    std::string utf8(juce::juce_wchar c)
    {
        return juce::String::charToString(c).toStdString();
    }
}

TEST(DisplayText, EachBidirectionalControlShowsAsAQuestionMarkAndItsNeighboursStay)
{
    const std::vector<std::pair<juce::juce_wchar, bool>> cases {
        { 0x061b, false }, { 0x061c, true },  { 0x061d, false }, // Arabic letter mark
        { 0x200d, false }, { 0x200e, true },  { 0x200f, true },  { 0x2010, false }, // LRM, RLM
        { 0x2029, false }, { 0x202a, true },  { 0x202b, true },  { 0x202c, true },  // LRE, RLE, PDF
        { 0x202d, true },  { 0x202e, true },  { 0x202f, false },                     // LRO, RLO
        { 0x2065, false }, { 0x2066, true },  { 0x2067, true },  { 0x2068, true },  // LRI, RLI, FSI
        { 0x2069, true },  { 0x206a, false },                                        // PDI
        { 0x05d1, false }, { 0x0628, false }, { 0xfe0f, false }, { 0x1f3a4, false }, // letters, emoji
    };
    for (const auto& [c, replaced] : cases)
    {
        const auto text = "FOH" + utf8(c) + "Left";
        const auto shown = replaced ? std::string("FOH?Left") : text;
        EXPECT_EQ(DisplayText::isBidiControl(c), replaced) << std::hex << c;
        EXPECT_EQ(DisplayText::withBidiControlsShown(text), shown) << std::hex << c;
        EXPECT_EQ(DisplayText::withBidiControlsShown(juce::String::fromUTF8(text.c_str())).toStdString(), shown)
            << std::hex << c;
    }
}

TEST(DisplayText, ANameMadeToReadAsAnothersShowsItsControlsAndMalformedBytesStay)
{
    // "FOH-" RLO "thgiR" PDF: drawn with the override it would read "FOH-Right".
    const auto shown = [](const char* text) { return DisplayText::withBidiControlsShown(std::string(text)); };
    EXPECT_EQ(shown("FOH-\xe2\x80\xaethgiR\xe2\x80\xac"), "FOH-?thgiR?");
    EXPECT_EQ(shown("\xd7\x91\xd7\x9e\xd7\x94 \xd7\xa9\xd7\x9e\xd7\x90\xd7\x9c"),
              "\xd7\x91\xd7\x9e\xd7\x94 \xd7\xa9\xd7\x9e\xd7\x90\xd7\x9c"); // Hebrew stays in stored order
    EXPECT_EQ(shown("bad \xe2\x80 \xd8 \xe2\x81"), "bad \xe2\x80 \xd8 \xe2\x81");
    // The log's and the command line's filter shows them too.
    EXPECT_EQ(AppLog::oneLine(std::string("a\xe2\x81\xa7" "b\nc")), "a?b?c");
}
