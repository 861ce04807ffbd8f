// The schedule of the listed units' record reads, on timers and a clock the test runs by hand: no
// network.

#include "control/UnitRecordReads.h"

#include "support/ManualTimers.h"
#include "support/PrivateHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace
{
    // The timers and the clock, run by the test.
    struct Timers : ManualTimers<UnitRecordReads>
    {
        UnitRecordReads::After scheduler()
        {
            return [this](std::chrono::milliseconds delay, std::function<void(UnitRecordReads&)> work) {
                after(delay, std::move(work));
            };
        }
        UnitRecordReads::Clock clock()
        {
            return [this] { return now(); };
        }
    };

    std::string unitId(int n)
    {
        char text[32];
        std::snprintf(text, sizeof text, "00:1a:2b:3c:%02x:%02x", n / 256, n % 256);
        return text;
    }

    DiscoveredUnit recordWithMac(uint8_t last)
    {
        DiscoveredUnit record;
        record.setDeviceType(VantrelRVX16);
        record.setMac({ 0x00, 0x1a, 0x2b, 0x3c, 0x4d, last });
        record.setIp({ 10, 77, 0, 9 });
        return record;
    }
}

TEST(UnitRecordReadsTest, EachUnitIsReadAtAnOffsetOfItsOwnThenEveryIntervalUntilItsLinkStops)
{
    Timers timers;
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> read;
    RecordReadTimings sync;
    sync.readInterval = 30000ms;
    UnitRecordReads reads(
        sync, [&](const std::string& id) { read.emplace_back(id, timers.now()); }, timers.scheduler(), timers.clock());
    const auto start = timers.now();
    for (int n = 0; n < 20; ++n)
        reads.linkStarted(unitId(n));
    EXPECT_TRUE(read.empty());
    // One turn for all of them.
    EXPECT_EQ(timers.pending(), 1u);

    // Each unit is read first at a point of its own within the interval (a read comes up to one
    // turn late), so the reads spread; then every interval, until its link stops.
    const auto turn = 1000ms;
    timers.advance(reads, sync.readInterval + turn);
    const auto stoppedAt = timers.now();
    reads.linkStopped(unitId(3));
    timers.advance(reads, sync.readInterval);
    std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> byUnit;
    for (const auto& [id, at] : read)
        byUnit[id].push_back(at);
    ASSERT_EQ(byUnit.size(), 20u);
    std::set<std::chrono::steady_clock::time_point> firstReads;
    for (const auto& [id, times] : byUnit)
    {
        SCOPED_TRACE(id);
        firstReads.insert(times.front());
        EXPECT_LE(times.front() - start, sync.readInterval + turn);
        for (size_t k = 1; k < times.size(); ++k)
        {
            EXPECT_GE(times[k] - times[k - 1], sync.readInterval - turn);
            EXPECT_LE(times[k] - times[k - 1], sync.readInterval + turn);
        }
        if (id == unitId(3))
            EXPECT_LE(times.back(), stoppedAt);
        else
            EXPECT_GE(times.size(), 2u);
    }
    EXPECT_GE(firstReads.size(), 10u) << "the reads do not spread";
    EXPECT_LE(timers.pending(), 1u);

    // With every link stopped the turn stops too.
    for (int n = 0; n < 20; ++n)
        reads.linkStopped(unitId(n));
    timers.advance(reads, 2000ms);
    EXPECT_EQ(timers.pending(), 0u);
}

TEST(UnitRecordReadsTest, ALinkVerifiedAgainAfterALossIsReadAtOnceTheFirstVerificationIsNot)
{
    Timers timers;
    std::vector<std::string> read;
    RecordReadTimings sync;
    sync.regularReads = false;
    UnitRecordReads reads(sync, [&](const std::string& id) { read.push_back(id); }, timers.scheduler(), timers.clock());
    const auto id = unitId(9);
    reads.linkStarted(id);
    EXPECT_EQ(timers.pending(), 0u); // no regular reads

    reads.linkChanged(id, true); // follows the record that listed the unit
    reads.linkChanged(id, true); // told again while verified
    EXPECT_TRUE(read.empty());
    reads.linkChanged(id, false);
    reads.linkChanged(id, false);
    EXPECT_TRUE(read.empty());
    reads.linkChanged(id, true);
    EXPECT_EQ(read, std::vector<std::string> { id });

    // A new link (the unit moved) starts afresh: its first verification is not read again.
    reads.linkStopped(id);
    reads.linkStarted(id);
    reads.linkChanged(id, true);
    EXPECT_EQ(read.size(), 1u);
}

TEST(UnitRecordReadsTest, OnlyAnAnswerWithTheListedUnitsMacIsItsRecord)
{
    PrivateHome home; // another unit answering is logged: into this test's own log
    Timers timers;
    UnitRecordReads reads({}, [](const std::string&) {}, timers.scheduler(), timers.clock());
    const auto listed = recordWithMac(0x09);
    auto renamed = listed;
    renamed.setUserName("FOH-Left");
    EXPECT_EQ(reads.answered(listed, renamed)->userName(), "FOH-Left");
    EXPECT_FALSE(reads.answered(listed, recordWithMac(0x0b)).has_value());
    EXPECT_FALSE(reads.answered(listed, std::nullopt).has_value());
    EXPECT_EQ(UnitRecordReads::anotherUnitAnswers("10.77.0.9"), "Another unit answers at 10.77.0.9");
}
