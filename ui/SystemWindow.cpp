/*
 * Hosts the system view in a window that closing only hides, reporting its size through keepSize
 * on closing or on destruction while still open.
 */
#include "SystemWindow.h"

#include "Palette.h"

SystemWindow::SystemWindow(UnitController& controller, SystemAccess system, juce::Rectangle<int> size,
                           std::function<void(juce::Rectangle<int>)> sizeKeeper)
    : DocumentWindow("System", Palette::background, DocumentWindow::closeButton, true)
{
    setUsingNativeTitleBar(true);
    setContentOwned(new SystemComponent(controller, system), false);
    setResizable(true, false);
    setResizeLimits(minWidth, minHeight, 4000, 3000);
    // A width or height of zero or less means none was kept: 0 gives 900, while 500 is raised to
    // minWidth, 760.
    const auto width = juce::jmax(minWidth, size.getWidth() > 0 ? size.getWidth() : 900);
    const auto height = juce::jmax(minHeight, size.getHeight() > 0 ? size.getHeight() : 560);
    centreWithSize(width, height);
    keepSize = std::move(sizeKeeper);
    setVisible(true);
}

SystemWindow::~SystemWindow()
{
    // A hidden window already told its size in closeButtonPressed.
    if (isVisible())
        tellSize();
}

void SystemWindow::closeButtonPressed()
{
    tellSize();
    setVisible(false);
}

void SystemWindow::tellSize()
{
    if (keepSize)
        keepSize({ getWidth(), getHeight() });
}
