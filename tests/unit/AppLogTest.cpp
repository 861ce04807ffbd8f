/*
 * Tests the log file's format and its behaviour under trouble, and where the application's support
 * folder lies. The log tests write through AppLog into a temporary folder and then read the file
 * back as text, mostly after the log object has gone. One pattern for a stamped line tells entries
 * from the banner that each start writes, so a change to the stamp must be made in the pattern as
 * well. The folder test has one form for Windows and another for the other systems.
 */
#include "base/AppFolders.h"
#include "base/AppLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <set>
#include <thread>
#include <vector>

namespace
{
    // Builds a time from local calendar values, as the stamps show local time. Months count from 0
    // and years from 1900 in std::tm, so 7, 3, 2026 becomes day 7, month 2, year 126. The -1 lets
    // mktime find out whether daylight saving applies, and the milliseconds are added afterwards
    // because std::tm has no place for them.
    std::chrono::system_clock::time_point localTime(int day, int month, int year,
                                                    int hour, int minute, int second, int millis)
    {
        std::tm t {};
        t.tm_mday = day;
        t.tm_mon = month - 1;
        t.tm_year = year - 1900;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
        t.tm_isdst = -1;
        return std::chrono::system_clock::from_time_t(std::mktime(&t)) + std::chrono::milliseconds(millis);
    }

    struct TempFolder
    {
        // Only picks an unused name; the constructor then makes the folder. Declared before any
        // AppLog in a test, it is destroyed after it, so the files are no longer in use when the
        // folder is deleted.
        juce::File folder = juce::File::createTempFile("rvx-log-test");
        TempFolder() { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }
    };

    // Used with regex_match, so the whole line has to fit: banner lines do not, and an entry
    // broken in two loses its second half. Group 1 is the text after the stamp.
    const std::regex entryLine(R"(\[\d\d-\d\d-\d{4} \d\d:\d\d:\d\d\.\d{3}\] (.*))");
}

TEST(AppLog, EntryStampKeepsLeadingZeros)
{
    struct Case { int millis; const char* expected; };
    const Case cases[] = {
        { 42, "[07-03-2026 09:05:01.042] hello" },
        { 5, "[07-03-2026 09:05:01.005] hello" },
        { 0, "[07-03-2026 09:05:01.000] hello" },
        { 999, "[07-03-2026 09:05:01.999] hello" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppLog::formatEntry(localTime(7, 3, 2026, 9, 5, 1, c.millis), "hello"), c.expected);

    EXPECT_EQ(AppLog::formatEntry(localTime(31, 12, 2025, 23, 59, 59, 7), "x"), "[31-12-2025 23:59:59.007] x");
}

TEST(AppLog, NewLogStartsWithBannerAndAppendsEntries)
{
    TempFolder temp;
    // The folder sub does not exist yet, so the log has to create it.
    const auto file = temp.folder.getChildFile("sub").getChildFile("App.log");
    {
        AppLog log(file);
        log.log("first entry");
    }
    {
        AppLog log(file); // a second start appends below the old content
        log.log("second entry");
    }

    const auto text = file.loadFileAsString();
    const juce::String stars(std::string(58, '*'));
    const juce::String head = "\r\n" + stars + "\r\nVantrelRVXRemote v2.02\nApp Dir: ";
    EXPECT_TRUE(text.startsWith(head));
    // The path differs from one machine to the next, so only its being absolute is checked.
    EXPECT_TRUE(juce::File::isAbsolutePath(text.substring(head.length()).upToFirstOccurrenceOf("\r\n", false, false)));
    // True only when the text stands at the start of a line. If it is missing altogether, both
    // searches give -1 and the comparison is -1 with 1, which fails too.
    EXPECT_EQ(text.indexOf("Log started: "), text.indexOf("\r\nLog started: ") + 2);
    EXPECT_GT(text.indexOf("] first entry\r\n"), 0);
    // The last row of stars lies below the first entry, so the second start wrote its own banner
    // there and kept the old content.
    EXPECT_GT(text.lastIndexOf(stars), text.indexOf("] first entry"));
    EXPECT_GT(text.indexOf("] second entry\r\n"), text.lastIndexOf(stars));
}

TEST(AppLog, OversizedFileIsCutToALineStartBeforeTheBanner)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile("big.log");
    {
        // The inner block closes the stream, so everything is on the disk before the file is read
        // and measured.
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        // 3,000,000 bytes in lines of varying length, so the cut lands inside a line.
        int64_t written = 0;
        for (int i = 0; written < 3000000; ++i)
        {
            const auto line = juce::String("old line ") + juce::String(i) + " " + juce::String::repeatedString("x", i % 50) + "\r\n";
            out << line;
            written += line.length();
        }
    }
    const auto oldText = file.loadFileAsString();
    const auto oldSize = file.getSize();
    ASSERT_GT(oldSize, 3000000);

    AppLog log(file);

    const auto text = file.loadFileAsString();
    const auto bannerStart = text.indexOf("\r\n" + juce::String(std::string(58, '*')));
    ASSERT_GT(bannerStart, 0);
    const auto kept = text.substring(0, bannerStart);

    EXPECT_LE(kept.length(), AppLog::maxInitialFileSize);
    // Cutting at a line start may cost up to one line more than the limit asks for. The lines here
    // stay well under 100 bytes, so a gap of 200 or more would mean that too much was dropped.
    EXPECT_GT(kept.length(), AppLog::maxInitialFileSize - 200);
    // The kept part begins with the line break that ended the cut line, and a whole line follows
    // it.
    EXPECT_TRUE(kept.startsWithChar('\r') || kept.startsWithChar('\n'));
    EXPECT_TRUE(kept.trimStart().startsWith("old line "));
    EXPECT_TRUE(oldText.endsWith(kept)); // the tail, unchanged
}

TEST(AppLog, TwoThreadsWriteWholeLines)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile("threads.log");
    constexpr int perThread = 300;
    {
        AppLog log(file);
        auto writer = [&log](char name) {
            // Each entry ends with forty copies of its writer's letter, so text of the other
            // thread mixed into it breaks the pattern checked below.
            for (int i = 0; i < perThread; ++i)
                log.log((std::string("writer ") + name + " entry " + std::to_string(i) + " " + std::string(40, name)).c_str());
        };
        std::thread a(writer, 'A');
        std::thread b(writer, 'B');
        a.join();
        b.join();
    }

    juce::StringArray lines;
    file.readLines(lines);
    std::set<std::string> seen;
    int entries = 0;
    for (const auto& line : lines)
    {
        std::smatch match;
        // Needs a name of its own because match keeps iterators into it.
        const auto s = line.toStdString();
        if (! std::regex_match(s, match, entryLine))
            continue;
        ++entries;
        const std::regex whole(R"(writer ([AB]) entry (\d+) ([AB]{40}))");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(match[1].first, match[1].second, m, whole)) << s;
        EXPECT_EQ(m[3].str(), std::string(40, m[1].str()[0])) << s;
        seen.insert(m[1].str() + m[2].str());
    }
    // Both counts must be 600. A damaged stamp makes its line drop out of entries, and the set of
    // keys such as A0 and B299 shows that no entry stands in twice for a lost one.
    EXPECT_EQ(entries, 2 * perThread);
    EXPECT_EQ(seen.size(), static_cast<size_t>(2 * perThread));
}

TEST(AppLog, UnwritableLocationDropsEntriesQuietly)
{
    TempFolder temp;
    // A plain file where the log needs a folder: nothing can be created below it, whatever rights
    // the user has.
    const auto blocker = temp.folder.getChildFile("a-file");
    ASSERT_TRUE(blocker.replaceWithText("not a folder"));

    AppLog log(blocker.getChildFile("Vexa").getChildFile("x.log"));
    EXPECT_NO_THROW(log.log("lost"));
    EXPECT_EQ(blocker.loadFileAsString(), "not a folder");
}

#if defined(_WIN32)
// The roaming AppData folder, as the system names it to the user's programs.
TEST(AppFoldersTest, SupportFolderIsCreatedUnderTheRoamingAppDataFolder)
{
    const char* appData = std::getenv("APPDATA");
    ASSERT_NE(appData, nullptr);

    const auto folder = AppFolders::supportDirectory();

    EXPECT_EQ(folder, juce::File(juce::String::fromUTF8(appData)).getChildFile("Vexa").getChildFile("VantrelRVXRemote"));
    EXPECT_TRUE(folder.isDirectory());
}
#else
TEST(AppFoldersTest, SupportFolderIsCreatedUnderTheUserConfigFolder)
{
    TempFolder temp;
    // Copied into a string, because setenv may invalidate the pointer that getenv returned.
    const std::string oldHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    setenv("HOME", temp.folder.getFullPathName().toRawUTF8(), 1);

    const auto folder = AppFolders::supportDirectory();

    // Put back before the checks, so the tests that follow in this process do not look into a
    // deleted folder.
    setenv("HOME", oldHome.c_str(), 1);
    EXPECT_EQ(folder, temp.folder.getChildFile(".config/Vexa/VantrelRVXRemote"));
    EXPECT_TRUE(folder.isDirectory());
}
#endif

TEST(AppLog, OneLineTurnsEveryControlCharacterIntoAQuestionMark)
{
    // One question mark replaces a whole character and not each of its bytes: c2 85 and e2 80 a8
    // become one each, while a carriage return and a tab become two. Only the escape character of
    // a terminal sequence goes, so [2J stays readable. The length 8 keeps the text after the NUL,
    // and the split literal keeps 31 from being read as part of the hex escape.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "Stage-Left", "Stage-Left" },
        { "Evil\nRVX16  10.77.0.99", "Evil?RVX16  10.77.0.99" },
        { "a\r\tb\x1b[2Jc\x7f", "a??b?[2Jc?" },
        { std::string("nul\0byte", 8), "nul?byte" },
        { "next\xc2\x85line \xc2\x9b" "31m", "next?line ?31m" },         // C1: NEL, CSI
        { "line\xe2\x80\xa8para\xe2\x80\xa9", "line?para?" },            // U+2028, U+2029
        { "B\xc3\xbchne \xe2\x80\x94 \xc2\xa0ok", "B\xc3\xbchne \xe2\x80\x94 \xc2\xa0ok" }, // ü, em dash, NBSP stay
        { "bad \xff\xc2", "bad \xff\xc2" },                               // malformed bytes stay
    };
    for (const auto& [text, shown] : cases)
    {
        EXPECT_EQ(AppLog::oneLine(text), shown) << text;
        if (text.find('\0') != std::string::npos)
            continue; // a juce::String ends at a NUL
        // The overload for juce::String must give the same result as the one for std::string.
        EXPECT_EQ(AppLog::oneLine(juce::String::fromUTF8(text.c_str(), static_cast<int>(text.size()))),
                  juce::String::fromUTF8(shown.c_str(), static_cast<int>(shown.size())))
            << text;
    }
}

TEST(AppLog, AnEntryHoldingLineBreaksStaysOneLine)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile("App.log");
    {
        AppLog log(file);
        // The line break is followed by a complete stamp, so written as it is, this single call
        // would read as two entries.
        log.log("unit name Evil\r\n[01-01-2030 00:00:00.000] forged entry");
    }
    const auto lines = juce::StringArray::fromLines(file.loadFileAsString());
    int entries = 0;
    for (const auto& line : lines)
        entries += std::regex_match(line.toStdString(), entryLine) ? 1 : 0;
    // The break has become two question marks, so the second stamp sits inside the first entry's
    // text and is not counted.
    EXPECT_EQ(entries, 1);
    EXPECT_GT(file.loadFileAsString().indexOf("] unit name Evil??[01-01-2030 00:00:00.000] forged entry\r\n"), 0);
}
