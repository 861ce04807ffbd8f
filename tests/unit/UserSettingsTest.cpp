// The settings file: it reads and writes JUCE's properties format byte for byte as JUCE does;
// a file that JUCE's XML parser cannot safely read leaves the defaults, stays as it is until a
// setting is saved, and is then kept aside; a save cut short leaves the old file whole.

#include "settings/UserSettings.h"

#include "support/FileSizeLimit.h"
#include "support/PrivateHome.h"

#include <gtest/gtest.h>

#if ! defined(_WIN32)
#include <sys/stat.h>
#endif

#include <juce_data_structures/juce_data_structures.h>

namespace
{
    juce::File folder() { return juce::File::getSpecialLocation(juce::File::userHomeDirectory); }

    juce::MemoryBlock bytesOf(const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        return bytes;
    }

    // Values of every kind the program stores, and text that needs escaping.
    void fill(juce::PropertySet& values)
    {
        values.setValue("oscEnabled", true);
        values.setValue("oscPort", 9100);
        values.setValue("oscAllow", "10.77.0.5, 10.77.0.6");
        values.setValue("rememberedUnits", "10.77.1.20,10.77.1.21");
        values.setValue("note", juce::String("a & b <c> \"d\" 'e'\ttab") + juce::String::charToString(1));
    }
}

TEST(UserSettingsTest, ReadsAndWritesTheFileAsJucesPropertiesFileDoes)
{
    PrivateHome home;
    const auto jucesFile = folder().getChildFile("juce.settings");
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;
        juce::PropertiesFile written(jucesFile, options);
        fill(written);
        ASSERT_TRUE(written.save());
    }

    UserSettings read(jucesFile);
    EXPECT_EQ(read.readProblem(), "");
    juce::PropertySet expected;
    fill(expected);
    EXPECT_EQ(read.values().getAllProperties(), expected.getAllProperties());

    const auto ours = folder().getChildFile("ours.settings");
    UserSettings written(ours);
    fill(written.values());
    ASSERT_EQ(written.save(), "");
    EXPECT_EQ(bytesOf(ours), bytesOf(jucesFile));
#if ! defined(_WIN32)
    // It holds the web remote's access code: only its owner may read it.
    struct stat status {};
    ASSERT_EQ(::stat(ours.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
#endif
}

// Each file is refused before JUCE's parser sees it: deeper than its recursion can go, larger
// than any settings file, an entity that expands without end, a character reference the parser
// would read past the text's end for.
TEST(UserSettingsTest, AFileThatCannotBeSafelyReadLeavesTheDefaultsAndIsKeptAsideAtTheNextSave)
{
    PrivateHome home;
    const juce::String good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"oscPort\" val=\"9100\"/>";
    const std::vector<std::pair<juce::String, std::string>> cases {
        { good + juce::String::repeatedString("<a>", 80000), "nested deeper than 32 levels" }, // within the size limit
        { good + "<!--" + juce::String::repeatedString("x", static_cast<int>(UserSettings::maxFileBytes)) + "--></PROPERTIES>",
          "larger than 256 KiB" },
        { "<!DOCTYPE p [<!ENTITY a \"&a;&a;\">]><PROPERTIES><VALUE name=\"x\" val=\"&a;\"/></PROPERTIES>",
          "document type declaration" },
        { good + "<VALUE name=\"x\" val=\"&#x", "malformed character reference" },
        { "not xml at all", "not XML" },
        { "<OTHER/>", "not a settings file" },
    };
    for (const auto& [text, reason] : cases)
    {
        const auto file = folder().getChildFile("VantrelRVXRemote.settings");
        const auto aside = folder().getChildFile("VantrelRVXRemote.settings.unreadable");
        ASSERT_TRUE(file.replaceWithText(text, false, false, nullptr));
        {
            UserSettings settings(file);
            EXPECT_NE(settings.readProblem().find(reason), std::string::npos) << reason << ": " << settings.readProblem();
            EXPECT_EQ(settings.values().getAllProperties().size(), 0) << reason;
        }
        EXPECT_EQ(file.loadFileAsString(), text) << reason << ": rewritten without a save";

        UserSettings settings(file);
        settings.values().setValue("oscPort", 9200);
        ASSERT_EQ(settings.save(), "") << reason;
        EXPECT_EQ(aside.loadFileAsString(), text) << reason;
        EXPECT_EQ(UserSettings(file).values().getIntValue("oscPort"), 9200) << reason;
        aside.deleteFile();
    }
}

#if RVX_TEST_HAS_FILE_SIZE_LIMIT
TEST(UserSettingsTest, ASaveCutShortLeavesTheOldFileWholeAndSaysWhy)
{
    PrivateHome home;
    const auto file = folder().getChildFile("VantrelRVXRemote.settings");
    {
        UserSettings settings(file);
        fill(settings.values());
        ASSERT_EQ(settings.save(), "");
    }
    const auto before = bytesOf(file);

    const auto error = runWithFileSizeLimit(1024, [&] {
        UserSettings settings(file);
        settings.values().setValue("rememberedUnits", juce::String::repeatedString("10.77.1.20,", 200));
        return settings.save();
    });
    ASSERT_TRUE(error.has_value()) << "the child did not report";
    EXPECT_NE(error->find("File too large"), std::string::npos) << *error;
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_EQ(folder().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*.settings*"), 1);
    EXPECT_EQ(folder().getNumberOfChildFiles(juce::File::findFilesAndDirectories, ".*"), 0);
}
#endif
