// The system's rules without a file: which roles and channel names are taken, counted in
// characters, and what each edit does and refuses.

#include "system/SystemEdit.h"

#include "protocol/DeviceIdentity.h"

#include <gtest/gtest.h>

namespace
{
    // `count` is in characters, not bytes: the whole UTF-8 sequence is appended each time, so
    // times(16, sliders) is 64 bytes long but 16 characters. A count of 0 gives an empty string.
    std::string times(int count, const std::string& character)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += character;
        return text;
    }

    // Together with plain "a", these give characters of 1, 2 and 4 bytes, so a limit counted in
    // bytes would show up: 16 of `eAcute` are already 32 bytes.
    const std::string eAcute = "\xc3\xa9";            // U+00E9, 2 bytes
    const std::string sliders = "\xf0\x9f\x8e\x9b";   // U+1F39B, 4 bytes
    // Right-to-left letters are ordinary text and are taken, unlike the invisible direction marks
    // such as U+200F and U+202E in the table below.
    const std::string hebrew = "\xd7\xa1\xd7\x90\xd7\x91"; // three Hebrew letters

    // Unit 0 is an RVX16 and unit 1 an RVX24, the second given in upper case so that the caller
    // can see how its MAC is stored. A failed EXPECT does not stop the test, so the caller asserts
    // the size before it indexes.
    SystemModel twoUnits()
    {
        SystemModel system;
        EXPECT_EQ(SystemEdit::apply(system, SystemEdit::AddUnits { { { "00:1a:2b:3c:4d:09", VantrelRVX16 },
                                                                     { "00:1A:2B:3C:4D:0A", VantrelRVX24 } } }),
                  "");
        return system;
    }
}

TEST(SystemModelTest, RolesAndChannelNamesAreCountedInCharactersAndHoldNoControls)
{
    struct Case
    {
        std::string text;
        std::string roleRefusal;    // "" when taken as a role; else part of the reason
        std::string channelRefusal; // the same for a channel's name
    };
    // The rows sit on both sides of each limit: 16 is the longest channel name and 29 the longest
    // role, so 17 to 29 characters pass as a role only. The row with a zero byte needs its
    // explicit length of 5, or the string would end at "Sub" and be accepted. A \x escape takes in
    // every hex digit that follows it, so the letter after one must not be a to f.
    const std::vector<Case> cases {
        { "Sub L", "", "" },
        { "", "", "" },
        { hebrew + " L", "", "" },
        { "What? Sub-L (2)", "", "" },
        { times(16, "a"), "", "" },
        { times(16, eAcute), "", "" },
        { times(16, sliders), "", "" },
        { times(17, "a"), "", "at most 16 characters" },
        { times(17, sliders), "", "at most 16 characters" },
        { times(29, "a"), "", "at most 16" },
        { times(29, eAcute), "", "at most 16" },
        { times(29, sliders), "", "at most 16" },
        { times(30, "a"), "at most 29 characters", "at most 16" },
        { times(30, eAcute), "at most 29 characters", "at most 16" },
        { times(30, sliders), "at most 29 characters", "at most 16" },
        { "Sub\tL", "control character", "control character" },
        { "Sub\nL", "control character", "control character" },
        { "Sub\x1b[2JL", "control character", "control character" },
        { "Sub\x7fL", "control character", "control character" },
        { "Sub\xc2\x85L", "control character", "control character" },           // U+0085, C1
        { "Sub\xc2\x9fL", "control character", "control character" },           // U+009F, C1
        { "Sub\xe2\x80\xa8L", "control character", "control character" },       // U+2028
        { "L\xe2\x80\xaeSub", "control character", "control character" },       // U+202E
        { "\xe2\x81\xa6Sub L\xe2\x81\xa9", "control character", "control character" }, // U+2066, U+2069
        { "Sub\xe2\x80\x8fL", "control character", "control character" },       // U+200F
        { "Sub\xd8\x9cL", "control character", "control character" },           // U+061C
        { std::string("Sub\0L", 5), "not UTF-8", "not UTF-8" },
        { "Sub\xffL", "not UTF-8", "not UTF-8" },
        { "Sub\xc3", "not UTF-8", "not UTF-8" },
        { " Sub L", "start or end with a space", "start or end with a space" },
        { "Sub L ", "start or end with a space", "start or end with a space" },
    };
    for (const auto& c : cases)
    {
        const auto role = SystemModel::checkRole(c.text);
        const auto channel = SystemModel::checkChannelName(c.text);
        // An empty expectation needs its own comparison: find("") matches at position 0 of any
        // string, so a refusal would otherwise pass as taken.
        if (c.roleRefusal.empty())
            EXPECT_EQ(role, "") << c.text;
        else
            EXPECT_NE(role.find(c.roleRefusal), std::string::npos) << c.text << ": " << role;
        if (c.channelRefusal.empty())
            EXPECT_EQ(channel, "") << c.text;
        else
            EXPECT_NE(channel.find(c.channelRefusal), std::string::npos) << c.text << ": " << channel;
    }
}

// The edits build on one another in a single system, so their order matters: the refusals rely on
// the role and the three units set up before them.
TEST(SystemModelTest, EachEditChangesWhatItNamesOrRefusesAndChangesNothing)
{
    auto system = twoUnits();
    ASSERT_EQ(system.units.size(), 2u);
    EXPECT_EQ(system.units[1].mac, "00:1a:2b:3c:4d:0a"); // kept in one form
    // Off at the start, so the edit below that turns it on is a real change.
    EXPECT_FALSE(system.restoreOnReturn);

    // The MAC is spelt with dashes here and still names the unit stored with colons.
    EXPECT_EQ(SystemEdit::apply(system, SystemEdit::SetRole { "00-1A-2B-3C-4D-09", "Sub L" }), "");
    // Channels count from 1 and the names are indexed from 0: channel 16, the last of an RVX16, is
    // channelNames[15], and channel 24 of the RVX24 is channelNames[23].
    EXPECT_EQ(SystemEdit::apply(system, SystemEdit::SetChannelName { "00:1a:2b:3c:4d:09", 16, "Kick" }), "");
    EXPECT_EQ(SystemEdit::apply(system, SystemEdit::SetChannelName { "00:1a:2b:3c:4d:0a", 24, "Snare" }), "");
    EXPECT_EQ(SystemEdit::apply(system, SystemEdit::SetRestoreOnReturn { true }), "");
    // Adopting again adds only the new unit.
    EXPECT_EQ(SystemEdit::apply(system, SystemEdit::AddUnits { { { "00:1a:2b:3c:4d:09", VantrelRVX16 },
                                                                 { "00:1a:2b:3c:4d:0b", VantrelRVX16 } } }),
              "");
    // Three, not four: the unit adopted twice is still one entry, and the checks below show that
    // it kept its role and channel name.
    ASSERT_EQ(system.units.size(), 3u);
    EXPECT_EQ(system.units[0].role, "Sub L");
    EXPECT_EQ(system.units[0].channelNames[15], "Kick");
    EXPECT_EQ(system.units[1].channelNames[23], "Snare");
    EXPECT_TRUE(system.restoreOnReturn);
    EXPECT_EQ(system.check(), "");

    const auto before = system;
    // Each edit is paired with a part of the reason expected. A role belongs to one unit at a
    // time, and a replacement must be of the same model. The first AddUnits holds a good unit
    // beside a bad one, so the good one must not be left behind in the system.
    const std::vector<std::pair<SystemEdit::Edit, std::string>> refused {
        { SystemEdit::SetRole { "00:1a:2b:3c:4d:0a", "Sub L" }, "is 00:1a:2b:3c:4d:09's" },
        { SystemEdit::SetRole { "00:1a:2b:3c:4d:0a", times(30, "a") }, "at most 29" },
        { SystemEdit::SetRole { "00:1a:2b:3c:4d:77", "Sub R" }, "no unit 00:1a:2b:3c:4d:77 in the system" },
        { SystemEdit::SetChannelName { "00:1a:2b:3c:4d:09", 17, "Kick" }, "channels 1 to 16" },
        { SystemEdit::SetChannelName { "00:1a:2b:3c:4d:09", 0, "Kick" }, "channels 1 to 16" },
        { SystemEdit::SetChannelName { "00:1a:2b:3c:4d:09", 1, "Kick\xe2\x80\xae" }, "control character" },
        { SystemEdit::AddUnits { { { "00:1a:2b:3c:4d:0c", VantrelRVX16 }, { "ff:ff:ff:ff:ff:ff", VantrelRVX16 } } }, "not a MAC" },
        { SystemEdit::AddUnits { { { "00:1a:2b:3c:4d:0c", VantrelHX640 } } }, "not an RVX16 or RVX24" },
        { SystemEdit::ForgetUnit { "00:1a:2b:3c:4d:77" }, "no unit" },
        { SystemEdit::ReplaceMac { "00:1a:2b:3c:4d:09", "00:1a:2b:3c:4d:0a", VantrelRVX16 }, "in the system already" },
        { SystemEdit::ReplaceMac { "00:1a:2b:3c:4d:09", "00:1a:2b:3c:4d:99", VantrelRVX24 }, "is not an RVX16" },
    };
    for (const auto& [edit, reason] : refused)
    {
        // A fresh copy for each row keeps an edit that was wrongly accepted from upsetting the
        // rows after it.
        auto edited = system;
        const auto problem = SystemEdit::apply(edited, edit);
        // An accepted edit returns "", in which no reason can be found, so it fails here too.
        EXPECT_NE(problem.find(reason), std::string::npos) << problem;
        EXPECT_EQ(edited, before) << problem;
    }

    // A swap keeps the role and the channel names under the new MAC; forgetting removes the unit.
    EXPECT_EQ(SystemEdit::apply(system, SystemEdit::ReplaceMac { "00:1a:2b:3c:4d:09", "00:1a:2b:3c:4d:99", VantrelRVX16 }), "");
    // Asserted, because the next lines dereference the result.
    ASSERT_NE(system.find("00:1a:2b:3c:4d:99"), nullptr);
    EXPECT_EQ(system.find("00:1a:2b:3c:4d:99")->role, "Sub L");
    EXPECT_EQ(system.find("00:1a:2b:3c:4d:99")->channelNames[15], "Kick");
    EXPECT_EQ(system.find("00:1a:2b:3c:4d:09"), nullptr);
    EXPECT_EQ(SystemEdit::apply(system, SystemEdit::ForgetUnit { "00:1a:2b:3c:4d:0a" }), "");
    // The swap left three units and forgetting took one away.
    EXPECT_EQ(system.units.size(), 2u);
    EXPECT_EQ(system.find("00:1a:2b:3c:4d:0a"), nullptr);
}

TEST(SystemModelTest, AdoptingStopsAtTheLargestSystem)
{
    SystemModel system;
    SystemEdit::AddUnits many;
    // The `<=` makes one unit more than the limit. The index is spread over the last two bytes to
    // keep the MACs distinct, as a repeated one would not count as a new unit: index 255 ends in
    // 00:ff and index 256 in 01:00.
    for (size_t i = 0; i <= SystemModel::maxUnits; ++i)
        many.units.push_back({ macToString({ 2, 0, 0, 0, static_cast<uint8_t>(i / 256), static_cast<uint8_t>(i % 256) }), VantrelRVX16 });
    EXPECT_NE(SystemEdit::apply(system, many).find("at most 256 units"), std::string::npos);
    // The batch is refused whole, not cut down to the units that would fit.
    EXPECT_TRUE(system.units.empty());
    // Without the extra unit the batch is exactly at the limit, which is still allowed.
    many.units.pop_back();
    EXPECT_EQ(SystemEdit::apply(system, many), "");
    EXPECT_EQ(system.units.size(), SystemModel::maxUnits);
}
