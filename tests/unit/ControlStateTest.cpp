// The one encoding and decoding of a control state: the body, the packet, the knob's codes.

#include "protocol/ControlState.h"
#include "protocol/LinkProtocol.h"

#include <gtest/gtest.h>

#include <cmath>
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
}

TEST(ControlStateTest, AttenuationCodesBothWays)
{
    const std::vector<std::pair<double, int>> codes { { 0.0, 0 },     { -0.5, 1 },     { -0.75, 1 }, { -64.0, 128 },
                                                      { -127.5, 255 }, { -200.0, 255 }, { 3.0, 0 } };
    for (const auto& [decibels, code] : codes)
        EXPECT_EQ(ControlState::codeForDb(decibels), code) << decibels;
    EXPECT_EQ(ControlState::attenuationFromCode(255), -127.5);
    EXPECT_EQ(ControlState::attenuationFromCode(1), -0.5);
    EXPECT_EQ(ControlState::attenuationFromCode(0), 0.0);
}

TEST(ControlStateTest, ATypedAttenuationGoesToTheNearestStepAndATieTowardZeroDb)
{
    // As the knob's text box takes a typed value (MainComponentTest checks the knob itself).
    const std::vector<std::pair<double, double>> typed {
        { -20.3, -20.5 },   { -20.2, -20.0 },  { -20.25, -20.0 }, { -20.75, -20.5 }, { -20.7, -20.5 },
        { -20.8, -21.0 },   { -0.3, -0.5 },    { -0.25, 0.0 },    { -0.1, 0.0 },     { -127.4, -127.5 },
        { -127.25, -127.0 }, { -127.3, -127.5 }, { -64.2, -64.0 },  { -0.0, 0.0 },     { -127.5, -127.5 },
        { 0.4, 0.0 },       { -130.0, -127.5 },
    };
    for (const auto& [decibels, expected] : typed)
    {
        EXPECT_EQ(ControlState::attenuationFromCode(ControlState::codeForDb(decibels)), expected) << decibels;
        EXPECT_EQ(ControlState {}.withAttenuationDb(decibels).attenuationDb(), expected) << decibels;
    }
    EXPECT_EQ(ControlState::codeForDb(std::nan("")), 0);
    // A value on a step is that step, every one of them.
    for (int code = 0; code <= 255; ++code)
        EXPECT_EQ(ControlState::codeForDb(ControlState::attenuationFromCode(static_cast<uint8_t>(code))), code);
}
