/*
 * Writes one unit's mutes and attenuation into a JSON entry and reads them back, refusing an entry
 * that does not fit rather than repairing it. The "type" property is not written here; a reader
 * turns it into a kind with kindFromName() first, because read() needs the kind.
 */
#include "ControlStateJson.h"

#include "protocol/AttenuationInput.h"

#include <cmath>

std::optional<VexaDeviceTypes> ControlStateJson::kindFromName(const juce::var& name)
{
    // The name must match exactly: "rvx16" gives nothing.
    if (name.isString())
        for (const auto kind : { VantrelRVX16, VantrelRVX24 })
            if (name.toString() == juce::String(shortDeviceTypeName(kind)))
                return kind;
    return std::nullopt;
}

void ControlStateJson::write(juce::DynamicObject& entry, const ControlState& state)
{
    juce::Array<juce::var> mutes;
    // Channels count from 1 here, while read() fills the array from 0, so list entry 0 is channel
    // 1.
    for (int channel = 1; channel <= ControlState::maxChannels; ++channel)
        mutes.add(state.isMuted(channel));
    entry.setProperty("mutes", mutes);
    entry.setProperty("attenuationDb", state.attenuationDb() + 0.0); // 0 dB, never -0
}

std::optional<ControlState> ControlStateJson::read(const juce::var& entry, VexaDeviceTypes kind, const std::string& unitLabel,
                                                   std::string& reason)
{
    // `reason` is set only on a refusal; on success it keeps what it held.
    const auto* mutes = entry["mutes"].getArray();
    if (mutes == nullptr || mutes->size() != ControlState::maxChannels)
    {
        reason = unitLabel + ": mutes is not a list of 24";
        return std::nullopt;
    }
    ControlState state;
    for (int i = 0; i < ControlState::maxChannels; ++i)
    {
        const auto& mute = mutes->getReference(i);
        if (! mute.isBool())
        {
            reason = unitLabel + ": mute " + std::to_string(i + 1) + " is not true or false";
            return std::nullopt;
        }
        state.mutes[static_cast<size_t>(i)] = static_cast<bool>(mute);
    }
    // The list has 24 entries for either kind, so a mute on a channel the kind lacks is no reason
    // to refuse the entry.
    state = state.limitedTo(channelCountForDeviceType(kind));
    const auto attenuation = entry["attenuationDb"];
    // A missing value or a text becomes NAN instead of being converted to a number; its remainder
    // below is not equal to 0, so it is refused.
    const double db = attenuation.isDouble() || attenuation.isInt() || attenuation.isInt64() ? static_cast<double>(attenuation) : NAN;
    // The program writes steps only: a value between two is not taken to either.
    const auto checked = AttenuationInput::fromDb(db);
    // With the 0.5 dB step, -20.5 gives -41 and a remainder of 0, while -20.3 gives -40.6 and is
    // refused.
    if (! checked.code || std::fmod(db / ControlState::attenuationStepDb, 1.0) != 0.0)
    {
        reason = unitLabel + ": attenuationDb is not -127.5 to 0 in 0.5 dB steps";
        return std::nullopt;
    }
    state.attenuationCode = *checked.code;
    return state;
}
