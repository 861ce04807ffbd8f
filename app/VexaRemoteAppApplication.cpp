/*
 * Builds the program's objects in initialise() and takes them down in reverse in shutdown(). The
 * later ones hold references to the earlier, with the controller under the supervisor, the
 * services and the window, so the order matters both ways. The window's content reaches the
 * services, the remembered units and the settings through callbacks that the window's constructor
 * sets.
 */
#include "VexaRemoteAppApplication.h"

#include "ProgramOptions.h"
#include "StateTimingsForThisRun.h"

#include "base/AppIdentity.h"

#include "ui/EmbeddedTypefaces.h"
#include "ui/MainComponent.h"
#include "ui/MessageThread.h"

VexaRemoteAppApplication::~VexaRemoteAppApplication()
{
    // The same order as in shutdown(). After a normal shutdown() these pointers are already null
    // and the resets do nothing.
    mainWindow.reset();
    webRemote.reset();
    showControl.reset();
    systemControl.reset();
    supervisor.reset();
    rememberedUnits.reset();
    controller.reset();
}

const juce::String VexaRemoteAppApplication::getApplicationName()
{
    return AppIdentity::applicationName;
}

const juce::String VexaRemoteAppApplication::getApplicationVersion()
{
    return AppIdentity::applicationVersion;
}

bool VexaRemoteAppApplication::moreThanOneInstanceAllowed()
{
    return false;
}

void VexaRemoteAppApplication::initialise(const juce::String&)
{
    // JUCE gets here only past its single-instance check. ProgramStart::run asks hasStarted() once
    // main has returned, to tell a second start from a run that ended.
    started = true;
    // Read and checked before JUCE started: these are the options of a start that went on.
    const auto options = ProgramOptions::read(getCommandLineParameterArray());
    // Before any component is made; shutdown() releases them after the window has gone.
    EmbeddedTypefaces::load();
    settings = std::make_unique<UserSettings>();
    controller = std::make_unique<UnitController>(MessageThread::executor(), MessageThread::scheduler(), nullptr,
                                                  LinkTimings {}, stateTimingsForThisRun());
    rememberedUnits = std::make_unique<RememberedUnits>(*controller, *settings); // before the first scan
    // Units powered after the program are listed without a click (settings key autoScan, on
    // unless set to false; --no-auto-scan for one run).
    if (! options.autoScanOff && settings->values().getBoolValue(autoScanKey, true))
        controller->startAutoSweeps();
    // Before the system control, whose constructor already hands it the states and the system read
    // from the files.
    supervisor = std::make_unique<SystemSupervisor>(*controller, MessageThread::scheduler());
    // Before the two services: they get its supervisor and editing through access(), and can start
    // their servers while being constructed.
    systemControl = std::make_unique<SystemControl>(*supervisor, *controller, MessageThread::executor());
    showControl = std::make_unique<ShowControl>(*controller, MessageThread::executor(), *settings, options.oscOptions,
                                                systemControl->access());
    webRemote = std::make_unique<WebRemoteControl>(*controller, MessageThread::executor(), *settings,
                                                   options.webOptions, systemControl->access());
    // Last, as it refers to nearly everything made above.
    mainWindow = std::make_unique<MainWindow>(getApplicationName(), *controller, *showControl, *webRemote,
                                              *rememberedUnits, systemControl->access(), *settings);
}

void VexaRemoteAppApplication::shutdown()
{
    // First, because its callbacks hold references to the services, the remembered units and the
    // settings.
    mainWindow.reset();
    webRemote.reset();
    showControl.reset();
    // Its destructor writes the pending states and leaves the supervisor's listeners, so the
    // supervisor must still exist.
    systemControl.reset();
    supervisor.reset();
    // Its destructor removes it from the controller's listeners, so the controller goes after it.
    rememberedUnits.reset();
    controller.reset();
    EmbeddedTypefaces::release();
}

// A second start ends at once (moreThanOneInstanceAllowed), saying so (ProgramStart.h). On Windows
// JUCE tells this instance about it, and the operator, who asked for the window, gets this one's;
// Linux does not tell.
void VexaRemoteAppApplication::anotherInstanceStarted(const juce::String&)
{
    // Null until initialise() has made the window, and again after shutdown().
    if (mainWindow != nullptr)
    {
        mainWindow->setMinimised(false);
        mainWindow->toFront(true);
    }
}

void VexaRemoteAppApplication::systemRequestedQuit()
{
    // Ends the message loop; JUCE then calls shutdown().
    quit();
}

VexaRemoteAppApplication::MainWindow::MainWindow(const juce::String& name, UnitController& controller,
                                                 ShowControl& showControl, WebRemoteControl& webRemote,
                                                 const RememberedUnits& rememberedUnits, SystemAccess system,
                                                 UserSettings& settings)
    : DocumentWindow(name,
                     juce::Desktop::getInstance().getDefaultLookAndFeel()
                         .findColour(juce::ResizableWindow::backgroundColourId),
                     DocumentWindow::minimiseButton | DocumentWindow::closeButton,
                     false)
{
    setUsingNativeTitleBar(true);
    setName(AppIdentity::windowTitle);
    auto main = std::make_unique<MainComponent>(controller);
    main->showSupervision(&system.supervisor, &system.editing);
    // Stored as width and height with a space between: "900 600" gives 900 x 600. With no stored
    // value, or not exactly two parts, the rectangle is empty.
    main->systemWindowSize = [&settings] {
        const auto size = juce::StringArray::fromTokens(settings.values().getValue(systemWindowSizeKey), " ", "");
        return size.size() == 2 ? juce::Rectangle<int>(size[0].getIntValue(), size[1].getIntValue()) : juce::Rectangle<int>();
    };
    main->keepSystemWindowSize = [&settings](juce::Rectangle<int> size) {
        const auto text = juce::String(size.getWidth()) + " " + juce::String(size.getHeight());
        // An unchanged size causes no write of the settings file.
        if (text == settings.values().getValue(systemWindowSizeKey))
            return;
        if (const auto problem = settings.saveChange([&text](juce::PropertySet& stored) { stored.setValue(systemWindowSizeKey, text); });
            ! problem.empty())
            AppLog::getInstance().log(("System window size not kept: " + problem).c_str());
    };
    main->showControlSettings = [&showControl] { return showControl.values(); };
    main->applyShowControlSettings = [&showControl](const ServiceSettingsText& values) {
        return showControl.apply(values);
    };
    main->webRemoteSettings = [&webRemote] { return webRemote.values(); };
    main->webRemoteServing = [&webRemote] { return webRemote.serving(); };
    main->applyWebRemoteSettings = [&webRemote](const ServiceSettingsText& values) {
        return webRemote.apply(values);
    };
    main->makeNewWebAccessCode = [&webRemote] {
        // The code comes as UTF-8 in a std::string; juce::String's plain char constructor is meant
        // for ASCII.
        return juce::String(juce::CharPointer_UTF8(webRemote.makeNewAccessCode().c_str()));
    };
    main->rememberedUnitsSaveProblem = [&rememberedUnits] {
        return juce::String(juce::CharPointer_UTF8(rememberedUnits.saveProblem().c_str()));
    };
    // The window owns the content from here on and deletes it.
    setContentOwned(main.release(), true);
    setResizable(false, false);
    setSize(contentWidth, contentHeight);
    centreWithSize(getWidth(), getHeight());
    // The base class was told not to do this (its last argument, false), so that the window
    // appears with its title bar, content and size already set.
    addToDesktop();
    windowEventPump = std::make_unique<WindowEventPump>(*this);
    setVisible(true);

    // After setVisible(), since a component that is not showing cannot take the keyboard focus.
    if (auto* content = getContentComponent())
        content->grabKeyboardFocus();
}

VexaRemoteAppApplication::MainWindow::~MainWindow() = default;

void VexaRemoteAppApplication::MainWindow::closeButtonPressed()
{
    // Takes the same way out as a quit from the system. The window is not deleted inside its own
    // callback; shutdown() does that later.
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
