// The file of the units' last known states: its format both ways, what it refuses, writers that
// merge, and the writer that writes at most every 5 s, on a clock the test moves.

#include "system/JsonFile.h"
#include "system/KnownStateStore.h"
#include "system/SystemStore.h"

#include "support/PrivateHome.h"

#include <gtest/gtest.h>

namespace
{
    // Builds an expected entry from its parts: the channel count follows from the kind, the muted
    // channels are given by number from 1, and the attenuation is in dB rather than as a code.
    KnownStates::Known known(VexaDeviceTypes kind, std::initializer_list<int> muted, double db)
    {
        KnownStates::Known k;
        k.kind = kind;
        k.state.channels = channelCountForDeviceType(kind);
        // withMute gives back a changed state, so the result has to be assigned on each turn or
        // the mutes would be lost.
        for (const int channel : muted)
            k.state = k.state.withMute(channel, true);
        k.state = k.state.withAttenuationDb(db);
        return k;
    }

    // The two MACs differ only in the last byte. The refusal cases below also spell the left one
    // in upper case, to show that both spellings mean one unit.
    const std::string left = "00:1a:2b:3c:4d:09";
    const std::string right = "00:1a:2b:3c:4d:0a";

    // Reads the file anew on each call, so a test sees what is on disk and not what a writer still
    // holds. A refused file and an absent MAC both give a default Known, which then fails the
    // comparison instead of throwing.
    KnownStates::Known inFile(const KnownStateStore& store, const std::string& mac)
    {
        const auto loaded = store.load();
        if (const auto* states = std::get_if<KnownStates>(&loaded); states != nullptr && states->units.count(mac) > 0)
            return states->units.at(mac);
        return {};
    }

    // Puts the file under the test's private home, so that two stores made with the same home
    // share one file.
    juce::File fileIn(const PrivateHome& home)
    {
        return juce::File(juce::String(home.path().string())).getChildFile("states.json");
    }
}

// Checks the format in both directions. A model goes out and back first, then hand-written JSON is
// read, each text but the first breaking a rule.
TEST(KnownStatesTest, WhatIsWrittenReadsBackAndAFileThatCannotBeUsedIsRefused)
{
    KnownStates states;
    states.units[left] = known(VantrelRVX16, { 1, 16 }, -12.0);
    states.units[right] = known(VantrelRVX24, { 24 }, 0.0);
    // This round trip stays in memory: the value from toJson goes straight to fromJson, with no
    // text written or parsed.
    const auto again = KnownStates::fromJson(states.toJson());
    // The message is evaluated only if the assertion fails, which is when the variant holds the
    // text, so std::get does not throw here.
    ASSERT_TRUE(std::holds_alternative<KnownStates>(again)) << std::get<std::string>(again);
    EXPECT_EQ(std::get<KnownStates>(again).units, states.units);

    // Gives one unit as JSON text, with its last fields left to the caller. The list has 24 mutes
    // (23 repeated and one more) although the type has 16 channels, and the first case below shows
    // that this is accepted.
    const auto entry = [](const juce::String& mac, const juce::String& fields) {
        return "{ \"mac\": \"" + mac + "\", \"type\": \"RVX16\", \"mutes\": [" + juce::String::repeatedString("false, ", 23)
               + "false], " + fields + " }";
    };
    // The version goes in as raw JSON, so "2" becomes the number 2 and not a text.
    const auto file = [](const juce::String& units, const juce::String& version = "1") {
        return "{ \"format\": \"vantrel-rvx-remote-states\", \"version\": " + version + ", \"units\": [ " + units + " ] }";
    };
    juce::StringArray tooMany;
    // The <= makes one unit more than the limit. The index is split over the last two bytes, so i
    // = 1024 gives 04:00; the MACs all differ, and only the count can be the reason for refusal.
    for (int i = 0; i <= static_cast<int>(KnownStates::maxUnits); ++i)
        tooMany.add(entry("02:00:00:00:" + juce::String::toHexString(i / 256).paddedLeft('0', 2) + ":"
                              + juce::String::toHexString(i % 256).paddedLeft('0', 2),
                          "\"attenuationDb\": 0"));
    // An empty reason means the text must be accepted; otherwise the problem must contain the
    // words given. The cases start from the accepted text and change one thing, such as -12.25,
    // which lies between the steps -12.0 and -12.5, or the last "false", which is mute 24.
    const std::vector<std::pair<juce::String, std::string>> cases {
        { file(entry(left, "\"attenuationDb\": -12")), "" },
        { file(entry(left, "\"attenuationDb\": -12"), "2"), "state file version 2 is not supported" },
        { file(entry(left, "\"attenuationDb\": -12")).replace("states", "system"), "not a state file" },
        { file(entry(left, "\"attenuationDb\": -12.25")), "0.5 dB steps" },
        { file(entry(left, "\"attenuationDb\": \"-12\"")), "0.5 dB steps" },
        { file(entry(left, "\"attenuationDb\": -12").replace("false]", "0]")), "mute 24 is not true or false" },
        { file(entry(left, "\"attenuationDb\": -12").replace("RVX16", "HX640")), "type is not RVX16 or RVX24" },
        { file(entry("00:00:00:00:00:00", "\"attenuationDb\": -12")), "no valid MAC" },
        { file(entry(left, "\"attenuationDb\": -12") + ", " + entry("00:1A:2B:3C:4D:09", "\"attenuationDb\": 0")), "in the file twice" },
        { file(tooMany.joinIntoString(", ")), "at most 1024 units" },
    };
    for (const auto& [text, reason] : cases)
    {
        juce::var document;
        // Every text here is well-formed JSON, so a refusal comes from fromJson and not from the
        // parser.
        ASSERT_TRUE(juce::JSON::parse(text, document).wasOk()) << text;
        const auto read = KnownStates::fromJson(document);
        if (reason.empty())
            EXPECT_TRUE(std::holds_alternative<KnownStates>(read));
        else if (const auto* problem = std::get_if<std::string>(&read))
            EXPECT_NE(problem->find(reason), std::string::npos) << *problem;
        else
            ADD_FAILURE() << "read: " << reason;
    }
}

// Two stores on one file stand for two programs. The second apply must add its unit to what the
// first one wrote and not replace the file with its own unit alone.
TEST(KnownStatesTest, WritersMergeIntoTheFileAsTheyFindIt)
{
    PrivateHome home;
    EXPECT_EQ(KnownStateStore::defaultFile().getSiblingFile("system.json").getFullPathName(),
              SystemStore::defaultFile().getFullPathName());
    const KnownStateStore program(fileIn(home)), cli(fileIn(home));
    ASSERT_TRUE(std::holds_alternative<KnownStates>(program.apply({ { left, known(VantrelRVX16, { 1 }, -12.0) } })));
    ASSERT_TRUE(std::holds_alternative<KnownStates>(cli.apply({ { right, known(VantrelRVX24, {}, -3.0) } })));
    EXPECT_EQ(inFile(program, left), known(VantrelRVX16, { 1 }, -12.0));
    EXPECT_EQ(inFile(program, right), known(VantrelRVX24, {}, -3.0));
    // An entry whose MAC is not valid makes apply give back a text instead of the merged states,
    // and what the file held before must still be there.
    const auto refused = program.apply({ { "not a mac", known(VantrelRVX16, {}, 0.0) } });
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_EQ(inFile(program, left), known(VantrelRVX16, { 1 }, -12.0));
}

// Follows one writer through its whole timing on a clock that moves only when the test moves it,
// so the 5 s limit is tested to the millisecond without waiting.
TEST(KnownStatesTest, TheWriterWritesAtMostEveryFiveSecondsWhileStatesChange)
{
    PrivateHome home;
    const KnownStateStore store(fileIn(home));
    auto now = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
    // The clock function captures now by reference, so each change to now below is what the writer
    // sees at its next poll.
    KnownStateWriter writer(store, [&] { return now; });
    using std::chrono::milliseconds;

    const auto a = known(VantrelRVX16, { 1 }, -12.0);
    const auto b = known(VantrelRVX16, { 2 }, -12.0);
    const auto c = known(VantrelRVX16, { 3 }, -12.0);
    EXPECT_EQ(writer.poll(), ""); // nothing recorded: nothing written
    EXPECT_FALSE(store.file().exists());

    writer.record(left, a); // the first change after a quiet spell goes out at once
    EXPECT_EQ(writer.poll(), "");
    EXPECT_EQ(inFile(store, left), a);
    EXPECT_FALSE(writer.hasPending());

    // The 5 s run from the last write, not from the record. The change comes at 1000 ms and is
    // still held back at 4999 ms; the next millisecond completes 5000 ms and it goes out. poll
    // gives an empty text in both cases, so only the file shows the difference.
    now += milliseconds(1000);
    writer.record(left, b);
    EXPECT_EQ(writer.poll(), "");
    now += milliseconds(3999);
    EXPECT_EQ(writer.poll(), "");
    EXPECT_EQ(inFile(store, left), a);
    EXPECT_TRUE(writer.hasPending());
    now += milliseconds(1);
    EXPECT_EQ(writer.poll(), "");
    EXPECT_EQ(inFile(store, left), b);

    // Quitting writes what is recorded, however recent the last write.
    now += milliseconds(10);
    writer.record(left, c);
    EXPECT_EQ(writer.poll(), "");
    EXPECT_EQ(inFile(store, left), b);
    EXPECT_EQ(writer.flush(), "");
    EXPECT_EQ(inFile(store, left), c);

    // The state written reported again, or a change taken back before it was written, is no write.
    ASSERT_TRUE(store.file().deleteFile());
    writer.record(left, c);
    now += milliseconds(6000);
    EXPECT_EQ(writer.poll(), "");
    // c is the state last written. Recording a and then c again leaves nothing that differs from
    // it, so the pending change is dropped.
    writer.record(left, a);
    writer.record(left, c);
    EXPECT_FALSE(writer.hasPending());
    now += milliseconds(6000);
    EXPECT_EQ(writer.poll(), "");
    EXPECT_FALSE(store.file().exists());

    // A write that fails keeps what was recorded and says why; it is tried again 5 s later.
    const auto blocker = store.file().getSiblingFile("blocked");
    // An ordinary file stands where the store needs a folder, so no write to a path below it can
    // succeed.
    ASSERT_TRUE(blocker.replaceWithText("a file, not a folder"));
    const KnownStateStore unwritable(blocker.getChildFile("states.json"));
    KnownStateWriter failing(unwritable, [&] { return now; });
    failing.record(left, a);
    // The first attempt is made at once and fails. At 4999 ms poll gives no error because it does
    // not try; at 5000 ms it tries again and reports the failure anew.
    EXPECT_NE(failing.poll(), "");
    EXPECT_TRUE(failing.hasPending());
    now += milliseconds(4999);
    EXPECT_EQ(failing.poll(), "");
    now += milliseconds(1);
    EXPECT_NE(failing.poll(), "");
}
