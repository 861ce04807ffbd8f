// The rule for an address typed to reach a unit beyond the swept networks.

#include "control/UnitAddress.h"

#include <gtest/gtest.h>

namespace
{
    // Stands in for this computer's own addresses. Both appear in the table as refused.
    const std::vector<std::string> own { "192.168.1.10", "10.77.0.1" };

    struct Row
    {
        const char* typed;
        // Only the start of the message is compared, so the wording after it may change freely.
        const char* problemStart; // empty: accepted
    };
}

TEST(UnitAddress, AcceptsAUnitsHostAddressAndRefusesEverythingElseWithAReason)
{
    // Rows sit on the edges of the ranges: 223 is accepted, 224 and 239 are multicast, 240 is
    // reserved. All of 127.x counts as this computer without being listed in own. No netmask is
    // passed in, so a last part of 0 or 255 is refused from the address alone.
    const Row table[] {
        { "10.77.1.5", "" },
        { " 192.168.2.20 ", "" },
        { "010.77.0.9", "" },
        { "223.1.1.1", "" },
        { "", "Type the unit's IPv4 address" },
        { "   ", "Type the unit's IPv4 address" },
        { "stage-left", "'stage-left' is not an IPv4 address" },
        { "10.77.1", "'10.77.1' is not an IPv4 address" },
        { "10.77.1.5.6", "'10.77.1.5.6' is not an IPv4 address" },
        { "10.77.1.256", "'10.77.1.256' is not an IPv4 address" },
        { "10.77.1.5:51000", "'10.77.1.5:51000' is not an IPv4 address" },
        { "-1.2.3.4", "'-1.2.3.4' is not an IPv4 address" },
        { "192.168.1.10", "192.168.1.10 is this computer" },
        { "10.77.0.1", "10.77.0.1 is this computer" },
        { "127.0.0.1", "127.0.0.1 is this computer" },
        { "127.0.0.5", "127.0.0.5 is this computer" },
        { "0.0.0.0", "0.0.0.0 is not a host address" },
        { "0.1.2.3", "0.1.2.3 is not a host address" },
        { "255.255.255.255", "255.255.255.255 is the broadcast address," },
        { "224.0.0.1", "224.0.0.1 is a multicast address" },
        { "239.255.255.250", "239.255.255.250 is a multicast address" },
        { "240.0.0.1", "240.0.0.1 is a reserved address" },
        { "10.77.1.0", "10.77.1.0 is the address of a network" },
        { "10.77.1.255", "10.77.1.255 is the broadcast address of a network" },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.typed);
        const auto problem = UnitAddress::problemWith(row.typed, own);
        // Accepted rows need an exact comparison, because every message starts with the empty
        // string and a prefix check would pass on any refusal.
        if (*row.problemStart == '\0')
            EXPECT_EQ(problem, "");
        else
            EXPECT_EQ(problem.rfind(row.problemStart, 0), 0u) << problem;
    }
}

TEST(UnitAddress, TheCanonicalTextIsWhatIsAskedAndRemembered)
{
    // Leading zeros are dropped and the digits read as decimal: 010 is 10, not octal 8, and 077 is
    // 77.
    EXPECT_EQ(UnitAddress::canonical(" 010.077.1.005 "), "10.77.1.5");
    EXPECT_EQ(UnitAddress::canonical("10.77.1.5"), "10.77.1.5");
    // Text that is no address gives an empty string.
    EXPECT_EQ(UnitAddress::canonical("nonsense"), "");
}
