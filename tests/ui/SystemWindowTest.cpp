// The System window on the real controller and supervisor, against simulated units: every unit at
// a glance, selecting a row, editing the system, the alert list and a swap from the window.
// Runs in an isolated network namespace, under a virtual display.

#include "UiTestSupport.h"

#include "ControlledWindow.h"
#include "ui/PresetScreens.h"
#include "ui/SystemWindow.h"

#include "support/SimulatedUnits.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
    const std::string subRMac = "00:1a:2b:3c:4d:0a"; // never powered

    class SystemWindowTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            auto subL = unitAt("10.77.0.9", VantrelRVX16, 0x09);
            subL.mutes[2] = 1;
            subL.attenuation = 24;
            subLMac = idOf(subL);
            simulator.addUnit(subL);
            spareMac = idOf(unitAt("10.77.0.11", VantrelRVX16, 0x0b));
            simulator.addUnit(unitAt("10.77.0.11", VantrelRVX16, 0x0b));
            simulator.start();

            SystemModel system;
            system.units.resize(2);
            system.units[0].mac = subLMac;
            system.units[0].role = "Sub L";
            system.units[0].channelNames[2] = "Kick";
            system.units[1].mac = subRMac;
            system.units[1].role = "Sub R";
            ASSERT_EQ(SystemStore().save(system), "");
            supervisor.setSystem(system);
            window->main.showSupervision(&supervisor, &editing);
        }

        void TearDown() override { window->main.showSupervision(nullptr); }

        const SystemOverview::Row* rowOf(SystemComponent& content, const std::string& mac)
        {
            content.refreshNow();
            for (const auto& row : content.getTable().getRows())
                if (row.mac == mac)
                    return &row;
            return nullptr;
        }

        UnitSimulator simulator;
        std::string subLMac, spareMac;
        std::unique_ptr<ControlledWindow> window = std::make_unique<ControlledWindow>();
        SystemSupervisor supervisor { window->controller, MessageThread::scheduler() };
        SystemEditing editing { supervisor, window->controller, MessageThread::executor() };
    };
}

TEST_F(SystemWindowTest, EveryUnitAtAGlanceARowSelectsItsUnitAndTheSystemIsEditedFromTheWindow)
{
    EXPECT_EQ(window->main.getSystemWindow(), nullptr);
    EXPECT_TRUE(window->main.keyPressed(KeyboardOperation::systemKey));
    auto* shown = window->main.getSystemWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    auto& content = shown->content();

    // Sub L linked with its state, Sub R missing once the grace after the scan is over, the spare
    // unexpected.
    ASSERT_TRUE(pumpMessagesUntil([&] {
        const auto* row = rowOf(content, subRMac);
        return row != nullptr && row->state == Supervision::State::missing && rowOf(content, subLMac)->attenuationDb
               && rowOf(content, spareMac) != nullptr;
    }, 30s));
    const auto& subL = *rowOf(content, subLMac);
    EXPECT_EQ(subL.role, "Sub L");
    EXPECT_EQ(subL.link, SystemOverview::Link::connected);
    EXPECT_EQ(*subL.attenuationDb, -12.0);
    ASSERT_EQ(subL.channels.size(), 16u);
    EXPECT_EQ(SystemTable::channelTooltip(subL, 3), "Channel 3 (Kick): muted");
    EXPECT_EQ(SystemTable::channelTooltip(subL, 4), "Channel 4: open");
    EXPECT_TRUE(rowOf(content, subRMac)->alerting());
    EXPECT_EQ(rowOf(content, spareMac)->state, Supervision::State::unexpected);
    const auto& rows = content.getTable().getRows();
    EXPECT_EQ(rows[0].mac, subLMac) << "the system's order first";
    EXPECT_EQ(rows[2].mac, spareMac) << "then the unexpected units";
    // The alert list holds the run's alert, acknowledged there.
    ASSERT_EQ(content.getAlertList().getModel()->getNumRows(), 1);
    content.getAlertList().selectRow(0);
    ASSERT_TRUE(content.button("Acknowledge").isEnabled());
    content.button("Acknowledge").onClick();
    ASSERT_TRUE(pumpMessagesUntil([&] { return supervisor.alerts()[0].acknowledged; }, 5s));

    // A row selects its unit in the main window.
    content.getTable().selectMac(spareMac);
    EXPECT_EQ(window->selectedIp(), "10.77.0.11");

    // A role from the window, in the file.
    content.getTable().selectMac(subLMac);
    EXPECT_EQ(content.roleField().getText(), "Sub L");
    content.roleField().setText("Sub Left");
    content.button("Set role").onClick();
    ASSERT_TRUE(pumpMessagesUntil([&] { return content.getOutcomeText() == "Role set"; }, 10s)) << content.getOutcomeText();
    EXPECT_EQ(std::get<SystemModel>(SystemStore().load()).find(subLMac)->role, "Sub Left");
    EXPECT_EQ(rowOf(content, subLMac)->role, "Sub Left");
    content.roleField().setText(juce::String::fromUTF8("Sub \xe2\x80\xae Left")); // a right-to-left override
    content.button("Set role").onClick();
    EXPECT_TRUE(content.getOutcomeText().startsWith("Not a role")) << content.getOutcomeText();

    // The spare takes Sub R's place, once confirmed.
    content.getTable().selectMac(spareMac);
    content.refreshNow();
    auto& replace = content.button("Use this unit as ...");
    EXPECT_EQ(replace.getButtonText(), "Use this unit as Sub R");
    ASSERT_TRUE(replace.isEnabled());
    withDialog([] { dynamic_cast<MessageScreen*>(frontDialog()->getContentComponent())->accept(); },
               [&] { replace.onClick(); });
    ASSERT_TRUE(pumpMessagesUntil([&] { return content.getOutcomeText() == "This unit is Sub R now"; }, 10s))
        << content.getOutcomeText();
    EXPECT_EQ(supervisor.system().findByRole("Sub R")->mac, spareMac);
    EXPECT_EQ(rowOf(content, spareMac)->role, "Sub R");

    // Save as, then Open of a file that is not a system: nothing changes.
    const auto copy = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("rvx-system-copy.json");
    const auto notASystem = copy.getSiblingFile("rvx-not-a-system.json");
    ASSERT_TRUE(notASystem.replaceWithText("{}"));
    juce::File answer = copy;
    content.chooseFile = [&answer](bool, std::function<void(juce::File)> chosen) { chosen(answer); };
    content.button("Save as...").onClick();
    ASSERT_TRUE(pumpMessagesUntil([&] { return content.getOutcomeText().startsWith("Saved as"); }, 10s)) << content.getOutcomeText();
    EXPECT_EQ(std::get<SystemModel>(SystemStore(copy).load()), supervisor.system());
    answer = notASystem;
    content.button("Open...").onClick();
    ASSERT_TRUE(pumpMessagesUntil([&] { return content.getOutcomeText().startsWith("Not opened"); }, 10s)) << content.getOutcomeText();
    EXPECT_EQ(supervisor.system().units.size(), 2u);
    copy.deleteFile();
    notASystem.deleteFile();

    // Closed, it keeps its size for the next time.
    juce::Rectangle<int> kept;
    window->main.keepSystemWindowSize = [&kept](juce::Rectangle<int> size) { kept = size; };
    window->main.showSupervision(&supervisor, &editing); // a new window, with the hook
    window->main.openSystemWindow();
    window->main.getSystemWindow()->setSize(1000, 600);
    window->main.getSystemWindow()->closeButtonPressed();
    EXPECT_EQ(kept, juce::Rectangle<int>(1000, 600));
    EXPECT_FALSE(window->main.getSystemWindow()->isVisible());
}
