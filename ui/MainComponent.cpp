#include "MainComponent.h"

#include "ControlStyles.h"
#include "EmbeddedTypefaces.h"
#include "NameScreen.h"
#include "Palette.h"
#include "UnitPresentation.h"

#include "app/AppIdentity.h"
#include "app/ZylLog.h"
#include "devicelink/LinkProtocol.h"

#include <cstring>

namespace
{
    constexpr int mainTimer = 0;
    constexpr int firstTickMs = 1;
    constexpr int pollIntervalMs = 40;
    constexpr int toggleCount = 24;

    void styleGroup(juce::GroupComponent& group)
    {
        group.setTextLabelPosition(juce::Justification::left);
        group.setColour(juce::GroupComponent::outlineColourId, Palette::listBackground);
        group.setColour(juce::GroupComponent::textColourId, Palette::whiteSmoke);
    }

    void styleLabel(juce::Label& label, const juce::Font& font, juce::Justification justification, juce::Colour text)
    {
        label.setFont(font);
        label.setJustificationType(justification);
        label.setEditable(false, false, false);
        label.setColour(juce::Label::textColourId, text);
        label.setColour(juce::Label::backgroundColourId, Palette::background);
    }

    // Shows `dialog` modally and waits until it is dismissed; returns its modal result (0 when
    // cancelled or closed). A quit of the application ends the wait early: the dialog then leaves
    // its modal state as cancelled, so its owner can delete it and the quit goes on. The result
    // lands in shared state, never in this frame, since JUCE may deliver it after this returns.
    int runModalDialog(juce::DialogWindow& dialog)
    {
        juce::Component::SafePointer<juce::Component> focused(juce::Component::getCurrentlyFocusedComponent());
        auto result = std::make_shared<std::optional<int>>();
        dialog.enterModalState(true, juce::ModalCallbackFunction::create([result](int value) { *result = value; }), false);

        auto& messages = *juce::MessageManager::getInstance();
        while (! result->has_value() && messages.runDispatchLoopUntil(20))
        {
        }
        if (! result->has_value())
        {
            dialog.exitModalState(0);
            return 0;
        }
        if (focused != nullptr && focused->isShowing())
            focused->grabKeyboardFocus();
        return **result;
    }
}

MainComponent::MainComponent()
{
    setSize(690, 415);

    commsManager = std::make_shared<CommunicationThreadManager>();
    commsManager->setConnectionStatusCallback(
        [safe = juce::Component::SafePointer<MainComponent>(this)](VexaDeviceTypes type, const std::string& id, bool connected) {
            juce::MessageManager::callAsync([safe, type, id, connected] {
                if (safe != nullptr && ! safe->shuttingDown)
                    safe->onConnectionStatusChanged(type, id, connected);
            });
        });
    ZylLog::getInstance().log("App Initialisation: TCP communication manager started");

    knobLookAndFeel = std::make_unique<AttenuationKnobLookAndFeel>();
    EmbeddedTypefaces::makeRobotoTheDefault();
    // The embedded face carries one weight: asking JUCE for a bold style would drop it for a
    // system font, so the heading uses the face as it is.
    headingFont = std::make_unique<juce::Font>(juce::Font(EmbeddedTypefaces::heading()).withHeight(24.0f));
    statusFont = std::make_unique<juce::Font>(juce::Font(EmbeddedTypefaces::robotoRegular()).withHeight(17.0f));

    buildControls();

    statusColour = Palette::listBackground; // invisible on the list until a status is known
    enableControls(false, true);
    initialScanPending = true;
    discovery = std::make_shared<NetworkDiscovery>();
    startTimer(mainTimer, firstTickMs);
}

void MainComponent::buildControls()
{
    labelMainHeading = std::make_unique<juce::Label>("labelMainHeading", "Vantrel RVX Remote");
    addAndMakeVisible(*labelMainHeading);
    styleLabel(*labelMainHeading, *headingFont, juce::Justification::centredLeft, Palette::whiteSmoke);
    labelMainHeading->setBounds(35, 15, 250, 32);

    labelBversion = std::make_unique<juce::Label>("labelBversion", juce::String("v") + AppIdentity::applicationVersion);
    addAndMakeVisible(*labelBversion);
    styleLabel(*labelBversion, *headingFont, juce::Justification::centredRight, Palette::whiteSmoke);
    const auto heading = labelMainHeading->getBounds();
    labelBversion->setBounds(528, heading.getBottom() - 32, 125, heading.getHeight());

    btnScanDev = makeTextButton("btnScanDev", "Scan Network", "Scan Network for RVXs", 648 - buttonWidth, 65, false);

    comboBoxDev = std::make_unique<juce::ComboBox>("comboBoxDev");
    comboBoxDev->setComponentID("comboBoxDev");
    addAndMakeVisible(*comboBoxDev);
    comboBoxDev->setEditableText(false);
    comboBoxDev->setJustificationType(juce::Justification::centred);
    comboBoxDev->setTextWhenNothingSelected({});
    comboBoxDev->setTextWhenNoChoicesAvailable("No RVX units found. Click Scan Network to begin");
    comboBoxDev->setColour(juce::ComboBox::backgroundColourId, Palette::listBackground);
    comboBoxDev->setColour(juce::ComboBox::outlineColourId, Palette::listOutline);
    comboBoxDev->setColour(juce::ComboBox::arrowColourId, Palette::lightGrey);
    comboBoxDev->setWantsKeyboardFocus(false);
    comboBoxDev->setBounds(40, buttonHeight + 76, 608, 29);
    comboBoxDev->addListener(this);

    labelDevsFound = std::make_unique<juce::Label>("labelDevsFound", "CLick Scan Network to begin");
    addAndMakeVisible(*labelDevsFound);
    styleLabel(*labelDevsFound, *statusFont, juce::Justification::centredLeft, Palette::lightGrey);
    labelDevsFound->setBounds(devsLabelBounds);

    btnIdDev = makeTextButton("btnIdDev", "Identify", "Identify the selected RVX unit", 648 - buttonWidth,
                              devsLabelBounds.getY(), false);

    btnRenameDev = makeTextButton("btnRenameDev", "Rename...", "Rename the selected RVX unit",
                                  btnIdDev->getX() - buttonWidth - 11, btnIdDev->getY(), false);

    const int groupTop = btnRenameDev->getBottom() + 25;
    MutesGroup = std::make_unique<juce::GroupComponent>("MutesGroup", " Mutes Control ");
    MutesGroup->setComponentID("MutesGroup");
    addAndMakeVisible(*MutesGroup);
    styleGroup(*MutesGroup);

    for (int i = 0; i < toggleCount; ++i)
    {
        auto& toggle = muteButtons[static_cast<size_t>(i)];
        toggle = std::make_unique<juce::ToggleButton>(juce::String(i + 1));
        toggle->setComponentID("btnMute" + juce::String(i + 1));
        addAndMakeVisible(*toggle);
        toggle->setColour(juce::ToggleButton::textColourId, Palette::white);
        toggle->setColour(juce::ToggleButton::tickColourId, Palette::white);
        toggle->setColour(juce::ToggleButton::tickDisabledColourId, Palette::grey);
        toggle->setBounds(55 + 60 * (i % 8), groupTop + 30 + 39 * (i / 8), 45, 20);
        toggle->addListener(this);
        if (i >= 16)
            toggle->setVisible(false);
    }
    const auto lastToggle = muteButtons.back()->getBounds();
    MutesGroup->setBounds(38, groupTop, lastToggle.getRight() - 21, lastToggle.getBottom() + 24 - groupTop);

    AttnGroup = std::make_unique<juce::GroupComponent>("AttnGroup", " Attenuation");
    AttnGroup->setComponentID("AttnGroup");
    addAndMakeVisible(*AttnGroup);
    styleGroup(*AttnGroup);
    const int attnX = MutesGroup->getRight() + 15;
    AttnGroup->setBounds(attnX, groupTop, 651 - attnX, MutesGroup->getHeight());

    const int textBoxWidth = 65;
    sliderAttenuation = std::make_unique<juce::Slider>("sliderAttenuation");
    sliderAttenuation->setComponentID("sliderAttenuation");
    addAndMakeVisible(*sliderAttenuation);
    sliderAttenuation->setLookAndFeel(knobLookAndFeel.get());
    sliderAttenuation->setSliderStyle(juce::Slider::Rotary);
    sliderAttenuation->setRange(-127.5, 0.0, 0.5);
    sliderAttenuation->setSkewFactor(1.0, false);
    sliderAttenuation->setValue(0.0, juce::dontSendNotification);
    sliderAttenuation->setTextValueSuffix(" dB");
    sliderAttenuation->setNumDecimalPlacesToDisplay(1);
    sliderAttenuation->setColour(juce::Slider::backgroundColourId, Palette::background);
    sliderAttenuation->setColour(juce::Slider::thumbColourId, Palette::whiteSmoke);
    sliderAttenuation->setColour(juce::Slider::rotarySliderFillColourId, Palette::whiteSmoke);
    sliderAttenuation->setColour(juce::Slider::rotarySliderOutlineColourId, Palette::whiteSmoke);
    sliderAttenuation->setColour(juce::Slider::textBoxTextColourId, Palette::white);
    sliderAttenuation->setColour(juce::Slider::textBoxBackgroundColourId, Palette::background);
    sliderAttenuation->setColour(juce::Slider::textBoxOutlineColourId, Palette::background);
    sliderAttenuation->setColour(juce::Slider::textBoxHighlightColourId, Palette::buttonFace);
    sliderAttenuation->setTextBoxStyle(juce::Slider::TextBoxBelow, false, textBoxWidth, buttonHeight);
    sliderAttenuation->setBounds(attnX + AttnGroup->getWidth() / 2 - textBoxWidth / 2, groupTop + 37, textBoxWidth,
                                 buttonHeight + 55);
    sliderAttenuation->addListener(this);

    const int bottomRow = MutesGroup->getBottom() + 11;
    btnMuteAll = makeTextButton("btnMuteAll", "Mute All", "Mute all channels on the selected RVX unit", 40, bottomRow, true);

    btnMuteNone = makeTextButton("btnMuteNone", "Unmute All", "Unmute all channels on the selected RVX unit",
                                 btnMuteAll->getRight() + 11, bottomRow, true);

    btnRefresh = makeTextButton("btnRefresh", "Refresh", "Refresh the UI with the latest status from the selected RVX unit",
                                648 - buttonWidth, bottomRow, true);
}

std::unique_ptr<juce::TextButton> MainComponent::makeTextButton(const char* id, const char* text, const char* tooltip,
                                                              int x, int y, bool takesKeyboardFocus)
{
    auto button = std::make_unique<juce::TextButton>(text, tooltip);
    button->setComponentID(id);
    addAndMakeVisible(*button);
    styleTextButton(*button);
    if (! takesKeyboardFocus)
        button->setWantsKeyboardFocus(false);
    button->setBounds(x, y, buttonWidth, buttonHeight);
    button->addListener(this);
    return button;
}

MainComponent::~MainComponent()
{
    shuttingDown = true;
    stopTimer(mainTimer);
    if (commsManager != nullptr)
        commsManager->shutdownCommunication();
    // The knob must not outlive its look-and-feel.
    sliderAttenuation.reset();
}

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(Palette::background);
}

void MainComponent::paintOverChildren(juce::Graphics& g)
{
    if (deviceCount == 0)
        return;
    const auto list = comboBoxDev->getBounds();
    g.setColour(statusColour);
    g.fillEllipse(static_cast<float>(list.getX() + 10), static_cast<float>(list.getY() + list.getHeight() / 2 - 4), 10.0f, 10.0f);
}

void MainComponent::resized()
{
    // Laid out once, for the window's one size.
}

void MainComponent::timerCallback(int timerID)
{
    if (timerID != mainTimer)
        return;
    if (initialScanPending)
    {
        initialScanPending = false;
        runDiscovery();
        startTimer(mainTimer, pollIntervalMs);
        return;
    }
    pollReceivedPackets();
}

void MainComponent::enableControls(bool enable, bool force)
{
    btnScanDev->setEnabled(enable);
    comboBoxDev->setEnabled(enable);
    labelDevsFound->setEnabled(enable);

    const bool unitControls = force ? enable : deviceCount > 0;
    for (auto* control : std::initializer_list<juce::Component*> { btnRenameDev.get(), btnIdDev.get(), btnRefresh.get(),
                                                                   btnMuteAll.get(), btnMuteNone.get(), MutesGroup.get() })
        control->setEnabled(unitControls);

    const auto selected = getSelectedDevice();
    const bool wide = selected && selected->deviceType() == VantrelRVX24;
    for (int i = 0; i < toggleCount; ++i)
    {
        auto& toggle = *muteButtons[static_cast<size_t>(i)];
        const bool visible = wide || i < 16;
        toggle.setVisible(visible);
        toggle.setEnabled(unitControls && visible);
    }
    sliderAttenuation->setEnabled(unitControls);
    AttnGroup->setEnabled(unitControls);
}

// ---- units, scanning and status ----

void MainComponent::runDiscovery()
{
    if (discovery == nullptr || ! discovery->isIdle())
        return;

    if (commsManager != nullptr)
        for (const auto& unit : devices)
            commsManager->manageCommunicationThread(unit.deviceType(), unit.deviceId(), {}, {}, Stop);

    btnScanDev->setButtonText("Scanning...");
    labelDevsFound->setJustificationType(juce::Justification::centredLeft);
    labelDevsFound->setBounds(devsLabelBounds);
    labelDevsFound->setText("Scanning for RVX units...", juce::dontSendNotification);
    enableControls(false, true);

    const bool started = discovery->startScan(scanFilterMask, scanFilterAddresses, [safe = juce::Component::SafePointer<MainComponent>(this)] {
        juce::MessageManager::callAsync([safe] {
            if (safe != nullptr && ! safe->shuttingDown)
                safe->onDiscoveryComplete();
        });
    });
    // A scan that could not start (no thread to be had) ends at once, so the window does not
    // stay disabled waiting for it.
    if (! started)
        onDiscoveryComplete();
}

void MainComponent::onDiscoveryComplete()
{
    updateDeviceList();
    if (commsManager != nullptr)
        for (const auto& unit : devices)
        {
            const auto mac = unit.deviceId();
            commsManager->manageCommunicationThread(unit.deviceType(), mac, ipToString(unit.ip()), mac, Start,
                                                    UnitPresentation::textFromNetwork(unit.userName()).toStdString());
        }
    // A unit kept selected gets no change event: its dot shows its new link from now on.
    if (const auto unit = getSelectedDevice(); unit && commsManager != nullptr)
        setLinkState(*unit);
    enableControls(true, false);
    btnScanDev->setButtonText("Scan Network");
}

void MainComponent::updateDeviceList()
{
    if (discovery != nullptr)
        showDevices(discovery->getUnits());
}

void MainComponent::showDevices(std::vector<DiscoveredUnit> records)
{
    const auto previouslySelected = getSelectedDeviceIp();
    devices = UnitPresentation::listableUnits(std::move(records));
    deviceCount = devices.size();

    comboBoxDev->clear(juce::dontSendNotification);
    for (size_t k = 0; k < deviceCount; ++k)
        comboBoxDev->addItem(UnitPresentation::entryText(devices[k]), static_cast<int>(k) + 1);
    selectDeviceByIp(previouslySelected);

    const bool any = deviceCount > 0;
    labelDevsFound->setJustificationType(any ? juce::Justification::centredLeft : juce::Justification::topLeft);
    labelDevsFound->setBounds(any ? devsLabelBounds : devsLabelBoundsTall);
    labelDevsFound->setText(UnitPresentation::unitsFoundText(deviceCount), juce::dontSendNotification);
    updateDeviceTooltip();
    repaint();
}

bool MainComponent::selectDeviceByIp(const juce::String& ip)
{
    const int entries = comboBoxDev->getNumItems();
    for (int index = 0; index < entries; ++index)
    {
        const int id = comboBoxDev->getItemId(index);
        if (id - 1 >= 0 && id - 1 < entries && static_cast<size_t>(id - 1) < deviceCount
            && juce::String(ipToString(devices[static_cast<size_t>(id - 1)].ip())) == ip)
        {
            comboBoxDev->setSelectedId(id, juce::dontSendNotification);
            return true;
        }
    }
    if (entries > 0)
    {
        comboBoxDev->setSelectedId(1, juce::sendNotificationAsync);
        return true;
    }
    return false;
}

std::optional<DiscoveredUnit> MainComponent::getSelectedDevice() const
{
    const int index = comboBoxDev->getSelectedId() - 1;
    if (index < 0 || static_cast<size_t>(index) >= deviceCount)
        return std::nullopt;
    return devices[static_cast<size_t>(index)];
}

juce::String MainComponent::getSelectedDeviceIp() const
{
    const auto unit = getSelectedDevice();
    return unit ? juce::String(ipToString(unit->ip())) : juce::String();
}

juce::String MainComponent::updateDeviceTooltip()
{
    if (discovery == nullptr || ! discovery->isIdle())
        return {};
    const auto unit = getSelectedDevice();
    const auto text = unit ? getDeviceInfoText(*unit) : juce::String("No RVX units found\nClick Scan Network to begin");
    comboBoxDev->setTooltip(text);
    return text;
}

juce::String MainComponent::getDeviceInfoText(const DiscoveredUnit& unit)
{
    return UnitPresentation::infoText(unit);
}

void MainComponent::comboBoxChanged(juce::ComboBox* box)
{
    if (box != comboBoxDev.get() || deviceCount == 0)
        return;
    enableControls(true, false);
    updateDeviceTooltip();
    const auto unit = getSelectedDevice();
    if (unit && commsManager != nullptr)
    {
        requestDeviceStatus();
        setLinkState(*unit);
    }
}

void MainComponent::setLinkState(const DiscoveredUnit& unit)
{
    const auto status = commsManager->getDeviceConnectionStatus(unit.deviceType(), unit.deviceId());
    statusColour = status.value_or(false) ? Palette::connected : Palette::notConnected;
    repaint();
}

void MainComponent::onConnectionStatusChanged(VexaDeviceTypes type, const std::string& id, bool connected)
{
    const auto unit = getSelectedDevice();
    if (! unit || unit->deviceType() != type || unit->deviceId() != id)
        return;
    statusColour = connected ? Palette::connected : Palette::notConnected;
    if (connected)
        requestDeviceStatus();
    repaint();
}

void MainComponent::buttonClicked(juce::Button* button)
{
    if (discovery == nullptr || ! discovery->isIdle())
        return;

    if (button == btnScanDev.get())
    {
        runDiscovery();
    }
    else if (button == btnIdDev.get())
    {
        if (const auto unit = getSelectedDevice())
            discovery->Identify(ipToString(unit->ip()), unit->deviceType());
    }
    else if (button == btnRefresh.get())
    {
        requestDeviceStatus();
    }
    else if (button == btnRenameDev.get())
    {
        renameSelectedDevice();
    }
    else if (button == btnMuteAll.get())
    {
        const auto unit = getSelectedDevice();
        if (! unit)
            return;
        const int channels = channelCountForDeviceType(unit->deviceType());
        for (int i = 0; i < toggleCount; ++i)
            muteButtons[static_cast<size_t>(i)]->setToggleState(i < channels, juce::dontSendNotification);
        sendControlState();
    }
    else if (button == btnMuteNone.get())
    {
        for (auto& toggle : muteButtons)
            toggle->setToggleState(false, juce::dontSendNotification);
        sendControlState();
    }
    else
    {
        for (auto& toggle : muteButtons)
            if (button == toggle.get())
                sendControlState();
    }
}

void MainComponent::renameSelectedDevice()
{
    const auto unit = getSelectedDevice();
    if (! unit)
        return;
    const auto ip = juce::String(ipToString(unit->ip()));
    const auto currentName = UnitPresentation::textFromNetwork(unit->userName());

    auto screen = std::make_unique<NameScreen>();
    screen->newName = currentName;
    screen->newNameEdit->setText(currentName, juce::dontSendNotification);

    juce::DialogWindow::LaunchOptions options;
    options.content.setNonOwned(screen.get());
    options.dialogTitle = "Rename RVX Unit  [ IP:" + ip + " ]";
    options.dialogBackgroundColour = Palette::lightGrey;
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    // Declared after the screen, so the window goes before its content.
    std::unique_ptr<juce::DialogWindow> dialog(options.create());
    const int result = runModalDialog(*dialog);
    dialog.reset(); // the window is gone before a rename request holds the message thread

    if (result != 0 && screen->newName.isNotEmpty() && screen->newName != currentName)
    {
        discovery->setUserName(ip.toStdString(), screen->newName.toStdString(), unit->deviceType());
        updateDeviceList();
    }
}

// ---- mutes and attenuation ----

void MainComponent::sliderValueChanged(juce::Slider* slider)
{
    if (slider == sliderAttenuation.get())
        sendControlState();
}

void MainComponent::requestDeviceStatus()
{
    RVXPacketTxItem item {};
    item.command = RVXPacketTxItem::StatusRequest;
    queueForSelectedDevice(item);
}

void MainComponent::sendControlState()
{
    RVXPacketTxItem item {};
    for (int i = 0; i < toggleCount; ++i)
        item.mutes[i] = muteButtons[static_cast<size_t>(i)]->getToggleState() ? 1 : 0;
    item.attenuation = UnitPresentation::attenuationCode(sliderAttenuation->getValue());
    item.command = RVXPacketTxItem::ControlState;
    queueForSelectedDevice(item);
}

void MainComponent::queueForSelectedDevice(const RVXPacketTxItem& item)
{
    if (discovery == nullptr || ! discovery->isIdle())
        return;
    const auto unit = getSelectedDevice();
    if (! unit || commsManager == nullptr)
        return;
    const auto type = unit->deviceType();
    const auto id = unit->deviceId();
    if (! commsManager->getDeviceConnectionStatus(type, id).value_or(false))
        return;
    commsManager->queueRVXPacketTxItemToDevice(type, id, item);
}

void MainComponent::pollReceivedPackets()
{
    if (discovery == nullptr || ! discovery->isIdle() || commsManager == nullptr)
        return;
    for (const auto& unit : devices)
    {
        const auto type = unit.deviceType();
        const auto id = unit.deviceId();
        if (! commsManager->getDeviceConnectionStatus(type, id).has_value())
            continue;
        CommunicationThread::RawRxPacket packet {};
        while (commsManager->popRawRxPacketFromDevice(type, id, packet))
            handleDevicePacket(type, id, packet.data, static_cast<size_t>(packet.length));
    }
}

void MainComponent::handleDevicePacket(VexaDeviceTypes type, const std::string& id, const uint8_t* data, size_t length)
{
    const auto unit = getSelectedDevice();
    if (! unit || data == nullptr || length != kLinkHeaderSize + kControlStateBodySize)
        return;
    if (unit->deviceType() != type || unit->deviceId() != id)
        return;
    const auto header = LinkHeader::readFrom(data);
    if (header.magic != kLinkMagic || header.deviceKind != wireDeviceKind(type) || header.bodyLength != kControlStateBodySize
        || header.kind != ControlStateKind)
        return;

    const int channels = channelCountForDeviceType(type);
    const uint8_t* mutes = data + kLinkHeaderSize;
    for (int i = 0; i < toggleCount; ++i)
        muteButtons[static_cast<size_t>(i)]->setToggleState(i < channels && mutes[i] != 0, juce::dontSendNotification);
    sliderAttenuation->setValue(UnitPresentation::attenuationFromCode(mutes[kMutesPerPacket]), juce::dontSendNotification);
}
