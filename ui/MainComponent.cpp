#include "MainComponent.h"

#include "ControlStyles.h"
#include "EmbeddedTypefaces.h"
#include "NameScreen.h"
#include "Palette.h"
#include "UnitPresentation.h"

#include "base/AppIdentity.h"

namespace
{
    constexpr int firstScanDelayMs = 1;
    constexpr int toggleCount = 24;

    // The window's one layout.
    namespace Bounds
    {
        const juce::Rectangle<int> heading { 35, 15, 250, 32 };
        const juce::Rectangle<int> version { 528, 15, 125, 32 };
        const juce::Rectangle<int> scan { 538, 65, 110, 27 };
        const juce::Rectangle<int> list { 40, 103, 608, 29 };
        const juce::Rectangle<int> status { 35, 143, 360, 27 };
        const juce::Rectangle<int> statusTall { 35, 143, 360, 54 };
        const juce::Rectangle<int> identify { 538, 143, 110, 27 };
        const juce::Rectangle<int> rename { 417, 143, 110, 27 };
        const juce::Rectangle<int> mutesGroup { 38, 195, 499, 152 };
        const juce::Rectangle<int> attenuationGroup { 552, 195, 99, 152 };
        const juce::Rectangle<int> knob { 569, 232, 65, 82 };
        const juce::Rectangle<int> muteAll { 40, 358, 110, 27 };
        const juce::Rectangle<int> unmuteAll { 161, 358, 110, 27 };
        const juce::Rectangle<int> refresh { 538, 358, 110, 27 };

        // Eight toggles a row, three rows.
        juce::Rectangle<int> toggle(int index) { return { 55 + 60 * (index % 8), 225 + 39 * (index / 8), 45, 20 }; }
    }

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

MainComponent::MainComponent(RemoteController& remote)
    : controller(remote),
      // The embedded face carries one weight: asking JUCE for a bold style would drop it for a
      // system font, so the heading uses the face as it is.
      headingFont(juce::Font(EmbeddedTypefaces::heading()).withHeight(24.0f)),
      statusFont(juce::Font(EmbeddedTypefaces::robotoRegular()).withHeight(17.0f)),
      labelBversion("labelBversion", juce::String("v") + AppIdentity::applicationVersion)
{
    EmbeddedTypefaces::makeRobotoTheDefault();

    for (auto* label : { &labelMainHeading, &labelBversion })
    {
        label->setComponentID(label->getName());
        addAndMakeVisible(*label);
    }
    styleLabel(labelMainHeading, headingFont, juce::Justification::centredLeft, Palette::whiteSmoke);
    styleLabel(labelBversion, headingFont, juce::Justification::centredRight, Palette::whiteSmoke);

    const std::pair<juce::TextButton*, const char*> buttons[] = {
        { &btnScanDev, "btnScanDev" },   { &btnIdDev, "btnIdDev" },       { &btnRenameDev, "btnRenameDev" },
        { &btnMuteAll, "btnMuteAll" },   { &btnMuteNone, "btnMuteNone" }, { &btnRefresh, "btnRefresh" },
    };
    for (const auto& [button, id] : buttons)
    {
        button->setComponentID(id);
        addAndMakeVisible(*button);
        styleTextButton(*button);
    }
    // The buttons of the list's row do not take the keyboard focus; the bottom row's do.
    for (auto* button : { &btnScanDev, &btnIdDev, &btnRenameDev })
        button->setWantsKeyboardFocus(false);

    comboBoxDev.setComponentID("comboBoxDev");
    addAndMakeVisible(comboBoxDev);
    comboBoxDev.setEditableText(false);
    comboBoxDev.setJustificationType(juce::Justification::centred);
    comboBoxDev.setTextWhenNothingSelected({});
    comboBoxDev.setTextWhenNoChoicesAvailable("No RVX units found. Click Scan Network to begin");
    comboBoxDev.setColour(juce::ComboBox::backgroundColourId, Palette::listBackground);
    comboBoxDev.setColour(juce::ComboBox::outlineColourId, Palette::listOutline);
    comboBoxDev.setColour(juce::ComboBox::arrowColourId, Palette::lightGrey);
    comboBoxDev.setWantsKeyboardFocus(false);

    labelDevsFound.setComponentID("labelDevsFound");
    addAndMakeVisible(labelDevsFound);
    styleLabel(labelDevsFound, statusFont, juce::Justification::centredLeft, Palette::lightGrey);

    for (auto* group : { &MutesGroup, &AttnGroup })
    {
        group->setComponentID(group->getName());
        addAndMakeVisible(*group);
        styleGroup(*group);
    }

    for (int i = 0; i < toggleCount; ++i)
    {
        auto& toggle = muteButtons[static_cast<size_t>(i)];
        toggle.setButtonText(juce::String(i + 1));
        toggle.setComponentID("btnMute" + juce::String(i + 1));
        addAndMakeVisible(toggle);
        toggle.setColour(juce::ToggleButton::textColourId, Palette::white);
        toggle.setColour(juce::ToggleButton::tickColourId, Palette::white);
        toggle.setColour(juce::ToggleButton::tickDisabledColourId, Palette::grey);
        toggle.setVisible(i < 16);
        toggle.onClick = [this, channel = i + 1, &toggle] {
            if (const auto id = selectedId(); ! id.empty())
                controller.setMute(id, channel, toggle.getToggleState());
        };
    }

    sliderAttenuation.setComponentID("sliderAttenuation");
    addAndMakeVisible(sliderAttenuation);
    sliderAttenuation.setLookAndFeel(&knobLookAndFeel);
    sliderAttenuation.setSliderStyle(juce::Slider::Rotary);
    sliderAttenuation.setRange(-127.5, 0.0, 0.5);
    sliderAttenuation.setSkewFactor(1.0, false);
    sliderAttenuation.setValue(0.0, juce::dontSendNotification);
    sliderAttenuation.setTextValueSuffix(" dB");
    sliderAttenuation.setNumDecimalPlacesToDisplay(1);
    sliderAttenuation.setColour(juce::Slider::backgroundColourId, Palette::background);
    sliderAttenuation.setColour(juce::Slider::thumbColourId, Palette::whiteSmoke);
    sliderAttenuation.setColour(juce::Slider::rotarySliderFillColourId, Palette::whiteSmoke);
    sliderAttenuation.setColour(juce::Slider::rotarySliderOutlineColourId, Palette::whiteSmoke);
    sliderAttenuation.setColour(juce::Slider::textBoxTextColourId, Palette::white);
    sliderAttenuation.setColour(juce::Slider::textBoxBackgroundColourId, Palette::background);
    sliderAttenuation.setColour(juce::Slider::textBoxOutlineColourId, Palette::background);
    sliderAttenuation.setColour(juce::Slider::textBoxHighlightColourId, Palette::buttonFace);
    sliderAttenuation.setTextBoxStyle(juce::Slider::TextBoxBelow, false, Bounds::knob.getWidth(), Bounds::scan.getHeight());

    // The operator's actions, each forwarded to the controller; nothing reacts during a scan.
    btnScanDev.onClick = [this] { controller.scan(); };
    btnIdDev.onClick = [this] {
        if (const auto id = selectedId(); ! id.empty())
            controller.identify(id);
    };
    btnRenameDev.onClick = [this] { renameSelectedUnit(); };
    btnRefresh.onClick = [this] {
        if (const auto id = selectedId(); ! id.empty())
            controller.requestStatus(id);
    };
    btnMuteAll.onClick = [this] {
        if (const auto id = selectedId(); ! id.empty())
            controller.setAllMuted(id, true);
        showShownState();
    };
    btnMuteNone.onClick = [this] {
        if (const auto id = selectedId(); ! id.empty())
            controller.setAllMuted(id, false);
        showShownState();
    };
    sliderAttenuation.onValueChange = [this] {
        if (const auto id = selectedId(); ! id.empty())
            controller.setAttenuationDb(id, sliderAttenuation.getValue());
    };
    comboBoxDev.onChange = [this] {
        const int index = comboBoxDev.getSelectedId() - 1;
        if (index >= 0 && ! controller.isScanning())
            controller.select(static_cast<size_t>(index));
    };

    setSize(690, 415);
    statusColour = Palette::listBackground; // invisible on the list until a status is known
    enableControls(false, true);
    controller.addListener(this);
    if (controller.isScanning())
        scanStarted();
    else
        startTimer(firstScanDelayMs);
}

MainComponent::~MainComponent()
{
    stopTimer();
    controller.removeListener(this);
    sliderAttenuation.setLookAndFeel(nullptr);
}

void MainComponent::timerCallback()
{
    stopTimer();
    controller.scan();
}

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(Palette::background);
}

void MainComponent::paintOverChildren(juce::Graphics& g)
{
    if (controller.units().empty())
        return;
    const auto list = comboBoxDev.getBounds();
    g.setColour(statusColour);
    g.fillEllipse(static_cast<float>(list.getX() + 10), static_cast<float>(list.getY() + list.getHeight() / 2 - 4), 10.0f, 10.0f);
}

void MainComponent::resized()
{
    layOut();
}

void MainComponent::layOut()
{
    labelMainHeading.setBounds(Bounds::heading);
    labelBversion.setBounds(Bounds::version);
    btnScanDev.setBounds(Bounds::scan);
    comboBoxDev.setBounds(Bounds::list);
    labelDevsFound.setBounds(tallStatusText ? Bounds::statusTall : Bounds::status);
    btnIdDev.setBounds(Bounds::identify);
    btnRenameDev.setBounds(Bounds::rename);
    MutesGroup.setBounds(Bounds::mutesGroup);
    for (int i = 0; i < toggleCount; ++i)
        muteButtons[static_cast<size_t>(i)].setBounds(Bounds::toggle(i));
    AttnGroup.setBounds(Bounds::attenuationGroup);
    sliderAttenuation.setBounds(Bounds::knob);
    btnMuteAll.setBounds(Bounds::muteAll);
    btnMuteNone.setBounds(Bounds::unmuteAll);
    btnRefresh.setBounds(Bounds::refresh);
}

std::string MainComponent::selectedId() const
{
    const auto* unit = controller.selectedUnit();
    return unit != nullptr ? unit->deviceId() : std::string();
}

void MainComponent::enableControls(bool enable, bool force)
{
    btnScanDev.setEnabled(enable);
    comboBoxDev.setEnabled(enable);
    labelDevsFound.setEnabled(enable);

    const bool unitControls = force ? enable : ! controller.units().empty();
    for (auto* control : std::initializer_list<juce::Component*> { &btnRenameDev, &btnIdDev, &btnRefresh, &btnMuteAll,
                                                                   &btnMuteNone, &MutesGroup })
        control->setEnabled(unitControls);

    const auto* selected = controller.selectedUnit();
    const bool wide = selected != nullptr && selected->deviceType() == VantrelRVX24;
    for (int i = 0; i < toggleCount; ++i)
    {
        auto& toggle = muteButtons[static_cast<size_t>(i)];
        const bool visible = wide || i < 16;
        toggle.setVisible(visible);
        toggle.setEnabled(unitControls && visible);
    }
    sliderAttenuation.setEnabled(unitControls);
    AttnGroup.setEnabled(unitControls);
}

// ---- what the controller reports ----

void MainComponent::scanStarted()
{
    btnScanDev.setButtonText("Scanning...");
    tallStatusText = false;
    labelDevsFound.setJustificationType(juce::Justification::centredLeft);
    labelDevsFound.setBounds(Bounds::status);
    labelDevsFound.setText("Scanning for RVX units...", juce::dontSendNotification);
    enableControls(false, true);
}

void MainComponent::scanFinished()
{
    showUnits();
    showLinkOfSelectedUnit();
    enableControls(true, false);
    btnScanDev.setButtonText("Scan Network");
}

void MainComponent::unitsChanged()
{
    showUnits();
    enableControls(true, false);
    showLinkOfSelectedUnit();
}

void MainComponent::selectionChanged()
{
    enableControls(true, false);
    updateTooltip();
    showLinkOfSelectedUnit();
}

void MainComponent::shownStateChanged()
{
    showShownState();
}

void MainComponent::linkChanged(const std::string& unitId, bool verified)
{
    if (unitId != selectedId())
        return;
    statusColour = verified ? Palette::connected : Palette::notConnected;
    repaint();
}

void MainComponent::showUnits()
{
    const auto& units = controller.units();
    comboBoxDev.clear(juce::dontSendNotification);
    for (size_t k = 0; k < units.size(); ++k)
        comboBoxDev.addItem(UnitPresentation::entryText(units[k]), static_cast<int>(k) + 1);
    if (const auto index = controller.selectedIndex())
        comboBoxDev.setSelectedId(static_cast<int>(*index) + 1, juce::dontSendNotification);

    const bool any = ! units.empty();
    tallStatusText = ! any;
    labelDevsFound.setJustificationType(any ? juce::Justification::centredLeft : juce::Justification::topLeft);
    labelDevsFound.setBounds(any ? Bounds::status : Bounds::statusTall);
    labelDevsFound.setText(UnitPresentation::unitsFoundText(units.size()), juce::dontSendNotification);
    updateTooltip();
    repaint();
}

void MainComponent::showShownState()
{
    const auto& state = controller.shownState();
    for (int i = 0; i < toggleCount; ++i)
        muteButtons[static_cast<size_t>(i)].setToggleState(state.isMuted(i + 1), juce::dontSendNotification);
    sliderAttenuation.setValue(state.attenuationDb(), juce::dontSendNotification);
}

void MainComponent::showLinkOfSelectedUnit()
{
    if (const auto id = selectedId(); ! id.empty())
    {
        statusColour = controller.isLinkVerified(id) ? Palette::connected : Palette::notConnected;
        repaint();
    }
}

void MainComponent::updateTooltip()
{
    if (controller.isScanning())
        return;
    const auto* unit = controller.selectedUnit();
    comboBoxDev.setTooltip(unit != nullptr ? getDeviceInfoText(*unit)
                                           : juce::String("No RVX units found\nClick Scan Network to begin"));
}

juce::String MainComponent::getDeviceInfoText(const DiscoveredUnit& unit)
{
    return UnitPresentation::infoText(unit);
}

void MainComponent::renameSelectedUnit()
{
    const auto* unit = controller.selectedUnit();
    if (unit == nullptr || controller.isScanning())
        return;
    const auto id = unit->deviceId();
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

    if (result != 0)
        controller.rename(id, screen->newName.toStdString());
}
