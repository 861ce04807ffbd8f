// The toolkit's floor: what a JUCE window of the application's size costs at idle with nothing in
// it. One DocumentWindow built as the application's main window is (native title bar, minimise
// and close, not resizable, the look-and-feel's background) holding an empty component of the
// main window's content size, and nothing else: no timers, no threads, no network. bench/app_bench.sh
// measures it beside the application, under the same virtual display, so that the application's
// idle CPU is read as its cost above this floor. It allows any number of instances (no lock
// file) and ends cleanly on SIGINT or its close button.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
    // The application's main window content (app/VexaRemoteAppApplication.h, ui/MainComponent).
    constexpr int contentWidth = 690;
    constexpr int contentHeight = 415;

    class FloorWindow : public juce::DocumentWindow
    {
    public:
        FloorWindow()
            : DocumentWindow("RVX idle floor",
                             juce::Desktop::getInstance().getDefaultLookAndFeel()
                                 .findColour(juce::ResizableWindow::backgroundColourId),
                             DocumentWindow::minimiseButton | DocumentWindow::closeButton,
                             false)
        {
            setUsingNativeTitleBar(true);
            auto content = std::make_unique<juce::Component>();
            content->setSize(contentWidth, contentHeight);
            setContentOwned(content.release(), true);
            setResizable(false, false);
            centreWithSize(getWidth(), getHeight());
            addToDesktop();
            setVisible(true);
        }

        void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
    };

    class IdleFloorApplication : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override { return "rvx_idle_floor_app"; }
        const juce::String getApplicationVersion() override { return "1"; }
        bool moreThanOneInstanceAllowed() override { return true; }
        void initialise(const juce::String&) override { window = std::make_unique<FloorWindow>(); }
        void shutdown() override { window.reset(); }
        void systemRequestedQuit() override { quit(); }

    private:
        std::unique_ptr<FloorWindow> window;
    };
}

START_JUCE_APPLICATION(IdleFloorApplication)
