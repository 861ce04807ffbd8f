// A unit record names an address of its own (bytes 54 to 57). The program must reach the unit at
// the address that answered, never at the one the record names. Runs in an isolated namespace.

#include "base/AppIdentity.h"
#include "base/AppFolders.h"
#include "discovery/NetworkDiscovery.h"

#include "support/DiscoveryRequests.h"

#include "support/PrivateHome.h"
#include "support/SimulatedUnits.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace std::chrono_literals;

namespace
{
    int countLogLines(const juce::String& fragment)
    {
        const auto log = AppFolders::supportDirectory()
                             .getChildFile(juce::String(AppIdentity::applicationName) + ".log");
        juce::StringArray lines;
        log.readLines(lines);
        int count = 0;
        for (const auto& line : lines)
            count += line.contains(fragment) ? 1 : 0;
        return count;
    }
}

TEST(AnsweringAddressTest, RecordsCarryTheAddressThatAnsweredAndTheDifferenceIsLoggedOncePerScan)
{
    const PrivateHome home; // a log of this test's own

    UnitSimulator simulator;
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    config.recordIp = "10.77.1.50";
    auto unit = simulator.addUnit(config);
    simulator.start();

    NetworkDiscovery discovery;
    auto scan = [&] {
        ASSERT_TRUE(discovery.startScan({}));
        ASSERT_TRUE(eventually([&] { return discovery.isIdle(); }, 30s));
    };

    scan();
    auto units = discovery.getUnits();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(ipToString(units[0].ip()), "10.77.0.9");

    // The record of a rename names the other address too; it is taken with the answering one.
    ASSERT_TRUE(renameAndWait(discovery, "10.77.0.9", "Delay Tower", VantrelRVX16));
    units = discovery.getUnits();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].userName(), "Delay Tower");
    EXPECT_EQ(ipToString(units[0].ip()), "10.77.0.9");

    const juce::String entry = "Unit " + idOf(config) + " answered from 10.77.0.9 but its record names 10.77.1.50";
    EXPECT_EQ(countLogLines(entry), 1);

    scan();
    EXPECT_EQ(countLogLines(entry), 2);

    // A unit whose record agrees with its address is stored unchanged and not logged.
    UnitSimulator honest;
    const auto honestConfig = unitAt("10.77.0.10", VantrelRVX24, 0x0a);
    honest.addUnit(honestConfig);
    honest.start();
    ASSERT_TRUE(discoverAndWait(discovery, "10.77.0.10"));
    EXPECT_EQ(countLogLines(juce::String("Unit ") + idOf(honestConfig)), 0);

}
