#pragma once

#include "AttenuationKnobLookAndFeel.h"
#include "DialogFlows.h"
#include "FolderOpener.h"
#include "KeyboardOperation.h"
#include "TooltipsOnMovement.h"
#include "UnitListBox.h"
#include "UnitMenuEntry.h"
#include "SystemWindow.h"
#include "UnitPresentation.h"
#include "WindowCommands.h"
#include "WindowLookAndFeel.h"

#include "control/UnitController.h"
#include "supervision/SystemSupervisor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

// The main window's content (690 x 415, fixed layout): the unit list with More..., Scan Network,
// Identify, Rename... and Refresh, the link status dot, 24 channel mute toggles (16 shown for a
// 16-channel unit), Mute All, Unmute All and the attenuation knob.
//
// A view: it shows what the controller holds and forwards the operator's actions to it. The
// controller outlives it. The first scan starts 1 ms after construction, from the message loop.
// A scan takes nothing away: the list grows as units answer, the selected unit's controls stay
// usable, and the status line counts the units found over a bar that follows the scan. Every
// exchange with a unit runs off the message thread; its button waits for the answer, and the
// outcome shows in the status line for a few seconds. The buttons, the More... menu and the
// shortcuts run the window's commands (WindowCommands.h); the dialogs are DialogFlows'.
//
// The program around the window sets the hooks it inherits (DialogFlows.h) for show control, the
// web remote and the remembered units; without the show control or the web remote ones, their menu
// item is disabled.
class MainComponent : public juce::Component,
                      public WindowOwnerHooks,
                      private UnitController::Listener,
                      private SystemSupervisor::Listener,
                      private juce::MultiTimer
{
public:
    explicit MainComponent(UnitController& controller);
    ~MainComponent() override;

    // The system's supervision, when the program runs one (it outlives the window, or is replaced
    // by nullptr first): units with a role are listed as "ROLE (NAME)", and while an expected unit
    // is missing or not answering the status line says so ("1 missing: Sub L") whenever no
    // outcome shows. With its editing too, More... > System... (F6) opens the System window.
    void showSupervision(SystemSupervisor* supervisor, SystemEditing* editing = nullptr);
    // The System window, once opened (hidden when closed); null before.
    SystemWindow* getSystemWindow() { return systemWindow.get(); }
    void openSystemWindow();

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    // The shortcuts: F5 Scan Network, Ctrl+R Refresh, Ctrl+I Identify, Ctrl+M Mute All,
    // Ctrl+Shift+M Unmute All, F6 System..., each only while its command (and so its button) is
    // enabled.
    bool keyPressed(const juce::KeyPress& key) override;
    // Any click or key in the window holds the selection where the operator sees it.
    void mouseDown(const juce::MouseEvent& event) override;

    juce::Colour getStatusColour() const { return statusColour; }
    // How much of the scan bar is filled (0 to 1), as last read from the controller.
    double getShownScanProgress() const { return shownScanProgress; }
    // The More... button's menu as it would open now; each item is one of the window's commands.
    juce::PopupMenu createMoreMenu();
    // The window's commands, as its buttons, menu and shortcuts run them.
    juce::ApplicationCommandManager& getCommandManager() { return commands.getManager(); }
    // The list's tooltip for a unit: type, name, IP, MAC, update status and link, one per line.
    static juce::String getDeviceInfoText(const DiscoveredUnit& unit, UnitPresentation::Link link);

private:
    // UnitController::Listener
    void scanStarted() override;
    void scanFinished() override;
    void unitsChanged() override;
    void selectionChanged() override;
    void shownStateChanged() override;
    void linkChanged(const std::string& unitId, bool connected) override;

    // SystemSupervisor::Listener
    void supervisionChanged() override;

    void timerCallback(int timerID) override;
    // The unit's role in the system, "" without one.
    std::string roleOf(const std::string& unitId) const;

    // Each command's enable rule and action.
    void bindCommands();
    // Nothing reacts before the first scan starts. From then on Scan Network reacts while no scan
    // runs, the unit controls while a unit is selected, Identify and Rename... unless their
    // exchange is waiting for its answer; the toggles, the knob, Mute All and Unmute All only while
    // the selected unit is connected and its state known (otherwise there is nothing true to show
    // or act on). Toggles 17 to 24 show only for a selected RVX24.
    void enableControls();
    // The selected unit is connected and its state known.
    bool selectedUnitIsLive() const;
    UnitPresentation::Link linkOf(const std::string& unitId) const;
    void showUnits();
    void setListEntries(const std::vector<DiscoveredUnit>& units);
    // The outcome of an exchange if one shows, else the scan's count while it runs, else how many
    // of the units listed are connected.
    void showStatusText();
    // Shows `text` in the status line until `holdMs` passes (or, at 0, until the next outcome).
    void showOutcome(const juce::String& text, int holdMs);
    void repaintMenuEntries();
    void identifySelectedUnit();
    void setAllMuted(bool muted);
    // For a command of the operator's: a change no report confirmed shows in the status line.
    CommandDone toldInStatusLine();
    // A command's refusal or outcome in the status line, where the window tells it.
    void showCommandOutcome(const CommandOutcome& outcome);
    void showShownState();
    void showLinkOfSelectedUnit();
    void updateTooltip();
    // The selected unit's id, empty when nothing is selected.
    std::string selectedId() const;
    void layOut();
    // The controls that take the keyboard focus, in their Tab order.
    std::vector<juce::Component*> focusOrder();

    UnitController& controller;
    SystemSupervisor* supervisor = nullptr;
    SystemEditing* systemEditing = nullptr;

    // JUCE's default look and feel while a main window exists (so for its dialogs and tooltips
    // too); made before and dropped after everything it draws.
    juce::SharedResourcePointer<WindowLookAndFeel> windowLook;
    AttenuationKnobLookAndFeel knobLookAndFeel;
    juce::Font headingFont;
    juce::Font statusFont;

    juce::Label headingLabel { "headingLabel", "Vantrel RVX Remote" };
    juce::Label versionLabel;
    juce::TextButton moreButton { "More...", "More actions" };
    juce::TextButton scanButton { "Scan Network", "Scan Network for RVXs" };
    UnitListBox unitList { "unitList" };
    juce::Label statusLabel { "statusLabel", "CLick Scan Network to begin" };
    juce::TextButton identifyButton { "Identify", "Identify the selected RVX unit" };
    juce::TextButton renameButton { "Rename...", "Rename the selected RVX unit" };
    juce::GroupComponent mutesGroup { "mutesGroup", " Mutes Control " };
    std::array<juce::ToggleButton, 24> muteToggles;
    juce::GroupComponent attenuationGroup { "attenuationGroup", " Attenuation" };
    juce::Slider attenuationKnob { "attenuationKnob" };
    juce::TextButton muteAllButton { "Mute All", "Mute all channels on the selected RVX unit" };
    juce::TextButton unmuteAllButton { "Unmute All", "Unmute all channels on the selected RVX unit" };
    juce::TextButton refreshButton { "Refresh", "Refresh the UI with the latest status from the selected RVX unit" };

    juce::SharedResourcePointer<TooltipsOnMovement> tooltips;
    KeyboardOperation::KnobPageKeys knobPageKeys;
    KeyboardOperation::SpacePresses spacePresses;
    KeyboardOperation::AnyKey operatorKeys;
    juce::Colour statusColour;
    bool tallStatusText = false;
    bool started = false;     // the first scan has started
    bool identifying = false; // an identify waits for its outcome
    double shownScanProgress = 0.0;
    juce::String outcomeText;
    // The unit list's pop-up entries, kept so a link change repaints them while it is open.
    std::vector<juce::ReferenceCountedObjectPtr<UnitMenuEntry>> menuEntries;
    // What the list shows: each unit's id and entry text, in order, and the selection.
    std::vector<std::pair<std::string, juce::String>> shownList;
    std::string shownListSelection;
    WindowCommands commands;
    FolderOpener folderOpener; // for Open log folder; it tells in the status line when it fails
    // Its dialogs go before the controls they were opened from.
    std::unique_ptr<DialogFlows> dialogFlows;
    std::unique_ptr<SystemWindow> systemWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainComponent)
};
