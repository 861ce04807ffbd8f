// Show control's receive path without a socket: datagrams in, commands or refusals out; the
// settings and their command line; the throttled log.

#include "osc/OscCommand.h"
#include "osc/OscDispatch.h"
#include "osc/OscMessage.h"
#include "osc/OscSettings.h"

#include "base/ThrottledLog.h"

#include <gtest/gtest.h>

namespace
{
    using Refusal = OscCommand::Refusal;
    using Args = std::vector<OscMessage::Argument>;

    // A datagram as another OSC program sends it, written out byte by byte.
    std::vector<uint8_t> bytes(std::initializer_list<int> values)
    {
        // The values arrive as int so that one list can mix character literals with numbers such
        // as 0xc1, and the cast brings each down to one byte: 0xc1 is stored as 193.
        std::vector<uint8_t> out;
        for (int v : values)
            out.push_back(static_cast<uint8_t>(v));
        return out;
    }

    // Wraps finished elements, messages or whole bundles, as an OSC bundle: a 16-byte header, then
    // each element behind its own four-byte size. Since the result is itself a valid element,
    // calls can be nested to build bundles within bundles.
    std::vector<uint8_t> bundle(std::initializer_list<std::vector<uint8_t>> elements)
    {
        // Eight bytes of "#bundle" with its terminating zero, then an eight-byte time tag whose
        // value 1 means "immediately" in OSC. The first element's size therefore lies at indexes
        // 16 to 19, which the malformed-datagram test relies on when it changes b[19].
        std::vector<uint8_t> out { '#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1 };
        for (const auto& element : elements)
        {
            const auto size = static_cast<uint32_t>(element.size());
            // The highest byte goes first, as OSC numbers are big-endian, and each conversion
            // keeps only the low eight bits of its shift. A size of 300 would be written 0, 0, 1,
            // 44.
            out.insert(out.end(), { uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size) });
            out.insert(out.end(), element.begin(), element.end());
        }
        return out;
    }

    // Turns a reading into one line of text, so that the table of addresses can compare accepted
    // commands and refusals alike as plain strings. The wording here and the expected strings in
    // that table must change together.
    std::string describeReading(const OscCommand::Reading& reading)
    {
        using namespace OscCommand;
        // The refusal is looked at only when there is no command. An attenuation with a bad value
        // takes the other way: it is a command carrying its own refusal text, and so reads
        // "attenuation ... refused: ..." instead of starting with "refused: ".
        if (! reading.command)
            return std::string("refused: ") + describe(reading.refusal);
        // The return type is spelled out because some branches yield a string literal and others a
        // std::string, while std::visit needs the same type from every alternative.
        return std::visit([](const auto& c) -> std::string {
            using T = std::decay_t<decltype(c)>;
            // The chain has to be if constexpr: the lambda is compiled once per command type, and
            // a plain if would also compile branches that use members the type lacks. A command
            // type without a branch falls through to the last else and reads as "units", so a new
            // type needs its own branch to be told apart.
            if constexpr (std::is_same_v<T, SetMute>)
                return "mute " + c.ip + " " + std::to_string(c.channel) + (c.muted ? " on" : " off");
            else if constexpr (std::is_same_v<T, SetAllMuted>)
                return "mute all " + c.ip + (c.muted ? " on" : " off");
            else if constexpr (std::is_same_v<T, SetAttenuation>)
                return "attenuation " + c.ip + " "
                       + (c.attenuation.code ? "code " + std::to_string(*c.attenuation.code) : "refused: " + c.attenuation.refusal);
            else if constexpr (std::is_same_v<T, Identify>)
                return "identify " + c.ip;
            else if constexpr (std::is_same_v<T, Refresh>)
                return "refresh " + c.ip;
            else if constexpr (std::is_same_v<T, Scan>)
                return "scan";
            else if constexpr (std::is_same_v<T, RecallPreset>)
                return "recall " + c.name;
            else if constexpr (std::is_same_v<T, Restore>)
                return "restore " + c.ip;
            else if constexpr (std::is_same_v<T, Keep>)
                return "keep " + c.ip;
            else if constexpr (std::is_same_v<T, SystemState>)
                return "system state";
            else if constexpr (std::is_same_v<T, AdoptListed>)
                return "adopt";
            else if constexpr (std::is_same_v<T, ReplaceUnit>)
                return "replace " + c.role + " by " + c.mac;
            else if constexpr (std::is_same_v<T, EditSystem>)
                return std::visit([](const auto& e) -> std::string {
                    using E = std::decay_t<decltype(e)>;
                    // Edits are a variant inside the command, hence a second visit with the same
                    // rules. Roles and names are put in quotes so that an empty one still shows:
                    // clearing a role reads as role 00:1a:2b:3c:4d:09 ''. Edits not named here all
                    // read as "other edit".
                    if constexpr (std::is_same_v<E, SystemEdit::SetRole>)
                        return "role " + e.mac + " '" + e.role + "'";
                    else if constexpr (std::is_same_v<E, SystemEdit::SetChannelName>)
                        return "channel " + e.mac + " " + std::to_string(e.channel) + " '" + e.name + "'";
                    else if constexpr (std::is_same_v<E, SystemEdit::ForgetUnit>)
                        return "forget " + e.mac;
                    else if constexpr (std::is_same_v<E, SystemEdit::SetRestoreOnReturn>)
                        return std::string("restoreOnReturn ") + (e.on ? "on" : "off");
                    else
                        return "other edit";
                }, c.edit);
            else
                return "units";
        }, *reading.command);
    }
}

// Checks both directions against each other: hand-written bytes are decoded and encoded back, then
// a message is encoded and decoded back. The hand-written bytes matter, since a round trip alone
// would also pass if reader and writer shared the same mistake.
TEST(OscMessageTest, ReadsWhatAnotherProgramSendsAndWritesWhatItReads)
{
    // "/rvx/10.77.0.9/mute/4" ,i 1
    const auto mute = bytes({ '/', 'r', 'v', 'x', '/', '1', '0', '.', '7', '7', '.', '0', '.', '9', '/', 'm', 'u', 't', 'e',
                              '/', '4', 0, 0, 0, ',', 'i', 0, 0, 0, 0, 0, 1 });
    // The address has 21 characters and is padded with three zeros to 24, the type tags take four
    // bytes and the integer four, 32 in all. Each part of an OSC message fills a multiple of four
    // bytes.
    const auto decoded = decodeOscDatagram(mute.data(), mute.size());
    // ASSERT ends the test here on failure, because the lines below dereference the result and
    // take its first message.
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->size(), 1u);
    EXPECT_EQ(decoded->front(), (OscMessage { "/rvx/10.77.0.9/mute/4", { int32_t(1) } }));
    // Comparing whole datagrams also pins down the padding and the type tags, which the decoded
    // message no longer shows.
    EXPECT_EQ(encodeOscMessage(decoded->front()), mute);

    // One message with strings, an integer, a float and a boolean. The empty string in the middle
    // would shift everything after it if its terminator and padding were miscounted.
    const OscMessage unit { "/rvx/unit", { std::string("10.77.0.9"), std::string("RVX16"), std::string(""), int32_t(1), -20.5f, true } };
    const auto encoded = encodeOscMessage(unit);
    // Exact comparison works for the float because -20.5 has an exact binary form. An empty result
    // never equals the vector, so this also checks that decoding succeeded.
    EXPECT_EQ(decodeOscDatagram(encoded.data(), encoded.size()), std::vector<OscMessage> { unit });

    // A bundle's messages, in order, nested bundles included.
    const auto scan = encodeOscMessage({ "/rvx/scan", {} });
    // The outer bundle holds the 32-byte mute message and an inner bundle of 36 bytes: 16 of
    // header, 4 of size and 16 for the scan message.
    const auto nested = bundle({ mute, bundle({ scan }) });
    const auto all = decodeOscDatagram(nested.data(), nested.size());
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 2u);
    // The inner bundle's message comes out in the same flat list, after the message that precedes
    // the inner bundle.
    EXPECT_EQ((*all)[1].address, "/rvx/scan");
}

// Arguments of the types show control does not use are read past, so the rest of the message is
// still read, and marked: the handler refuses the message.
TEST(OscMessageTest, ArgumentsOfOtherTypesAreReadPastAndMarked)
{
    // "/x" ,hbSi  int64 5, blob of 3 bytes, symbol "ab", int32 7
    const auto datagram = bytes({ '/', 'x', 0, 0, ',', 'h', 'b', 'S', 'i', 0, 0, 0,
                                  0, 0, 0, 0, 0, 0, 0, 5,
                                  0, 0, 0, 3, 'a', 'b', 'c', 0,
                                  'a', 'b', 0, 0,
                                  0, 0, 0, 7 });
    // The skipped values take eight bytes for the int64, eight for the blob (size, three bytes,
    // one of padding) and four for the symbol. Only if each is passed over by exactly that length
    // does the last argument read as 7.
    const auto decoded = decodeOscDatagram(datagram.data(), datagram.size());
    ASSERT_TRUE(decoded.has_value());
    // Each unsupported argument keeps its place and its type tag but not its value, so the count
    // and positions of the arguments stay as sent.
    const Args expected { OscMessage::Unsupported { 'h' }, OscMessage::Unsupported { 'b' }, OscMessage::Unsupported { 'S' }, int32_t(7) };
    EXPECT_EQ(decoded->front().arguments, expected);

    // Numbers are big-endian on the wire, whatever the machine.
    const auto attenuation = encodeOscMessage({ "/a", { -20.5f, 2.5 } });
    // The C++ types choose the tags: -20.5f goes out as 'f' in four bytes, c1 a4 00 00, and 2.5 as
    // 'd' in eight, starting 40 04.
    EXPECT_EQ(attenuation, bytes({ '/', 'a', 0, 0, ',', 'f', 'd', 0, 0xc1, 0xa4, 0, 0, 0x40, 0x04, 0, 0, 0, 0, 0, 0 }));
}

// A datagram is taken whole or not at all: a fault anywhere gives an empty optional, even when
// earlier messages in it were readable.
TEST(OscMessageTest, NothingOfAMalformedDatagramIsUsed)
{
    // Sixteen bytes: the nine-character address padded to twelve, then a comma and three zeros for
    // an empty argument list.
    const auto good = encodeOscMessage({ "/rvx/scan", {} });
    // Cutting four bytes removes just the float, while its 'f' tag stays. The length is still a
    // multiple of four, so the missing argument is the only fault left to find.
    auto truncated = encodeOscMessage({ "/rvx/10.77.0.9/attenuation", { -3.0f } });
    truncated.resize(truncated.size() - 4);
    auto deep = good;
    // Nine bundles around a well-formed message, each adding 20 bytes, so that nothing but the
    // depth can be the reason for refusal. The limit keeps a small datagram from driving the
    // nesting arbitrarily far; two levels must still pass, as the test of nested bundles shows.
    for (int i = 0; i < 9; ++i)
        deep = bundle({ deep });

    // Each entry is named so that a failure tells which rule broke. In the overlong element, b[19]
    // is the low byte of the first size and goes from 16 to 20 while only 16 bytes follow. The
    // blob claims eight bytes and has four. The tag 'Q' differs from the unsupported tags above in
    // that its length is unknown, so whatever followed it could not be located.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases {
        { "empty", {} },
        { "address not terminated", bytes({ '/', 'r', 'v', 'x' }) },
        { "no type tags", bytes({ '/', 'a', 0, 0 }) },
        { "argument missing", truncated },
        { "size not a multiple of 4", bytes({ '/', 'a', 0, 0, ',', 0, 0, 0, 0 }) },
        { "bundle element longer than the bundle", [&] { auto b = bundle({ good }); b[19] += 4; return b; }() },
        { "bundle with a bad element after a good one", bundle({ good, bytes({ '/', 'a', 0, 0, ',', 'i', 0, 0 }) }) },
        { "bundle header cut", bytes({ '#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0 }) },
        { "bundles nested too deep", deep },
        { "unknown type tag", bytes({ '/', 'a', 0, 0, ',', 'i', 'Q', 0, 0, 0, 0, 1 }) },
        { "string padded with other than zero bytes", bytes({ '/', 'a', 0, 'x', ',', 0, 0, 0 }) },
        { "bytes after the last argument", bytes({ '/', 'a', 0, 0, ',', 0, 0, 0, 0, 0, 0, 1 }) },
        { "blob longer than the message", bytes({ '/', 'a', 0, 0, ',', 'b', 0, 0, 0, 0, 0, 8, 1, 2, 3, 4 }) },
    };
    // For the empty case data() may be a null pointer, so the decoder has to settle a size of zero
    // before it reads anything.
    for (const auto& [what, datagram] : cases)
        EXPECT_FALSE(decodeOscDatagram(datagram.data(), datagram.size()).has_value()) << what;
}

// Messages are handed straight to the reader, without encoding, so that argument types and address
// spellings are tested apart from the wire format.
TEST(OscCommandTest, EachAddressAndItsArguments)
{
    // Attenuation codes count half decibels: -20.3 dB is 40.6 steps and gives 41, -127 dB gives
    // 254, and -20.25 dB, midway at 40.5, is expected as 40. Numbers must be zero or negative,
    // whereas typed text may leave the sign out, so "20" also means code 40. Switches accept
    // integer, float or boolean, but only 0 and 1 as numbers. Channels run from 1 to 24 and may
    // have a leading zero, which an IP address may not. Hardware addresses come out in lower case
    // with colons, however they were written.
    const std::vector<std::pair<OscMessage, std::string>> cases {
        { { "/rvx/10.77.0.9/mute/4", { int32_t(1) } }, "mute 10.77.0.9 4 on" },
        { { "/rvx/10.77.0.9/mute/24", { 0.0f } }, "mute 10.77.0.9 24 off" },
        { { "/rvx/10.77.0.9/mute/1", { true } }, "mute 10.77.0.9 1 on" },
        { { "/rvx/10.77.0.9/mute/all", { int32_t(1) } }, "mute all 10.77.0.9 on" },
        { { "/rvx/10.77.0.9/mute/all", { false } }, "mute all 10.77.0.9 off" },
        { { "/rvx/10.77.0.9/attenuation", { -20.25f } }, "attenuation 10.77.0.9 code 40" },
        { { "/rvx/10.77.0.9/attenuation", { -20.3f } }, "attenuation 10.77.0.9 code 41" },
        { { "/rvx/10.77.0.9/attenuation", { int32_t(-127) } }, "attenuation 10.77.0.9 code 254" },
        { { "/rvx/10.77.0.9/attenuation", { 0.0 } }, "attenuation 10.77.0.9 code 0" },
        // A string is typed text, read as the knob's value box reads it (AttenuationInputTest has all cases).
        { { "/rvx/10.77.0.9/attenuation", { std::string("20") } }, "attenuation 10.77.0.9 code 40" },
        { { "/rvx/10.77.0.9/attenuation", { std::string("-20,5 dB") } }, "attenuation 10.77.0.9 code 41" },
        { { "/rvx/10.77.0.9/attenuation", { std::string("abc") } }, "attenuation 10.77.0.9 refused: not a number" },
        { { "/rvx/10.77.0.9/attenuation", { std::string("1e3") } }, "attenuation 10.77.0.9 refused: no exponent (write the number out)" },
        { { "/rvx/10.77.0.9/attenuation", { std::string("-200") } }, "attenuation 10.77.0.9 refused: at most 127.5 dB" },
        { { "/rvx/10.77.0.9/attenuation", { std::string("") } }, "attenuation 10.77.0.9 refused: no number" },
        { { "/rvx/10.77.0.9/identify", {} }, "identify 10.77.0.9" },
        { { "/rvx/10.77.0.9/refresh", {} }, "refresh 10.77.0.9" },
        { { "/rvx/scan", {} }, "scan" },
        { { "/rvx/units", {} }, "units" },
        { { "/rvx/preset/recall", { std::string("Act 2") } }, "recall Act 2" },
        { { "/rvx/preset/recall", {} }, "refused: wrong arguments" },
        { { "/rvx/preset/recall", { int32_t(2) } }, "refused: wrong arguments" },
        { { "/rvx/preset/recall", { std::string("../etc/passwd") } }, "refused: value out of range" },
        { { "/rvx/preset/other", { std::string("Act 2") } }, "refused: unknown address" },
        // Out of range.
        { { "/rvx/10.77.0.9/mute/0", { int32_t(1) } }, "refused: value out of range" },
        { { "/rvx/10.77.0.9/mute/25", { int32_t(1) } }, "refused: value out of range" },
        { { "/rvx/10.77.0.9/mute/4", { int32_t(2) } }, "refused: value out of range" },
        { { "/rvx/10.77.0.9/mute/4", { 0.5f } }, "refused: value out of range" },
        // An attenuation out of range is understood and refused with its reason (the sender is told).
        { { "/rvx/10.77.0.9/attenuation", { -128.0f } }, "attenuation 10.77.0.9 refused: not from 0 to -127.5 dB" },
        { { "/rvx/10.77.0.9/attenuation", { 0.5f } }, "attenuation 10.77.0.9 refused: not from 0 to -127.5 dB" },
        { { "/rvx/10.77.0.9/attenuation", { std::numeric_limits<float>::quiet_NaN() } }, "attenuation 10.77.0.9 refused: not a number" },
        { { "/rvx/10.77.0.9/attenuation", { std::numeric_limits<float>::infinity() } }, "attenuation 10.77.0.9 refused: not from 0 to -127.5 dB" },
        // Wrong type or count.
        { { "/rvx/10.77.0.9/mute/4", {} }, "refused: wrong arguments" },
        { { "/rvx/10.77.0.9/mute/4", { int32_t(1), int32_t(1) } }, "refused: wrong arguments" },
        { { "/rvx/10.77.0.9/mute/4", { std::string("1") } }, "refused: wrong arguments" },
        { { "/rvx/10.77.0.9/attenuation", { true } }, "refused: wrong arguments" },
        { { "/rvx/10.77.0.9/attenuation", {} }, "refused: wrong arguments" },
        { { "/rvx/10.77.0.9/attenuation", { std::string("20"), std::string("dB") } }, "refused: wrong arguments" },
        { { "/rvx/10.77.0.9/attenuation", { OscMessage::Unsupported { 'h' } } }, "refused: wrong arguments" },
        { { "/rvx/10.77.0.9/identify", { int32_t(1) } }, "refused: wrong arguments" },
        { { "/rvx/scan", { int32_t(1) } }, "refused: wrong arguments" },
        // Unknown addresses.
        { { "/rvx/10.77.0.9/mute", { int32_t(1) } }, "refused: unknown address" },
        { { "/rvx/10.77.0.9/mute/04", { int32_t(1) } }, "mute 10.77.0.9 4 on" },
        { { "/rvx/10.77.0.9/mute/x", { int32_t(1) } }, "refused: unknown address" },
        { { "/rvx/10.77.0.9/mute/4/", { int32_t(1) } }, "refused: unknown address" },
        { { "/rvx/10.77.0.256/identify", {} }, "refused: unknown address" },
        { { "/rvx/010.77.0.9/identify", {} }, "refused: unknown address" },
        { { "/rvx/10.77.0/identify", {} }, "refused: unknown address" },
        { { "/rvx/10.77.0.9/volume", { 1.0f } }, "refused: unknown address" },
        { { "/RVX/scan", {} }, "refused: unknown address" },
        { { "/other/scan", {} }, "refused: unknown address" },
        { { "/rvx/10.77.0.9/mute\xaf" "all", { true } }, "refused: unknown address" }, // not even UTF-8
        { { "/rvx/preset/recall", { std::string("Act\xaf") } }, "refused: value out of range" },
        // The system.
        { { "/rvx/10.77.0.9/restore", {} }, "restore 10.77.0.9" },
        { { "/rvx/10.77.0.9/keep", {} }, "keep 10.77.0.9" },
        { { "/rvx/10.77.0.9/keep", { int32_t(1) } }, "refused: wrong arguments" },
        { { "/rvx/system/state", {} }, "system state" },
        { { "/rvx/system/adopt", {} }, "adopt" },
        { { "/rvx/system/adopt", { std::string("all") } }, "refused: wrong arguments" },
        { { "/rvx/system/role", { std::string("00-1A-2B-3C-4D-09"), std::string("Sub L") } }, "role 00:1a:2b:3c:4d:09 'Sub L'" },
        { { "/rvx/system/role", { std::string("00:1a:2b:3c:4d:09"), std::string("") } }, "role 00:1a:2b:3c:4d:09 ''" },
        { { "/rvx/system/role", { std::string("00:1a:2b:3c:4d:09"), std::string("Sub\nL") } }, "refused: value out of range" },
        { { "/rvx/system/role", { std::string("00:1a:2b:3c:4d:09"), std::string(30, 'x') } }, "refused: value out of range" },
        { { "/rvx/system/role", { std::string("10.77.0.9"), std::string("Sub L") } }, "refused: value out of range" },
        { { "/rvx/system/role", { std::string("00:1a:2b:3c:4d:09") } }, "refused: wrong arguments" },
        { { "/rvx/system/channel", { std::string("00:1a:2b:3c:4d:09"), int32_t(3), std::string("Kick") } }, "channel 00:1a:2b:3c:4d:09 3 'Kick'" },
        { { "/rvx/system/channel", { std::string("00:1a:2b:3c:4d:09"), int32_t(25), std::string("Kick") } }, "refused: value out of range" },
        { { "/rvx/system/channel", { std::string("00:1a:2b:3c:4d:09"), 3.0f, std::string("Kick") } }, "refused: wrong arguments" },
        { { "/rvx/system/channel", { std::string("00:1a:2b:3c:4d:09"), int32_t(3), std::string(17, 'k') } }, "refused: value out of range" },
        { { "/rvx/system/forget", { std::string("00:1a:2b:3c:4d:09") } }, "forget 00:1a:2b:3c:4d:09" },
        { { "/rvx/system/replace", { std::string("Sub L"), std::string("00:1a:2b:3c:4d:55") } }, "replace Sub L by 00:1a:2b:3c:4d:55" },
        { { "/rvx/system/replace", { std::string(""), std::string("00:1a:2b:3c:4d:55") } }, "refused: value out of range" },
        { { "/rvx/system/restoreOnReturn", { int32_t(1) } }, "restoreOnReturn on" },
        { { "/rvx/system/restoreOnReturn", { int32_t(2) } }, "refused: value out of range" },
        { { "/rvx/system/other", {} }, "refused: unknown address" },
    };
    // Many rows share an address, so the address printed on failure narrows it down only together
    // with the expected and actual texts.
    for (const auto& [message, expected] : cases)
        EXPECT_EQ(describeReading(OscCommand::read(message)), expected) << message.address;
}

// Follows one log through a series of datagrams, so the order of the sends matters: each count
// below includes what came before it.
TEST(OscDispatchTest, OnlyAllowedSendersAreObeyedAndEachRefusalIsLoggedOnceAMinutePerKind)
{
    // The test's own clock, which moves only when the test adds to it. A minute can pass without
    // waiting, and a slow machine cannot end the throttling early.
    auto now = std::chrono::steady_clock::time_point {};
    std::vector<std::string> entries;
    // The log receives where to write and how to tell the time. Both functions refer to the locals
    // above, which therefore have to be declared before it and outlive it.
    ThrottledLog log([&](const std::string& entry) { entries.push_back(entry); }, [&] { return now; });
    std::vector<OscCommand::Command> obeyed;
    // Stands in for the program's command handler and merely collects, so the size of the list
    // tells how many datagrams got through.
    const auto obey = [&](OscCommand::Command command) { obeyed.push_back(std::move(command)); };
    // Encodes the message first, so each send takes the whole way from bytes to command or
    // refusal, and returns whether it was obeyed.
    const auto send = [&](const OscMessage& message, const std::string& sender, const OscSettings& settings) {
        const auto datagram = encodeOscMessage(message);
        return dispatchOscDatagram(datagram.data(), datagram.size(), sender, settings, log, obey);
    };

    OscSettings loopbackOnly;
    EXPECT_TRUE(send({ "/rvx/scan", {} }, "127.0.0.1", loopbackOnly));
    EXPECT_TRUE(send({ "/rvx/scan", {} }, "127.1.2.3", loopbackOnly));
    EXPECT_FALSE(send({ "/rvx/scan", {} }, "10.77.0.1", loopbackOnly));
    OscSettings desk;
    desk.allowedSenders = { "10.77.0.20" };
    EXPECT_TRUE(send({ "/rvx/scan", {} }, "10.77.0.20", desk));
    EXPECT_FALSE(send({ "/rvx/scan", {} }, "127.0.0.1", desk));
    EXPECT_FALSE(send({ "/rvx/scan", {} }, "10.77.0.21", desk));
    EXPECT_EQ(obeyed.size(), 3u);
    // Throttling goes by the kind of refusal, not by sender or settings, so a flood from changing
    // addresses cannot fill the log. ASSERT guards the access to entries[0].
    ASSERT_EQ(entries.size(), 1u); // three refused senders, one entry
    EXPECT_NE(entries[0].find("sender not allowed"), std::string::npos) << entries[0];

    // Other kinds get entries of their own; a minute later the first kind is logged again.
    const uint8_t junk[] = { 1, 2, 3 };
    // Sent from an allowed address, so that the three bytes themselves are the reason for refusal.
    EXPECT_FALSE(dispatchOscDatagram(junk, sizeof junk, "127.0.0.1", loopbackOnly, log, obey));
    EXPECT_FALSE(send({ "/nothing\n\x01", {} }, "127.0.0.1", loopbackOnly));
    // A repeat of the first kind with the clock unmoved: it is refused but adds no entry, which
    // leaves three in total, one for each kind.
    EXPECT_FALSE(send({ "/rvx/scan", {} }, "10.77.0.1", loopbackOnly));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_NE(entries[1].find("malformed datagram"), std::string::npos) << entries[1];
    // The newline and the control character in the address both appear as '?', so a sender cannot
    // break an entry into several lines or forge one.
    EXPECT_NE(entries[2].find("(unknown address): /nothing?? from"), std::string::npos) << entries[2];
    // Moves on by exactly the interval, which fixes the boundary: a refusal is logged again once
    // the full interval has passed, not only after it.
    now += ThrottledLog::interval;
    EXPECT_FALSE(send({ "/rvx/scan", {} }, "10.77.0.1", loopbackOnly));
    EXPECT_EQ(entries.size(), 4u);
    // Still the three from the beginning: no refused datagram reached the handler, whether or not
    // its refusal was logged.
    EXPECT_EQ(obeyed.size(), 3u);
}

// Covers the ways settings come in: from stored properties, from the command line over them, and
// the check that stored values need because they can hold anything.
TEST(OscSettingsTest, StoredSettingsTheCommandLineOverridesAndBadValues)
{
    juce::PropertySet stored;
    OscSettings fromFile;
    fromFile.enabled = true;
    fromFile.port = 9100;
    fromFile.allowedSenders = { "10.77.0.20", "10.77.0.21" };
    fromFile.feedbackTarget = "10.77.0.20:9001";
    fromFile.toProperties(stored);
    auto settings = OscSettings::fromProperties(stored);
    EXPECT_TRUE(settings.enabled);
    EXPECT_EQ(settings.port, 9100);
    EXPECT_EQ(settings.bindAddress, "127.0.0.1");
    EXPECT_EQ(settings.allowedSenders, fromFile.allowedSenders);
    EXPECT_EQ(settings.feedbackTarget, "10.77.0.20:9001");
    // An empty string means no fault; otherwise the text says what is wrong. The result of
    // applyCommandLine is read the same way.
    EXPECT_EQ(settings.validate(), "");
    EXPECT_FALSE(OscSettings::fromProperties(juce::PropertySet {}).enabled); // off by default

    // The options override the file for the run; --osc-port turns the interface on.
    OscSettings off;
    // Options that do not begin with --osc- are left for others, so --other is no error, while the
    // unknown --osc-typo below is one. The list of allowed senders is split at its commas.
    EXPECT_EQ(off.applyCommandLine({ "--osc-port", "9200", "--osc-bind", "0.0.0.0", "--osc-allow", "10.77.0.5,10.77.0.6",
                                     "--osc-feedback", "10.77.0.5:9300", "--other" }), "");
    EXPECT_TRUE(off.enabled);
    EXPECT_EQ(off.port, 9200);
    EXPECT_EQ(off.bindAddress, "0.0.0.0");
    EXPECT_EQ(off.allowedSenders, (std::vector<std::string> { "10.77.0.5", "10.77.0.6" }));
    EXPECT_EQ(off.feedbackTarget, "10.77.0.5:9300");

    // The ports 0 and 65536 lie just outside the valid range, and "90a" starts with a number but
    // does not end with one. Host names are refused where an address is wanted, one bad entry
    // spoils a whole list, and a lone comma names no sender. The last row has a good port before
    // the unknown option.
    const std::vector<juce::StringArray> bad {
        { "--osc-port", "0" }, { "--osc-port", "65536" }, { "--osc-port", "90a" }, { "--osc-port" },
        { "--osc-bind", "localhost" }, { "--osc-allow", "10.77.0.5,desk" }, { "--osc-allow", "," },
        { "--osc-feedback", "10.77.0.5" }, { "--osc-feedback", "10.77.0.5:0" }, { "--osc-feedback", "desk:9000" },
        { "--osc-port", "9100", "--osc-typo", "1" },
    };
    for (const auto& arguments : bad)
    {
        // Fresh settings for each row, so that nothing from one row can affect the next.
        OscSettings unchanged;
        EXPECT_NE(unchanged.applyCommandLine(arguments), "") << arguments.joinIntoString(" ");
        // Matters most for the last row: its valid --osc-port would turn the interface on by
        // itself, so a later error must keep the earlier options from taking effect.
        EXPECT_FALSE(unchanged.enabled) << arguments.joinIntoString(" ");
    }
    OscSettings storedBadly;
    // Set directly, as a stored value would be, without passing the command line's checks. 300
    // does not fit in an address byte, so validate has to report it.
    storedBadly.bindAddress = "10.77.0.300";
    EXPECT_NE(storedBadly.validate(), "");
}
