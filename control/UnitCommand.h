#pragma once

#include "control/StateChange.h"
#include "protocol/AttenuationInput.h"
#include "protocol/ControlState.h"
#include "protocol/DiscoveryProtocol.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// What became of a command: refused by its own checks (nothing went out), or what became of its
// change (ChangeOutcome, notListed and notLinked among them).
struct CommandOutcome
{
    enum class Refusal
    {
        none,
        badChannel, // a channel outside 1 to the unit's count
        badValue,   // a value its rule refuses
    };
    Refusal refusal = Refusal::none;
    ChangeOutcome change = ChangeOutcome::sent; // with no refusal
    // A refusal's reason: "channel 24 of a unit of 16 channels", or AttenuationInput's.
    std::string reason;
    int channel = 0;  // badChannel: the channel
    int channels = 0; // badChannel: the unit's channel count
    // What a change made of the unit's state as read, the last time it was applied (what went out
    // when the outcome is sent or notConfirmed); none for SetState and a change never applied.
    std::optional<ControlState> written;

    static CommandOutcome of(ChangeOutcome change, std::optional<ControlState> written = std::nullopt)
    {
        CommandOutcome outcome;
        outcome.change = change;
        outcome.written = std::move(written);
        return outcome;
    }
    bool isSent() const { return refusal == Refusal::none && change == ChangeOutcome::sent; }
};

using CommandDone = std::function<void(const CommandOutcome&)>;

// What an operator asks of one unit's controls, as a value, whichever front end it comes from:
// the window, OSC, the page, rvx-remote and presets each parse their own input into a command and
// hand it to UnitController::carryOut, which checks it here and carries it out through the
// unit's change path. A new control is a new kind below, its case in UnitCommand.cpp, and each
// front end's own parsing.
struct UnitCommand
{
    // The attenuation as a front end has it: already checked by AttenuationInput (a code, or the
    // refusal that says why not), typed text, or a number of dB. Text and numbers are checked by
    // AttenuationInput (fromText, fromDb) when the command is.
    using Attenuation = std::variant<AttenuationInput::Checked, std::string, double>;

    // Mutes or unmutes the channels (counting from 1), all of them in one write.
    struct SetMute
    {
        std::vector<int> channels;
        bool muted = false;
    };
    // Mute All (the unit's channels) or Unmute All.
    struct SetAllMuted
    {
        bool muted = false;
    };
    struct SetAttenuation
    {
        Attenuation value;
    };
    // Sends the unit `state` as a whole (a preset's), known state or not; channels beyond the
    // unit's count go out unmuted.
    struct SetState
    {
        ControlState state;
    };
    using Kind = std::variant<SetMute, SetAllMuted, SetAttenuation, SetState>;

    Kind kind;

    static UnitCommand mute(int channel, bool muted) { return { SetMute { { channel }, muted } }; }
    static UnitCommand mute(std::vector<int> channels, bool muted) { return { SetMute { std::move(channels), muted } }; }
    static UnitCommand muteAll(bool muted) { return { SetAllMuted { muted } }; }
    static UnitCommand attenuation(AttenuationInput::Checked checked) { return { SetAttenuation { std::move(checked) } }; }
    static UnitCommand attenuationText(std::string typed) { return { SetAttenuation { std::move(typed) } }; }
    static UnitCommand attenuationDb(double decibels) { return { SetAttenuation { decibels } }; }
    static UnitCommand wholeState(const ControlState& state) { return { SetState { state } }; }

    // Why the command's value breaks its rule (badValue, with AttenuationInput's reason); nothing
    // when it keeps it or has no value. Needs no unit: a front end that must answer a typed value
    // at once (the knob's box, rvx-remote's operand) asks this before it has one.
    std::optional<CommandOutcome> valueRefusal() const;
    // Every check the controller makes before the unit's change path, in this order: the value
    // (valueRefusal), the unit (`unit` null: notListed), then the channels against the unit's own
    // count (badChannel, the first one it lacks). Nothing when the command may go to the unit;
    // whether the unit is linked, its state known and its queue free the change path decides.
    std::optional<CommandOutcome> refusalFor(const DiscoveredUnit* unit) const;

    // Carries out a command that passed refusalFor through the unit's change path (a value its
    // rule refuses is refused again here, and nothing is handed on): `change`
    // applies a StateChange to the unit's state as just read (UnitStates::change), `replace` sends
    // a whole state (UnitStates::replace). `done` (optional) learns the outcome, with the state
    // written for a change.
    using Change = std::function<void(StateChange, ChangeDone)>;
    using Replace = std::function<void(const ControlState&, ChangeDone)>;
    void carryOut(const Change& change, const Replace& replace, CommandDone done) const;
};

