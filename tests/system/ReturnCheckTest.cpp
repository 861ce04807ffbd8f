// Whether a unit came back different, in memory: each sequence of reports and choices, and what
// the check makes of each step; and how a difference reads to the operator.

#include "system/ReturnCheck.h"
#include "system/StateDifference.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    constexpr auto subL = "00:1a:2b:3c:4d:09";
    using Outcome = ReturnCheck::Outcome;

    // Builds a 16-channel state from channel numbers counted from 1 and an attenuation code in
    // steps of 0.5 dB. Code 24 is therefore -12.0 dB, and the default code 0 is 0.0 dB.
    ControlState state16(std::vector<int> muted, uint8_t attenuationCode = 0)
    {
        ControlState state;
        state.channels = 16;
        for (const auto channel : muted)
            state = state.withMute(channel, true);
        return state.withAttenuationCode(attenuationCode);
    }
    // The two states differ in both mutes and attenuation, so neither can pass for the other in
    // the sequences below.
    const auto quiet = state16({ 1, 2, 3, 4 }, 24); // -12 dB
    const auto loud = state16({});

    // A step and what it must give: a report's outcome, or a choice's success.
    struct Step
    {
        // Outcomes and yes-or-no results are both turned into an int, so that one loop can run and
        // compare every kind of step.
        std::function<int(ReturnCheck&)> act;
        int expected;
    };
    // The state is captured by value because the step runs later, when the table's temporaries are
    // gone. firstOnLink marks the first report after a link comes up, the one that can show a unit
    // coming back different.
    Step report(const ControlState& state, bool firstOnLink, Outcome outcome)
    {
        return { [state, firstOnLink](ReturnCheck& check) {
                    return static_cast<int>(check.reported(subL, VantrelRVX16, state, firstOnLink));
                },
                 static_cast<int>(outcome) };
    }
    // Only whether restore gives something is compared, not the state it gives.
    Step restores(bool any)
    {
        return { [](ReturnCheck& check) { return check.restore(subL).has_value() ? 1 : 0; }, any ? 1 : 0 };
    }
    Step keeps(const ControlState& now, bool any)
    {
        return { [now](ReturnCheck& check) { return check.keep(subL, now) ? 1 : 0; }, any ? 1 : 0 };
    }
    // Hands over a state as if read from an earlier run's file. The step gives 0 and expects 0, so
    // it proves nothing by itself; its effect shows in the outcomes of the reports around it.
    Step earlierRun(const ControlState& state)
    {
        return { [state](ReturnCheck& check) {
                    KnownStates file;
                    file.units[subL] = { VantrelRVX16, state };
                    check.takeEarlierStates(file);
                    return 0;
                },
                 0 };
    }

    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        bool waitsAtEnd;
        std::optional<ControlState> knownAtEnd;
        // Looked at only if the unit still waits at the end, so cases that end without a wait can
        // leave it out.
        bool sinceEarlierRun = false;
    };
}

// Runs each sequence against one unit and checks every step, then what is known and whether the
// unit still waits.
TEST(ReturnCheckTest, EachSequenceOfReportsAndChoices)
{
    // In the restore case, quiet is known and loud comes back, so the unit waits. Asking for the
    // restore does not end that: loud reported again is unchanged, and only quiet gives endedWait.
    // After that loud is an ordinary change and is recorded, which is why loud is known at the
    // end.
    const std::vector<Case> cases {
        { "the first report is known at once, a change on the link too",
          { report(quiet, true, Outcome::recorded), report(loud, false, Outcome::recorded),
            report(loud, false, Outcome::unchanged) },
          false, loud },
        { "back with the same state: nothing to say",
          { report(quiet, true, Outcome::recorded), report(quiet, true, Outcome::unchanged) }, false, quiet },
        { "back with another state: it waits, its reports change nothing known",
          { report(quiet, true, Outcome::recorded), report(loud, true, Outcome::cameBackDifferent),
            report(state16({ 5 }), false, Outcome::unchanged), report(loud, true, Outcome::unchanged) },
          true, quiet },
        { "restore: it waits until a report shows the known state",
          { report(quiet, true, Outcome::recorded), report(loud, true, Outcome::cameBackDifferent), restores(true),
            report(loud, false, Outcome::unchanged), report(quiet, false, Outcome::endedWait),
            report(loud, false, Outcome::recorded) },
          false, loud },
        { "keep: the unit's state is the known one",
          { report(quiet, true, Outcome::recorded), report(loud, true, Outcome::cameBackDifferent), keeps(loud, true),
            report(loud, true, Outcome::unchanged) },
          false, loud },
        { "no choice without a wait",
          { restores(false), keeps(loud, false), report(quiet, true, Outcome::recorded), restores(false) }, false, quiet },
        { "an earlier run's state is compared, and says so",
          { earlierRun(quiet), report(loud, true, Outcome::cameBackDifferent) }, true, quiet, true },
        { "an earlier run's state the unit still has becomes this run's",
          { earlierRun(quiet), report(quiet, true, Outcome::unchanged), report(loud, false, Outcome::recorded),
            report(quiet, true, Outcome::cameBackDifferent) },
          true, loud, false },
        { "this run's state is kept over an earlier run's",
          { report(quiet, true, Outcome::recorded), earlierRun(loud), report(loud, true, Outcome::cameBackDifferent) },
          true, quiet, false },
    };
    for (const auto& c : cases)
    {
        // Each case starts with a new check, since what is known and what waits would otherwise
        // carry over into the next one.
        ReturnCheck check;
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(c.steps[i].act(check), c.steps[i].expected) << c.what << ", step " << i + 1;
        // This iterator is compared with the end of later awaiting() calls, which is valid only as
        // long as awaiting() refers to one and the same container.
        const auto waiting = check.awaiting().find(subL);
        EXPECT_EQ(waiting != check.awaiting().end(), c.waitsAtEnd) << c.what;
        const auto known = check.known(subL);
        // Reduced to the state alone, so a unit that is not known compares equal to an empty
        // knownAtEnd.
        EXPECT_EQ(known ? std::optional<ControlState>(known->state) : std::nullopt, c.knownAtEnd) << c.what;
        if (waiting != check.awaiting().end())
        {
            EXPECT_EQ(waiting->second.sinceEarlierRun, c.sinceEarlierRun) << c.what;
        }
    }
}

// Covers the two ways in which known states change without a report: taking up a file that another
// program wrote, and moving a state to a replacement unit.
TEST(ReturnCheckTest, TheStateFileTakenUpAndASwapMoveTheKnownStates)
{
    ReturnCheck check;
    // Two first reports with different states put the unit into the wait that the file has to end.
    check.reported(subL, VantrelRVX16, quiet, true);
    check.reported(subL, VantrelRVX16, loud, true);
    ASSERT_EQ(check.awaiting().size(), 1u);

    // rvx-remote kept the unit's state: the file's state is known, and the unit that shows it
    // waits no longer; a MAC this run has not written yet keeps its own.
    KnownStates file;
    file.units[subL] = { VantrelRVX16, loud };
    file.units["00:1a:2b:3c:4d:0a"] = { VantrelRVX16, quiet };
    check.reported("00:1a:2b:3c:4d:0a", VantrelRVX16, loud, true);
    // The second argument lists the MACs whose own state is not written yet, the third what units
    // show now. subL shows loud, as the file says, so its wait ends. The unit at 0a is in the
    // list, so its loud stays although the file says quiet.
    const auto ended = check.takeStatesFromFile(file, { "00:1a:2b:3c:4d:0a" }, { { subL, loud } });
    EXPECT_EQ(ended, std::vector<std::string> { subL });
    EXPECT_TRUE(check.awaiting().empty());
    EXPECT_EQ(check.known(subL)->state, loud);
    EXPECT_EQ(check.known("00:1a:2b:3c:4d:0a")->state, loud);

    // A swap: the new unit takes the known state, the old one is forgotten.
    check.moveKnown(subL, "00:1a:2b:3c:4d:55");
    // The state moves and is not copied: the old MAC knows nothing afterwards, so that unit's next
    // first report has nothing to be compared with.
    EXPECT_FALSE(check.known(subL));
    EXPECT_EQ(check.known("00:1a:2b:3c:4d:55")->state, loud);
    // A known state of another kind is no other unit's state to compare with.
    EXPECT_EQ(check.reported("00:1a:2b:3c:4d:55", VantrelRVX24, quiet.limitedTo(24), true), Outcome::recorded);
}

// Checks the text for a difference, from the state that was known to the one seen now.
TEST(ReturnCheckTest, ADifferenceInTheOperatorsWords)
{
    // Unmuted channels come before muted ones, and neighbours are joined, even just two. From 1,
    // 2, 5, 7, 8, 9 to 3, 16 the first group reads 1-2, 5, 7-9. The attenuation is named only if
    // it changed, and equal states give an empty text.
    const struct
    {
        ControlState was, now;
        const char* text;
    } cases[] {
        { quiet, loud, "channels 1-4 unmuted, attenuation 0.0 dB (was -12.0 dB)" },
        { loud, state16({ 9 }), "channel 9 muted" },
        { state16({ 1, 2, 5, 7, 8, 9 }), state16({ 3, 16 }), "channels 1-2, 5, 7-9 unmuted, channels 3, 16 muted" },
        { loud, loud.withAttenuationCode(1), "attenuation -0.5 dB (was 0.0 dB)" },
        { quiet, quiet, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(describeStateDifference(c.was, c.now), c.text);
}
