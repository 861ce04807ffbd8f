// The schedule of the listed units' record reads, on a timer the test runs by hand: no network,
// no clock.

#include "control/UnitRecordReads.h"

#include "support/PrivateHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace
{
    struct Timers
    {
        struct Planned
        {
            std::chrono::milliseconds delay;
            std::function<void(UnitRecordReads&)> work;
        };
        std::vector<Planned> planned;

        UnitRecordReads::After after()
        {
            return [this](std::chrono::milliseconds delay, std::function<void(UnitRecordReads&)> work) {
                planned.push_back({ delay, std::move(work) });
            };
        }

        // Runs the timers planned so far (not those they plan), as their delays pass.
        void runPlanned(UnitRecordReads& reads)
        {
            auto due = std::move(planned);
            planned.clear();
            for (auto& entry : due)
                entry.work(reads);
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
    std::vector<std::string> read;
    RecordReadTimings sync;
    sync.readInterval = 30000ms;
    UnitRecordReads reads(sync, [&](const std::string& id) { read.push_back(id); }, timers.after());

    // Each unit's first read falls at a point of its own within the interval.
    std::set<std::chrono::milliseconds::rep> offsets;
    for (int n = 0; n < 20; ++n)
    {
        reads.linkStarted(unitId(n));
        ASSERT_EQ(timers.planned.size(), static_cast<size_t>(n + 1));
        const auto offset = timers.planned.back().delay;
        EXPECT_GE(offset.count(), 0);
        EXPECT_LE(offset, sync.readInterval);
        offsets.insert(offset.count());
    }
    EXPECT_GE(offsets.size(), 15u) << "the reads do not spread";
    EXPECT_TRUE(read.empty());

    // Due, each unit is read and its next read planned one interval later; a stopped link's
    // read does not happen.
    reads.linkStopped(unitId(3));
    timers.runPlanned(reads);
    EXPECT_EQ(read.size(), 19u);
    EXPECT_EQ(std::count(read.begin(), read.end(), unitId(3)), 0);
    ASSERT_EQ(timers.planned.size(), 19u);
    for (const auto& next : timers.planned)
        EXPECT_EQ(next.delay, sync.readInterval);
}

TEST(UnitRecordReadsTest, ALinkVerifiedAgainAfterALossIsReadAtOnceTheFirstVerificationIsNot)
{
    Timers timers;
    std::vector<std::string> read;
    RecordReadTimings sync;
    sync.regularReads = false;
    UnitRecordReads reads(sync, [&](const std::string& id) { read.push_back(id); }, timers.after());
    const auto id = unitId(9);
    reads.linkStarted(id);
    EXPECT_TRUE(timers.planned.empty()); // no regular reads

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
    UnitRecordReads reads({}, [](const std::string&) {}, timers.after());
    const auto listed = recordWithMac(0x09);
    auto renamed = listed;
    renamed.setUserName("FOH-Left");
    EXPECT_EQ(reads.answered(listed, renamed)->userName(), "FOH-Left");
    EXPECT_FALSE(reads.answered(listed, recordWithMac(0x0b)).has_value());
    EXPECT_FALSE(reads.answered(listed, std::nullopt).has_value());
    EXPECT_EQ(UnitRecordReads::anotherUnitAnswers("10.77.0.9"), "Another unit answers at 10.77.0.9");
}
