/*
 * Turns one comma-separated unit description into a UnitConfig and supplies the help text for its
 * keys. Each field is split at its first '=', matched by name in a single if chain, checked by a
 * helper and stored in a local config. The first field that fails ends the parse with a reason in
 * `error`, so a caller gets either a complete configuration or nothing. Fields may come in any
 * order, because the three required ones are only checked after the last field has been read.
 */
#include "UnitConfig.h"

#include <sstream>

namespace
{
    constexpr double maxSeconds = 86400;

    // Seconds written as decimal digits with at most one point ("2", "0.5", ".25"), from 0 to a
    // day. A sign, an exponent, hexadecimal, spaces, "nan" and "inf" are refused before the
    // number is converted, and the range check is written so that NaN fails it too.
    bool parseMilliseconds(const std::string& value, std::chrono::milliseconds& out)
    {
        // An empty string passes this test and the one for points, and so does a lone ".". The
        // separate test for a digit is what refuses both before std::stod sees them.
        const bool onlyDigitsAndPoints = value.find_first_not_of("0123456789.") == std::string::npos;
        const auto point = value.find('.');
        const bool atMostOnePoint = point == std::string::npos || value.find('.', point + 1) == std::string::npos;
        const bool anyDigit = value.find_first_of("0123456789") != std::string::npos;
        if (! onlyDigitsAndPoints || ! atMostOnePoint || ! anyDigit)
            return false;

        try
        {
            const double seconds = std::stod(value);
            if (! (seconds >= 0 && seconds <= maxSeconds))
                return false;
            // The cast cuts off fractions of a millisecond: "0.5" gives 500, while "0.0009" gives
            // 0.9 and is stored as 0. The largest accepted value, 86400 seconds, becomes 86400000.
            // `out` is written only on this path, so a refused value leaves it as it was.
            out = std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
            return true;
        }
        catch (const std::exception&)
        {
            return false; // more digits than a double holds
        }
    }

    // Reads a decimal integer and accepts it only within `low` and `high`, both included.
    // std::stoll throws on empty text and on numbers too large for a long long, and both end as
    // false. `out` may already be overwritten when the result is false, so callers pass a local
    // and copy it only after success.
    bool parseInt(const std::string& value, long long low, long long high, long long& out)
    {
        try
        {
            size_t used = 0;
            out = std::stoll(value, &used, 10);
            // std::stoll stops at the first character it cannot use. For "12x" it returns 12 with
            // `used` at 2, and the comparison with the size 3 refuses the value.
            return used == value.size() && out >= low && out <= high;
        }
        catch (const std::exception&)
        {
            return false;
        }
    }
}

// A key given twice is no error: the later field is applied over the earlier one. `error` is
// written only on failure, so it tells nothing when a configuration is returned.
std::optional<UnitConfig> parseUnitConfig(const std::string& text, std::string& error)
{
    UnitConfig config;
    bool haveKind = false, haveIp = false, haveMac = false;

    std::istringstream fields(text);
    std::string field;
    // The comma splits before any key is looked at, so no value can contain one. A trailing comma
    // adds no field, but two commas in a row give an empty field, which is refused as an unknown
    // setting. Empty text skips the loop and fails on the required keys.
    while (std::getline(fields, field, ','))
    {
        const auto equals = field.find('=');
        const std::string key = field.substr(0, equals);
        // Without '=' the position is npos, and npos + 1 wraps to 0, which would make the whole
        // field its own value; hence the explicit empty string. Later '=' signs stay in the value:
        // "name=a=b" gives the name "a=b".
        const std::string value = equals == std::string::npos ? std::string() : field.substr(equals + 1);
        // Tells "wrong-mac" from "wrong-mac=", which both have an empty value. Plain switches
        // require this to be false, so "wrong-mac=1" matches no branch and ends as an unknown
        // setting.
        const bool hasValue = equals != std::string::npos;
        // Fills in `error` and returns nullopt, so that a branch can report and leave the function
        // in one statement. It refers to the key and value of the current field.
        auto bad = [&](const char* what) {
            error = "bad " + key + " '" + value + "': " + what;
            return std::nullopt;
        };

        if (key == "kind")
        {
            long long kind = 0;
            // The limit keeps the cast below on values under DeviceTypeMax. The range in the
            // message is written by hand and has to follow that constant.
            if (! parseInt(value, 0, DeviceTypeMax - 1, kind))
                return bad("expected a unit kind from 0 to 8");
            config.kind = static_cast<VexaDeviceTypes>(kind);
            haveKind = true;
        }
        else if (key == "ip")
        {
            if (validateIpv4Address(value).empty())
                return bad("expected a dotted IPv4 address");
            // What is stored is the validator's result, not the typed text; an empty result is its
            // sign of refusal.
            config.ip = validateIpv4Address(value);
            haveIp = true;
        }
        else if (key == "mac")
        {
            // The parser writes straight into the configuration. Whatever it leaves there on
            // failure is dropped, because the function then returns nothing.
            if (! parseMacAddress(value, config.mac))
                return bad("expected a MAC address such as 00:1a:2b:3c:4d:5e");
            haveMac = true;
        }
        else if (key == "name")
        {
            // The limit counts bytes, not characters: 31 bytes hold only 15 characters of two
            // bytes each. An empty name is accepted.
            if (value.size() > 31)
                return bad("at most 31 bytes");
            config.name = value;
        }
        else if (key == "mutes")
        {
            if (value.empty() || value.size() > config.mutes.size() || value.find_first_not_of("01") != std::string::npos)
                return bad("expected up to 24 digits 0 or 1, channel 1 first");
            // Only the channels with a digit are written. "1001" mutes channels 1 and 4, sets 2
            // and 3 to unmuted and leaves 5 to 24 at their default of 0.
            for (size_t i = 0; i < value.size(); ++i)
                config.mutes[i] = value[i] == '1' ? 1 : 0;
        }
        else if (key == "attenuation")
        {
            long long code = 0;
            if (! parseInt(value, 0, 255, code))
                return bad("expected a code from 0 (0 dB) to 255 (-127.5 dB)");
            config.attenuation = static_cast<uint8_t>(code);
        }
        else if (key == "wrong-mac" && ! hasValue)
        {
            config.wrongMacInHeartbeatReplies = true;
        }
        else if (key == "silent-after")
        {
            std::chrono::milliseconds after {};
            if (! parseMilliseconds(value, after))
                return bad("expected seconds from 0 to 86400, such as 2 or 0.5");
            // The field is optional so that "silent-after=0" differs from leaving the key out: the
            // first stores a delay of zero, the second stores no delay at all.
            config.stopHeartbeatRepliesAfter = after;
        }
        else if (key == "close-after")
        {
            std::chrono::milliseconds after {};
            if (! parseMilliseconds(value, after))
                return bad("expected seconds from 0 to 86400, such as 2 or 0.5");
            config.closeLinkAfter = after;
        }
        else if (key == "bad-body-length")
        {
            long long length = 0;
            // Negative lengths are let through on purpose of the fault, so -1 is as valid as 890.
            // The bounds are those of int32_t, which makes the cast below lossless.
            if (! parseInt(value, INT32_MIN, INT32_MAX, length))
                return bad("expected a 32-bit integer");
            config.badBodyLengthAfterFirstReply = static_cast<int32_t>(length);
        }
        else if (key == "oversize-packet" && ! hasValue)
        {
            config.oversizePacketAfterFirstReply = true;
        }
        else if (key == "unsolicited-status" && ! hasValue)
        {
            config.unsolicitedStatusAfterFirstReply = true;
        }
        else if (key == "stall-mid-body" && ! hasValue)
        {
            config.stallMidBodyAfterFirstReply = true;
        }
        else if (key == "stop-reading" && ! hasValue)
        {
            config.stopReadingAfterFirstReply = true;
        }
        else if (key == "no-status" && ! hasValue)
        {
            config.ignoreStatusRequests = true;
        }
        else if (key == "ignore-control" && ! hasValue)
        {
            config.ignoreControlStates = true;
        }
        else if (key == "panel-flip" && ! hasValue)
        {
            config.flipOnPanelSignal = true;
        }
        else if (key == "answer-from")
        {
            long long first = 0;
            // Accepts 1 to 1000000. The lower bound also keeps negative numbers away from the cast
            // to the unsigned size_t.
            if (! parseInt(value, 1, 1000000, first))
                return bad("expected a request number from 1");
            config.answerDiscoveryFrom = static_cast<size_t>(first);
        }
        else if (key == "short-reply")
        {
            long long bytes = 0;
            // The top value is one less than the 123 bytes of a full record, so a configured short
            // reply cannot be a complete one. 0 is accepted and stored as a count of its own,
            // distinct from no setting.
            if (! parseInt(value, 0, 122, bytes))
                return bad("expected a byte count from 0 to 122");
            config.shortDiscoveryReply = static_cast<size_t>(bytes);
        }
        else if (key == "reply-delay")
        {
            std::chrono::milliseconds delay {};
            if (! parseMilliseconds(value, delay))
                return bad("expected seconds from 0 to 86400, such as 2 or 0.5");
            config.discoveryReplyDelay = delay;
        }
        else if (key == "record-ip")
        {
            if (validateIpv4Address(value).empty())
                return bad("expected a dotted IPv4 address");
            config.recordIp = validateIpv4Address(value);
        }
        else if (key == "update-flag")
        {
            // The 1 stands when the key comes alone. "update-flag=5" stores 5 and "update-flag=0"
            // stores 0, but "update-flag=" has a value, an empty one, and is refused by parseInt.
            long long flag = 1;
            if (hasValue && ! parseInt(value, 0, 255, flag))
                return bad("expected a byte value from 0 to 255");
            config.updateFlag = static_cast<uint8_t>(flag);
        }
        else
        {
            error = "unknown unit setting '" + field + "'";
            return std::nullopt;
        }
    }

    // Separate flags are needed because the configuration cannot show what was left out: `kind`
    // starts as a valid unit kind.
    if (! haveKind || ! haveIp || ! haveMac)
    {
        error = "a unit needs kind=, ip= and mac=";
        return std::nullopt;
    }
    return config;
}

std::string unitConfigHelp()
{
    // Adjacent literals join into one string, so each line carries its own "\n". Keys, ranges and
    // defaults are repeated here by hand; a change in the parser's branches needs the same change
    // in this text.
    return "  kind=N              unit kind: 2 = RVX16 (link port 53005), 4 = RVX24 (53006); others have no link\n"
           "  ip=A.B.C.D          address the unit binds (127.0.0.0/8, or 10.77.0.0/24 inside scripts/netns-run)\n"
           "  mac=XX:XX:XX:XX:XX:XX  the unit's MAC address\n"
           "  name=TEXT           the unit's name (at most 31 bytes, no commas)\n"
           "  mutes=BITS          initial mutes, one digit 0 or 1 per channel from channel 1 (e.g. mutes=1001)\n"
           "  attenuation=CODE    initial attenuation in 0.5 dB steps below 0 dB (0 to 255; 60 is -30 dB)\n"
           "faults:\n"
           "  wrong-mac           heartbeat replies carry a MAC with one bit flipped\n"
           "  silent-after=S      stop answering heartbeats S seconds after each accepted link\n"
           "  close-after=S       close each link S seconds after accepting it\n"
           "  bad-body-length=N   after the first heartbeat reply, send a header announcing N body bytes\n"
           "  oversize-packet     after the first heartbeat reply, send a 902-byte packet (890-byte body)\n"
           "  unsolicited-status  after the first heartbeat reply, send a status report nobody asked for\n"
           "  stall-mid-body      after the first heartbeat reply, send a control-state header and half its\n"
           "                      body, then nothing more on that link (heartbeats go unanswered)\n"
           "  stop-reading        after the first heartbeat reply, stop reading the link, so the client's\n"
           "                      writes block (the link's receive buffer and segment size are kept small)\n"
           "  no-status           leave status requests unanswered (reports go out only when asked by hand)\n"
           "  ignore-control      print the control states received but keep the state (reports show the old one)\n"
           "  panel-flip          on SIGUSR2 flip channel 1's mute, as a change made on the unit's own panel,\n"
           "                      and report the new state on every link at once\n"
           "  answer-from=N       leave discover requests before the Nth unanswered (the connection is closed)\n"
           "  short-reply=N       answer discover with only the first N bytes of the 123-byte record\n"
           "  reply-delay=S       answer discover S seconds late (more than 2.5 s: the client gives up)\n"
           "  update-flag[=V]     set the record's update flag (default 1: the unit needs an update)\n"
           "  record-ip=A.B.C.D   write this address into the unit record instead of the unit's own\n";
}
