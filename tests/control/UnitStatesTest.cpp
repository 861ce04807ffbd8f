// The state logic in memory: what a report does (one older than our write, a stale read, a
// crossing write, an outside change), what a change's caller learns of its write's confirmation,
// and what goes out again when a unit answers again. UnitStates on its own, with a host that keeps
// what is sent and runs the timers on a clock of its own, and the unit's reports handed in by the
// test in the order the unit would send them.

#include "control/UnitStates.h"

#include "base/AppFolders.h"
#include "base/AppIdentity.h"

#include "support/ManualTimers.h"
#include "support/PrivateHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace std::chrono_literals;

namespace
{
    DiscoveredUnit stageLeft()
    {
        DiscoveredUnit record;
        record.setDeviceType(VantrelRVX16);
        record.setMac({ 0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x09 });
        record.setIp({ 10, 77, 0, 9 });
        record.setUserName("Stage Left");
        return record;
    }

    struct RecordingHost : UnitStates::Host
    {
        Unit unit { stageLeft() };
        std::vector<LinkMessage> sent;
        ManualTimers<UnitStates> timers;

        Unit* listedUnit(const std::string& unitId) override { return unitId == unit.id() ? &unit : nullptr; }
        bool isSelected(const Unit&) const override { return true; }
        bool canReach(const Unit&) const override { return true; }
        bool sendToUnit(const Unit&, const LinkMessage& message) override
        {
            sent.push_back(message);
            return true;
        }
        void after(std::chrono::milliseconds delay, std::function<void(UnitStates&)> work) override
        {
            timers.after(delay, std::move(work));
        }
        std::chrono::steady_clock::time_point now() const override { return timers.now(); }
        void shownStateChanged() override {}

        void unitStateChanged(const std::string&, bool) override {}

        // The unit stops answering on its link, or answers again.
        void setAnswering(UnitStates& states, bool answering)
        {
            if (unit.answeringChanged(answering))
                states.answeringChanged(unit);
        }

        std::vector<ControlState> writes() const
        {
            std::vector<ControlState> states;
            for (const auto& message : sent)
                if (message.state)
                    states.push_back(*message.state);
            return states;
        }
        size_t statusRequests() const
        {
            return static_cast<size_t>(std::count_if(sent.begin(), sent.end(), [](const LinkMessage& m) { return ! m.state; }));
        }
    };

    StateTimings directSync()
    {
        StateTimings sync;
        sync.regularReads = false;
        sync.confirmDelay = 0ms;  // any request after a write may confirm it: the test orders them
        sync.confirmWait = 3600s; // time runs out only when the test runs the timers that long
        return sync;
    }

    // One unit's states on a link of their own, and the outcomes its changes' callers learnt.
    struct Rig
    {
        explicit Rig(StateTimings sync = directSync(), bool known = true) : states(host, sync, gate)
        {
            host.unit.linkChanged(true);
            states.linkChanged(host.unit);
            if (known)
                report(open); // the link's first read
        }

        // The unit answers its oldest request not answered yet; the report reaches the owner's
        // thread `waited` after it arrived.
        void report(const ControlState& state, std::chrono::milliseconds waited = 0ms)
        {
            if (auto passed = gate->admit(id, state))
            {
                passed->arrived = host.timers.now() - waited;
                states.reportArrived(id, *passed);
            }
        }

        // Time passes by `by` (runTimers(0ms): what is due now runs).
        void runTimers(std::chrono::milliseconds by) { host.timers.advance(states, by); }

        // A change whose outcomes are kept; its read is answered with `truth`.
        void changeFrom(const ControlState& truth, StateChange change)
        {
            states.change(id, std::move(change), [this](ChangeOutcome outcome) { outcomes.push_back(outcome); });
            report(truth);
        }

        RecordingHost host;
        std::shared_ptr<ReportGate> gate = std::make_shared<ReportGate>();
        UnitStates states;
        const std::string id = host.unit.id();
        const ControlState open = [] {
            ControlState state;
            state.channels = 16; // an RVX16's
            return state;
        }();
        std::vector<ChangeOutcome> outcomes;
    };

    class UnitStatesTest : public ::testing::Test
    {
    protected:
        void SetUp() override { logStart = logText().size(); } // under Wine the log is shared by the whole run

        std::string logText() const
        {
            const auto log = AppFolders::supportDirectory().getChildFile(juce::String(AppIdentity::applicationName) + ".log");
            return log.loadFileAsString().toStdString().substr(logStart);
        }

        PrivateHome home;
        size_t logStart = 0;
    };

    ControlState muted3(ControlState state) { return state.withMute(3, true); }
}

TEST_F(UnitStatesTest, AChangeIsDoneOnlyWhenItsConfirmationShowsItInTime)
{
    struct Case
    {
        const char* what;
        std::function<void(Rig&)> afterTheWrite;
        ChangeOutcome learnt;
        size_t writes;
        bool blamed; // the log says another controller changed channel 3
    };
    const std::vector<Case> cases {
        { "its confirmation shows it",
          [](Rig& r) {
              r.runTimers(0ms); // the confirmation is asked
              r.report(muted3(r.open));
          },
          ChangeOutcome::sent, 1, false },
        { "no confirmation in time", [](Rig& r) { r.runTimers(3600s); }, ChangeOutcome::notConfirmed, 1, false },
        { "the unit stops answering before its confirmation",
          [](Rig& r) {
              r.runTimers(0ms);
              r.host.setAnswering(r.states, false);
          },
          ChangeOutcome::notConfirmed, 1, false },
        { "its confirmation shows it undone, its re-send's shows it",
          [](Rig& r) {
              r.runTimers(0ms);
              r.report(r.open);
              r.runTimers(0ms);
              r.report(muted3(r.open));
          },
          ChangeOutcome::sent, 2, false },
        { "its confirmation and its re-send's show it undone",
          [](Rig& r) {
              r.runTimers(0ms);
              r.report(r.open);
              r.runTimers(0ms);
              r.report(r.open);
          },
          ChangeOutcome::notConfirmed, 2, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto logBefore = logText().size();
        Rig rig;
        rig.changeFrom(rig.open, muted3);
        ASSERT_EQ(rig.host.writes().size(), 1u);
        EXPECT_TRUE(rig.outcomes.empty()) << "told before its confirmation";
        c.afterTheWrite(rig);
        rig.runTimers(3600s); // nothing is told twice
        EXPECT_EQ(rig.outcomes, std::vector<ChangeOutcome> { c.learnt });
        EXPECT_EQ(rig.host.writes().size(), c.writes);
        const bool blamed = logText().find("channel 3 changed from outside", logBefore) != std::string::npos;
        EXPECT_EQ(blamed, c.blamed) << logText();
    }
}

TEST_F(UnitStatesTest, AChangeWrittenToAUnitNotAnsweringIsNotConfirmedAtOnce)
{
    Rig rig;
    rig.host.setAnswering(rig.states, false);
    rig.changeFrom(rig.open, muted3);
    ASSERT_EQ(rig.host.writes().size(), 1u);
    EXPECT_EQ(rig.outcomes, std::vector<ChangeOutcome> { ChangeOutcome::notConfirmed });
    // Its confirmation coming later tells nothing more.
    rig.runTimers(0ms);
    rig.report(muted3(rig.open));
    rig.runTimers(3600s);
    EXPECT_EQ(rig.outcomes.size(), 1u);

    std::optional<ChangeOutcome> replaced;
    rig.states.replace(rig.id, rig.open, [&](ChangeOutcome outcome) { replaced = outcome; });
    EXPECT_EQ(replaced, ChangeOutcome::notConfirmed);
}

TEST_F(UnitStatesTest, AnsweringAgainSendsOnceMoreOnlyWhatDidNotTakeAndBlamesNobody)
{
    struct Case
    {
        const char* what;
        bool channel3Took; // what the unit shows once it answers again
        size_t writes;     // in all: the change, its re-send, and any sent on answering again
    };
    const Case cases[] {
        { "it did not take", false, 3 },
        { "it took late", true, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rig rig;
        auto& host = rig.host;

        // Channel 3 and -10 dB; another controller's older write undoes channel 3, so it is sent
        // once more, and then the unit stops answering.
        rig.changeFrom(rig.open, [](const ControlState& s) { return s.withMute(3, true).withAttenuationDb(-10.0); });
        const auto atTen = rig.open.withAttenuationDb(-10.0);
        rig.runTimers(0ms);
        rig.report(atTen);
        ASSERT_EQ(host.writes().size(), 2u);
        rig.runTimers(0ms); // the re-send's confirmation is asked
        host.setAnswering(rig.states, false);
        EXPECT_EQ(rig.outcomes, std::vector<ChangeOutcome> { ChangeOutcome::notConfirmed });

        // The re-send's confirmation comes late and does not show it: not someone else's change.
        rig.report(atTen);
        EXPECT_EQ(host.writes().size(), 2u);

        // Answering again: read first; meanwhile another controller muted channel 9, which stays.
        const auto requests = host.statusRequests();
        host.setAnswering(rig.states, true);
        ASSERT_EQ(host.statusRequests(), requests + 1);
        const auto now = atTen.withMute(9, true).withMute(3, c.channel3Took);
        rig.report(now);
        ASSERT_EQ(host.writes().size(), c.writes);
        if (! c.channel3Took)
        {
            EXPECT_EQ(host.writes().back(), now.withMute(3, true));
            rig.runTimers(0ms);
            rig.report(now.withMute(3, true));
        }
        // Once is all: answering again once more sends nothing.
        rig.states.answeringChanged(host.unit);
        EXPECT_EQ(host.statusRequests(), requests + (c.channel3Took ? 1 : 2));
        EXPECT_EQ(host.writes().size(), c.writes);
    }
    EXPECT_EQ(logText().find("changed from outside"), std::string::npos) << logText();
}

TEST_F(UnitStatesTest, WhatAReportDoesOnTheTimingsInUse)
{
    // The timings the program uses: a read waits 250 ms, a report that waited over 5 ms for this
    // thread is stale, a write's confirmation is asked 50 ms after it and is due within 1 s, and a
    // change to a unit of no known state waits 2 s.
    StateTimings timed;
    timed.regularReads = false;
    const auto open = Rig().open;
    const auto change = [](Rig& r, StateChange c) {
        r.states.change(r.id, std::move(c), [&r](ChangeOutcome outcome) { r.outcomes.push_back(outcome); });
    };
    struct Case
    {
        const char* what;
        bool known; // the link's first read was answered
        std::function<void(Rig&)> steps;
        std::vector<ControlState> writes;
        std::vector<ChangeOutcome> learnt;
        std::optional<ControlState> knownAfter;
        const char* logged; // a line the log must hold, or nullptr: no change from outside
        size_t statusRequests;
    };
    const std::vector<Case> cases {
        { "a report older than our write is not taken for the truth", true,
          [&](Rig& r) {
              change(r, muted3);
              r.states.requestStatus(r.host.unit); // a Refresh queued before the write
              r.report(open);                      // the read: the write goes out
              r.report(open);                      // the Refresh's: the unit before the write
              EXPECT_TRUE(r.states.shownState().isMuted(3));
              r.runTimers(50ms);
              r.report(muted3(open));
          },
          { muted3(open) }, { ChangeOutcome::sent }, muted3(open), nullptr, 4 },
        { "a read whose report waited for this thread is read once more", true,
          [&](Rig& r) {
              change(r, muted3);
              r.report(open, 6ms);
              EXPECT_TRUE(r.host.writes().empty());
              r.report(open.withMute(5, true), 6ms); // another controller muted 5 meanwhile
              r.runTimers(50ms);
              r.report(muted3(open).withMute(5, true));
          },
          { muted3(open).withMute(5, true) }, { ChangeOutcome::sent }, muted3(open).withMute(5, true), nullptr, 4 },
        { "a write from an older state landing after ours is undone once, keeping its own change", true,
          [&](Rig& r) {
              change(r, muted3);
              r.report(open);
              r.runTimers(50ms);
              r.report(open.withMute(9, true));
              r.runTimers(50ms);
              r.report(muted3(open).withMute(9, true));
          },
          { muted3(open), muted3(open).withMute(9, true) }, { ChangeOutcome::sent }, muted3(open).withMute(9, true),
          nullptr, 4 },
        { "a unit that never shows it: sent once more, then its reports are the truth", true,
          [&](Rig& r) {
              change(r, muted3);
              r.report(open);
              r.runTimers(50ms);
              r.report(open);
              r.runTimers(50ms);
              r.report(open);
              r.states.requestStatus(r.host.unit);
              r.report(open);
              EXPECT_FALSE(r.states.shownState().isMuted(3));
          },
          { muted3(open), muted3(open) }, { ChangeOutcome::notConfirmed }, open, "channel 3 changed from outside", 5 },
        { "a control of ours changed later by someone else is logged, and stays theirs", true,
          [&](Rig& r) {
              change(r, muted3);
              r.report(open);
              r.runTimers(50ms);
              r.report(muted3(open));
              r.states.requestStatus(r.host.unit);
              r.report(open);
              EXPECT_FALSE(r.states.shownState().isMuted(3));
          },
          { muted3(open) }, { ChangeOutcome::sent }, open, "Unit Stage Left (10.77.0.9): channel 3 changed from outside", 4 },
        { "without a report in 250 ms the change goes onto the last known state", true,
          [&](Rig& r) {
              change(r, muted3);
              r.runTimers(249ms);
              EXPECT_TRUE(r.host.writes().empty());
              r.runTimers(1ms);
          },
          { muted3(open) }, { ChangeOutcome::notConfirmed }, muted3(open),
          "No status report from Stage Left (10.77.0.9) within 250 ms: the change was applied to its last known state", 3 },
        { "without any known state a change waits 2 s, then is refused and no longer shown", false,
          [&](Rig& r) {
              change(r, muted3);
              EXPECT_TRUE(r.states.shownState().isMuted(3)); // shown while it waits
              r.runTimers(1999ms);
              EXPECT_TRUE(r.outcomes.empty());
              r.runTimers(1ms);
              EXPECT_FALSE(r.states.shownState().isMuted(3));
          },
          {}, { ChangeOutcome::stateUnknown }, std::nullopt, nullptr, 2 },
        { "a confirmation within 1 s of the write is in time", true,
          [&](Rig& r) {
              change(r, muted3);
              r.report(open);
              r.runTimers(999ms);
              r.report(muted3(open));
          },
          { muted3(open) }, { ChangeOutcome::sent }, muted3(open), nullptr, 3 },
        { "a confirmation 1 s after the write or later is not, and tells nothing more", true,
          [&](Rig& r) {
              change(r, muted3);
              r.report(open);
              r.runTimers(1000ms);
              r.report(muted3(open));
          },
          { muted3(open) }, { ChangeOutcome::notConfirmed }, muted3(open), nullptr, 3 },
        { "changes made during the read leave as one state", true,
          [&](Rig& r) {
              change(r, muted3);
              change(r, [](const ControlState& s) { return s.withMute(4, true); });
              change(r, [](const ControlState& s) { return s.withAttenuationDb(-10.0); });
              r.report(open);
              r.runTimers(50ms);
              r.report(muted3(open).withMute(4, true).withAttenuationDb(-10.0));
          },
          { muted3(open).withMute(4, true).withAttenuationDb(-10.0) },
          { ChangeOutcome::sent, ChangeOutcome::sent, ChangeOutcome::sent },
          muted3(open).withMute(4, true).withAttenuationDb(-10.0), nullptr, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto logBefore = logText().size();
        Rig rig(timed, c.known);
        c.steps(rig);
        rig.runTimers(3600s); // nothing is told twice, nothing more goes out
        EXPECT_EQ(rig.host.writes(), c.writes);
        EXPECT_EQ(rig.outcomes, c.learnt);
        EXPECT_EQ(rig.host.unit.knownState(), c.knownAfter);
        EXPECT_EQ(rig.host.statusRequests(), c.statusRequests);
        const auto log = logText().substr(std::min(logBefore, logText().size()));
        if (c.logged != nullptr)
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("changed from outside"), std::string::npos) << log;
    }
}
