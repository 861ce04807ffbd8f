/*
 * Builds the text from up to three parts, in this order: channels unmuted, channels muted,
 * attenuation. A part with no change adds nothing, not even a comma.
 */
#include "StateDifference.h"

#include <cstdio>
#include <vector>

namespace
{
    // "channel 9", "channels 1-4", "channels 1-4, 9, 11-12".
    std::string channelList(const std::vector<int>& channels)
    {
        std::string text;
        for (size_t i = 0; i < channels.size();)
        {
            // Extends the run while the numbers follow on. For 1, 2, 3, 4, 9 the first pass stops
            // at index 3 and adds "1-4", the second adds ", 9". This needs the list in ascending
            // order.
            size_t last = i;
            while (last + 1 < channels.size() && channels[last + 1] == channels[last] + 1)
                ++last;
            text += (text.empty() ? "" : ", ") + std::to_string(channels[i]);
            if (last > i)
                text += "-" + std::to_string(channels[last]);
            i = last + 1;
        }
        return (channels.size() == 1 ? "channel " : "channels ") + text;
    }

    std::string decibels(double value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f dB", value == 0.0 ? 0.0 : value); // never "-0.0"
        return text;
    }
}

std::string describeStateDifference(const ControlState& was, const ControlState& now)
{
    std::vector<int> unmuted;
    std::vector<int> muted;
    // Counting up gives both lists the ascending order channelList relies on, and maxChannels caps
    // the channel numbers even if the count is larger.
    for (int channel = 1; channel <= now.channels && channel <= ControlState::maxChannels; ++channel)
        if (was.isMuted(channel) != now.isMuted(channel))
            (now.isMuted(channel) ? muted : unmuted).push_back(channel);
    std::string text;
    const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (! unmuted.empty())
        add(channelList(unmuted) + " unmuted");
    if (! muted.empty())
        add(channelList(muted) + " muted");
    if (was.attenuationCode != now.attenuationCode)
        add("attenuation " + decibels(now.attenuationDb()) + " (was " + decibels(was.attenuationDb()) + ")");
    return text;
}
