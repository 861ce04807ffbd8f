// A command to a unit's controls on its own, in memory: the checks the controller's one entry
// makes before the unit's change path (the value, the unit, its channels), and what each kind of
// command hands that path. The entry itself, over links, is in UnitControllerTest.

#include "control/UnitCommand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace
{
    // Builds a listed unit for the checks. Only the device type varies, because the channel limit
    // comes from it: 16 for one of the two types used here, 24 for the other. The MAC and IP are
    // fixed filler that no check in these tests reads.
    DiscoveredUnit unitOf(VexaDeviceTypes type)
    {
        DiscoveredUnit unit;
        unit.setDeviceType(type);
        unit.setMac({ 0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x09 });
        unit.setIp({ 10, 77, 0, 9 });
        return unit;
    }

    // The state of an RVX16 with channel 2 muted at -20 dB.
    ControlState rvx16State()
    {
        ControlState state;
        // A change that mutes all channels is handed a state and no unit, so this count is what
        // limits it to channels 1 to 16.
        state.channels = 16;
        // The array counts from 0 and channels from 1, so index 1 is channel 2.
        state.mutes[1] = true;
        // A code counts half decibels below 0 dB: 40 * 0.5 = 20, hence -20 dB. The largest code,
        // 255, is -127.5 dB.
        state.attenuationCode = 40;
        return state;
    }
}

TEST(UnitCommandTest, TheValueThenTheUnitThenItsChannelsAreChecked)
{
    // The cases keep pointers to these two units, so both must outlive the table.
    const auto rvx16 = unitOf(VantrelRVX16);
    const auto rvx24 = unitOf(VantrelRVX24);
    using Refusal = CommandOutcome::Refusal;
    struct Case
    {
        const char* what;
        UnitCommand command;
        const DiscoveredUnit* unit;
        // An empty optional differs from Refusal::none. A unit not listed is still refused, with
        // Refusal::none here and the cause in change.
        std::optional<Refusal> refusal; // none: taken
        // For a bad value or a bad channel this stays ChangeOutcome::sent although nothing went
        // out, so change alone does not tell whether a command was sent.
        ChangeOutcome change;
        std::string reason;
        // Compared for badChannel only; in the other rows the 0 is a placeholder.
        int channel;
    };
    // The channel rows sit on both sides of each limit: 16 is taken and 17 refused on one unit, 24
    // is taken and 25 refused on the other. Among several channels the first in the order given is
    // reported, not the lowest: { 2, 20, 17 } names 20.
    const std::vector<Case> cases {
        { "a unit not listed", UnitCommand::mute(1, true), nullptr, Refusal::none, ChangeOutcome::notListed, "", 0 },
        { "Mute All of a unit not listed", UnitCommand::muteAll(true), nullptr, Refusal::none, ChangeOutcome::notListed, "", 0 },
        { "a bad value of a unit not listed: the value first", UnitCommand::attenuationText("+3"), nullptr, Refusal::badValue,
          ChangeOutcome::sent, "no + sign (20 and -20 both mean -20 dB)", 0 },
        { "channel 0", UnitCommand::mute(0, true), &rvx16, Refusal::badChannel, ChangeOutcome::sent,
          "channel 0 of a unit of 16 channels", 0 },
        { "channel 1", UnitCommand::mute(1, true), &rvx16, std::nullopt, ChangeOutcome::sent, "", 0 },
        { "channel 16 of an RVX16", UnitCommand::mute(16, false), &rvx16, std::nullopt, ChangeOutcome::sent, "", 0 },
        { "channel 17 of an RVX16", UnitCommand::mute(17, true), &rvx16, Refusal::badChannel, ChangeOutcome::sent,
          "channel 17 of a unit of 16 channels", 17 },
        { "channel 24 of an RVX16", UnitCommand::mute(24, true), &rvx16, Refusal::badChannel, ChangeOutcome::sent,
          "channel 24 of a unit of 16 channels", 24 },
        { "channel 24 of an RVX24", UnitCommand::mute(24, true), &rvx24, std::nullopt, ChangeOutcome::sent, "", 0 },
        { "channel 25 of an RVX24", UnitCommand::mute(25, true), &rvx24, Refusal::badChannel, ChangeOutcome::sent,
          "channel 25 of a unit of 24 channels", 25 },
        { "the first channel the unit lacks", UnitCommand::mute({ 2, 20, 17 }, true), &rvx16, Refusal::badChannel,
          ChangeOutcome::sent, "channel 20 of a unit of 16 channels", 20 },
        { "Mute All", UnitCommand::muteAll(true), &rvx16, std::nullopt, ChangeOutcome::sent, "", 0 },
        { "a whole state", UnitCommand::wholeState(rvx16State()), &rvx24, std::nullopt, ChangeOutcome::sent, "", 0 },
        { "typed: no number", UnitCommand::attenuationText(" "), &rvx16, Refusal::badValue, ChangeOutcome::sent, "no number", 0 },
        { "typed: an exponent", UnitCommand::attenuationText("2e1"), &rvx16, Refusal::badValue, ChangeOutcome::sent,
          "no exponent (write the number out)", 0 },
        { "typed: two signs", UnitCommand::attenuationText("--20"), &rvx16, Refusal::badValue, ChangeOutcome::sent,
          "one - sign at most", 0 },
        { "typed: beyond 127.5", UnitCommand::attenuationText("127.51"), &rvx16, Refusal::badValue, ChangeOutcome::sent,
          "at most 127.5 dB", 0 },
        { "typed: 127.5 dB", UnitCommand::attenuationText("-127.5 dB"), &rvx16, std::nullopt, ChangeOutcome::sent, "", 0 },
        { "typed with a comma", UnitCommand::attenuationText("20,5"), &rvx16, std::nullopt, ChangeOutcome::sent, "", 0 },
        { "a number above 0 dB", UnitCommand::attenuationDb(0.25), &rvx16, Refusal::badValue, ChangeOutcome::sent,
          "not from 0 to -127.5 dB", 0 },
        { "a number below -127.5 dB", UnitCommand::attenuationDb(-128.0), &rvx16, Refusal::badValue, ChangeOutcome::sent,
          "not from 0 to -127.5 dB", 0 },
        { "NaN", UnitCommand::attenuationDb(std::nan("")), &rvx16, Refusal::badValue, ChangeOutcome::sent, "not a number", 0 },
        { "a number", UnitCommand::attenuationDb(-0.0), &rvx16, std::nullopt, ChangeOutcome::sent, "", 0 },
        { "a code refused where it was read", UnitCommand::attenuation({ std::nullopt, "not a number" }), &rvx16,
          Refusal::badValue, ChangeOutcome::sent, "not a number", 0 },
        { "a code checked where it was read", UnitCommand::attenuation({ uint8_t(255), {} }), &rvx16, std::nullopt,
          ChangeOutcome::sent, "", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto refusal = c.command.refusalFor(c.unit);
        // Must hold before the optionals are dereferenced below. A mismatch ends the whole test,
        // so later cases do not run.
        ASSERT_EQ(refusal.has_value(), c.refusal.has_value());
        if (! refusal)
            continue;
        EXPECT_EQ(refusal->refusal, *c.refusal);
        EXPECT_EQ(refusal->change, c.change);
        EXPECT_EQ(refusal->reason, c.reason);
        // Matters most where change is ChangeOutcome::sent: isSent() has to take the refusal into
        // account as well.
        EXPECT_FALSE(refusal->isSent());
        if (refusal->refusal == Refusal::badChannel)
        {
            EXPECT_EQ(refusal->channel, c.channel);
            // The unit pointer can be followed here because the rows without a unit are refused
            // for their value or as not listed, never for a channel.
            EXPECT_EQ(refusal->channels, channelCountForDeviceType(c.unit->deviceType()));
        }
        // The value alone, as a front end asks before it has a unit.
        EXPECT_EQ(c.command.valueRefusal().has_value(), refusal->refusal == Refusal::badValue);
    }
}

TEST(UnitCommandTest, EachKindChangesTheStateAsReadOrSendsAWholeStateAndTellsWhatItWrote)
{
    struct Case
    {
        const char* what;
        UnitCommand command;
        // The full list of muted channels afterwards, numbered from 1, not just those the command
        // names. Muting channel 4 gives { 2, 4 } because channel 2 was muted already.
        std::vector<int> muted; // what the change makes of rvx16State()
        uint8_t code;
    };
    // Typed values round to half decibels: 20.3 * 2 = 40.6 gives code 41, while 20.25 * 2 = 40.5
    // is a tie and goes to 40, the quieter cut. Ordinary rounding away from zero would give 41.
    const std::vector<Case> cases {
        { "mute one channel", UnitCommand::mute(4, true), { 2, 4 }, 40 },
        { "unmute one channel", UnitCommand::mute(2, false), {}, 40 },
        { "mute several in one write", UnitCommand::mute({ 1, 3, 16 }, true), { 1, 2, 3, 16 }, 40 },
        { "Mute All: the unit's channels", UnitCommand::muteAll(true),
          { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }, 40 },
        { "Unmute All", UnitCommand::muteAll(false), {}, 40 },
        { "typed, to the nearest step", UnitCommand::attenuationText("20.3"), { 2 }, 41 },
        { "typed, of two equally near the one toward 0 dB", UnitCommand::attenuationText("-20.25 dB"), { 2 }, 40 },
        { "a number, on the knob's grid", UnitCommand::attenuationDb(-64.0), { 2 }, 128 },
        { "a checked code", UnitCommand::attenuation({ uint8_t(7), {} }), { 2 }, 7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StateChange handed;
        ChangeDone told;
        std::optional<CommandOutcome> outcome;
        // Both callables are only stored, so the test decides when the change runs and when its
        // end is told. That separates what carryOut does itself from what it does on being told.
        c.command.carryOut([&](StateChange change, ChangeDone done) {
                               handed = std::move(change);
                               told = std::move(done);
                           },
                           [](const ControlState&, ChangeDone) { FAIL() << "a change sent as a whole state"; },
                           [&](const CommandOutcome& o) { outcome = o; });
        // FAIL() in a callback leaves only that callback, so this check is what stops the test
        // before an empty callable is invoked.
        ASSERT_TRUE(handed && told);
        EXPECT_FALSE(outcome.has_value()) << "told before the change path told";

        auto expected = rvx16State();
        // Clears channel 2 as well, so the case's list alone decides the mutes; the channel count
        // of 16 is kept.
        expected.mutes = {};
        for (int channel : c.muted)
            expected.mutes[static_cast<size_t>(channel - 1)] = true;
        expected.attenuationCode = c.code;
        // The change is a function of the state as read, so mutes and attenuation the command does
        // not name carry over.
        EXPECT_EQ(handed(rvx16State()), expected);

        // Has to follow the call above: carryOut is given no state, so the written state checked
        // below can only come from running the change.
        told(ChangeOutcome::notConfirmed);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->refusal, CommandOutcome::Refusal::none);
        EXPECT_EQ(outcome->change, ChangeOutcome::notConfirmed);
        // The written state is reported even when the unit did not confirm it.
        EXPECT_EQ(outcome->written, expected);
    }

    // A whole state goes out as it is; nothing was made of a state as read.
    std::optional<ControlState> replaced;
    std::optional<CommandOutcome> outcome;
    UnitCommand::wholeState(rvx16State())
        .carryOut([](StateChange, ChangeDone) { FAIL() << "a whole state sent as a change"; },
                  [&](const ControlState& state, ChangeDone done) {
                      replaced = state;
                      done(ChangeOutcome::sent);
                  },
                  [&](const CommandOutcome& o) { outcome = o; });
    // Also fails if the callback never ran, since an empty optional equals no state.
    EXPECT_EQ(replaced, rvx16State());
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->isSent());
    // Unlike a change, a whole state is not echoed back in the outcome, even when sent; the caller
    // already has it.
    EXPECT_FALSE(outcome->written.has_value());

    // A refused value handed here all the same never reaches the change path.
    std::optional<CommandOutcome> refused;
    UnitCommand::attenuationText("loud").carryOut([](StateChange, ChangeDone) { FAIL() << "a refused value handed on"; },
                                                  [](const ControlState&, ChangeDone) { FAIL() << "a refused value handed on"; },
                                                  [&](const CommandOutcome& o) { refused = o; });
    // The outcome is there as soon as carryOut returns, with no change path involved to tell it.
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->refusal, CommandOutcome::Refusal::badValue);
    EXPECT_EQ(refused->reason, "not a number");

    // Without a caller to tell, the change path still gets the change.
    bool handedOn = false;
    // The last argument, the one told the outcome, is empty, so calling done must cope with having
    // nobody to tell.
    UnitCommand::mute(1, true).carryOut([&](StateChange change, ChangeDone done) {
        handedOn = static_cast<bool>(change);
        done(ChangeOutcome::sent);
    }, {}, {});
    EXPECT_TRUE(handedOn);
}
