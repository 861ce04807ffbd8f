// The main component without a running scan: its controls, the enable rule and the status dot.
// Constructing it starts the link manager and discovery, so these tests run inside an isolated
// network namespace like every networked test.

#include "UiTestSupport.h"

#include "devicelink/LinkProtocol.h"
#include "ui/MainComponent.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
    struct ExpectedControl
    {
        const char* key; // component ID or name
        const char* text;
        juce::Rectangle<int> bounds;
        const char* tooltip;
        bool visible;
    };

    juce::String textOf(juce::Component& component)
    {
        if (auto* button = dynamic_cast<juce::Button*>(&component))
            return button->getButtonText();
        if (auto* label = dynamic_cast<juce::Label*>(&component))
            return label->getText();
        if (auto* group = dynamic_cast<juce::GroupComponent*>(&component))
            return group->getText();
        if (auto* slider = dynamic_cast<juce::Slider*>(&component))
            return slider->getTextFromValue(slider->getValue());
        if (auto* box = dynamic_cast<juce::ComboBox*>(&component))
            return box->getText();
        return "<no text>";
    }

    juce::String tooltipOf(juce::Component& component)
    {
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*>(&component))
            return client->getTooltip();
        return {};
    }

    class MainComponentTest : public ::testing::Test
    {
    protected:
        // Its timer would start a scan at the first message-loop turn; these tests start their own.
        MainComponentTest() { main->stopTimer(0); }

        std::unique_ptr<MainComponent> main = std::make_unique<MainComponent>();

        juce::ToggleButton& toggle(int channel) { return control<juce::ToggleButton>(*main, "btnMute" + juce::String(channel)); }
        juce::Slider& knob() { return control<juce::Slider>(*main, "sliderAttenuation"); }

        juce::Colour pixelAt(int x, int y)
        {
            const auto image = main->createComponentSnapshot(main->getLocalBounds(), true, 1.0f);
            return image.getPixelAt(x, y);
        }
    };
}

TEST_F(MainComponentTest, EveryControlHasItsNameTextBoundsAndTooltip)
{
    EXPECT_EQ(main->getWidth(), 690);
    EXPECT_EQ(main->getHeight(), 415);

    std::vector<ExpectedControl> table {
        { "labelMainHeading", "Vantrel RVX Remote", { 35, 15, 250, 32 }, "", true },
        { "labelBversion", "v2.02", { 528, 15, 125, 32 }, "", true },
        { "btnScanDev", "Scan Network", { 538, 65, 110, 27 }, "Scan Network for RVXs", true },
        { "comboBoxDev", "", { 40, 103, 608, 29 }, "", true },
        { "labelDevsFound", "CLick Scan Network to begin", { 35, 143, 360, 27 }, "", true },
        { "btnIdDev", "Identify", { 538, 143, 110, 27 }, "Identify the selected RVX unit", true },
        { "btnRenameDev", "Rename...", { 417, 143, 110, 27 }, "Rename the selected RVX unit", true },
        { "MutesGroup", " Mutes Control ", { 38, 195, 499, 152 }, "", true },
        { "AttnGroup", " Attenuation", { 552, 195, 99, 152 }, "", true },
        { "sliderAttenuation", "0.0 dB", { 569, 232, 65, 82 }, "", true },
        { "btnMuteAll", "Mute All", { 40, 358, 110, 27 }, "Mute all channels on the selected RVX unit", true },
        { "btnMuteNone", "Unmute All", { 161, 358, 110, 27 }, "Unmute all channels on the selected RVX unit", true },
        { "btnRefresh", "Refresh", { 538, 358, 110, 27 }, "Refresh the UI with the latest status from the selected RVX unit", true },
    };
    std::vector<std::string> names, numbers;
    for (int i = 0; i < 24; ++i)
    {
        numbers.push_back(std::to_string(i + 1));
        names.push_back("btnMute" + numbers.back());
    }
    for (size_t i = 0; i < 24; ++i)
        table.push_back({ names[i].c_str(), numbers[i].c_str(), { 55 + 60 * int(i % 8), 225 + 39 * int(i / 8), 45, 20 }, "", i < 16 });

    for (const auto& row : table)
    {
        SCOPED_TRACE(row.key);
        auto* component = findControl(*main, row.key);
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(component->getParentComponent(), main.get());
        EXPECT_EQ(component->getBounds(), row.bounds);
        EXPECT_EQ(component->isVisible(), row.visible);
        const bool staticText = row.key == std::string("labelMainHeading") || row.key == std::string("labelBversion");
        EXPECT_EQ(component->isEnabled(), staticText); // nothing reacts before the first scan
        EXPECT_EQ(tooltipOf(*component), juce::String(row.tooltip));
        EXPECT_EQ(textOf(*component), juce::String(row.text));
    }

    auto& list = control<juce::ComboBox>(*main, "comboBoxDev");
    EXPECT_EQ(list.getTextWhenNoChoicesAvailable(), "No RVX units found. Click Scan Network to begin");
    EXPECT_EQ(list.findColour(juce::ComboBox::backgroundColourId), juce::Colour(0xff44474b));
    EXPECT_EQ(list.findColour(juce::ComboBox::outlineColourId), juce::Colour(0xff5f6266));
    auto& scan = control<juce::TextButton>(*main, "btnScanDev");
    EXPECT_EQ(scan.findColour(juce::TextButton::buttonColourId), juce::Colour(0xff1c4d7f));
    EXPECT_FALSE(scan.getWantsKeyboardFocus());
    EXPECT_EQ(knob().getMinimum(), -127.5);
    EXPECT_EQ(knob().getMaximum(), 0.0);
    EXPECT_EQ(knob().getInterval(), 0.5);
    EXPECT_EQ(knob().getTextBoxWidth(), 65);
    EXPECT_EQ(knob().getTextBoxHeight(), 27);

    // A fixed layout: laying out again moves nothing.
    main->setSize(690, 415);
    main->resized();
    EXPECT_EQ(findControl(*main, "btnRefresh")->getBounds(), juce::Rectangle<int>(538, 358, 110, 27));
}

TEST_F(MainComponentTest, EnableRuleFollowsTheListAndTheSelectedKind)
{
    const auto unitControls = { "btnRenameDev", "btnIdDev", "btnRefresh", "btnMuteAll", "btnMuteNone", "MutesGroup",
                                "sliderAttenuation", "AttnGroup" };
    auto expectUnitControls = [&](bool enabled) {
        for (const char* key : unitControls)
            EXPECT_EQ(findControl(*main, key)->isEnabled(), enabled) << key;
    };
    auto expectToggles = [&](int visible, bool enabled) {
        for (int channel = 1; channel <= 24; ++channel)
        {
            EXPECT_EQ(toggle(channel).isVisible(), channel <= visible) << channel;
            EXPECT_EQ(toggle(channel).isEnabled(), enabled && channel <= visible) << channel;
        }
    };

    // No unit: enable asks for everything, but only scan, list and label follow.
    main->showDevices({});
    main->enableControls(true, false);
    EXPECT_TRUE(findControl(*main, "btnScanDev")->isEnabled());
    EXPECT_TRUE(findControl(*main, "comboBoxDev")->isEnabled());
    expectUnitControls(false);
    expectToggles(16, false);
    main->enableControls(true, true); // forced
    expectUnitControls(true);
    expectToggles(16, true);

    // A 24-channel unit selected shows every toggle; a 16-channel one hides 17 to 24 again.
    main->showDevices({ record(VantrelRVX24, "Wide", { 10, 77, 0, 2 }, 2), record(VantrelRVX16, "Narrow", { 10, 77, 0, 9 }, 9) });
    auto& list = control<juce::ComboBox>(*main, "comboBoxDev");
    list.setSelectedId(2, juce::dontSendNotification); // sorted: RVX16 first, so entry 2 is the RVX24
    main->enableControls(true, false);
    expectUnitControls(true);
    expectToggles(24, true);
    list.setSelectedId(1, juce::dontSendNotification);
    main->enableControls(true, false);
    expectToggles(16, true);

    // Disabled while a scan runs, whatever is listed.
    main->enableControls(false, true);
    EXPECT_FALSE(findControl(*main, "btnScanDev")->isEnabled());
    expectUnitControls(false);
    expectToggles(16, false);
}

TEST_F(MainComponentTest, StatusDotShowsOnlyWithUnitsAndStartsInTheListsColour)
{
    const juce::Colour background(0xff232326), listColour(0xff44474b), orange(0xffff8c00);
    EXPECT_EQ(pixelAt(55, 118), listColour); // no unit, no dot

    main->showDevices({ record(VantrelRVX16, "One", { 10, 77, 0, 9 }, 9) });
    EXPECT_EQ(main->getStatusColour(), listColour); // no status known yet: the dot cannot be seen
    EXPECT_EQ(pixelAt(55, 118), listColour);

    // The first entry's selection arrives; the unit has no link: orange.
    EXPECT_TRUE(pumpMessagesUntil([&] { return main->getStatusColour() == orange; }, 5s));
    EXPECT_EQ(pixelAt(55, 118), orange);
    EXPECT_EQ(pixelAt(20, 20), background);

    main->showDevices({});
    EXPECT_EQ(pixelAt(55, 118), listColour);
}

TEST_F(MainComponentTest, DestroyedWhileAScanRunsLeavesTheCompletionNothingToDo)
{
    main->runDiscovery(); // sweeps the namespace's 10.77.0.0/24: about a second
    EXPECT_EQ(control<juce::TextButton>(*main, "btnScanDev").getButtonText(), "Scanning...");
    EXPECT_EQ(control<juce::Label>(*main, "labelDevsFound").getText(), "Scanning for RVX units...");
    main.reset(); // waits for the scan, whose completion is posted to the message thread
    pumpMessages(200ms); // the posted completion finds the component gone (a use after free under ASan otherwise)

    const auto log = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                         .getChildFile("Vexa/VantrelRVXRemote/VantrelRVXRemote.log");
    EXPECT_TRUE(log.loadFileAsString().contains("] App Initialisation: TCP communication manager started"));
}

TEST_F(MainComponentTest, OnlyAWellFormedStatusReportOfTheSelectedUnitSetsTheControls)
{
    const auto narrow = record(VantrelRVX16, "Narrow", { 10, 77, 0, 9 }, 9);
    const auto wide = record(VantrelRVX24, "Wide", { 10, 77, 0, 2 }, 2);
    main->showDevices({ wide, narrow }); // entry 1, selected: the RVX16
    const auto narrowId = macToString(narrow.mac());

    // A status report with every mute byte set (channels 17 to 24 included) and code 255.
    auto report = [](VexaDeviceTypes kind) {
        std::vector<uint8_t> packet(37, 1);
        LinkHeader header;
        header.bodyLength = 25;
        header.kind = ControlStateKind;
        header.deviceKind = wireDeviceKind(kind);
        header.writeTo(packet.data());
        packet[36] = 255;
        return packet;
    };
    auto controlsUntouched = [&] {
        for (int channel = 1; channel <= 24; ++channel)
            if (toggle(channel).getToggleState())
                return false;
        return knob().getValue() == 0.0;
    };

    struct Case
    {
        const char* what;
        VexaDeviceTypes type;
        std::string id;
        std::vector<uint8_t> packet;
    };
    auto shortened = report(VantrelRVX16);
    shortened.pop_back();
    auto lengthened = report(VantrelRVX16);
    lengthened.push_back(0);
    auto statusRequestKind = report(VantrelRVX16);
    statusRequestKind[8] = 1;
    auto otherKindInHeader = report(VantrelRVX24);
    auto badMagic = report(VantrelRVX16);
    badMagic[4] ^= 1;
    auto badBodyLength = report(VantrelRVX16);
    badBodyLength[0] = 24;
    const std::vector<Case> dropped {
        { "36 bytes", VantrelRVX16, narrowId, shortened },
        { "38 bytes", VantrelRVX16, narrowId, lengthened },
        { "kind 1", VantrelRVX16, narrowId, statusRequestKind },
        { "header names the RVX24", VantrelRVX16, narrowId, otherKindInHeader },
        { "wrong magic", VantrelRVX16, narrowId, badMagic },
        { "body length 24", VantrelRVX16, narrowId, badBodyLength },
        { "a unit not selected", VantrelRVX24, macToString(wide.mac()), report(VantrelRVX24) },
    };
    for (const auto& dropCase : dropped)
    {
        main->handleDevicePacket(dropCase.type, dropCase.id, dropCase.packet.data(), dropCase.packet.size());
        EXPECT_TRUE(controlsUntouched()) << dropCase.what;
    }

    // The selected 16-channel unit's report: channels 1 to 16 on, 17 to 24 stay off, -127.5 dB.
    const auto good = report(VantrelRVX16);
    main->handleDevicePacket(VantrelRVX16, narrowId, good.data(), good.size());
    for (int channel = 1; channel <= 24; ++channel)
        EXPECT_EQ(toggle(channel).getToggleState(), channel <= 16) << channel;
    EXPECT_EQ(knob().getValue(), -127.5);
    EXPECT_EQ(knob().getTextFromValue(knob().getValue()), "-127.5 dB");

    // The RVX24 selected: its report sets all 24 toggles, 17 to 24 included.
    control<juce::ComboBox>(*main, "comboBoxDev").setSelectedId(2, juce::dontSendNotification);
    const auto wideReport = report(VantrelRVX24);
    main->handleDevicePacket(VantrelRVX24, macToString(wide.mac()), wideReport.data(), wideReport.size());
    for (int channel = 1; channel <= 24; ++channel)
        EXPECT_TRUE(toggle(channel).getToggleState()) << channel;
}

TEST_F(MainComponentTest, ARescanKeepsTheSelectedUnitSilentlyAndReplacesAGoneOneWithTheFirstEntry)
{
    struct ChangeCounter : juce::ComboBox::Listener
    {
        void comboBoxChanged(juce::ComboBox*) override { ++changes; }
        int changes = 0;
    } counter;
    auto& list = control<juce::ComboBox>(*main, "comboBoxDev");
    list.addListener(&counter);

    const auto first = record(VantrelRVX16, "First", { 10, 77, 0, 9 }, 9);
    const auto kept = record(VantrelRVX16, "Kept", { 10, 77, 0, 10 }, 10);
    const auto wide = record(VantrelRVX24, "Wide", { 10, 77, 0, 2 }, 2);
    main->showDevices({ first, kept });
    ASSERT_TRUE(pumpMessagesUntil([&] { return counter.changes == 1; }, 5s)); // nothing was selected: entry 1
    list.setSelectedId(2, juce::dontSendNotification);
    ASSERT_EQ(main->getSelectedDeviceIp(), "10.77.0.10");

    // Found again, now second of three: still selected, without a change event.
    main->showDevices({ wide, kept, first });
    EXPECT_EQ(main->getSelectedDeviceIp(), "10.77.0.10");
    EXPECT_EQ(list.getSelectedId(), 2);
    pumpMessages(100ms); // a bounded look for a change event that must not come
    EXPECT_EQ(counter.changes, 1);

    // Gone: the first entry is selected, with one change event.
    main->showDevices({ wide, first });
    EXPECT_EQ(main->getSelectedDeviceIp(), "10.77.0.9");
    EXPECT_TRUE(pumpMessagesUntil([&] { return counter.changes == 2; }, 5s));
    pumpMessages(100ms); // and no second one
    EXPECT_EQ(counter.changes, 2);
    list.removeListener(&counter);
}
