#pragma once

#include "RememberedUnits.h"
#include "ShowControl.h"
#include "SystemControl.h"
#include "WebRemoteControl.h"

#include "control/UnitController.h"
#include "settings/UserSettings.h"
#include "ui/WindowEventPump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The program's top: a single instance that makes the controller and opens one fixed-size main
// window on it at start-up, and deletes both at quit. It owns the settings: the remembered units,
// show control and the web remote (whose dialogs the window opens; the command line's --osc-* and
// --web-* options, checked before JUCE started (ProgramStart.h), turn them on and set them up for
// that run, until their dialog saves).
class VexaRemoteAppApplication : public juce::JUCEApplication
{
public:
    VexaRemoteAppApplication() = default;
    ~VexaRemoteAppApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    // The settings key that turns the program's own sweeps off ("false").
    static constexpr const char* autoScanKey = "autoScan";
    // The System window's size as the operator left it: "WIDTH HEIGHT".
    static constexpr const char* systemWindowSizeKey = "systemWindowSize";

    // Whether JUCE let this process start the program: false after a start that its
    // single-instance check ended (initialise never ran). Read after JUCE's main has returned.
    static bool hasStarted() { return started; }

    // Native title bar with minimise and close only, not resizable, content 690 x 415, centred.
    class MainWindow : public juce::DocumentWindow
    {
    public:
        MainWindow(const juce::String& name, UnitController& controller, ShowControl& showControl,
                   WebRemoteControl& webRemote, const RememberedUnits& rememberedUnits,
                   SystemAccess system, UserSettings& settings);
        ~MainWindow() override;

        void closeButtonPressed() override;

        static constexpr int contentWidth = 690;
        static constexpr int contentHeight = 415;

    private:
        // From the window's appearance to its end, so that no window event (a close request sent
        // the moment the window appears) waits unhandled.
        std::unique_ptr<WindowEventPump> windowEventPump;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainWindow)
    };

private:
    static inline bool started = false; // written and read on the main thread only

    // Discovery and the links, with the operator's rules; made before the window, gone after it.
    std::unique_ptr<UserSettings> settings;
    std::unique_ptr<UnitController> controller;
    // Made after the controller, gone before it.
    std::unique_ptr<RememberedUnits> rememberedUnits;
    std::unique_ptr<SystemSupervisor> supervisor;
    std::unique_ptr<SystemControl> systemControl;
    std::unique_ptr<ShowControl> showControl;
    std::unique_ptr<WebRemoteControl> webRemote;
    std::unique_ptr<MainWindow> mainWindow;
};
