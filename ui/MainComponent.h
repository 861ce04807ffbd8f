#pragma once

#include "AttenuationKnobLookAndFeel.h"

#include "control/RemoteController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// The main window's content (690 x 415, fixed layout): the unit list with Scan Network, Identify,
// Rename... and Refresh, the link status dot, 24 channel mute toggles (16 shown for a 16-channel
// unit), Mute All, Unmute All and the attenuation knob.
//
// A view: it shows what the controller holds and forwards the operator's actions to it. The
// controller outlives it. The first scan starts 1 ms after construction, from the message loop.
class MainComponent : public juce::Component,
                      private RemoteController::Listener,
                      private juce::Timer
{
public:
    explicit MainComponent(RemoteController& controller);
    ~MainComponent() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    juce::Colour getStatusColour() const { return statusColour; }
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

    void timerCallback() override;

    // Scan, list and label follow `enable`; the unit controls follow it when `force` is set,
    // otherwise whether any unit is listed. Toggles 17 to 24 show only for a selected RVX24.
    void enableControls(bool enable, bool force);
    void showUnits();
    void showShownState();
    void showLinkOfSelectedUnit();
    void updateTooltip();
    void renameSelectedUnit();
    // The selected unit's id, empty when nothing is selected.
    std::string selectedId() const;
    void layOut();

    RemoteController& controller;

    AttenuationKnobLookAndFeel knobLookAndFeel;
    juce::Font headingFont;
    juce::Font statusFont;

    juce::Label labelMainHeading { "labelMainHeading", "Vantrel RVX Remote" };
    juce::Label labelBversion;
    juce::TextButton btnScanDev { "Scan Network", "Scan Network for RVXs" };
    juce::ComboBox comboBoxDev { "comboBoxDev" };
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
    juce::Colour statusColour;
    bool tallStatusText = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainComponent)
};
