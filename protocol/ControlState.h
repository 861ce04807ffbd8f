#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// What a unit's mute and attenuation controls hold, as a value: the body of a control-state
// packet (the unit's status report, and what the program sends to change it) together with the
// unit's channel count. The one encoding and decoding of that body (the packet around it is the
// link protocol's).
struct ControlState
{
    static constexpr int maxChannels = 24;
    static constexpr size_t bodySize = maxChannels + 1;
    using Body = std::array<uint8_t, bodySize>;

    std::array<bool, maxChannels> mutes {}; // channels 1 to 24
    uint8_t attenuationCode = 0;            // steps of 0.5 dB below 0 dB
    int channels = maxChannels;             // the unit's channels (16 or 24)

    // 24 mute bytes (1 muted, 0 not) and the attenuation code.
    Body toBody() const;
    // The state a body carries for a unit of `channelCount` channels: channels beyond the count
    // read as not muted, whatever their bytes.
    static ControlState fromBody(const uint8_t* body, int channelCount);

    // Channel numbers count from 1; one outside 1 to 24 is never muted and changes nothing.
    bool isMuted(int channel) const;
    ControlState withMute(int channel, bool muted) const;
    // Muting all mutes the unit's channels and clears the rest; unmuting all clears all 24.
    ControlState withAllMuted(bool muted) const;
    ControlState withAttenuationCode(uint8_t code) const;
    // The state as a unit of `channelCount` channels holds it: that count, and no channel beyond
    // it muted.
    ControlState limitedTo(int channelCount) const;
    // The attenuation set to the step AttenuationInput::fromDb takes `decibels` as; a value it
    // refuses (NaN, outside 0 to -127.5) leaves the attenuation as it is. A front end checks the
    // operator's value with AttenuationInput first, to say why one is refused.
    ControlState withAttenuationDb(double decibels) const;

    // The attenuation runs from 0 dB (code 0) down to lowestAttenuationDb (code 255) in steps.
    static constexpr double attenuationStepDb = 0.5;
    static constexpr double lowestAttenuationDb = -127.5;

    double attenuationDb() const { return attenuationFromCode(attenuationCode); }
    // A value the operator gives becomes a code through AttenuationInput, the one rule for it.
    static double attenuationFromCode(uint8_t code) { return -0.5 * static_cast<double>(code); }

    bool operator==(const ControlState& other) const;
    bool operator!=(const ControlState& other) const { return ! (*this == other); }
};
