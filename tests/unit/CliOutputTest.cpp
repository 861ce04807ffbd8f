// rvx-remote's lines for a person show a unit's name as every display does; its JSON carries the
// name as the unit holds it.

#include "cli/Output.h"

#include <gtest/gtest.h>

TEST(CliOutput, LinesShowBidirectionalControlsAsQuestionMarksAndJsonKeepsThem)
{
    // "FOH-" RLO "thgiR" PDF would read "FOH-Right" in a terminal that honours the override.
    const std::string name = "FOH-\xe2\x80\xaethgiR\xe2\x80\xac";
    DiscoveredUnit unit;
    unit.setDeviceType(VantrelRVX16);
    unit.setUserName(name);
    unit.setIp({ 10, 77, 0, 9 });
    unit.setMac({ 0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x09 });
    ControlState state;
    state.channels = 16;

    EXPECT_EQ(Output::unitLine(unit).toStdString(), "RVX16  10.77.0.9        00:1a:2b:3c:4d:09  ok      FOH-?thgiR?");
    EXPECT_TRUE(Output::stateText(unit, state).startsWith("RVX16  10.77.0.9        00:1a:2b:3c:4d:09  ok      FOH-?thgiR?\n"));
    Preset::Unit stored;
    stored.type = VantrelRVX16;
    stored.name = name;
    stored.ip = "10.77.0.9";
    stored.mac = "00:1a:2b:3c:4d:09";
    EXPECT_EQ(Output::presetUnitLine(stored).toStdString(), "RVX16  10.77.0.9        00:1a:2b:3c:4d:09  FOH-?thgiR?");

    EXPECT_EQ(Output::unitJson(unit)["name"].toString().toStdString(), name);
    EXPECT_EQ(Output::presetUnitJson(stored)["name"].toString().toStdString(), name);
    const auto parsed = juce::JSON::parse(Output::document(Output::stateJson(unit, state)));
    EXPECT_EQ(parsed["unit"]["name"].toString().toStdString(), name);
}
