// The one encoding and decoding of a control state: the body, the packet, the knob's codes.

#include "protocol/AttenuationInput.h"
#include "protocol/ControlState.h"
#include "protocol/LinkProtocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    // A report of `kind` with every mute byte set (channels 17 to 24 included) and code 255.
    std::vector<uint8_t> fullReport(uint16_t kind)
    {
        std::vector<uint8_t> packet { 25, 0, 0, 0, 0xED, 0xAC, 0xEF, 0x0D, 2, 0, static_cast<uint8_t>(kind), 0 };
        packet.resize(37, 1);
        packet[36] = 255;
        return packet;
    }
}

TEST(ControlStateTest, OnlyAWellFormedControlStatePacketOfTheUnitsKindIsRead)
{
    auto shortened = fullReport(VantrelRVX16);
    shortened.pop_back();
    auto lengthened = fullReport(VantrelRVX16);
    lengthened.push_back(0);
    auto statusRequestKind = fullReport(VantrelRVX16);
    statusRequestKind[8] = 1;
    auto badMagic = fullReport(VantrelRVX16);
    badMagic[4] ^= 1;
    auto badBodyLength = fullReport(VantrelRVX16);
    badBodyLength[0] = 24;
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> refused {
        { "36 bytes", shortened },          { "38 bytes", lengthened },    { "kind 1", statusRequestKind },
        { "header names the RVX24", fullReport(VantrelRVX24) }, { "wrong magic", badMagic },
        { "body length 24", badBodyLength },
    };
    for (const auto& [what, packet] : refused)
        EXPECT_FALSE(readControlStatePacket(packet.data(), packet.size(), VantrelRVX16).has_value()) << what;

    // A 16-channel unit's report leaves 17 to 24 off; a 24-channel unit's shows all.
    const auto narrow = fullReport(VantrelRVX16);
    const auto narrowState = readControlStatePacket(narrow.data(), narrow.size(), VantrelRVX16);
    ASSERT_TRUE(narrowState.has_value());
    EXPECT_EQ(narrowState->channels, 16);
    for (int channel = 1; channel <= 24; ++channel)
        EXPECT_EQ(narrowState->isMuted(channel), channel <= 16) << channel;
    EXPECT_EQ(narrowState->attenuationDb(), -127.5);
    const auto wide = fullReport(VantrelRVX24);
    const auto wideState = readControlStatePacket(wide.data(), wide.size(), VantrelRVX24);
    ASSERT_TRUE(wideState.has_value());
    EXPECT_TRUE(wideState->isMuted(24));
}

TEST(ControlStateTest, ChangesAndTheirPacketsAndItems)
{
    ControlState state;
    state.channels = 16;
    state = state.withMute(4, true).withMute(24, true).withAttenuationDb(-20.0);
    EXPECT_TRUE(state.isMuted(4));
    EXPECT_EQ(state.withMute(0, true), state); // no channel 0
    EXPECT_EQ(state.withMute(25, true), state);

    // The packet: header, then 24 mute bytes and the code.
    std::vector<uint8_t> expected { 25, 0, 0, 0, 0xED, 0xAC, 0xEF, 0x0D, 2, 0, 2, 0 };
    expected.resize(37, 0);
    expected[12 + 3] = 1;
    expected[12 + 23] = 1; // as held, even beyond the unit's channels
    expected[36] = 40;
    EXPECT_EQ(makeControlStatePacket(VantrelRVX16, state), expected);

    // Muting all mutes the unit's channels only; unmuting all clears all 24.
    const auto all = state.withAllMuted(true);
    for (int channel = 1; channel <= 24; ++channel)
        EXPECT_EQ(all.isMuted(channel), channel <= 16) << channel;
    for (int channel = 1; channel <= 24; ++channel)
        EXPECT_FALSE(state.withAllMuted(false).isMuted(channel)) << channel;

    // Limited to a unit's channels: its count, nothing beyond it muted, the rest as it was.
    auto wide = ControlState {}.withAllMuted(true).withAttenuationCode(7);
    const auto narrow = wide.limitedTo(16);
    EXPECT_EQ(narrow.channels, 16);
    for (int channel = 1; channel <= 24; ++channel)
        EXPECT_EQ(narrow.isMuted(channel), channel <= 16) << channel;
    EXPECT_EQ(narrow.attenuationCode, 7);
    EXPECT_EQ(narrow.limitedTo(24).channels, 24);
    EXPECT_FALSE(narrow.limitedTo(24).isMuted(17));
}

TEST(ControlStateTest, AttenuationCodesBothWays)
{
    EXPECT_EQ(ControlState::attenuationFromCode(255), -127.5);
    EXPECT_EQ(ControlState::attenuationFromCode(1), -0.5);
    EXPECT_EQ(ControlState::attenuationFromCode(0), 0.0);
    EXPECT_EQ(ControlState {}.withAttenuationCode(41).attenuationDb(), -20.5);
}

// One table of typed values for every front end (the knob's box, the page's field, OSC strings,
// rvx-remote): taken with their codes, or refused with the reason the operator is shown.
TEST(AttenuationInputTest, ATypedValueIsTakenOrRefusedByOneRule)
{
    const std::vector<std::pair<const char*, int>> taken {
        { "-20", 40 },       { "20", 40 },         { "-20.5", 41 },       { "20,5", 41 },       { "-20,5", 41 },
        { "20 dB", 40 },     { "20dB", 40 },       { "-20 db", 40 },      { "20 DB", 40 },      { "-20.5 dB", 41 },
        { "  -20  ", 40 },   { "\t20 dB ", 40 },   { "0", 0 },            { "-0", 0 },          { "0.0 dB", 0 },
        { "127.5", 255 },    { "-127.5 dB", 255 }, { "127,50", 255 },     { "0127.5", 255 },    { "5", 10 },
        { ".5", 1 },         { "-,5", 1 },          { "5.", 10 },          { "64", 128 },        { "-12 dB", 24 },
        // The nearest step, of two equally near the one toward 0 dB, from the digits as typed.
        { "-20.3", 41 },     { "-20.2", 40 },      { "-20.25", 40 },      { "-20.250", 40 },    { "-20.2500001", 41 },
        { "-20.75", 41 },    { "-20.7500001", 42 }, { "-20.7", 41 },      { "-20.8", 42 },      { "-0.3", 1 },
        { "-0.25", 0 },      { "-0.1", 0 },         { "-127.4", 255 },    { "-127.25", 254 },   { "-127.3", 255 },
        { "-64.2", 128 },
    };
    for (const auto& [text, code] : taken)
    {
        const auto checked = AttenuationInput::fromText(text);
        ASSERT_TRUE(checked.code.has_value()) << text << ": " << checked.refusal;
        EXPECT_EQ(*checked.code, code) << text;
        EXPECT_EQ(checked.refusal, "") << text;
    }

    const std::vector<std::pair<const char*, const char*>> refused {
        { "", "no number" },           { "   ", "no number" },            { "abc", "not a number" },
        { "dB", "not a number" },      { "-", "not a number" },           { ".", "not a number" },
        { "NaN", "not a number" },     { "nan dB", "not a number" },      { "inf", "not a number" },
        { "+5", "no + sign" },         { "+ 5", "no + sign" },            { "--5", "one - sign at most" },
        { "-+5", "one - sign at most" }, { "- 20", "no space after the - sign" }, { "1e3", "no exponent" },
        { "-1E1", "no exponent" },     { "2e-1", "no exponent" },         { "127.6", "at most 127.5 dB" },
        { "-127.51", "at most 127.5 dB" }, { "127.5000001", "at most 127.5 dB" }, { "128", "at most 127.5 dB" },
        { "-200", "at most 127.5 dB" }, { "1000000", "at most 127.5 dB" }, { "-12 dBx", "nothing but dB after the number" },
        { "12  dB", "nothing but dB after the number" }, { "12 d", "nothing but dB after the number" },
        { "1.2.3", "nothing but dB after the number" }, { "1,2.5", "nothing but dB after the number" },
        { "5 5", "nothing but dB after the number" }, { "5-", "nothing but dB after the number" },
        { "20 dB dB", "nothing but dB after the number" }, { "0x10", "nothing but dB after the number" },
        { "5e", "nothing but dB after the number" },
    };
    for (const auto& [text, reason] : refused)
    {
        const auto checked = AttenuationInput::fromText(text);
        EXPECT_FALSE(checked.code.has_value()) << text << " taken as code " << int(checked.code.value_or(0));
        EXPECT_EQ(checked.refusal.rfind(reason, 0), 0u) << text << ": " << checked.refusal;
    }

    // Every step's own text, as the knob's box shows it, is that step.
    for (int code = 0; code <= 255; ++code)
    {
        const auto shown = std::to_string(ControlState::attenuationFromCode(static_cast<uint8_t>(code)));
        EXPECT_EQ(AttenuationInput::fromText(shown + " dB").code, code) << shown;
    }
}

// A number (an OSC float, the page's slider, a preset file) keeps its range check: refused, not
// clamped, outside 0 to -127.5; inside it, the knob's own step.
TEST(AttenuationInputTest, ANumberIsTakenToTheKnobsStepOrRefused)
{
    const std::vector<std::pair<double, double>> taken {
        { -20.3, -20.5 },   { -20.2, -20.0 },  { -20.25, -20.0 }, { -20.75, -20.5 }, { -20.7, -20.5 },
        { -20.8, -21.0 },   { -0.3, -0.5 },    { -0.25, 0.0 },    { -0.1, 0.0 },     { -127.4, -127.5 },
        { -127.25, -127.0 }, { -127.3, -127.5 }, { -64.2, -64.0 },  { -0.0, 0.0 },     { -127.5, -127.5 },
        { 0.0, 0.0 },       { -0.75, -0.5 },
    };
    for (const auto& [decibels, expected] : taken)
    {
        const auto checked = AttenuationInput::fromDb(decibels);
        ASSERT_TRUE(checked.code.has_value()) << decibels;
        EXPECT_EQ(ControlState::attenuationFromCode(*checked.code), expected) << decibels;
        EXPECT_EQ(ControlState {}.withAttenuationDb(decibels).attenuationDb(), expected) << decibels;
    }
    for (const double decibels : { std::nan(""), 0.1, 3.0, 20.0, -127.6, -200.0, HUGE_VAL, -HUGE_VAL })
    {
        const auto checked = AttenuationInput::fromDb(decibels);
        EXPECT_FALSE(checked.code.has_value()) << decibels;
        EXPECT_NE(checked.refusal, "") << decibels;
        // A value refused leaves a state's attenuation as it is: never a clamp toward 0 dB.
        EXPECT_EQ(ControlState {}.withAttenuationCode(80).withAttenuationDb(decibels).attenuationCode, 80) << decibels;
    }
    EXPECT_EQ(AttenuationInput::fromDb(std::nan("")).refusal, "not a number");
    // A value on a step is that step, every one of them.
    for (int code = 0; code <= 255; ++code)
        EXPECT_EQ(AttenuationInput::fromDb(ControlState::attenuationFromCode(static_cast<uint8_t>(code))).code, code);
}
