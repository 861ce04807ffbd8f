// The preset dialogs' contents: the name rule as the operator types, and the recall plan with
// its confirmation, for readable and unreadable presets.

#include "UiTestSupport.h"

#include "ui/PresetScreens.h"

#include "support/PrivateHome.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
    // Hosts a screen the way a dialog window does: as the content of a modal top-level parent.
    template <typename Screen>
    struct ModalHost
    {
        juce::Component window;
        Screen& screen;
        int result = -1;

        explicit ModalHost(Screen& content) : screen(content)
        {
            window.setSize(screen.getWidth(), screen.getHeight());
            window.addAndMakeVisible(screen);
            window.enterModalState(false, juce::ModalCallbackFunction::create([this](int r) { result = r; }));
        }
        ~ModalHost()
        {
            if (window.isCurrentlyModal())
                window.exitModalState(0);
            pumpMessages(20ms);
        }
        bool ended() { return pumpMessagesUntil([this] { return result != -1; }, 5s); }
        // Nothing ended the modal state: give a wrong exit the time to show.
        bool stillOpen()
        {
            pumpMessages(50ms);
            return result == -1;
        }
    };

    Preset::Unit storedUnit(const std::string& mac, const std::string& name)
    {
        Preset::Unit unit;
        unit.mac = mac;
        unit.name = name;
        unit.ip = "10.77.0.9";
        return unit;
    }
}

TEST(PresetScreensTest, ANameIsCheckedBeforeTheDialogEnds)
{
    for (const auto* bad : { "", " Doors", ".hidden" })
    {
        PresetNameScreen screen;
        ModalHost<PresetNameScreen> host(screen);
        screen.nameEdit.setText(bad, false);
        screen.accept();
        EXPECT_TRUE(host.stillOpen()) << bad;
        EXPECT_NE(screen.getProblem(), "") << bad;
    }
    PresetNameScreen screen;
    ModalHost<PresetNameScreen> host(screen);
    screen.nameEdit.setText("Doors 1", false);
    screen.accept();
    ASSERT_TRUE(host.ended());
    EXPECT_EQ(host.result, 1);
    EXPECT_EQ(screen.getName(), "Doors 1");
}

TEST(PresetScreensTest, TheRecallPlanShowsEachUnitAndRecallAsksOnceMore)
{
    PrivateHome home;
    const PresetStore store;
    Preset doors;
    doors.name = "Doors";
    doors.units = { storedUnit("00:1a:2b:3c:4d:09", "Stage Left"), storedUnit("00:1a:2b:3c:4d:0a", "Stage Right"),
                    storedUnit("00:1a:2b:3c:4d:0b", "Fills") };
    Preset gone;
    gone.name = "Gone";
    gone.units = { storedUnit("00:1a:2b:3c:4d:0b", "Fills") };
    ASSERT_EQ(store.save(doors, false), "");
    ASSERT_EQ(store.save(gone, false), "");
    ASSERT_TRUE(store.fileFor("Broken").replaceWithText("{ \"format\": 3"));

    // Here and linked, here and not linked, absent: as the controller would plan it.
    const auto planner = [](const Preset& preset) {
        std::vector<PresetActions::PlannedUnit> plan;
        for (const auto& unit : preset.units)
        {
            const auto presence = unit.mac.back() == '9' ? PresetActions::Presence::linked
                                  : unit.mac.back() == 'a' ? PresetActions::Presence::notLinked
                                                           : PresetActions::Presence::absent;
            plan.push_back({ unit, presence, unit.mac });
        }
        return plan;
    };
    PresetRecallScreen screen(store, planner);
    ModalHost<PresetRecallScreen> host(screen);
    EXPECT_FALSE(screen.canRecall()); // nothing chosen yet

    screen.choose("Broken");
    EXPECT_TRUE(screen.getDetails().contains("cannot be read: not JSON")) << screen.getDetails();
    EXPECT_FALSE(screen.canRecall());
    screen.recall();
    EXPECT_TRUE(host.stillOpen());

    screen.choose("Gone"); // its only unit is absent: nothing to send
    EXPECT_TRUE(screen.getDetails().contains("Fills  00:1a:2b:3c:4d:0b:  absent")) << screen.getDetails();
    EXPECT_FALSE(screen.canRecall());

    screen.choose("Doors");
    const auto details = screen.getDetails();
    EXPECT_TRUE(details.contains("Stage Left  00:1a:2b:3c:4d:09:  here and linked")) << details;
    EXPECT_TRUE(details.contains("Stage Right  00:1a:2b:3c:4d:0a:  here, not linked")) << details;
    EXPECT_TRUE(details.contains("Fills  00:1a:2b:3c:4d:0b:  absent")) << details;
    ASSERT_TRUE(screen.canRecall());

    // The first press asks; Back returns to the plan; asked again and confirmed, the dialog ends.
    screen.recall();
    EXPECT_TRUE(screen.isConfirming());
    EXPECT_TRUE(screen.getDetails().contains("live audio changes"));
    EXPECT_TRUE(host.stillOpen());
    screen.cancel();
    EXPECT_FALSE(screen.isConfirming());
    EXPECT_TRUE(host.stillOpen());
    screen.recall();
    screen.recall();
    ASSERT_TRUE(host.ended());
    EXPECT_EQ(host.result, 1);
    EXPECT_EQ(screen.getChosenName(), "Doors");
    ASSERT_TRUE(screen.getPlan().has_value());
    EXPECT_EQ(screen.getPlan()->size(), 3u);
}
