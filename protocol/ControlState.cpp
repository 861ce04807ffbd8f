/*
 * Converts a unit's mutes and attenuation to and from the 25-byte packet body, and derives changed
 * states. The with... methods alter a copy and return it, so the state they are called on stays as
 * it was. Decibel values become codes through codeForDb; a code from a body is taken as it stands.
 */
#include "protocol/ControlState.h"

#include <algorithm>
#include <cmath>

ControlState::Body ControlState::toBody() const
{
    Body body {};
    for (size_t i = 0; i < mutes.size(); ++i)
        body[i] = mutes[i] ? 1 : 0;
    body[maxChannels] = attenuationCode;
    return body;
}

ControlState ControlState::fromBody(const uint8_t* body, int channelCount)
{
    ControlState state;
    state.channels = std::clamp(channelCount, 0, maxChannels);
    // For a 16-channel unit the count test fails first from index 16 on, so those bytes are not
    // looked at.
    for (int i = 0; i < maxChannels; ++i)
        state.mutes[static_cast<size_t>(i)] = i < state.channels && body[i] != 0;
    state.attenuationCode = body[maxChannels];
    return state;
}

bool ControlState::isMuted(int channel) const
{
    return channel >= 1 && channel <= maxChannels && mutes[static_cast<size_t>(channel - 1)];
}

ControlState ControlState::withMute(int channel, bool muted) const
{
    auto changed = *this;
    if (channel >= 1 && channel <= maxChannels)
        changed.mutes[static_cast<size_t>(channel - 1)] = muted;
    return changed;
}

ControlState ControlState::withAllMuted(bool muted) const
{
    auto changed = *this;
    for (int i = 0; i < maxChannels; ++i)
        changed.mutes[static_cast<size_t>(i)] = muted && i < channels;
    return changed;
}

ControlState ControlState::withAttenuationDb(double decibels) const
{
    auto changed = *this;
    changed.attenuationCode = codeForDb(decibels);
    return changed;
}

uint8_t ControlState::codeForDb(double decibels)
{
    // Steps above the lowest value, computed as the slider computes them, so that a typed value
    // goes out as the knob shows it, down to the last bit of a double.
    const double stepsUp = std::floor((decibels - lowestAttenuationDb) / attenuationStepDb + 0.5);
    // The test comes before the cast to int: 10 dB gives 275 steps, past the top, and becomes code
    // 0.
    if (! (stepsUp < 255.0)) // NaN too
        return 0;
    if (stepsUp <= 0.0)
        return 255;
    // For -20.3 dB: 107.2 / 0.5 + 0.5 = 214.9, floored to 214, so code 41, which is -20.5 dB.
    return static_cast<uint8_t>(255 - static_cast<int>(stepsUp));
}

bool ControlState::operator==(const ControlState& other) const
{
    return mutes == other.mutes && attenuationCode == other.attenuationCode && channels == other.channels;
}
