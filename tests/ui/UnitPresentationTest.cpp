/*
 * Checks the texts and the order in which units are presented, by calling the presentation
 * functions directly, with no window, network or message loop. Each test builds its units with
 * `record`, passes them on and compares the result with literal text, so a change of wording,
 * spacing or line order fails here. Unit names get the closest look, since they arrive as raw
 * bytes that need not be valid or harmless text.
 */
#include "UiTestSupport.h"

#include "ui/UnitPresentation.h"

#include <gtest/gtest.h>

using namespace UnitPresentation;

TEST(UnitPresentationTest, ListsOnlyRvxUnitsByKindThenNumericAddress)
{
    const auto listed = listableUnits({
        record(VantrelRVX24, "C", { 10, 0, 0, 2 }, 3),
        record(VantrelRVX16, "B", { 10, 0, 0, 10 }, 2),
        record(3, "Amp", { 10, 0, 0, 1 }, 4),
        record(VantrelRVX16, "A", { 10, 0, 0, 9 }, 1),
        record(-1, "Odd", { 10, 0, 0, 5 }, 5),
        record(VantrelRVX16, "D", { 9, 255, 255, 255 }, 6),
    });
    std::vector<std::string> order;
    for (const auto& unit : listed)
        order.push_back(ipToString(unit.ip()));
    EXPECT_EQ(order, (std::vector<std::string> { "9.255.255.255", "10.0.0.9", "10.0.0.10", "10.0.0.2" }));
}

TEST(UnitPresentationTest, EntryInfoAndCountTexts)
{
    // The final 1 is the update flag, which turns the status line into the update notice; left at
    // its default of 0, the status reads OK.
    const auto unit = record(VantrelRVX24, "Monitor Desk", { 192, 168, 1, 20 }, 0x5e, 1);
    EXPECT_EQ(entryText(unit), "Monitor Desk   |   IP: 192.168.1.20");
    EXPECT_EQ(entryText(unit, "Sub L"), "Sub L (Monitor Desk)   |   IP: 192.168.1.20"); // a role in the system
    EXPECT_EQ(entryText(unit, "Bühne"), juce::String::fromUTF8("B\xc3\xbchne (Monitor Desk)   |   IP: 192.168.1.20"));
    EXPECT_EQ(infoText(unit, Link::connected),
              "Type: Vantrel RVX24\nName: Monitor Desk\nIP: 192.168.1.20\nMAC: 00:1A:2B:3C:4D:5E\nStatus: Update Interface Device!"
              "\nLink: connected");
    EXPECT_TRUE(infoText(record(VantrelRVX16, "x", { 1, 2, 3, 4 }, 1), Link::notAnswering).endsWith("\nStatus: OK\nLink: not answering"));
    EXPECT_TRUE(infoText(unit, Link::notConnected).endsWith("\nLink: not connected"));

    // "N units connected" only when every listed unit is; otherwise "N of M".
    const struct
    {
        // The noun follows the listed count, not the connected one: 0 of 1 is "unit", 1 of 6 is
        // "units". Nothing listed gives the scanning hint instead of a count.
        size_t connected, listed;
        const char* text;
    } counts[] = {
        { 0, 0, "No units found.\nIf unit recently powered, wait 70-90s before scanning." },
        { 1, 1, "1 unit connected" },
        { 0, 1, "0 of 1 unit connected" },
        { 12, 12, "12 units connected" },
        { 0, 6, "0 of 6 units connected" },
        { 1, 6, "1 of 6 units connected" },
        { 5, 6, "5 of 6 units connected" },
    };
    for (const auto& row : counts)
        EXPECT_EQ(unitsConnectedText(row.connected, row.listed), row.text) << row.connected << " of " << row.listed;
}

TEST(UnitPresentationTest, NamesThatAreNotUtf8ShowWithReplacementCharacters)
{
    // In the overlong and surrogate rows each undecodable byte gets its own replacement character,
    // so three bytes show as three.
    const std::vector<std::pair<std::string, juce::String>> cases {
        { "Plain", "Plain" },
        { "B\xc3\xbchne", juce::String::fromUTF8("B\xc3\xbchne") },
        { "Bad\xff", juce::String::fromUTF8("Bad\xef\xbf\xbd") },
        { "\xc3", juce::String::fromUTF8("\xef\xbf\xbd") },                   // cut inside a character
        { "\xc0\xaf", juce::String::fromUTF8("\xef\xbf\xbd\xef\xbf\xbd") }, // overlong form
        { "\xed\xa0\x80", juce::String::fromUTF8("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd") }, // a surrogate
    };
    for (const auto& [bytes, shown] : cases)
        EXPECT_EQ(textFromNetwork(bytes), shown);

    auto unit = record(VantrelRVX16, "", { 10, 77, 0, 9 }, 9);
    // Written straight into the record's bytes, past `setUserName`. The byte 0xfe never occurs in
    // UTF-8, so 31 of them must give 31 replacement characters.
    std::fill_n(unit.bytes.begin() + DiscoveredUnit::userNameOffset, 31, uint8_t { 0xfe });
    EXPECT_EQ(entryText(unit), juce::String::repeatedString(juce::String::fromUTF8("\xef\xbf\xbd"), 31) + "   |   IP: 10.77.0.9");
}

TEST(UnitPresentationTest, TheListAndTheTooltipShowBidirectionalControlsAsQuestionMarks)
{
    // Drawn with its right-to-left override, "FOH-" RLO "thgiR" would read "FOH-Right".
    const auto unit = record(VantrelRVX16, "FOH-\xe2\x80\xaethgiR", { 10, 77, 0, 9 }, 9);
    // The override's three bytes become a single question mark, and the letters after it keep
    // their stored order.
    EXPECT_EQ(shownName(unit.userName()), "FOH-?thgiR");
    EXPECT_EQ(entryText(unit), "FOH-?thgiR   |   IP: 10.77.0.9");
    EXPECT_TRUE(infoText(unit, Link::connected).contains("\nName: FOH-?thgiR\n"));
    // Hebrew stays as it is stored.
    const auto hebrew = juce::String::fromUTF8("\xd7\x91\xd7\x9e\xd7\x94 \xd7\xa9\xd7\x9e\xd7\x90\xd7\x9c");
    // Hebrew letters run right to left by themselves, without control characters, so nothing is
    // replaced.
    EXPECT_EQ(entryText(record(VantrelRVX16, hebrew.toStdString(), { 10, 77, 0, 9 }, 9)), hebrew + "   |   IP: 10.77.0.9");
}

TEST(UnitPresentationTest, ChannelCountsByKind)
{
    EXPECT_EQ(channelCountForDeviceType(VantrelRVX24), 24);
    EXPECT_EQ(channelCountForDeviceType(VantrelRVX16), 16);
    EXPECT_EQ(channelCountForDeviceType(VantrelHX640), 16);
}
