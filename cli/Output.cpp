/*
 * Turns units, states, presets and failures into the two forms a command prints: JSON values built
 * through one object helper, and text lines padded into columns. Both forms take the muted
 * channels and the decibels from the same helpers, so they agree on the numbers. Larger results
 * are put together from smaller ones: a state's JSON nests the unit's, and its text starts with
 * the unit's line. The functions keep nothing between calls.
 */
#include "Output.h"

#include "base/AppLog.h"
#include "control/ListingRules.h"

namespace Output
{
    namespace
    {
        // The var takes shared ownership of the new object, so nothing has to delete it.
        // Properties keep the order they are listed in, which is the order they are printed in.
        juce::var object(std::initializer_list<std::pair<const char*, juce::var>> properties)
        {
            auto* made = new juce::DynamicObject();
            for (const auto& [name, value] : properties)
                made->setProperty(name, value);
            return juce::var(made);
        }

        std::vector<int> mutedChannels(const ControlState& state)
        {
            std::vector<int> muted;
            // Channels count from 1 up to and including the state's own count, so a mute beyond
            // that count is not listed. With 4 channels and 1 and 3 muted the result is 1, 3.
            for (int channel = 1; channel <= state.channels; ++channel)
                if (state.isMuted(channel))
                    muted.push_back(channel);
            return muted;
        }

        // 0 dB as 0, not -0 (the code times -0.5).
        double decibels(const ControlState& state)
        {
            return state.attenuationCode == 0 ? 0.0 : state.attenuationDb();
        }

        juce::String decibelText(const ControlState& state)
        {
            // One decimal place is fixed: code 60 gives "-30.0 dB" and code 0 gives "0.0 dB".
            return juce::String(decibels(state), 1) + " dB";
        }

        juce::String mutedText(const ControlState& state)
        {
            juce::StringArray numbers;
            for (int channel : mutedChannels(state))
                numbers.add(juce::String(channel));
            return numbers.isEmpty() ? juce::String("none") : numbers.joinIntoString(" ");
        }

        juce::String mutedLine(const ControlState& state)
        {
            return "muted: " + mutedText(state);
        }

        juce::String attenuationLine(const ControlState& state)
        {
            return "attenuation: " + decibelText(state);
        }
    }

    juce::var unitJson(const DiscoveredUnit& unit)
    {
        return object({ { "type", juce::String(shortDeviceTypeName(unit.deviceType())) },
                        { "name", ListingRules::textFromNetwork(unit.userName()) },
                        { "ip", juce::String(ipToString(unit.ip())) },
                        { "mac", juce::String(macToString(unit.mac())) },
                        { "needsUpdate", unit.needsUpdate() } });
    }

    juce::String unitLine(const DiscoveredUnit& unit)
    {
        // Each width is the longest usual text plus two spaces: an IPv4 address has up to 15
        // characters (17), a MAC address 17 (19), "update" 6 (8). paddedRight does not cut, so a
        // longer text moves the later columns instead of losing characters.
        return juce::String(shortDeviceTypeName(unit.deviceType())).paddedRight(' ', 7)
               + juce::String(ipToString(unit.ip())).paddedRight(' ', 17)
               + juce::String(macToString(unit.mac())).paddedRight(' ', 19)
               + juce::String(unit.needsUpdate() ? "update" : "ok").paddedRight(' ', 8)
               + textLine(ListingRules::textFromNetwork(unit.userName()));
    }

    juce::var stateJson(const DiscoveredUnit& unit, const ControlState& state)
    {
        // A juce::Array of var is what turns into a JSON array; with nothing muted it is printed
        // as an empty array, not left out.
        juce::Array<juce::var> muted;
        for (int channel : mutedChannels(state))
            muted.add(channel);
        return object({ { "unit", unitJson(unit) },
                        { "channels", state.channels },
                        { "muted", muted },
                        { "attenuationDb", decibels(state) } });
    }

    juce::String stateText(const DiscoveredUnit& unit, const ControlState& state)
    {
        return unitLine(unit) + "\n" + mutedLine(state) + "\n" + attenuationLine(state);
    }

    juce::String stateLine(const ControlState& state)
    {
        return mutedLine(state) + "  " + attenuationLine(state);
    }

    std::string describe(const ControlState& state)
    {
        return ("muted " + mutedText(state) + ", attenuation " + decibelText(state)).toStdString();
    }

    juce::var failureJson(const CommandFailure& failure)
    {
        // The exit code is cast so that the JSON holds it as a plain number.
        return object({ { "error", juce::String(failure.message) }, { "exitCode", static_cast<int>(failure.code) } });
    }

    juce::var presetUnitJson(const Preset::Unit& unit)
    {
        juce::Array<juce::var> muted;
        for (int channel : mutedChannels(unit.state))
            muted.add(channel);
        // The name is read explicitly as UTF-8, because juce::String takes a bare char pointer as
        // ASCII.
        return object({ { "type", juce::String(shortDeviceTypeName(unit.type)) },
                        { "name", juce::String(juce::CharPointer_UTF8(unit.name.c_str())) },
                        { "ip", juce::String(unit.ip) },
                        { "mac", juce::String(unit.mac) },
                        { "channels", unit.state.channels },
                        { "muted", muted },
                        { "attenuationDb", decibels(unit.state) } });
    }

    // The text is filtered before it is padded, so the padding is measured on what is really
    // printed.
    juce::String presetUnitLine(const Preset::Unit& unit)
    {
        // Every field but the type is the file's text.
        return juce::String(shortDeviceTypeName(unit.type)).paddedRight(' ', 7)
               + textLine(juce::String(unit.ip)).paddedRight(' ', 17)
               + textLine(juce::String(unit.mac)).paddedRight(' ', 19)
               + textLine(juce::String(juce::CharPointer_UTF8(unit.name.c_str())));
    }

    juce::String textLine(const juce::String& text)
    {
        return AppLog::oneLine(text);
    }

    std::string textLine(const std::string& text)
    {
        return AppLog::oneLine(text);
    }

    juce::String document(const juce::var& value)
    {
        return juce::JSON::toString(value) + "\n";
    }

    juce::String documentLine(const juce::var& value)
    {
        // JSON escapes a line break inside a string, so the one added here is the only one in the
        // output.
        return juce::JSON::toString(value, true) + "\n";
    }
}
