#include "VexaRemoteAppApplication.h"

#include "ShowControl.h"

#include "base/AppIdentity.h"

#include "ui/EmbeddedTypefaces.h"
#include "ui/MainComponent.h"
#include "ui/MessageThread.h"

VexaRemoteAppApplication::~VexaRemoteAppApplication()
{
    mainWindow.reset();
    showControl.reset();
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
    EmbeddedTypefaces::load();
    settings = std::make_unique<UserSettings>();
    controller = std::make_unique<RemoteController>(MessageThread::executor(), MessageThread::scheduler());
    showControl = startShowControl(*controller, MessageThread::executor(), *settings, getCommandLineParameterArray());
    mainWindow = std::make_unique<MainWindow>(getApplicationName(), *controller);
}

void VexaRemoteAppApplication::shutdown()
{
    mainWindow.reset();
    showControl.reset();
    controller.reset();
    EmbeddedTypefaces::release();
}

void VexaRemoteAppApplication::anotherInstanceStarted(const juce::String&)
{
}

void VexaRemoteAppApplication::systemRequestedQuit()
{
    quit();
}

VexaRemoteAppApplication::MainWindow::MainWindow(const juce::String& name, RemoteController& controller)
    : DocumentWindow(name,
                     juce::Desktop::getInstance().getDefaultLookAndFeel()
                         .findColour(juce::ResizableWindow::backgroundColourId),
                     DocumentWindow::minimiseButton | DocumentWindow::closeButton,
                     false)
{
    setUsingNativeTitleBar(true);
    setName(AppIdentity::windowTitle);
    setContentOwned(new MainComponent(controller), true);
    setResizable(false, false);
    setSize(contentWidth, contentHeight);
    centreWithSize(getWidth(), getHeight());
    addToDesktop();
    windowEventPump = std::make_unique<WindowEventPump>(*this);
    setVisible(true);

    if (auto* content = getContentComponent())
        content->grabKeyboardFocus();
}

VexaRemoteAppApplication::MainWindow::~MainWindow() = default;

void VexaRemoteAppApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
