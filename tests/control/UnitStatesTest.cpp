// What a change's caller learns of its write's confirmation, and what goes out again when a unit
// answers again: UnitStates on its own, with a host that keeps what is sent and the timers, and
// the unit's reports handed in by the test in the order the unit would send them.

#include "control/UnitStates.h"

#include "base/AppFolders.h"
#include "base/AppIdentity.h"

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
        std::vector<std::pair<std::chrono::milliseconds, std::function<void(UnitStates&)>>> timers;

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
            timers.emplace_back(delay, std::move(work));
        }
        std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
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

    UnitStateSync directSync()
    {
        UnitStateSync sync;
        sync.regularReads = false;
        sync.confirmDelay = 0ms;  // any request after a write may confirm it: the test orders them
        sync.confirmWait = 3600s; // time runs out only when the test runs the timers that long
        return sync;
    }

    // One unit's states on a link of their own, and the outcomes its changes' callers learnt.
    struct Rig
    {
        Rig()
        {
            host.unit.linkChanged(true);
            states.linkChanged(host.unit);
            report(open); // the link's first read
        }

        // The unit answers its oldest request not answered yet.
        void report(const ControlState& state)
        {
            if (const auto passed = gate->admit(id, state))
                states.reportArrived(id, *passed);
        }

        // Runs the timers of at most `upTo`, and those they start, as time passing would.
        void runTimers(std::chrono::milliseconds upTo)
        {
            for (;;)
            {
                const auto due = std::find_if(host.timers.begin(), host.timers.end(), [&](const auto& t) { return t.first <= upTo; });
                if (due == host.timers.end())
                    return;
                auto work = std::move(due->second);
                host.timers.erase(due);
                work(states);
            }
        }

        // A change whose outcomes are kept; its read is answered with `truth`.
        void changeFrom(const ControlState& truth, StateChange change)
        {
            states.change(id, std::move(change), [this](ChangeOutcome outcome) { outcomes.push_back(outcome); });
            report(truth);
        }

        RecordingHost host;
        std::shared_ptr<ReportGate> gate = std::make_shared<ReportGate>();
        UnitStates states { host, directSync(), gate };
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
