#pragma once

#include "AttenuationKnobLookAndFeel.h"

#include "devicelink/CommunicationThreadManager.h"
#include "discovery/NetworkDiscovery.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// The main window's content (690 x 415, fixed layout): the unit list with Scan Network, Identify,
// Rename... and Refresh, the link status dot, 24 channel mute toggles (16 shown for a 16-channel
// unit), Mute All, Unmute All and the attenuation knob.
//
// It owns the link manager and discovery for its whole life. Everything runs on the message
// thread; the two callbacks that arrive from other threads (a link's status, the end of a scan)
// are posted to it and dropped once the component is gone or shutting down. Received packets are
// taken from the links' queues by the 40 ms timer.
class MainComponent : public juce::Component,
                      public juce::MultiTimer,
                      public juce::ComboBox::Listener,
                      public juce::Button::Listener,
                      public juce::Slider::Listener
{
public:
    // Builds every control (all disabled) and schedules the first scan for 1 ms later.
    MainComponent();
    // Stops the timer and every link before any control goes; discovery goes last.
    ~MainComponent() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    void timerCallback(int timerID) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;

    // Stops the listed units' links and starts a scan, unless one runs.
    void runDiscovery();
    // Scan, list and label follow `enable`; the unit controls follow it when `force` is set,
    // otherwise whether any unit is listed. Toggles 17 to 24 show only for a selected RVX24.
    void enableControls(bool enable, bool force);

    // Lists the RVX16 and RVX24 units among `records` (sorted by kind, then address), keeps the
    // selected unit selected when it is among them (else selects the first, with notification),
    // and sets the status text and the tooltip.
    void showDevices(std::vector<DiscoveredUnit> records);
    // The unit selected in the list, if any.
    std::optional<DiscoveredUnit> getSelectedDevice() const;
    juce::String getSelectedDeviceIp() const;
    juce::Colour getStatusColour() const { return statusColour; }
    // The list's tooltip for a unit: type, name, IP, MAC and update status, one per line.
    static juce::String getDeviceInfoText(const DiscoveredUnit& unit);

    // Applies one packet received from a unit's link: a status report of the selected unit sets
    // the toggles and the knob without notifications; anything else is dropped.
    void handleDevicePacket(VexaDeviceTypes type, const std::string& id, const uint8_t* data, size_t length);
    // Drains the received-packet queues of every listed unit.
    void pollReceivedPackets();

private:
    void onDiscoveryComplete();
    void onConnectionStatusChanged(VexaDeviceTypes type, const std::string& id, bool connected);
    void updateDeviceList();
    bool selectDeviceByIp(const juce::String& ip);
    juce::String updateDeviceTooltip();
    void renameSelectedDevice();
    void requestDeviceStatus();
    void sendControlState();
    // Queues `item` for the selected unit when no scan runs and its link is verified.
    void queueForSelectedDevice(const RVXPacketTxItem& item);
    void setLinkState(const DiscoveredUnit& unit);
    void buildControls();
    // A text button of the window's size and look, a child listened to by this component.
    std::unique_ptr<juce::TextButton> makeTextButton(const char* id, const char* text, const char* tooltip, int x, int y,
                                                     bool takesKeyboardFocus);

    std::shared_ptr<NetworkDiscovery> discovery;
    std::atomic<bool> shuttingDown { false };
    bool initialScanPending = false;
    size_t deviceCount = 0;
    std::vector<DiscoveredUnit> devices;
    std::vector<bool> scanFilterMask;            // always empty: every scan sweeps the networks
    std::vector<std::string> scanFilterAddresses; // always empty
    std::shared_ptr<CommunicationThreadManager> commsManager;

    std::unique_ptr<juce::GroupComponent> AttnGroup;
    std::unique_ptr<juce::GroupComponent> MutesGroup;
    std::unique_ptr<juce::ComboBox> comboBoxDev;
    std::unique_ptr<juce::TextButton> btnScanDev;
    std::unique_ptr<juce::TextButton> btnRenameDev;
    std::unique_ptr<juce::TextButton> btnIdDev;
    std::unique_ptr<juce::TextButton> btnRefresh;
    std::unique_ptr<juce::TextButton> btnMuteAll;
    std::unique_ptr<juce::TextButton> btnMuteNone;
    std::unique_ptr<juce::Label> labelMainHeading;
    std::unique_ptr<juce::Label> labelBversion;
    std::unique_ptr<juce::Label> labelDevsFound;
    std::unique_ptr<juce::Slider> sliderAttenuation;
    std::array<std::unique_ptr<juce::ToggleButton>, 24> muteButtons;

    const int buttonWidth = 110;
    const int buttonHeight = 27;
    const juce::Rectangle<int> devsLabelBounds { 35, 143, 360, 27 };
    const juce::Rectangle<int> devsLabelBoundsTall { 35, 143, 360, 54 };

    std::unique_ptr<AttenuationKnobLookAndFeel> knobLookAndFeel;
    std::unique_ptr<juce::Font> headingFont;
    std::unique_ptr<juce::Font> statusFont;
    juce::SharedResourcePointer<juce::TooltipWindow> tooltipWindow;
    juce::Colour statusColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainComponent)
};
