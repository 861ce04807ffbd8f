// The window never freezes: identify and rename of a unit that has been switched off run off the
// message thread. A timer ticking every 10 ms records its largest lateness while the operator
// uses the buttons; each button waits for its answer, and the outcome shows in the status line.
// Inside `scripts/netns-run --lan`, where a switched-off unit stays silent until the exchange's
// time-out, under a virtual display.

#include "UiTestSupport.h"

#include "ControlledWindow.h"
#include "ui/TextFieldScreen.h"
#include "ui/Palette.h"

#include "support/SimulatedUnits.h"

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace
{
    // A held exchange would hold the message thread for its whole time-out (2.5 s): the bound
    // lies far from that and far from what a busy machine's scheduler (or a sanitizer's
    // instrumentation opening the dialog window) adds to a free thread, so the check never fails
    // at random. The figure itself, within 100 ms, is held by the benchmark
    // ui.max_message_thread_block_ms (scripts/bench app).
    constexpr auto allowedHold = 1000ms;

    // How late the message thread let a 10 ms timer be, at most.
    class LatenessRecorder : private juce::Timer
    {
    public:
        LatenessRecorder() { startTimer(interval); }
        ~LatenessRecorder() override { stopTimer(); }

        std::chrono::milliseconds largest() const { return std::chrono::duration_cast<std::chrono::milliseconds>(worst); }

    private:
        static constexpr int interval = 10;

        void timerCallback() override
        {
            const auto now = std::chrono::steady_clock::now();
            if (last)
                worst = std::max(worst, now - *last - std::chrono::milliseconds(interval));
            last = now;
        }

        std::optional<std::chrono::steady_clock::time_point> last;
        std::chrono::steady_clock::duration worst {};
    };
}

TEST(ResponsiveWindow, IdentifyAndRenameOfASilentUnitNeverHoldTheMessageThread)
{
    ASSERT_TRUE(lanAddress("local", "10.77.0.9")) << "runs inside scripts/netns-run --lan only";
    UnitSimulator simulator;
    simulator.addUnit(unitAt("10.77.0.9", VantrelRVX16, 0x09));
    simulator.start();
    ControlledWindow window;
    auto& main = window.main;
    ASSERT_TRUE(pumpMessagesUntil([&] { return main.getStatusColour() == Palette::connected; }, 30s));
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! window.controller.isScanning(); }, 30s));

    // The unit stays listed but is switched off: nothing answers at its address any more.
    simulator.stop();
    ASSERT_TRUE(lanAddress("absent", "10.77.0.9"));

    auto& identify = control<juce::Button>(main, "identifyButton");
    auto& rename = control<juce::Button>(main, "renameButton");
    auto& status = control<juce::Label>(main, "statusLabel");
    const LatenessRecorder lateness;
    pumpMessages(50ms); // the recorder's first ticks

    // Each button waits for its exchange, up to its time-out, and the status line says so.
    identify.onClick();
    EXPECT_FALSE(identify.isEnabled());
    ASSERT_TRUE(pumpMessagesUntil([&] { return identify.isEnabled(); }, 10s));
    EXPECT_EQ(status.getText(), "No answer from 10.77.0.9");

    withDialog([] {
        auto& screen = frontDialogContent<TextFieldScreen>();
        screen.field.setText("FOH Left", juce::dontSendNotification);
        screen.textEditorReturnKeyPressed(screen.field);
    }, [&] { rename.onClick(); });
    EXPECT_FALSE(rename.isEnabled());
    EXPECT_TRUE(identify.isEnabled());
    ASSERT_TRUE(pumpMessagesUntil([&] { return rename.isEnabled(); }, 15s));
    EXPECT_EQ(status.getText(), "No answer from 10.77.0.9");
    EXPECT_TRUE(control<juce::ComboBox>(main, "unitList").getText().startsWith("Unit 10.77.0.9"));

    RecordProperty("largestHoldMs", static_cast<int>(lateness.largest().count()));
    EXPECT_LT(lateness.largest(), allowedHold) << "the message thread was held for " << lateness.largest().count() << " ms";

    // The outcome gives way to the usual status text after a few seconds: the count, which says
    // that the unit switched off is not connected.
    EXPECT_TRUE(pumpMessagesUntil([&] { return status.getText() == "0 of 1 unit connected"; }, 10s)) << status.getText();
}
