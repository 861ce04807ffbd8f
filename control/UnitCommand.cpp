/*
 * Turns a command into either a refusal or one call on the unit's change path. Refusals are worked
 * out from the command's value and the unit's record alone, so they need no traffic with the unit.
 * When a command is carried out, a whole state is handed to `replace`, while the other kinds
 * become a function that is applied later to the state as read and whose result is kept for the
 * outcome.
 */
#include "UnitCommand.h"

#include <memory>

namespace
{
    // Joins several lambdas into one visitor with an overload for each, so a new command kind that
    // has no case in changeOf does not compile.
    template <class... Cases>
    struct Overloaded : Cases...
    {
        using Cases::operator()...;
    };
    template <class... Cases>
    Overloaded(Cases...) -> Overloaded<Cases...>;

    // Brings the three forms of an attenuation to one checked result. A form that a front end had
    // checked already is passed through with its code or its refusal.
    AttenuationInput::Checked checked(const UnitCommand::Attenuation& value)
    {
        return std::visit(Overloaded {
                              [](const AttenuationInput::Checked& given) { return given; },
                              [](const std::string& typed) { return AttenuationInput::fromText(typed); },
                              [](double decibels) { return AttenuationInput::fromDb(decibels); },
                          },
                          value);
    }

    CommandOutcome refused(CommandOutcome::Refusal why, std::string reason)
    {
        CommandOutcome outcome;
        outcome.refusal = why;
        outcome.reason = std::move(reason);
        return outcome;
    }

    // What a change kind does to the unit's state as read; SetState is no change.
    StateChange changeOf(const UnitCommand::Kind& kind)
    {
        return std::visit(Overloaded {
                              [](const UnitCommand::SetMute& c) -> StateChange {
                                  // The command is captured by value, because the function runs
                                  // after this call, once the unit's state has been read, and may
                                  // be applied more than once.
                                  return [c](const ControlState& state) {
                                      auto changed = state;
                                      for (int channel : c.channels)
                                          changed = changed.withMute(channel, c.muted);
                                      return changed;
                                  };
                              },
                              [](const UnitCommand::SetAllMuted& c) -> StateChange {
                                  return [muted = c.muted](const ControlState& state) { return state.withAllMuted(muted); };
                              },
                              [](const UnitCommand::SetAttenuation& c) -> StateChange {
                                  // The code is worked out once, here, so applying the change
                                  // again does not parse the typed text again.
                                  const auto code = *checked(c.value).code; // refused before (carryOut)
                                  return [code](const ControlState& state) { return state.withAttenuationCode(code); };
                              },
                              [](const UnitCommand::SetState&) -> StateChange { return {}; },
                          },
                          kind);
    }
}

std::optional<CommandOutcome> UnitCommand::valueRefusal() const
{
    const auto* attenuation = std::get_if<SetAttenuation>(&kind);
    if (attenuation == nullptr)
        return std::nullopt;
    const auto value = checked(attenuation->value);
    if (value.code)
        return std::nullopt;
    return refused(CommandOutcome::Refusal::badValue, value.refusal);
}

std::optional<CommandOutcome> UnitCommand::refusalFor(const DiscoveredUnit* unit) const
{
    if (auto refusal = valueRefusal())
        return refusal;
    if (unit == nullptr)
        return CommandOutcome::of(ChangeOutcome::notListed);
    if (const auto* mute = std::get_if<SetMute>(&kind))
    {
        const int count = channelCountForDeviceType(unit->deviceType());
        for (int channel : mute->channels)
        {
            // For a unit of 16 channels the list 3, 17, 20 is refused because of 17: one bad
            // channel refuses the whole command, and channel 3 is not muted either.
            if (channel >= 1 && channel <= count)
                continue;
            auto refusal = refused(CommandOutcome::Refusal::badChannel, "channel " + std::to_string(channel) + " of a unit of "
                                                                            + std::to_string(count) + " channels");
            refusal.channel = channel;
            refusal.channels = count;
            return refusal;
        }
    }
    return std::nullopt;
}

void UnitCommand::carryOut(const Change& change, const Replace& replace, CommandDone done) const
{
    // Checked again, cheaply: a value its rule refuses never becomes a byte for the unit.
    if (auto refusal = valueRefusal())
    {
        if (done)
            done(*refusal);
        return;
    }
    if (const auto* whole = std::get_if<SetState>(&kind))
    {
        replace(whole->state, [done = std::move(done)](ChangeOutcome outcome) {
            if (done)
                done(CommandOutcome::of(outcome));
        });
        return;
    }
    // Shared by the change and its outcome, which the change path may keep beyond this call.
    auto written = std::make_shared<std::optional<ControlState>>();
    // changeOf runs now, in the capture, so the functions handed on hold their own copies and the
    // command need not outlive this call.
    change(
        [written, apply = changeOf(kind)](const ControlState& state) {
            *written = apply(state);
            return **written;
        },
        [written, done = std::move(done)](ChangeOutcome outcome) {
            if (done)
                done(CommandOutcome::of(outcome, *written));
        });
}
