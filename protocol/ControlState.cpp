/*
 * Converts a unit's mutes and attenuation to and from the fixed 25-byte packet body, and derives
 * changed states from existing ones. The deriving functions alter a copy and return it, so a
 * caller that drops the result has changed nothing. Channel numbers count from 1 at the interface
 * and are reduced by 1 to index the mutes.
 */
#include "protocol/ControlState.h"

#include "protocol/AttenuationInput.h"

#include <algorithm>

ControlState::Body ControlState::toBody() const
{
    Body body {};
    for (size_t i = 0; i < mutes.size(); ++i)
        body[i] = mutes[i] ? 1 : 0;
    body[maxChannels] = attenuationCode;
    return body;
}

// `body` must hold 25 bytes even for a 16-channel unit, because the attenuation code is read at
// index 24.
ControlState ControlState::fromBody(const uint8_t* body, int channelCount)
{
    ControlState state;
    state.channels = std::clamp(channelCount, 0, maxChannels);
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

ControlState ControlState::limitedTo(int channelCount) const
{
    auto limited = *this;
    limited.channels = std::clamp(channelCount, 0, maxChannels);
    for (int i = limited.channels; i < maxChannels; ++i)
        limited.mutes[static_cast<size_t>(i)] = false;
    return limited;
}

ControlState ControlState::withAttenuationCode(uint8_t code) const
{
    auto changed = *this;
    changed.attenuationCode = code;
    return changed;
}

ControlState ControlState::withAttenuationDb(double decibels) const
{
    // Presence of the code is tested, not its value, since 0 dB gives code 0. As an example, -20.3
    // becomes -20.5 dB, code 41.
    const auto checked = AttenuationInput::fromDb(decibels);
    return checked.code ? withAttenuationCode(*checked.code) : *this;
}

bool ControlState::operator==(const ControlState& other) const
{
    return mutes == other.mutes && attenuationCode == other.attenuationCode && channels == other.channels;
}
