// The main component as a view of its controller: its controls, the enable rule, the status dot
// and the shown state, against simulated units. The controller sweeps the network, so these tests
// run inside an isolated network namespace like every networked test.

#include "UiTestSupport.h"

#include "ControlledWindow.h"
#include "ui/Palette.h"
#include "ui/AttenuationKnobLookAndFeel.h"
#include "ui/UnitMenuEntry.h"
#include "protocol/AttenuationInput.h"
#include "protocol/ControlState.h"

#include "support/SimulatedUnits.h"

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
        // The first scan starts at the first turn of the message loop.
        std::unique_ptr<ControlledWindow> window = std::make_unique<ControlledWindow>();
        MainComponent* main = &window->main;

        // Scan Network is disabled from construction until the first scan's end, and during every scan.
        bool pumpUntilTheScanEnds()
        {
            auto& scan = control<juce::TextButton>(*main, "scanButton");
            return pumpMessagesUntil([&] { return scan.isEnabled() && scan.getButtonText() == "Scan Network"; }, 30s);
        }

        juce::ToggleButton& toggle(int channel) { return control<juce::ToggleButton>(*main, "muteToggle" + juce::String(channel)); }
        juce::Slider& knob() { return control<juce::Slider>(*main, "attenuationKnob"); }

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
        { "headingLabel", "Vantrel RVX Remote", { 35, 15, 250, 32 }, "", true },
        { "versionLabel", "v2.02", { 528, 15, 125, 32 }, "", true },
        { "moreButton", "More...", { 417, 65, 110, 27 }, "More actions", true },
        { "scanButton", "Scan Network", { 538, 65, 110, 27 }, "Scan Network for RVXs (F5)", true },
        { "unitList", "", { 40, 103, 608, 29 }, "", true },
        { "statusLabel", "CLick Scan Network to begin", { 35, 143, 360, 27 }, "", true },
        { "identifyButton", "Identify", { 538, 143, 110, 27 }, "Identify the selected RVX unit (Ctrl+I)", true },
        { "renameButton", "Rename...", { 417, 143, 110, 27 }, "Rename the selected RVX unit", true },
        { "mutesGroup", " Mutes Control ", { 38, 195, 499, 152 }, "", true },
        { "attenuationGroup", " Attenuation", { 552, 195, 99, 152 }, "", true },
        { "attenuationKnob", "0.0 dB", { 569, 232, 65, 82 }, "Attenuation: arrow keys step 0.5 dB, Page Up and Page Down 6 dB", true },
        { "muteAllButton", "Mute All", { 40, 358, 110, 27 }, "Mute all channels on the selected RVX unit (Ctrl+M)", true },
        { "unmuteAllButton", "Unmute All", { 161, 358, 110, 27 }, "Unmute all channels on the selected RVX unit (Ctrl+Shift+M)", true },
        { "refreshButton", "Refresh", { 538, 358, 110, 27 }, "Refresh the UI with the latest status from the selected RVX unit (Ctrl+R)", true },
    };
    std::vector<std::string> names, numbers;
    for (int i = 0; i < 24; ++i)
    {
        numbers.push_back(std::to_string(i + 1));
        names.push_back("muteToggle" + numbers.back());
    }
    for (size_t i = 0; i < 24; ++i)
        table.push_back({ names[i].c_str(), numbers[i].c_str(), { 55 + 60 * int(i % 8), 225 + 39 * int(i / 8), 45, 20 }, "", i < 16 });

    for (const auto& row : table)
    {
        SCOPED_TRACE(row.key);
        auto* component = findControl(*main, row.key);
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(component->getParentComponent(), main);
        EXPECT_EQ(component->getBounds(), row.bounds);
        EXPECT_EQ(component->isVisible(), row.visible);
        const bool staticText = row.key == std::string("headingLabel") || row.key == std::string("versionLabel");
        EXPECT_EQ(component->isEnabled(), staticText); // nothing reacts before the first scan
        EXPECT_EQ(tooltipOf(*component), juce::String(row.tooltip));
        EXPECT_EQ(textOf(*component), juce::String(row.text));
    }

    auto& list = control<juce::ComboBox>(*main, "unitList");
    EXPECT_EQ(list.getTextWhenNoChoicesAvailable(), "No RVX units found. Click Scan Network to begin");
    EXPECT_EQ(list.findColour(juce::ComboBox::backgroundColourId), juce::Colour(0xff44474b));
    EXPECT_EQ(list.findColour(juce::ComboBox::outlineColourId), juce::Colour(0xff5f6266));
    for (const char* key : { "scanButton", "moreButton" })
    {
        auto& button = control<juce::TextButton>(*main, key);
        EXPECT_EQ(button.findColour(juce::TextButton::buttonColourId), juce::Colour(0xff1c4d7f)) << key;
        EXPECT_EQ(button.findColour(juce::TextButton::textColourOffId), juce::Colour(0xffffffff)) << key;
        EXPECT_FALSE(button.getWantsKeyboardFocus()) << key;
    }
    EXPECT_EQ(knob().getMinimum(), -127.5);
    EXPECT_EQ(knob().getMaximum(), 0.0);
    EXPECT_EQ(knob().getInterval(), 0.5);
    EXPECT_EQ(knob().getTextBoxWidth(), 65);
    EXPECT_EQ(knob().getTextBoxHeight(), 27);

    // A fixed layout: laying out again moves nothing.
    main->setSize(690, 415);
    main->resized();
    EXPECT_EQ(findControl(*main, "refreshButton")->getBounds(), juce::Rectangle<int>(538, 358, 110, 27));
}

TEST_F(MainComponentTest, EnableRuleFollowsTheListAndTheSelectedKind)
{
    const auto unitControls = { "renameButton", "identifyButton", "refreshButton", "muteAllButton", "unmuteAllButton", "mutesGroup",
                                "attenuationKnob", "attenuationGroup" };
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

    // No unit: after the scan only scan, list and label react.
    ASSERT_TRUE(pumpUntilTheScanEnds());
    EXPECT_TRUE(findControl(*main, "scanButton")->isEnabled());
    EXPECT_TRUE(findControl(*main, "unitList")->isEnabled());
    expectUnitControls(false);
    expectToggles(16, false);

    // An RVX16 and an RVX24: the RVX16 is listed first and selected, whichever answered first.
    UnitSimulator simulator;
    simulator.addUnit(unitAt("10.77.0.2", VantrelRVX24, 0x02));
    simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    simulator.start();
    control<juce::TextButton>(*main, "scanButton").onClick();
    // Scan Network waits for the scan's end; nothing is selected yet, so the unit controls wait
    // for the first unit found.
    EXPECT_EQ(control<juce::TextButton>(*main, "scanButton").getButtonText(), "Scanning...");
    EXPECT_FALSE(findControl(*main, "scanButton")->isEnabled());
    EXPECT_TRUE(findControl(*main, "moreButton")->isEnabled());
    expectUnitControls(false);
    ASSERT_TRUE(pumpUntilTheScanEnds());
    auto& list = control<juce::ComboBox>(*main, "unitList");
    ASSERT_EQ(list.getNumItems(), 2);
    EXPECT_TRUE(list.getItemText(0).endsWith("10.77.0.9"));
    EXPECT_EQ(window->selectedIp(), "10.77.0.9"); // the first entry
    EXPECT_EQ(list.getSelectedItemIndex(), 0);
    // The state controls react once the unit is connected and its state known.
    ASSERT_TRUE(pumpMessagesUntil([&] { return knob().isEnabled(); }, 30s));
    EXPECT_TRUE(window->controller.isConnected(idOf(unitAt("10.77.0.9", VantrelRVX16, 0x09))));
    EXPECT_TRUE(window->controller.isShownStateKnown());
    expectUnitControls(true);

    // The operator picks the RVX16: 17 to 24 stay hidden.
    list.setSelectedItemIndex(0, juce::sendNotificationSync);
    EXPECT_EQ(window->selectedIp(), "10.77.0.9");
    expectToggles(16, true);

    // The operator picks the RVX24 (its state known once its link was verified): every toggle
    // shows; back to the RVX16, 17 to 24 hide again.
    ASSERT_TRUE(pumpMessagesUntil([&] {
        return window->controller.knownState(idOf(unitAt("10.77.0.2", VantrelRVX24, 0x02))).has_value();
    }, 30s));
    list.setSelectedItemIndex(1, juce::sendNotificationSync);
    EXPECT_EQ(window->selectedIp(), "10.77.0.2");
    expectToggles(24, true);
    list.setSelectedItemIndex(0, juce::sendNotificationSync);
    expectToggles(16, true);
}

TEST_F(MainComponentTest, StatusDotShowsOnlyWithUnitsInTheSelectedUnitsLinkColour)
{
    const juce::Colour background(0xff232326), listColour(0xff44474b), orange(0xffff8c00), green(0xff32cd32);
    EXPECT_EQ(main->getStatusColour(), listColour); // nothing known yet: the dot cannot be seen
    ASSERT_TRUE(pumpUntilTheScanEnds());
    EXPECT_EQ(pixelAt(55, 118), listColour); // no unit, no dot

    // A unit whose link never verifies: orange.
    UnitSimulator simulator;
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    config.wrongMacInHeartbeatReplies = true;
    simulator.addUnit(config);
    simulator.start();
    control<juce::TextButton>(*main, "scanButton").onClick();
    ASSERT_TRUE(pumpUntilTheScanEnds());
    EXPECT_EQ(main->getStatusColour(), orange);
    EXPECT_EQ(pixelAt(55, 118), orange);
    EXPECT_EQ(pixelAt(20, 20), background);

    // A second unit that links, selected: green.
    UnitSimulator more;
    more.addUnit(unitAt("10.77.0.10", VantrelRVX16, 0x0a));
    more.start();
    control<juce::TextButton>(*main, "scanButton").onClick();
    ASSERT_TRUE(pumpUntilTheScanEnds());
    control<juce::ComboBox>(*main, "unitList").setSelectedItemIndex(1, juce::sendNotificationSync);
    ASSERT_TRUE(pumpMessagesUntil([&] { return main->getStatusColour() == green; }, 30s));
    EXPECT_EQ(juce::Colour(pixelAt(55, 118)).getARGB(), green.getARGB());

    // Gone again: no dot.
    simulator.stop();
    more.stop();
    control<juce::TextButton>(*main, "scanButton").onClick();
    ASSERT_TRUE(pumpUntilTheScanEnds());
    EXPECT_EQ(pixelAt(55, 118), listColour);
}

TEST_F(MainComponentTest, DestroyedWhileAScanRunsLeavesTheCompletionNothingToDo)
{
    window->controller.scan(); // sweeps the namespace's 10.77.0.0/24: about a second
    EXPECT_EQ(control<juce::TextButton>(*main, "scanButton").getButtonText(), "Scanning...");
    EXPECT_EQ(control<juce::Label>(*main, "statusLabel").getText(), "Scanning for RVX units... 0 found");
    window.reset(); // ends the scan at once; its completion is posted to the message thread
    pumpMessages(200ms); // the posted completion finds the controller gone (a use after free under ASan otherwise)

    const auto log = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                         .getChildFile("Vexa/VantrelRVXRemote/VantrelRVXRemote.log");
    EXPECT_TRUE(log.loadFileAsString().contains("] App Initialisation: TCP communication manager started"));
}

TEST_F(MainComponentTest, TheTogglesAndTheKnobShowTheSelectedUnitsReport)
{
    UnitSimulator simulator;
    auto narrow = simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    auto wide = simulator.addUnit(unitAt("10.77.0.2", VantrelRVX24, 0x02));
    for (auto& unit : { narrow, wide })
    {
        SimulatedUnit::State all = unit->getState();
        all.mutes.fill(1); // channels 17 to 24 too
        all.attenuation = unit == wide ? 10 : 255;
        unit->setState(all);
    }
    simulator.start();
    ASSERT_TRUE(pumpUntilTheScanEnds());
    control<juce::ComboBox>(*main, "unitList").setSelectedItemIndex(0, juce::sendNotificationSync); // the RVX16
    ASSERT_TRUE(pumpMessagesUntil([&] { return knob().getValue() == -127.5; }, 30s));
    for (int channel = 1; channel <= 24; ++channel)
        EXPECT_EQ(toggle(channel).getToggleState(), channel <= 16) << channel;
    EXPECT_EQ(knob().getTextFromValue(knob().getValue()), "-127.5 dB");

    control<juce::ComboBox>(*main, "unitList").setSelectedItemIndex(1, juce::sendNotificationSync);
    ASSERT_TRUE(pumpMessagesUntil([&] { return knob().getValue() == -5.0; }, 30s));
    for (int channel = 1; channel <= 24; ++channel)
        EXPECT_TRUE(toggle(channel).getToggleState()) << channel;
}

TEST_F(MainComponentTest, AValueTypedIntoTheKnobsBoxTakesTheStepThatShowControlAndTheCommandLineTake)
{
    // The text box is the knob's Label child: setting its text with a notification is what
    // Return does after typing.
    juce::Label* box = nullptr;
    for (auto* child : knob().getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            box = label;
    ASSERT_NE(box, nullptr);

    // The box reads text by the one rule (AttenuationInputTest holds its table): a refused text
    // leaves the knob where it was.
    const auto typeAndCheck = [&](const juce::String& text) {
        const double before = knob().getValue();
        box->setText(text, juce::sendNotificationSync);
        const auto checked = AttenuationInput::fromText(text.toStdString());
        EXPECT_EQ(knob().getValue(), checked.code ? ControlState::attenuationFromCode(*checked.code) : before) << text;
    };
    for (const char* text : { "-20.3", "-0.3", "-127.4", "-20.25", "-20.75", "-0.25", "-127.25", "-64.2", "20,5 dB", "abc", "-200" })
        typeAndCheck(text);
    // Every hundredth of a decibel across the range and a little beyond it, ties included.
    for (int hundredths = -12800; hundredths <= 50; ++hundredths)
        typeAndCheck(juce::String(hundredths / 100.0, 2));
}

TEST_F(MainComponentTest, ARescanAddsKeepsAndRemovesUnitsWhileTheSelectedUnitsControlsStayUsable)
{
    UnitSimulator kept, leaving;
    kept.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    leaving.addUnit(unitAt("10.77.0.10", VantrelRVX16, 0x0a));
    kept.start();
    leaving.start();
    ASSERT_TRUE(pumpUntilTheScanEnds());
    auto& list = control<juce::ComboBox>(*main, "unitList");
    ASSERT_EQ(list.getNumItems(), 2);
    list.setSelectedItemIndex(0, juce::sendNotificationSync);
    ASSERT_EQ(window->selectedIp(), "10.77.0.9");
    ASSERT_TRUE(pumpMessagesUntil([&] { return main->getStatusColour() == Palette::connected && toggle(1).isEnabled(); }, 30s));

    // One unit goes, a 24-channel one comes, and the operator scans again.
    leaving.stop();
    UnitSimulator arriving;
    arriving.addUnit(unitAt("10.77.0.2", VantrelRVX24, 0x02));
    arriving.start();
    auto& scan = control<juce::TextButton>(*main, "scanButton");
    auto& status = control<juce::Label>(*main, "statusLabel");
    scan.onClick();
    EXPECT_FALSE(scan.isEnabled());
    EXPECT_EQ(list.getNumItems(), 2); // nothing is taken away when a scan starts
    EXPECT_EQ(window->selectedIp(), "10.77.0.9");

    // While it runs, the newcomer joins the list in its place (RVX16s first), the selected unit
    // and its controls stay, and the status line counts.
    bool controlsStayed = true, countShown = true;
    ASSERT_TRUE(pumpMessagesUntil([&] {
        controlsStayed = controlsStayed && toggle(1).isEnabled() && knob().isEnabled()
                         && findControl(*main, "identifyButton")->isEnabled() && window->selectedIp() == "10.77.0.9";
        countShown = countShown
                     && status.getText() == "Scanning for RVX units... " + juce::String(window->controller.unitsFoundThisScan()) + " found";
        return list.getNumItems() == 3;
    }, 30s));
    ASSERT_TRUE(window->controller.isScanning()) << "the newcomer was listed only at the scan's end";
    EXPECT_TRUE(controlsStayed);
    EXPECT_TRUE(countShown);
    EXPECT_FALSE(scan.isEnabled());
    EXPECT_TRUE(list.getItemText(2).contains("10.77.0.2")) << list.getItemText(2);

    // The operator picks the newcomer during the scan: all 24 toggles show at once, and react
    // once its state is known (its link asks for it as soon as it is verified).
    list.setSelectedItemIndex(2, juce::sendNotificationSync);
    EXPECT_EQ(window->selectedIp(), "10.77.0.2");
    EXPECT_TRUE(toggle(24).isVisible());

    // The bar under the status line follows the scan's progress to its end.
    bool barShown = false;
    double lastProgress = 0.0;
    ASSERT_TRUE(pumpMessagesUntil([&] {
        EXPECT_GE(main->getShownScanProgress(), lastProgress);
        lastProgress = main->getShownScanProgress();
        if (window->controller.isScanning() && lastProgress > 0.05 && ! barShown)
            barShown = pixelAt(41, 173) == Palette::lightGrey;
        return scan.isEnabled();
    }, 30s));
    EXPECT_TRUE(barShown) << "the scan bar never showed its progress";
    ASSERT_EQ(list.getNumItems(), 2); // the unit that went is gone
    EXPECT_TRUE(list.getItemText(0).contains("10.77.0.9"));
    EXPECT_TRUE(list.getItemText(1).contains("10.77.0.2"));
    EXPECT_EQ(window->selectedIp(), "10.77.0.2");
    EXPECT_EQ(list.getText(), list.getItemText(1));
    EXPECT_TRUE(pumpMessagesUntil([&] { return toggle(24).isEnabled(); }, 30s));
    EXPECT_EQ(status.getText(), "2 units connected");
    EXPECT_EQ(pixelAt(41, 173), Palette::background); // no bar without a scan
}

TEST_F(MainComponentTest, EachEntryOfTheListsPopUpShowsItsOwnUnitsLinkDot)
{
    UnitSimulator simulator;
    auto linking = simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    auto never = unitAt("10.77.0.10", VantrelRVX16, 0x0a);
    never.wrongMacInHeartbeatReplies = true; // its link is never verified
    simulator.addUnit(never);
    simulator.start();
    ASSERT_TRUE(pumpUntilTheScanEnds());

    auto& list = control<juce::ComboBox>(*main, "unitList");
    auto entryFor = [&](const char* ip) -> UnitMenuEntry& {
        for (juce::PopupMenu::MenuItemIterator items(*list.getRootMenu()); items.next();)
            if (auto* entry = dynamic_cast<UnitMenuEntry*>(items.getItem().customComponent.get()))
                if (entry->getText().endsWith(juce::String("IP: ") + ip))
                    return *entry;
        throw std::runtime_error(std::string("no pop-up entry for ") + ip);
    };
    // What an entry shows: its dot at the left of its row.
    auto dotDrawn = [](UnitMenuEntry& entry) {
        entry.setSize(400, UnitMenuEntry::height);
        return entry.createComponentSnapshot(entry.getLocalBounds(), true, 1.0f).getPixelAt(15, UnitMenuEntry::height / 2);
    };
    ASSERT_TRUE(pumpMessagesUntil([&] { return entryFor("10.77.0.9").getDotColour() == Palette::connected; }, 30s));
    EXPECT_EQ(entryFor("10.77.0.10").getDotColour(), Palette::notConnected);
    EXPECT_EQ(dotDrawn(entryFor("10.77.0.9")), Palette::connected);
    EXPECT_EQ(dotDrawn(entryFor("10.77.0.10")), Palette::notConnected);
    EXPECT_EQ(entryFor("10.77.0.10").getText(), list.getItemText(1)); // the closed list shows the same text

    // The entry follows its link while it exists (while the pop-up is open): the unit drops the
    // link, the same entry's dot turns.
    const juce::ReferenceCountedObjectPtr<UnitMenuEntry> shown(&entryFor("10.77.0.9"));
    linking->setListening(false);
    ASSERT_TRUE(pumpMessagesUntil([&] { return shown->getDotColour() == Palette::notConnected; }, 30s));
    EXPECT_EQ(dotDrawn(*shown), Palette::notConnected);
}

// The toggles can show another unit: selecting a unit whose state is not known yet shows none
// (the toggles unticked and disabled, the knob blank and disabled) until its report arrives, even
// a report equal to what the previous unit showed.
TEST_F(MainComponentTest, AUnitWhoseStateIsNotKnownShowsNoneUntilItsReportArrives)
{
    UnitSimulator simulator;
    auto known = simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    auto silentConfig = unitAt("10.77.0.10", VantrelRVX16, 0x0a);
    silentConfig.ignoreStatusRequests = true; // its state stays unknown until it reports by itself
    auto unknown = simulator.addUnit(silentConfig);
    for (auto& unit : { known, unknown })
    {
        auto state = unit->getState();
        state.mutes[1] = state.mutes[6] = 1;
        state.attenuation = 12;
        unit->setState(state);
    }
    simulator.start();
    ASSERT_TRUE(pumpUntilTheScanEnds());
    auto& list = control<juce::ComboBox>(*main, "unitList");
    ASSERT_EQ(window->selectedIp(), "10.77.0.9");
    ASSERT_TRUE(pumpMessagesUntil([&] { return knob().isEnabled(); }, 30s));
    const auto showsTheState = [&] {
        bool shown = knob().isEnabled() && knob().getTextFromValue(knob().getValue()) == "-6.0 dB"
                     && ! AttenuationKnobLookAndFeel::isBlank(knob());
        for (int channel = 1; channel <= 16; ++channel)
            shown = shown && toggle(channel).isEnabled() && toggle(channel).getToggleState() == (channel == 2 || channel == 7);
        return shown;
    };
    EXPECT_TRUE(showsTheState());
    // Where the needle meets the centre dot.
    const auto knobCentre = [&] {
        const auto bounds = knob().getBounds();
        return pixelAt(bounds.getCentreX(), bounds.getY() + (bounds.getHeight() - knob().getTextBoxHeight()) / 2);
    };
    EXPECT_EQ(knobCentre(), Palette::whiteSmoke);
    ASSERT_TRUE(pumpMessagesUntil([&] { return window->controller.isConnected(idOf(silentConfig)); }, 30s));

    list.setSelectedItemIndex(1, juce::sendNotificationSync);
    ASSERT_EQ(window->selectedIp(), "10.77.0.10");
    for (int channel = 1; channel <= 16; ++channel)
    {
        EXPECT_FALSE(toggle(channel).getToggleState()) << channel;
        EXPECT_FALSE(toggle(channel).isEnabled()) << channel;
    }
    EXPECT_FALSE(knob().isEnabled());
    EXPECT_TRUE(AttenuationKnobLookAndFeel::isBlank(knob()));
    EXPECT_EQ(knob().getTextFromValue(knob().getValue()), "");
    EXPECT_FALSE(findControl(*main, "muteAllButton")->isEnabled());
    EXPECT_TRUE(findControl(*main, "refreshButton")->isEnabled());
    EXPECT_EQ(knobCentre(), Palette::background) << "the ring alone: no needle, no centre dot";

    unknown->sendStatusReports(); // as it would answer: what the previous unit showed
    ASSERT_TRUE(pumpMessagesUntil(showsTheState, 30s));
}
