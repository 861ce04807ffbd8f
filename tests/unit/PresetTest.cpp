// Presets without a network: the file format both ways, the names, and the store's files,
// including a save that fails for want of disk space.

#include "presets/PresetStore.h"

#include "support/FileSizeLimit.h"
#include "support/PrivateHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#if defined(__linux__)
    #include <sched.h>
    #include <sys/mount.h>
    #include <unistd.h>
#endif

namespace
{
    // Builds one unit of a test preset. Name and IP are the same for each unit made here, so units
    // differ by MAC, type and state. Mutes are added one at a time: each withMute result is
    // assigned back, so { 1, 16 } ends with both channels muted.
    Preset::Unit unit(const std::string& mac, VexaDeviceTypes type, std::initializer_list<int> muted, double db)
    {
        Preset::Unit u;
        u.mac = mac;
        u.type = type;
        u.name = "Stage Left";
        u.ip = "10.77.0.9";
        // The channel count follows from the type, so a test cannot pair a type with the wrong
        // count. It is set before the mutes and the attenuation are applied to the state.
        u.state.channels = channelCountForDeviceType(type);
        for (int channel : muted)
            u.state = u.state.withMute(channel, true);
        u.state = u.state.withAttenuationDb(db);
        return u;
    }

    // The preset most store tests save: one unit of each type, muted at the outer channels (1 and
    // 16, and 24), with one attenuation on a half dB and one at exactly 0. The 0.0 matters to the
    // check that no "-0" is written.
    Preset show()
    {
        Preset preset;
        preset.name = "Doors 1";
        preset.units = { unit("00:1a:2b:3c:4d:09", VantrelRVX16, { 1, 16 }, -20.5),
                         unit("00:1a:2b:3c:4d:02", VantrelRVX24, { 24 }, 0.0) };
        // The two escaped bytes are é in UTF-8, so the round trip also covers text outside ASCII.
        preset.units[0].role = "Sub L \xc3\xa9"; // the second has none
        return preset;
    }

    // Gives the reason fromJson refused the text, or "read" if it was accepted. None of the
    // expected reasons occurs in "read", so a bad file that is wrongly accepted fails its case.
    std::string reasonFor(const juce::String& text)
    {
        const auto result = Preset::fromJson(text);
        return std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : "read";
    }

    // A preset file as a person or another program could write it.
    juce::String presetText(const juce::String& unitFields, const juce::String& head = "\"format\": \"vantrel-rvx-remote-preset\", \"version\": 1")
    {
        // One unit whose last fields come from the caller, pasted in unchecked, so a case can
        // leave out, break or add fields. `head` replaces format and version together. The MAC is
        // in upper case on purpose for the test of its spelling.
        return "{ " + head + ", \"name\": \"Doors 1\", \"units\": [ { \"mac\": \"00:1A:2B:3C:4D:09\", \"type\": \"RVX16\", "
               "\"name\": \"Stage Left\", \"ip\": \"10.77.0.9\", " + unitFields + " } ] }";
    }

    // The list has 24 entries although presetText's unit is an RVX16: the file format wants 24
    // whatever the type. Just the first is true, so replacing "true" changes exactly mute 1.
    const juce::String mutes24 = "\"mutes\": [true, false, false, false, false, false, false, false, false, false, false, false, "
                                 "false, false, false, false, false, false, false, false, false, false, false, false]";
}

TEST(PresetTest, WhatIsWrittenReadsBackAndAHandWrittenFileReads)
{
    const auto original = show();
    const auto again = Preset::fromJson(original.toJson());
    // The message after << is evaluated only when the assertion fails, which is when `again` holds
    // the string. Otherwise std::get<std::string> would throw.
    ASSERT_TRUE(std::holds_alternative<Preset>(again)) << std::get<std::string>(again);
    const auto& read = std::get<Preset>(again);
    EXPECT_EQ(read.name, original.name);
    // An ASSERT, since the loop below indexes both units.
    ASSERT_EQ(read.units.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(read.units[i].mac, original.units[i].mac);
        EXPECT_EQ(read.units[i].type, original.units[i].type);
        EXPECT_EQ(read.units[i].ip, original.units[i].ip);
        EXPECT_EQ(read.units[i].role, original.units[i].role);
        EXPECT_EQ(read.units[i].state, original.units[i].state);
    }
    // First and last position agree when the field occurs once. They would also agree at -1 if no
    // role were written, but then the role comparison above would have failed for the first unit.
    EXPECT_EQ(original.toJson().indexOf("\"role\""), original.toJson().lastIndexOf("\"role\"")) << "no role, no field";

    // show() has no level between 0 and -1 dB and its other level is -20.5, so "-0" could come
    // only from writing the second unit's 0.0 as a negated zero.
    EXPECT_FALSE(original.toJson().contains("-0")) << original.toJson(); // 0 dB is written 0

    const auto hand = Preset::fromJson(presetText(mutes24 + ", \"attenuationDb\": -30"));
    ASSERT_TRUE(std::holds_alternative<Preset>(hand)) << std::get<std::string>(hand);
    const auto& handUnit = std::get<Preset>(hand).units.at(0);
    EXPECT_EQ(handUnit.mac, "00:1a:2b:3c:4d:09"); // the program's own spelling, to match listed units
    EXPECT_TRUE(handUnit.state.isMuted(1));
    EXPECT_FALSE(handUnit.state.isMuted(2));
    // The code counts half-dB steps below 0: 30 dB down is 30 * 2 = 60.
    EXPECT_EQ(handUnit.state.attenuationCode, 60);
    // A file's value takes the checked path for numbers: each step as written.
    for (const auto& [db, code] : std::vector<std::pair<const char*, int>> { { "0", 0 }, { "-0.5", 1 }, { "-127.5", 255 }, { "-64", 128 } })
    {
        // The table takes both ends of the range, 0 and 255 (127.5 * 2), the first step, and 128,
        // the first code that a signed byte could not hold.
        const auto stepped = Preset::fromJson(presetText(mutes24 + ", \"attenuationDb\": " + db));
        ASSERT_TRUE(std::holds_alternative<Preset>(stepped)) << db << ": " << std::get<std::string>(stepped);
        EXPECT_EQ(std::get<Preset>(stepped).units.at(0).state.attenuationCode, code) << db;
    }
}

// Each case takes a text that would read and spoils one thing, so the reason found belongs to that
// change. Levels must lie on a half-dB step: -20.3 is refused here, whereas the web remote's
// messages round it to code 41.
TEST(PresetTest, AFileThatCannotBeUsedSaysWhyAsAWhole)
{
    // The first test reads this same text successfully, so its first half fails just because it is
    // cut.
    const auto good = presetText(mutes24 + ", \"attenuationDb\": -30");
    // The second member is a fragment looked for in the reason, not the whole message. Mutes are
    // numbered from 1 in it, as on the unit. The last role case holds a JSON \n escape, so the
    // role read contains a line break.
    const std::vector<std::pair<juce::String, std::string>> cases {
        { "not json at all", "not JSON" },
        { good.substring(0, good.length() / 2), "not JSON" }, // cut short
        { "[1, 2]", "not a preset file" },
        { presetText(mutes24 + ", \"attenuationDb\": -30", "\"format\": \"other\", \"version\": 1"), "format is not" },
        { presetText(mutes24 + ", \"attenuationDb\": -30", "\"format\": \"vantrel-rvx-remote-preset\", \"version\": 2"), "version 2 is not supported" },
        { presetText(mutes24 + ", \"attenuationDb\": -128"), "attenuationDb" },
        { presetText(mutes24 + ", \"attenuationDb\": -0.25"), "attenuationDb" },
        { presetText(mutes24 + ", \"attenuationDb\": 1"), "attenuationDb" },
        { presetText(mutes24 + ", \"attenuationDb\": 1e3"), "attenuationDb" },
        { presetText(mutes24 + ", \"attenuationDb\": -1e3"), "attenuationDb" },
        { presetText(mutes24 + ", \"attenuationDb\": -20.3"), "attenuationDb" },
        { presetText(mutes24 + ", \"attenuationDb\": \"-3\""), "attenuationDb" },
        { presetText("\"mutes\": [true], \"attenuationDb\": 0"), "list of 24" },
        { presetText(mutes24.replace("true", "1") + ", \"attenuationDb\": 0"), "mute 1 is not true or false" },
        { presetText(mutes24 + ", \"attenuationDb\": 0").replace("RVX16", "HX640"), "type is not" },
        { presetText(mutes24 + ", \"attenuationDb\": 0").replace("00:1A:2B:3C:4D:09", "00:00:00:00:00:00"), "MAC" },
        { presetText(mutes24 + ", \"attenuationDb\": 0").replace("Doors 1", "../x"), "bad name" },
        { presetText(mutes24 + ", \"attenuationDb\": 0, \"role\": \"\""), "role is not a role" },
        { presetText(mutes24 + ", \"attenuationDb\": 0, \"role\": 7"), "role is not a role" },
        { presetText(mutes24 + ", \"attenuationDb\": 0, \"role\": \"Sub\\nL\""), "role is not a role" },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_NE(reasonFor(text).find(expected), std::string::npos) << reasonFor(text) << "\nfor: " << text;
}

TEST(PresetTest, Names)
{
    // The last good name has 40 characters, the longest allowed; the last bad one below has 41. An
    // empty result means the name may be used.
    for (const auto* good : { "Doors", "Act 2 - changeover", "v1.2_final", "A", "0123456789012345678901234567890123456789" })
        EXPECT_EQ(Preset::checkName(good), "") << good;
    // A name becomes a file name in the store's folder, so separators and leading dots are
    // refused, as are spaces at either end and letters outside ASCII.
    for (const auto* bad : { "", " lead", "trail ", ".hidden", "..", "a/b", "a\\b", "tab\t", "Ümlaut", "01234567890123456789012345678901234567890" })
        EXPECT_NE(Preset::checkName(bad), "") << bad;
}

TEST(PresetStoreTest, SavesReplacesOnlyWhenAskedListsAndLeavesAnUnreadableFileUntouched)
{
    // Declared before the store, so the private home is in place when the store is made and
    // outlives it.
    PrivateHome home;
    const PresetStore store;
    EXPECT_TRUE(store.names().empty());
    auto preset = show();
    EXPECT_EQ(store.save(preset, false), "");
    EXPECT_TRUE(store.exists("Doors 1"));
    EXPECT_TRUE(store.fileFor("Doors 1").isAChildOf(PresetStore::defaultFolder()));

    // With one unit fewer than the saved preset, the unit count tells which version is on disk: 2
    // after the refused save, 1 after the replacing one.
    preset.units.pop_back();
    EXPECT_NE(store.save(preset, false), ""); // the name is in use
    EXPECT_EQ(std::get<Preset>(store.load("Doors 1")).units.size(), 2u);
    EXPECT_EQ(store.save(preset, true), "");
    EXPECT_EQ(std::get<Preset>(store.load("Doors 1")).units.size(), 1u);

    const juce::String broken = "{ \"format\": \"vantrel-rvx-remote-preset\", \"vers";
    // Written past the store, as another program might. The text stops inside a key, so it is not
    // JSON.
    ASSERT_TRUE(store.fileFor("Broken").replaceWithText(broken));
    ASSERT_TRUE(store.fileFor("Renamed").replaceWithText(show().toJson())); // names "Doors 1" inside
    // The list goes by file name, not by the name inside, and is sorted: "Doors 1" was written
    // first but comes second. Files that will not load are listed too.
    EXPECT_EQ(store.names(), (std::vector<std::string> { "Broken", "Doors 1", "Renamed" }));
    EXPECT_NE(std::get<std::string>(store.load("Broken")).find("not JSON"), std::string::npos);
    EXPECT_NE(std::get<std::string>(store.load("Renamed")).find("another preset"), std::string::npos);
    EXPECT_NE(std::get<std::string>(store.load("Missing")).find("no preset"), std::string::npos);
    EXPECT_EQ(store.fileFor("Broken").loadFileAsString(), broken);
    // Nothing but the presets is left in the folder (no temporary files).
    EXPECT_EQ(PresetStore::defaultFolder().getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 3);
    // This count includes hidden files, so a leftover whose name starts with a dot would make it
    // 4.
    EXPECT_EQ(PresetStore::defaultFolder().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 3);
}

#if defined(__linux__)
// The presets folder on a small file system of its own (a mount namespace of this process, so
// nothing outside it sees the mount): a full disk makes the write fail. Linux only (mount
// namespaces, tmpfs).
TEST(PresetStoreTest, ASaveThatFailsForWantOfSpaceLeavesTheOldPresetWhole)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a mount namespace needs root";
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0);
    // The new namespace starts as a copy of the old mounts, with their propagation. Unless
    // everything from / down is made private first, a shared mount would pass the tmpfs on to the
    // other namespace.
    ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    PrivateHome home("rvx-preset-disk");
    const auto folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("presets");
    ASSERT_TRUE(folder.createDirectory());
    // The mount covers the folder, which must exist by then. What the store writes from here on
    // goes to the 64 KiB file system.
    ASSERT_EQ(::mount("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64k"), 0);

    const PresetStore store(folder);
    ASSERT_EQ(store.save(show(), false), "");
    const auto before = store.fileFor("Doors 1").loadFileAsString();

    // Fill the disk.
    {
        // Each block is flushed because JUCE's stream buffers its writes, and a full disk would
        // otherwise show late. A failed flush is seen through getStatus at the next turn. 64 KiB
        // is 16 blocks of 4096, so the loop is short. The scope closes the file before the save.
        juce::FileOutputStream filler(folder.getChildFile("filler"));
        const std::vector<char> block(4096, 'x');
        while (filler.write(block.data(), block.size()) && filler.getStatus().wasOk())
            filler.flush();
    }
    auto bigger = show();
    // The index becomes the MAC's last byte in two hex digits, 00 to 27 for 0 to 39, so the added
    // units all differ, also from show()'s, which have 4d before it.
    for (int i = 0; i < 40; ++i)
        bigger.units.push_back(unit("00:1a:2b:3c:4e:" + juce::String::toHexString(i).paddedLeft('0', 2).toStdString(), VantrelRVX24, { 1 }, -1.0));
    // Replacing is allowed here, so the error cannot be that the name is in use.
    const auto error = store.save(bigger, true);
    EXPECT_NE(error, "");
    EXPECT_EQ(store.fileFor("Doors 1").loadFileAsString(), before);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 2); // the preset and the filler
    ::umount(folder.getFullPathName().toRawUTF8());
}
#endif

// Files others may have put in the folder: one nested far deeper than JSON's parser can recurse,
// one larger than any preset (a good preset padded out). Each is unreadable with its reason, and
// left as it is.
TEST(PresetStoreTest, AFileNestedTooDeepOrTooLargeIsUnreadableWithTheReason)
{
    PrivateHome home;
    const PresetStore store;
    // The files are written directly, without a save before them, so the test makes the folder
    // itself.
    ASSERT_TRUE(PresetStore::defaultFolder().createDirectory());
    // About 100 KB, well under the size limit, so the nesting alone must refuse it. The brackets
    // are not closed either, yet the reason is the depth: it is checked before the text is parsed.
    const auto deep = "{\"format\":" + juce::String::repeatedString("[", 100000);
    // Spaces after the closing brace are legal JSON, so nothing but the size is wrong with this
    // one.
    const auto huge = show().toJson() + juce::String::repeatedString(" ", static_cast<int>(Preset::maxFileBytes));
    const std::vector<std::pair<std::string, juce::String>> files { { "Deep", deep }, { "Huge", huge } };
    // The null line ending makes JUCE write the text unchanged, which the comparison at the end
    // relies on.
    for (const auto& [name, text] : files)
        ASSERT_TRUE(store.fileFor(name).replaceWithText(text, false, false, nullptr));

    // fromJson refuses the depth itself, so the limit also holds for text that did not come
    // through the store.
    EXPECT_NE(reasonFor(deep).find("nested deeper than 32 levels"), std::string::npos) << reasonFor(deep);
    const std::vector<std::pair<std::string, std::string>> expected { { "Deep", "nested deeper than 32 levels" },
                                                                      { "Huge", "larger than 1 MiB" } };
    EXPECT_EQ(store.names(), (std::vector<std::string> { "Deep", "Huge" }));
    for (const auto& [name, reason] : expected)
    {
        const auto loaded = store.load(name);
        ASSERT_TRUE(std::holds_alternative<std::string>(loaded)) << name;
        EXPECT_NE(std::get<std::string>(loaded).find(reason), std::string::npos) << name << ": " << std::get<std::string>(loaded);
    }
    for (const auto& [name, text] : files)
        EXPECT_EQ(store.fileFor(name).loadFileAsString(), text) << name;
}

#if RVX_TEST_HAS_FILE_SIZE_LIMIT
// A write that comes up short (here under a file size limit, in a child process) fails the save:
// the old preset stays byte for byte, and no temporary file is left.
TEST(PresetStoreTest, ASaveCutShortLeavesTheOldPresetWholeAndSaysWhy)
{
    PrivateHome home;
    const PresetStore store;
    ASSERT_EQ(store.save(show(), false), "");
    juce::MemoryBlock before;
    ASSERT_TRUE(store.fileFor("Doors 1").loadFileAsData(before));

    auto bigger = show();
    for (int i = 0; i < 10; ++i)
        bigger.units.push_back(unit("00:1a:2b:3c:4e:" + juce::String::toHexString(i).paddedLeft('0', 2).toStdString(), VantrelRVX24, { 1 }, -1.0));
    // Guards the test itself: a preset that fitted into 1024 bytes would save under the limit and
    // prove nothing.
    ASSERT_GT(bigger.toJson().getNumBytesAsUTF8(), 1024u);
    // Two results are told apart: no value means the child gave no answer, a value is what save
    // returned there.
    const auto error = runWithFileSizeLimit(1024, [&] { return store.save(bigger, true); });
    ASSERT_TRUE(error.has_value()) << "the child did not report";
    // The system's own text for EFBIG, so the cause of the short write reaches the caller.
    EXPECT_NE(error->find("File too large"), std::string::npos) << *error;

    juce::MemoryBlock after;
    ASSERT_TRUE(store.fileFor("Doors 1").loadFileAsData(after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(PresetStore::defaultFolder().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
    // The same save works in this process, so the limit stayed in the child and the preset itself
    // was acceptable.
    EXPECT_EQ(store.save(bigger, true), ""); // without the limit it saves
}
#endif
