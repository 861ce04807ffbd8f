// The system file: what is written reads back, a file that cannot be used is refused with the
// reason as a whole, a save that fails leaves the old file whole, and a change on disk is noticed.

#include "system/FileWatch.h"
#include "system/SystemFile.h"
#include "system/SystemStore.h"

#include "base/AppFolders.h"
#include "base/ParseLimits.h"

#include "support/FileSizeLimit.h"
#include "support/PrivateHome.h"

#include <gtest/gtest.h>

namespace
{
    // Makes a different MAC for each index by splitting it over the last two bytes: 300 is 1 * 256
    // + 44 and gives 02:00:00:00:01:2c. Each byte is padded to two digits, and the values stay
    // unique up to 65535.
    std::string mac(size_t i)
    {
        return "02:00:00:00:" + juce::String::toHexString(static_cast<int>(i / 256)).paddedLeft('0', 2).toStdString() + ":"
               + juce::String::toHexString(static_cast<int>(i % 256)).paddedLeft('0', 2).toStdString();
    }

    // A small system chosen for what is hard to write and read back: characters of several UTF-8
    // bytes, quotes and a backslash, an empty role, both kinds, and a restoreOnReturn that is
    // true.
    SystemModel show()
    {
        SystemModel system;
        SystemModel::Unit left;
        left.mac = "00:1a:2b:3c:4d:09";
        left.kind = VantrelRVX16;
        left.role = "Sub L \xf0\x9f\x8e\x9b";
        // The names are indexed from 0 and the channels numbered from 1, so 0, 15 and 23 are the
        // first channel and the last one of each kind.
        left.channelNames[0] = "Kick";
        left.channelNames[15] = "\xd7\xa1\xd7\x90\xd7\x91 \"16\"";
        SystemModel::Unit right;
        right.mac = "00:1a:2b:3c:4d:0a";
        right.kind = VantrelRVX24;
        right.channelNames[23] = "Snare\\2";
        system.units = { left, right };
        system.restoreOnReturn = true;
        return system;
    }

    juce::File fileIn(const PrivateHome& home, const char* name = "system.json")
    {
        return juce::File(juce::String(home.path().string())).getChildFile(name);
    }

    // Gives the reason for a refusal, or "read" if the file loads. No expected reason contains
    // that word, so a file accepted by mistake fails the comparison.
    std::string loadProblem(const SystemStore& store)
    {
        const auto loaded = store.load();
        return std::holds_alternative<std::string>(loaded) ? std::get<std::string>(loaded) : "read";
    }

    // Wraps the units in a whole file. head replaces both the format and the version, so a case
    // can change or leave out either, and units goes in as raw JSON, so it need not be an object.
    juce::String unitsText(const juce::String& units, const juce::String& head = "\"format\": \"vantrel-rvx-remote-system\", \"version\": 1")
    {
        return "{ " + head + ", \"restoreOnReturn\": false, \"units\": [ " + units + " ] }";
    }

    // The role is raw JSON with its own quotes, which lets a case pass the number 12 or an escape,
    // while the MAC and the type are quoted here. The number of names is separate from the type,
    // so the two can be made to disagree.
    juce::String unitText(const juce::String& macText, const juce::String& role = "\"Sub L\"", const juce::String& type = "RVX16",
                          int channels = 16)
    {
        juce::StringArray names;
        for (int i = 0; i < channels; ++i)
            names.add("\"\"");
        return "{ \"mac\": \"" + macText + "\", \"type\": \"" + type + "\", \"role\": " + role + ", \"channels\": [ "
               + names.joinIntoString(", ") + " ] }";
    }
}

// Covers the way out and back three times: a path with no file yet, a small system through the
// disk, and the largest system through JSON text in memory.
TEST(SystemFileTest, WhatIsSavedLoadsBackAtAnyPathAndAMissingFileIsNoSystem)
{
    PrivateHome home;
    EXPECT_EQ(SystemStore::defaultFile().getFileName(), "system.json");
    EXPECT_EQ(SystemStore::defaultFile().getParentDirectory(), AppFolders::supportDirectory());

    // Nothing in the test creates the venues folder, so the save below also has to make it.
    const SystemStore store(fileIn(home, "venues/Hall A.json"));
    const auto none = store.load();
    // A missing file is an empty system and not an error, which is what a first start needs.
    ASSERT_TRUE(std::holds_alternative<SystemModel>(none));
    EXPECT_TRUE(std::get<SystemModel>(none).units.empty());

    ASSERT_EQ(store.save(show()), "");
    const auto loaded = store.load();
    ASSERT_TRUE(std::holds_alternative<SystemModel>(loaded)) << std::get<std::string>(loaded);
    EXPECT_EQ(std::get<SystemModel>(loaded), show());
    // Looks at the text itself as well, because a round trip would also succeed if writer and
    // reader changed a key in the same way.
    const auto text = store.file().loadFileAsString();
    EXPECT_TRUE(text.contains("\"format\": \"vantrel-rvx-remote-system\"")) << text;
    EXPECT_TRUE(text.contains("\"restoreOnReturn\": true")) << text;

    // The largest system the rules allow, every character a JSON escape of 12 bytes, makes a file
    // the reader takes.
    SystemModel largest;
    const std::string longest = "\xf0\x9f\x8e\x9b";
    for (size_t i = 0; i < SystemModel::maxUnits; ++i)
    {
        SystemModel::Unit unit;
        unit.mac = mac(i);
        unit.kind = VantrelRVX24;
        // Roles differ: 25 long characters and four digits.
        for (int c = 0; c < SystemModel::maxRoleLength - 4; ++c)
            unit.role += longest;
        // Two units may not have the same role, so four digits of each role are the unit's index,
        // such as 0007, and the rest is filled with long characters.
        unit.role += juce::String(static_cast<int>(i)).paddedLeft('0', 4).toStdString();
        for (auto& name : unit.channelNames)
            for (int c = 0; c < SystemModel::maxChannelNameLength; ++c)
                name += longest;
        largest.units.push_back(unit);
    }
    // Proves that this system is allowed; without it the size below could be that of a system
    // nobody can save.
    ASSERT_EQ(largest.check(), "");
    const auto largestText = juce::JSON::toString(SystemFile::toJson(largest));
    // A role takes 25 * 12 + 4 = 304 bytes and 24 names of 16 characters take 4608, so 256 units
    // need 1257472 bytes before keys and punctuation, against a limit of 2097152. Raising a limit
    // of the model means doing this sum again.
    EXPECT_LE(largestText.getNumBytesAsUTF8(), SystemFile::maxFileBytes);
    // The reader's check on nesting has to accept the text as well, not only the one on size.
    EXPECT_EQ(ParseLimits::checkJson(largestText, SystemFile::maxNestingDepth), "");
    juce::var document;
    ASSERT_TRUE(juce::JSON::parse(largestText, document).wasOk());
    const auto read = SystemFile::fromJson(document);
    ASSERT_TRUE(std::holds_alternative<SystemModel>(read)) << std::get<std::string>(read);
    EXPECT_EQ(std::get<SystemModel>(read), largest);
}

// Each file is put on disk as it is and must be refused by load and by edit with the same reason,
// and stay as it was.
TEST(SystemFileTest, AFileThatCannotBeUsedIsRefusedWithTheReason)
{
    PrivateHome home;
    const SystemStore store(fileIn(home));
    juce::StringArray tooMany;
    // One unit more than allowed. The MACs differ, and empty roles may repeat, so the count is the
    // only rule broken.
    for (size_t i = 0; i <= SystemModel::maxUnits; ++i)
        tooMany.add(unitText(mac(i), "\"\""));
    // These go in as bytes because they concern the file before its content is judged: text cut
    // off, a byte that is not UTF-8, the size and the nesting. The lengths are given by hand and
    // leave out the closing zero of the literal.
    const std::vector<std::pair<juce::MemoryBlock, std::string>> cases {
        { juce::MemoryBlock("{ \"format\": ", 12), "not JSON" },
        { juce::MemoryBlock("{ \"a\": \"\xff\" }", 12), "not UTF-8" },
        { juce::MemoryBlock(SystemFile::maxFileBytes + 1, true), "larger than 2 MiB" },
        { juce::MemoryBlock(juce::String::repeatedString("[", 20).toRawUTF8(), 20), "nested deeper than 8" },
    };
    // Most of these change one thing in a file that would load. The limits are passed by one: 30
    // characters for a role of 29, 17 for a name of 16. Half of a surrogate pair, either half, is
    // not text; an escaped zero already fails as JSON. The MAC with dashes and capitals is the
    // same unit as the one with colons.
    const std::vector<std::pair<juce::String, std::string>> texts {
        { "[]", "not a system file" },
        { unitsText(unitText("00:1a:2b:3c:4d:09"), "\"format\": \"vantrel-rvx-remote-preset\", \"version\": 1"), "not a system file" },
        { unitsText(unitText("00:1a:2b:3c:4d:09"), "\"format\": \"vantrel-rvx-remote-system\", \"version\": 2"),
          "system file version 2 is not supported (only 1)" },
        { unitsText(unitText("00:1a:2b:3c:4d:09"), "\"format\": \"vantrel-rvx-remote-system\", \"version\": \"1\""), "is not supported" },
        { unitsText(unitText("00:1a:2b:3c:4d:09"), "\"format\": \"vantrel-rvx-remote-system\""), "is not supported" },
        { "{ \"format\": \"vantrel-rvx-remote-system\", \"version\": 1, \"restoreOnReturn\": 1, \"units\": [] }", "restoreOnReturn is not true or false" },
        { "{ \"format\": \"vantrel-rvx-remote-system\", \"version\": 1, \"restoreOnReturn\": false, \"units\": {} }", "no list of units" },
        { unitsText("7"), "not an object" },
        { unitsText(unitText("00:00:00:00:00:00")), "no valid MAC" },
        { unitsText(unitText("00:1a:2b:3c:4d:09", "\"Sub L\"", "RVX99")), "type is not RVX16 or RVX24" },
        { unitsText(unitText("00:1a:2b:3c:4d:09", "12")), "role is not text" },
        { unitsText(unitText("00:1a:2b:3c:4d:09", "\"Sub L\"", "RVX16", 24)), "channels is not a list of 16 names" },
        { unitsText(unitText("00:1a:2b:3c:4d:09", "\"Sub L\"", "RVX24", 16)), "channels is not a list of 24 names" },
        { unitsText(unitText("00:1a:2b:3c:4d:09").replace("\"\" ]", "null ]")), "the name of channel 16 is not text" },
        { unitsText(unitText("00:1a:2b:3c:4d:09", "\"123456789012345678901234567890\"")), "at most 29 characters" },
        { unitsText(unitText("00:1a:2b:3c:4d:09", "\"Sub\\u202eL\"")), "control character" },
        { unitsText(unitText("00:1a:2b:3c:4d:09", "\"Sub\\ud83cL\"")), "role is not text" },
        { unitsText(unitText("00:1a:2b:3c:4d:09", "\"Sub\\udf9bL\"")), "role is not text" },
        { unitsText(unitText("00:1a:2b:3c:4d:09", "\"Sub\\u0000L\"")), "not JSON" },
        { unitsText(unitText("00:1a:2b:3c:4d:09").replace("\"\" ]", "\"12345678901234567\" ]")), "channel 16: a channel name has at most 16" },
        { unitsText(unitText("00:1a:2b:3c:4d:09", "\"A\"") + ", " + unitText("00-1A-2B-3C-4D-09", "\"B\"")), "in the system twice" },
        { unitsText(unitText("00:1a:2b:3c:4d:09") + ", " + unitText("00:1a:2b:3c:4d:0a")), "the role \"Sub L\" is given twice" },
        { unitsText(tooMany.joinIntoString(", ")), "at most 256 units" },
    };
    // Both lists are brought to bytes, so one loop can write them all. The size counts UTF-8 bytes
    // and not characters.
    auto all = cases;
    for (const auto& [text, reason] : texts)
        all.emplace_back(juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8()), reason);
    for (const auto& [bytes, reason] : all)
    {
        // Written past the store, which would not save such content itself.
        ASSERT_TRUE(store.file().replaceWithData(bytes.getData(), bytes.getSize()));
        const auto problem = loadProblem(store);
        EXPECT_NE(problem.find(reason), std::string::npos) << reason << " / " << problem;
        // An edit never writes over a file it cannot read.
        const auto edited = store.edit({ SystemEdit::SetRestoreOnReturn { true } });
        ASSERT_TRUE(std::holds_alternative<std::string>(edited)) << reason;
        EXPECT_NE(std::get<std::string>(edited).find(reason), std::string::npos) << std::get<std::string>(edited);
        juce::MemoryBlock after;
        ASSERT_TRUE(store.file().loadFileAsData(after));
        // Compared byte by byte, so even a rewrite with the same meaning would be noticed.
        EXPECT_EQ(after, bytes) << reason;
    }
}

#if RVX_TEST_HAS_FILE_SIZE_LIMIT
// Lets a write fail partway by limiting the size of files, and checks that both save and edit
// report it and keep the old content.
TEST(SystemFileTest, ASaveOrEditCutShortLeavesTheOldFileWholeAndSaysWhy)
{
    PrivateHome home;
    const SystemStore store(fileIn(home));
    ASSERT_EQ(store.save(show()), "");
    juce::MemoryBlock before;
    ASSERT_TRUE(store.file().loadFileAsData(before));
    // The old file has to be below the limit and the new one above it, so that only the new
    // content runs into it.
    ASSERT_LT(before.getSize(), 4096u);

    // The same edit serves twice: applied in memory it gives the system to save, and handed to the
    // store it tests edit.
    SystemEdit::AddUnits more;
    for (size_t i = 0; i < 40; ++i)
        more.units.push_back({ mac(i), VantrelRVX24 });
    auto bigger = show();
    ASSERT_EQ(SystemEdit::apply(bigger, more), "");
    // The limit holds only for the child that runs the function, so the later save here is free of
    // it. An empty optional means the child gave no result, which differs from an empty error
    // text.
    const auto saveError = runWithFileSizeLimit(4096, [&] { return store.save(bigger); });
    ASSERT_TRUE(saveError.has_value()) << "the child did not report";
    EXPECT_NE(saveError->find("File too large"), std::string::npos) << *saveError;
    // A success comes back as "edited", which does not contain the expected error and so fails the
    // check.
    const auto editError = runWithFileSizeLimit(4096, [&] {
        const auto edited = store.edit({ more });
        return std::holds_alternative<std::string>(edited) ? std::get<std::string>(edited) : "edited";
    });
    ASSERT_TRUE(editError.has_value()) << "the child did not report";
    EXPECT_NE(editError->find("cannot write the system file"), std::string::npos) << *editError;

    juce::MemoryBlock after;
    ASSERT_TRUE(store.file().loadFileAsData(after));
    EXPECT_EQ(after, before);
    // Nothing but the file and its lock is left in the folder.
    EXPECT_EQ(store.file().getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, "*.tmp"), 0);
    EXPECT_EQ(store.save(bigger), ""); // without the limit it saves
}
#endif

// Checks that poll reports a change once and then stays quiet until the next one.
TEST(SystemFileTest, AWatchNoticesEachChangeOnDiskAndNothingElse)
{
    PrivateHome home;
    const SystemStore store(fileIn(home));
    // The watch starts while there is no file, so the absence is its first known state and the
    // file appearing counts as a change.
    FileWatch watch(store.file(), SystemFile::maxFileBytes);
    EXPECT_FALSE(watch.poll());

    ASSERT_EQ(store.save(show()), "");
    EXPECT_TRUE(watch.poll());
    EXPECT_FALSE(watch.poll());
    // Edits of the same size one after the other, within one tick of the file system's clock.
    for (const char* role : { "Sub R", "Sub C", "Sub L" })
    {
        // The roles are equally long, so from the second turn on neither size nor, perhaps, time
        // tells the files apart, and the content has to. The last one, "Sub L", is allowed because
        // the other unit's role has a further character.
        ASSERT_TRUE(std::holds_alternative<SystemModel>(store.edit({ SystemEdit::SetRole { "00:1a:2b:3c:4d:0a", role } })));
        EXPECT_TRUE(watch.poll()) << role;
        EXPECT_FALSE(watch.poll()) << role;
    }
    // The same content written again is no change.
    ASSERT_EQ(store.save(std::get<SystemModel>(store.load())), "");
    EXPECT_FALSE(watch.poll());
    // The file going away is a change like any other: reported once, after which its absence is
    // the known state.
    ASSERT_TRUE(store.file().deleteFile());
    EXPECT_TRUE(watch.poll());
    EXPECT_FALSE(watch.poll());
}
