// Reading and writing small files, and what JUCE's parsers may be given: the nesting is counted
// as the parsers read (quotes, comments, attributes), never shallower.

#include "base/ParseLimits.h"
#include "base/SafeFiles.h"

#include "support/PrivateHome.h"

#include <gtest/gtest.h>

#if ! defined(_WIN32)
    #include <sys/stat.h>
#endif

namespace
{
    juce::String nested(const char* open, const char* close, int depth)
    {
        return juce::String::repeatedString(open, depth) + juce::String::repeatedString(close, depth);
    }
}

TEST(ParseLimitsTest, JsonNestingIsCountedOutsideStringsOnly)
{
    const std::vector<std::pair<juce::String, bool>> cases {
        { nested("[", "]", 8), true },
        { nested("[", "]", 9), false },
        { nested("{\"a\":", "}", 9), false },
        { "[\"[[[[[[[[[[\", '{{{{{{{{{{', \"\\\"[[[[[[[[[[\"]", true }, // brackets in strings, an escaped quote
        { "['\"', " + nested("[", "]", 9) + ", '\"']", false },             // single quotes hide a double one
        { "[\"" + nested("[", "]", 20), true },                             // an unclosed string: the parser stops
        // A number's digits would overflow the parser's integer from the 19th on.
        { "[123456789012345678, -0.123456789012345678]", true },
        { "[1234567890123456789]", false },
        { "[0.1234567890123456789]", false },
        { "[\"12345678901234567890\"]", true },                                  // in a string: text
        // An exponent's digits would overflow the parser's int from the 10th on.
        { "[1.5e308, 2E-300, 3e+12, 4.e1]", true },
        { "[1.5e3088]", false },
        { "[1e-1288888888]", false },
        { "[true, false, \"1e12345\"]", true },
        // What follows a minus sign is read as a digit, whatever it is.
        { "[-1, - 2, 3e-2, \"-x\"]", true },
        { "[-\"000000000000000000000\"]", false },
        { "[-x]", false },
    };
    for (const auto& [text, passes] : cases)
        EXPECT_EQ(ParseLimits::checkJson(text, 8).empty(), passes) << text;
}

TEST(ParseLimitsTest, XmlNestingIsCountedAsTheParserReadsTags)
{
    const std::vector<std::pair<juce::String, bool>> cases {
        { nested("<a>", "</a>", 8), true },
        { nested("<a>", "</a>", 9), false },
        { "<r>" + juce::String::repeatedString("<v name=\"x\" val=\"y\"/>", 100) + "</r>", true },
        { "<r a=\"/>\" b='</r>'>" + nested("<a>", "</a>", 8) + "</r>", false },   // quotes hide "/>" and "</"
        { "<r><!-- </r></r> -->" + nested("<a>", "</a>", 8) + "</r>", false },     // so does a comment
        { "<r><![CDATA[<a><a><a><a><a><a><a><a><a>]]></r>", true },                 // and CDATA holds no tags
        { "<?xml version=\"1.0\"?><r x=\"&amp;&lt;&#60;&#x3C;\">&quot;&apos;&gt;</r>", true },
        { "<!DOCTYPE r><r/>", false },
        { "<r>&a;</r>", false },
        { "<r>&#x</r>", false },
        { "<r a=\"&#x", false },
    };
    for (const auto& [text, passes] : cases)
        EXPECT_EQ(ParseLimits::checkXml(text, 8).empty(), passes) << text;
}

TEST(SafeFilesTest, ReadsASmallRegularFileOnly)
{
    PrivateHome home;
    const juce::File folder(home.path().string());
    const auto file = folder.getChildFile("small");
    ASSERT_TRUE(file.replaceWithText("12345678", false, false, nullptr));

    const auto read = SafeFiles::readSmallFile(file, 8);
    EXPECT_TRUE(read.isRead()) << read.problem;
    EXPECT_EQ(read.bytes.toString(), "12345678");
    EXPECT_EQ(SafeFiles::readSmallFile(file, 7).problem, "is larger than 7 bytes");
    const auto missing = SafeFiles::readSmallFile(folder.getChildFile("missing"), 8);
    EXPECT_FALSE(missing.exists);
    EXPECT_EQ(missing.problem, "");
    EXPECT_EQ(SafeFiles::readSmallFile(folder, 8).problem, "is not a regular file");
#if ! defined(_WIN32)
    // Opening a FIFO for reading would wait for a writer.
    const auto fifo = folder.getChildFile("fifo");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ(SafeFiles::readSmallFile(fifo, 8).problem, "is not a regular file");
#endif
}

TEST(SafeFilesTest, ReplacesAFileWholeOrNotAtAll)
{
    PrivateHome home;
    const juce::File folder(home.path().string());
    const auto file = folder.getChildFile("target.txt");
    EXPECT_EQ(SafeFiles::replaceAtomically(file, juce::String("first")), "");
    EXPECT_EQ(SafeFiles::replaceAtomically(file, juce::String("second, longer")), "");
    EXPECT_EQ(file.loadFileAsString(), "second, longer");
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);

    const auto problem = SafeFiles::replaceAtomically(folder.getChildFile("missing").getChildFile("x"), juce::String("x"));
    EXPECT_NE(problem.find("cannot create a file in"), std::string::npos) << problem;
    EXPECT_EQ(SafeFiles::describeSize(1024 * 1024), "1 MiB");
}
