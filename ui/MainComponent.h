#pragma once

#include "AttenuationKnobLookAndFeel.h"
#include "KeyboardOperation.h"
#include "ShowControlScreen.h"
#include "UnitListBox.h"
#include "UnitMenuEntry.h"

#include "control/RemoteController.h"
#include "presets/PresetStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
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
// outcome shows in the status line for a few seconds.
class MainComponent : public juce::Component,
                      private RemoteController::Listener,
                      private juce::MultiTimer
{
public:
    explicit MainComponent(RemoteController& controller);
    ~MainComponent() override;

    // Show control belongs to the program around the window: these give the settings to show in
    // the dialog and take the ones the operator accepts (checked, saved and applied; empty when
    // done, else the sentence to show). Without them the menu item is disabled.
    std::function<ShowControlScreen::Values()> showControlSettings;
    std::function<juce::String(const ShowControlScreen::Values&)> applyShowControlSettings;
    // So are the remembered units, which it saves when Add unit by address or Forget unit
    // changes them: why that save failed, empty when it worked (or without this hook).
    std::function<juce::String()> rememberedUnitsSaveProblem;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    // The shortcuts: F5 Scan Network, Ctrl+R Refresh, Ctrl+I Identify, Ctrl+M Mute All,
    // Ctrl+Shift+M Unmute All, each only while its button is enabled.
    bool keyPressed(const juce::KeyPress& key) override;
    // Any click or key in the window holds the selection where the operator sees it.
    void mouseDown(const juce::MouseEvent& event) override;

    juce::Colour getStatusColour() const { return statusColour; }
    // How much of the scan bar is filled (0 to 1), as last read from the controller.
    double getShownScanProgress() const { return shownScanProgress; }
    // The More... button's menu as it would open now; each item carries its action.
    juce::PopupMenu createMoreMenu();
    // The list's tooltip for a unit: type, name, IP, MAC and update status, one per line.
    static juce::String getDeviceInfoText(const DiscoveredUnit& unit);

private:
    // RemoteController::Listener
    void scanStarted() override;
    void scanFinished() override;
    void unitsChanged() override;
    void selectionChanged() override;
    void shownStateChanged() override;
    void linkChanged(const std::string& unitId, bool verified) override;

    void timerCallback(int timerID) override;

    // Nothing reacts before the first scan starts. From then on Scan Network reacts while no scan
    // runs, the unit controls while a unit is selected, Identify and Rename... unless their
    // exchange is waiting for its answer. Toggles 17 to 24 show only for a selected RVX24.
    void enableControls();
    void showUnits();
    // The outcome of an exchange if one shows, else the scan's count while it runs, else the
    // number of units listed.
    void showStatusText();
    // Shows `text` in the status line until `holdMs` passes (or, at 0, until the next outcome).
    void showOutcome(const juce::String& text, int holdMs);
    void repaintMenuEntries();
    void identifySelectedUnit();
    void showShownState();
    void showLinkOfSelectedUnit();
    void updateTooltip();
    void renameSelectedUnit();
    void addUnitByAddress();
    void editShowControlSettings();
    void forgetSelectedUnit();
    // `done`, or, when the remembered addresses changed from `before` and could not be saved,
    // `done` and why.
    juce::String withRememberedUnitsSaved(const juce::String& done, const std::vector<std::string>& before) const;
    void savePreset();
    void recallPreset();
    // Shows `content` in a modal dialog titled `title` until it ends; its modal result.
    int runDialog(juce::Component& content, const juce::String& title);
    // The selected unit's id, empty when nothing is selected.
    std::string selectedId() const;
    void layOut();
    // The controls that take the keyboard focus, in their Tab order.
    std::vector<juce::Component*> focusOrder();

    RemoteController& controller;

    AttenuationKnobLookAndFeel knobLookAndFeel;
    juce::Font headingFont;
    juce::Font statusFont;

    juce::Label labelMainHeading { "labelMainHeading", "Vantrel RVX Remote" };
    juce::Label labelBversion;
    juce::TextButton btnMore { "More...", "More actions" };
    juce::TextButton btnScanDev { "Scan Network", "Scan Network for RVXs" };
    UnitListBox comboBoxDev { "comboBoxDev" };
    juce::Label labelDevsFound { "labelDevsFound", "CLick Scan Network to begin" };
    juce::TextButton btnIdDev { "Identify", "Identify the selected RVX unit" };
    juce::TextButton btnRenameDev { "Rename...", "Rename the selected RVX unit" };
    juce::GroupComponent MutesGroup { "MutesGroup", " Mutes Control " };
    std::array<juce::ToggleButton, 24> muteButtons;
    juce::GroupComponent AttnGroup { "AttnGroup", " Attenuation" };
    juce::Slider sliderAttenuation { "sliderAttenuation" };
    juce::TextButton btnMuteAll { "Mute All", "Mute all channels on the selected RVX unit" };
    juce::TextButton btnMuteNone { "Unmute All", "Unmute all channels on the selected RVX unit" };
    juce::TextButton btnRefresh { "Refresh", "Refresh the UI with the latest status from the selected RVX unit" };

    juce::SharedResourcePointer<juce::TooltipWindow> tooltipWindow;
    KeyboardOperation::KnobPageKeys knobPageKeys;
    KeyboardOperation::SpacePresses spacePresses;
    KeyboardOperation::AnyKey operatorKeys;
    const PresetStore presets;
    juce::Colour statusColour;
    bool tallStatusText = false;
    bool started = false;     // the first scan has started
    bool identifying = false; // an identify waits for its outcome
    bool renaming = false;    // the same for a rename
    bool adding = false;      // the same for adding a unit by its address
    double shownScanProgress = 0.0;
    juce::String outcomeText;
    // The unit list's pop-up entries, kept so a link change repaints them while it is open.
    std::vector<juce::ReferenceCountedObjectPtr<UnitMenuEntry>> menuEntries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainComponent)
};
