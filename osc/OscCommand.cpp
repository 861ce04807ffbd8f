/*
 * Turns one decoded message into a Command or a Refusal and changes nothing else. read matches the
 * address against the fixed words first, leaves the system branch to readSystem, and takes what
 * remains as a unit's IPv4 address followed by an action. An address that fits nothing is refused
 * before its arguments are looked at, so a sender can tell a wrong address from wrong arguments.
 * The small readers turn variant arguments into plain values, while refuse and obey build the two
 * kinds of Reading.
 */
#include "OscCommand.h"

#include "presets/Preset.h"
#include "protocol/DeviceIdentity.h"

#include <juce_core/juce_core.h>

namespace OscCommand
{
    namespace
    {
        // One on/off argument: int 0/1, float 0.0/1.0, or T/F.
        std::optional<bool> readSwitch(const OscMessage::Argument& argument, bool& outOfRange)
        {
            if (const auto* flag = std::get_if<bool>(&argument))
                return *flag;
            // Int and float meet in a double, which holds both exactly, so one comparison serves
            // the two types.
            double value = 0;
            if (const auto* i = std::get_if<int32_t>(&argument))
                value = *i;
            else if (const auto* f = std::get_if<float>(&argument))
                value = *f;
            else
                return std::nullopt;
            // The comparison is exact: 1 and 1.0 switch on, 0 and 0.0 switch off, while 0.5, 2 or
            // NaN falls through to out of range.
            if (value == 0.0 || value == 1.0)
                return value == 1.0;
            // Separates a wrong value from a wrong type, as both return nullopt. The flag is never
            // cleared here, so the caller has to start it at false.
            outOfRange = true;
            return std::nullopt;
        }

        // Widens any of the three number types to double. T/F and strings give nullopt, which the
        // caller answers with wrongArguments.
        std::optional<double> readNumber(const OscMessage::Argument& argument)
        {
            if (const auto* f = std::get_if<float>(&argument))
                return *f;
            if (const auto* d = std::get_if<double>(&argument))
                return *d;
            if (const auto* i = std::get_if<int32_t>(&argument))
                return *i;
            return std::nullopt;
        }

        Reading refuse(Refusal refusal) { return { std::nullopt, refusal }; }
        // The refusal is only a filler here and says nothing about the message; test `command`
        // before reading `refusal`.
        Reading obey(Command command) { return { std::move(command), Refusal::unknownAddress }; }

        // Null stands for both a missing argument and one of another type. The pointer leads into
        // `arguments`, so it must not outlive the message.
        const std::string* textAt(const std::vector<OscMessage::Argument>& arguments, size_t index)
        {
            return index < arguments.size() ? std::get_if<std::string>(&arguments[index]) : nullptr;
        }

        // /rvx/system/<leaf>
        Reading readSystem(const std::string& leaf, const std::vector<OscMessage::Argument>& arguments)
        {
            if (leaf == "state" || leaf == "adopt")
            {
                if (! arguments.empty())
                    return refuse(Refusal::wrongArguments);
                // Each side is wrapped by obey before the choice, because the two sides of ?: need
                // one common type and the bare commands have none.
                return leaf == "state" ? obey(SystemState {}) : obey(AdoptListed {});
            }
            if (leaf == "restoreOnReturn")
            {
                bool outOfRange = false;
                const auto on = arguments.size() == 1 ? readSwitch(arguments[0], outOfRange) : std::nullopt;
                // Tests whether a value was read, not whether it is true: a message with 0 holds
                // false and goes on. With a wrong number of arguments readSwitch never ran, so
                // outOfRange is still false.
                if (! on)
                    return refuse(outOfRange ? Refusal::outOfRange : Refusal::wrongArguments);
                return obey(EditSystem { SystemEdit::SetRestoreOnReturn { *on } });
            }
            // An unknown leaf also gets 2 here, but the next check refuses it before the count is
            // used. The 2 is meant for role and replace.
            const size_t expected = leaf == "channel" ? 3 : leaf == "forget" ? 1 : 2;
            if (leaf != "role" && leaf != "channel" && leaf != "forget" && leaf != "replace")
                return refuse(Refusal::unknownAddress);
            if (arguments.size() != expected)
                return refuse(Refusal::wrongArguments);
            // Handled before the others because its MAC is the second argument; the remaining
            // leaves share the code below that reads the MAC from the first.
            if (leaf == "replace")
            {
                const auto* role = textAt(arguments, 0);
                const auto* mac = textAt(arguments, 1);
                if (role == nullptr || mac == nullptr)
                    return refuse(Refusal::wrongArguments);
                const auto canonical = SystemModel::canonicalMac(*mac);
                // The check functions return a text that is empty when the value is accepted. An
                // empty role is refused separately here, since a replacement needs a role to hand
                // over, whereas the role leaf below lets "" through to take a role away.
                if (canonical.empty() || role->empty() || ! SystemModel::checkRole(*role).empty())
                    return refuse(Refusal::outOfRange);
                return obey(ReplaceUnit { *role, canonical });
            }
            const auto* mac = textAt(arguments, 0);
            if (mac == nullptr)
                return refuse(Refusal::wrongArguments);
            // The commands carry this form rather than the sender's spelling, so different
            // spellings of one MAC name the same unit. An empty result means the text is no MAC.
            const auto canonical = SystemModel::canonicalMac(*mac);
            if (canonical.empty())
                return refuse(Refusal::outOfRange);
            if (leaf == "forget")
                return obey(EditSystem { SystemEdit::ForgetUnit { canonical } });
            if (leaf == "role")
            {
                const auto* role = textAt(arguments, 1);
                if (role == nullptr)
                    return refuse(Refusal::wrongArguments);
                if (! SystemModel::checkRole(*role).empty())
                    return refuse(Refusal::outOfRange);
                return obey(EditSystem { SystemEdit::SetRole { canonical, *role } });
            }
            // Only channel is left, and its count of 3 was checked above, so index 1 exists. The
            // number must be an int32: a float 3.0 is refused as a wrong argument.
            const auto* channel = std::get_if<int32_t>(&arguments[1]);
            const auto* name = textAt(arguments, 2);
            if (channel == nullptr || name == nullptr)
                return refuse(Refusal::wrongArguments);
            // Channels count from 1. The upper limit is the general maximum, not the channel count
            // of the unit with this MAC.
            if (*channel < 1 || *channel > ControlState::maxChannels || ! SystemModel::checkChannelName(*name).empty())
                return refuse(Refusal::outOfRange);
            return obey(EditSystem { SystemEdit::SetChannelName { canonical, *channel, *name } });
        }
    }

    const char* describe(Refusal refusal)
    {
        switch (refusal)
        {
            case Refusal::malformedDatagram: return "malformed datagram";
            case Refusal::senderNotAllowed: return "sender not allowed";
            case Refusal::unknownAddress: return "unknown address";
            case Refusal::wrongArguments: return "wrong arguments";
            case Refusal::outOfRange: return "value out of range";
            case Refusal::unitNotListed: return "unit not listed";
        }
        // Reached by a value without a case of its own, so a new Refusal needs its text added
        // above.
        return "refused";
    }

    Reading read(const OscMessage& message)
    {
        // Every address the interface answers is printable ASCII; anything else (bytes that are
        // not even UTF-8 among them) is refused before it becomes text.
        for (const char c : message.address)
            if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f)
                return refuse(Refusal::unknownAddress);
        const juce::String address(message.address);
        if (! address.startsWith("/rvx/"))
            return refuse(Refusal::unknownAddress);
        const auto parts = juce::StringArray::fromTokens(address.substring(5), "/", "");
        const auto& arguments = message.arguments;
        const bool noArguments = arguments.empty();

        if (parts.size() == 1 && (parts[0] == "scan" || parts[0] == "units"))
        {
            if (! noArguments)
                return refuse(Refusal::wrongArguments);
            return parts[0] == "scan" ? obey(Scan {}) : obey(ListUnits {});
        }
        if (parts.size() == 2 && parts[0] == "preset" && parts[1] == "recall")
        {
            const auto* name = arguments.size() == 1 ? std::get_if<std::string>(&arguments[0]) : nullptr;
            if (name == nullptr)
                return refuse(Refusal::wrongArguments);
            if (! Preset::checkName(*name).empty())
                return refuse(Refusal::outOfRange);
            return obey(RecallPreset { *name });
        }
        if (parts.size() == 2 && parts[0] == "system")
            return readSystem(parts[1].toStdString(), arguments);
        // Has to follow the fixed words, which are no IPv4 addresses. Their incomplete or misspelt
        // forms, such as "/rvx/preset/load", also end here as unknown addresses.
        if (parts.size() < 2 || ! isCanonicalIpv4(parts[0].toStdString()))
            return refuse(Refusal::unknownAddress);
        const auto ip = parts[0].toStdString();

        if (parts.size() == 2 && (parts[1] == "identify" || parts[1] == "refresh"))
        {
            if (! noArguments)
                return refuse(Refusal::wrongArguments);
            return parts[1] == "identify" ? obey(Identify { ip }) : obey(Refresh { ip });
        }
        if (parts.size() == 2 && (parts[1] == "restore" || parts[1] == "keep"))
        {
            if (! noArguments)
                return refuse(Refusal::wrongArguments);
            return parts[1] == "restore" ? obey(Restore { ip }) : obey(Keep { ip });
        }
        if (parts.size() == 2 && parts[1] == "attenuation")
        {
            if (arguments.size() != 1)
                return refuse(Refusal::wrongArguments);
            // A string has to be tried before readNumber, which would give nothing for it and have
            // the message refused.
            if (const auto* typed = std::get_if<std::string>(&arguments[0]))
                return obey(SetAttenuation { ip, AttenuationInput::fromText(*typed) });
            const auto decibels = readNumber(arguments[0]);
            if (! decibels)
                return refuse(Refusal::wrongArguments);
            // No range check here: -200 also becomes a command, and the verdict on the value
            // travels inside it.
            return obey(SetAttenuation { ip, AttenuationInput::fromDb(*decibels) });
        }
        if (parts.size() == 3 && parts[1] == "mute")
        {
            // 0 stands for all channels. It cannot be mistaken for a channel number, because
            // "/mute/0" is refused below as out of range.
            int channel = 0;
            if (parts[2] != "all")
            {
                // Text that is not one or two digits makes the address unknown, while a number
                // outside 1 to 24 is out of range. So "07" is channel 7, "25" is out of range, and
                // "007" or "x" is unknown. The empty part comes from a trailing slash.
                if (parts[2].isEmpty() || parts[2].length() > 2 || ! parts[2].containsOnly("0123456789"))
                    return refuse(Refusal::unknownAddress);
                channel = parts[2].getIntValue();
                if (channel < 1 || channel > 24)
                    return refuse(Refusal::outOfRange);
            }
            bool outOfRange = false;
            const auto muted = arguments.size() == 1 ? readSwitch(arguments[0], outOfRange) : std::nullopt;
            if (! muted)
                return refuse(outOfRange ? Refusal::outOfRange : Refusal::wrongArguments);
            if (channel == 0)
                return obey(SetAllMuted { ip, *muted });
            return obey(SetMute { ip, channel, *muted });
        }
        return refuse(Refusal::unknownAddress);
    }

    std::string unitAddress(const Command& command)
    {
        // The types listed are those with an `ip` member. if constexpr keeps `c.ip` from being
        // compiled for the others, which have none. A new command that names a unit must be added
        // to the list; otherwise it compiles and returns an empty address.
        return std::visit([](const auto& c) -> std::string {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, SetMute> || std::is_same_v<T, SetAllMuted> || std::is_same_v<T, SetAttenuation>
                          || std::is_same_v<T, Identify> || std::is_same_v<T, Refresh> || std::is_same_v<T, Restore>
                          || std::is_same_v<T, Keep>)
                return c.ip;
            else
                return {};
        }, command);
    }
}
