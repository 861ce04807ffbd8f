// The supervision rules in memory: which state each expected unit is in after a sequence of facts,
// and which alerts the changes give, in order.

#include "system/Supervision.h"

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;

namespace
{
    // subL and subR are the units the system expects; stray is in no system until a test adopts
    // it.
    constexpr auto subL = "00:1a:2b:3c:4d:09";
    constexpr auto subR = "00:1a:2b:3c:4d:0a";
    constexpr auto stray = "00:1a:2b:3c:4d:77";

    // The order matters: rows lists the expected units as they stand here, and a test below
    // removes the first one to drop Sub L.
    SystemModel twoSubs()
    {
        SystemModel system;
        SystemModel::Unit left;
        left.mac = subL;
        left.role = "Sub L";
        SystemModel::Unit right;
        right.mac = subR; // no role
        system.units = { left, right };
        return system;
    }

    // From here on the flags say, in order, whether the unit is listed, whether its link is
    // verified and whether it answers. The address comes last.
    Supervision::Facts connected(const char* ip) { return { true, true, true, ip }; }
    Supervision::Facts silent(const char* ip) { return { true, true, false, ip }; }
    Supervision::Facts linking(const char* ip) { return { true, false, true, ip }; }
    // These are the same facts as linking. The difference lies in what went before: without a
    // verified link they leave a unit linking while its grace lasts, but after a present unit's
    // link is gone they make it missing.
    Supervision::Facts lost(const char* ip) { return { true, false, true, ip }; }
    // The default facts stand for a unit that is no longer on the list.
    const Supervision::Facts gone {};

    // One step at a time offset from the start: facts of a unit, the first scan's end, a check.
    struct Step
    {
        // An offset and not a time point, so that the same value also gives the time each alert
        // must carry.
        std::chrono::milliseconds at;
        std::function<std::vector<Supervision::Alert>(Supervision&, Supervision::Clock::time_point)> act;
    };

    // Only the pointer to the MAC is captured, which holds because the callers pass the constants
    // above, whose text lasts for the whole program.
    Step facts(std::chrono::milliseconds at, const char* mac, Supervision::Facts known)
    {
        return { at, [mac, known](Supervision& s, Supervision::Clock::time_point now) { return s.update(mac, known, now); } };
    }
    // The end of the first scan gives no alerts itself, so an empty list stands in and the step
    // fits the common type. It starts the grace of 5 s for units not yet verified.
    Step scanEnds(std::chrono::milliseconds at)
    {
        return { at, [](Supervision& s, Supervision::Clock::time_point now) {
                    s.firstScanEnded(now);
                    return std::vector<Supervision::Alert> {};
                } };
    }
    // Time passing is noticed only through this call: a unit whose grace is over turns missing
    // when a check is made.
    Step check(std::chrono::milliseconds at)
    {
        return { at, [](Supervision& s, Supervision::Clock::time_point now) { return s.check(now); } };
    }

    using State = Supervision::State;
}

// Plays each sequence on a system of two units, but compares only Sub L's alerts and final state.
TEST(SupervisionTest, EachExpectedUnitsStateAndTheAlertsItsChangesGive)
{
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        State subLState;
        std::vector<std::string> alerts;
    };
    // With the first scan ending at 2 s, the grace lasts until 7 s. A check at 6999 ms still finds
    // the unit linking, and the one at 7 s makes it missing. Once missing, a unit that is listed
    // again gives no alert until its link is verified, and the text then names the address where
    // it came back.
    const std::vector<Case> cases {
        { "linked during the first scan: present, no alert",
          { facts(100ms, subL, linking("10.77.0.9")), facts(300ms, subL, connected("10.77.0.9")), scanEnds(2s), check(7s) },
          State::present, {} },
        { "listed, its link not verified within 5 s of the first scan's end: missing",
          { facts(100ms, subL, linking("10.77.0.9")), scanEnds(2s), check(6999ms), check(7s) },
          State::missing, { "Sub L (00:1a:2b:3c:4d:09) missing" } },
        { "never listed: linking while the grace lasts",
          { scanEnds(2s), check(5s) }, State::linking, {} },
        { "a verified link lost: missing at once, back when verified again",
          { facts(100ms, subL, connected("10.77.0.9")), scanEnds(2s), facts(60s, subL, lost("10.77.0.9")),
            facts(61s, subL, linking("10.77.0.9")), facts(90s, subL, connected("10.77.0.9")) },
          State::present, { "Sub L (00:1a:2b:3c:4d:09) missing", "Sub L back at 10.77.0.9" } },
        { "not answering over present, back when it answers",
          { facts(100ms, subL, connected("10.77.0.9")), scanEnds(2s), facts(30s, subL, silent("10.77.0.9")),
            facts(33s, subL, connected("10.77.0.9")) },
          State::present, { "Sub L (00:1a:2b:3c:4d:09) not answering", "Sub L back at 10.77.0.9" } },
        { "not answering, then its link lost: one alert each",
          { facts(100ms, subL, connected("10.77.0.9")), scanEnds(2s), facts(30s, subL, silent("10.77.0.9")),
            facts(34s, subL, lost("10.77.0.9")) },
          State::missing, { "Sub L (00:1a:2b:3c:4d:09) not answering", "Sub L (00:1a:2b:3c:4d:09) missing" } },
        { "missing, then listed at a new address and linked there",
          { scanEnds(2s), check(7s), facts(80s, subL, linking("10.77.0.19")), facts(81s, subL, connected("10.77.0.19")) },
          State::present, { "Sub L (00:1a:2b:3c:4d:09) missing", "Sub L back at 10.77.0.19" } },
        { "a missing unit that leaves the list again stays missing, no new alert",
          { scanEnds(2s), check(7s), facts(80s, subL, linking("10.77.0.9")), facts(82s, subL, gone) },
          State::missing, { "Sub L (00:1a:2b:3c:4d:09) missing" } },
        { "the same facts again change nothing",
          { facts(100ms, subL, connected("10.77.0.9")), scanEnds(2s), facts(30s, subL, silent("10.77.0.9")),
            facts(31s, subL, silent("10.77.0.9")), check(40s) },
          State::notAnswering, { "Sub L (00:1a:2b:3c:4d:09) not answering" } },
    };
    for (const auto& c : cases)
    {
        // Names the case in each failure below, since the checks inside the loops do not say which
        // sequence they belong to.
        SCOPED_TRACE(c.what);
        Supervision supervision;
        supervision.setSystem(twoSubs());
        // The clock's zero point serves as the start; only differences from it matter.
        const Supervision::Clock::time_point start {};
        std::vector<std::string> told;
        // Sub R is expected too and gets no facts in these cases, so it goes missing with alerts
        // of its own. The filter on the MAC keeps those out of the comparison.
        for (const auto& step : c.steps)
            for (const auto& alert : step.act(supervision, start + step.at))
                if (alert.mac == subL)
                {
                    // An alert carries the time handed to the step, not one read from a real
                    // clock.
                    EXPECT_EQ(alert.at, start + step.at);
                    told.push_back(alert.text());
                }
        EXPECT_EQ(supervision.stateOf(subL), c.subLState);
        EXPECT_EQ(told, c.alerts);
    }
}

// Follows one supervision through a scan, a check and a change of the system, with a unit that has
// no role and one that nobody expects.
TEST(SupervisionTest, UnitsWithoutARoleUnexpectedUnitsAndTheNextCheck)
{
    Supervision supervision;
    supervision.setSystem(twoSubs());
    const Supervision::Clock::time_point start {};
    EXPECT_FALSE(supervision.nextCheck()); // no grace before the first scan ends

    // Sub L is verified before the scan ends and needs no grace. The stray unit is taken in
    // without an alert, because alerts are about expected units.
    supervision.update(subL, connected("10.77.0.9"), start + 1s);
    EXPECT_TRUE(supervision.update(stray, connected("10.77.0.50"), start + 1s).empty());
    supervision.firstScanEnded(start + 2s);
    // The end of the scan at 2 s plus the grace of 5 s.
    EXPECT_EQ(supervision.nextCheck(), start + 7s); // the unit at .0a is still linking

    // A unit without a role is named by its MAC.
    const auto alerts = supervision.check(start + 7s);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text(), "00:1a:2b:3c:4d:0a missing");
    // This unit was never listed, so there is no address to give.
    EXPECT_EQ(alerts[0].ip, "");
    // No unit is linking any more, so there is no time at which a check would change something.
    EXPECT_FALSE(supervision.nextCheck());

    // Expected units come first, in the system's order, and unexpected ones after them.
    const auto rows = supervision.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].mac, subL);
    EXPECT_EQ(rows[0].state, State::present);
    EXPECT_EQ(rows[1].mac, subR);
    EXPECT_EQ(rows[1].state, State::missing);
    EXPECT_EQ(rows[2].mac, stray);
    EXPECT_EQ(rows[2].state, State::unexpected);
    EXPECT_EQ(rows[2].ip, "10.77.0.50");

    // The stray unit adopted: expected from now on, present without an alert; one no longer
    // expected while listed becomes unexpected; an unexpected unit leaving the list is forgotten.
    auto system = twoSubs();
    system.units.erase(system.units.begin()); // Sub L no longer expected
    SystemModel::Unit adopted;
    adopted.mac = stray;
    adopted.role = "Front fill";
    system.units.push_back(adopted);
    // The facts gathered so far survive a new system and are judged against it. The stray unit,
    // already verified, is present at once, while Sub L, still listed, turns unexpected.
    supervision.setSystem(system);
    EXPECT_TRUE(supervision.check(start + 10s).empty());
    EXPECT_EQ(supervision.stateOf(stray), State::present);
    EXPECT_EQ(supervision.stateOf(subL), State::unexpected);
    EXPECT_TRUE(supervision.update(subL, gone, start + 11s).empty());
    // An empty result means the unit is not known at all, which is different from missing: only an
    // expected unit can be missing.
    EXPECT_FALSE(supervision.stateOf(subL));
    // The std::string makes this a comparison of the text, even if describe gives a plain
    // character pointer.
    EXPECT_EQ(Supervision::describe(State::notAnswering), std::string("not answering"));
}
