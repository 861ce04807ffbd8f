// The simulator's unit settings: the durations of its faults.

#include "unitsim/UnitConfig.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace
{
    // A full configuration without durations, which the first test shows to parse. The tests
    // append ",key=value" to it, so the outcome depends on that one duration.
    const std::string base = "kind=2,ip=10.77.0.9,mac=00:1a:2b:3c:4d:5e";

    // Ties an option's key to the field it fills, so both tests run their cases over the same
    // three keys. The getter returns an optional, which keeps a duration of zero apart from one
    // that was not given.
    struct DurationKey
    {
        const char* key;
        std::function<std::optional<std::chrono::milliseconds>(const UnitConfig&)> field;
    };

    const DurationKey durationKeys[] = {
        { "silent-after", [](const UnitConfig& c) { return c.stopHeartbeatRepliesAfter; } },
        { "close-after", [](const UnitConfig& c) { return c.closeLinkAfter; } },
        { "reply-delay", [](const UnitConfig& c) { return c.discoveryReplyDelay; } },
    };
}

TEST(UnitConfig, DurationsAreSecondsFromZeroToADay)
{
    struct Case
    {
        const char* text;
        long long milliseconds;
    };
    // 86400 s is the longest duration accepted, the limit included. 1.0005 s is 1000.5 ms and must
    // come out as 1000, since the field holds whole milliseconds.
    const Case cases[] = {
        { "0", 0 }, { "2", 2000 }, { "0.5", 500 }, { ".25", 250 }, { "3.", 3000 },
        { "1.0005", 1000 }, { "86400", 86400000 }, { "007", 7000 },
    };
    for (const auto& key : durationKeys)
    {
        for (const auto& c : cases)
        {
            std::string error;
            const auto config = parseUnitConfig(base + "," + key.key + "=" + c.text, error);
            ASSERT_TRUE(config) << key.key << "=" << c.text << ": " << error;
            // Checked before the value is read: "0" must give a set duration of 0 ms, not an empty
            // optional.
            ASSERT_TRUE(key.field(*config)) << key.key << "=" << c.text;
            EXPECT_EQ(key.field(*config)->count(), c.milliseconds) << key.key << "=" << c.text;
        }
    }
}

TEST(UnitConfig, BadDurationsAreOneLineErrors)
{
    const std::string refused[] = {
        "nan", "NaN", "-nan", "inf", "-inf", "infinity", // not numbers, or not finite
        "-1", "-0", "-0.5", "+1",                        // signs
        "86400.001", "1e3", "1e999", "0x10", "0x1p3",     // out of range, exponents, hexadecimal
        "99999999999999999999", std::string(400, '9'),    // more than a day; more than a double holds
        "", ".", "1.2.3", " 1", "1 ", "1s", "one",
    };
    for (const auto& key : durationKeys)
    {
        for (const auto& text : refused)
        {
            std::string error;
            const auto config = parseUnitConfig(base + "," + key.key + "=" + text, error);
            EXPECT_FALSE(config) << key.key << "=" << text;
            // rfind from position 0 can match only at the start, so this is a prefix test. The
            // refused text must be quoted whole, even the 400 nines.
            EXPECT_EQ(error.rfind(std::string("bad ") + key.key + " '" + text + "'", 0), 0u) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        }
    }
}
