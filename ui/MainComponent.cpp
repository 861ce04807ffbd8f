#include "MainComponent.h"

#include "KeyboardOperation.h"
#include "PresetScreens.h"

#include "AddressScreen.h"
#include "ControlStyles.h"
#include "EmbeddedTypefaces.h"
#include "NameScreen.h"
#include "Palette.h"
#include "UnitPresentation.h"

#include "base/AppIdentity.h"
#include "base/ZYLFileSystem.h"
#include "control/UnitAddress.h"
#include "protocol/ControlState.h"

namespace
{
    constexpr int firstScanDelayMs = 1;
    constexpr int scanPollMs = 100;
    constexpr int outcomeHoldMs = 4000;
    constexpr int toggleCount = 24;

    enum TimerIds
    {
        firstScanTimer,
        scanProgressTimer,
        outcomeTimer,
    };

    enum MoreMenuIds
    {
        addUnitItem = 1,
        forgetUnitItem,
        savePresetItem,
        recallPresetItem,
        showControlItem,
        logFolderItem,
    };

    // The window's one layout.
    namespace Bounds
    {
        const juce::Rectangle<int> heading { 35, 15, 250, 32 };
        const juce::Rectangle<int> version { 528, 15, 125, 32 };
        const juce::Rectangle<int> more { 417, 65, 110, 27 };
        const juce::Rectangle<int> scan { 538, 65, 110, 27 };
        const juce::Rectangle<int> list { 40, 103, 608, 29 };
        const juce::Rectangle<int> status { 35, 143, 360, 27 };
        const juce::Rectangle<int> statusTall { 35, 143, 360, 54 };
        const juce::Rectangle<int> scanBar { 39, 172, 352, 4 }; // under the status text, while a scan runs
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
        { &btnMore, "btnMore" },
    };
    for (const auto& [button, id] : buttons)
    {
        button->setComponentID(id);
        addAndMakeVisible(*button);
        styleTextButton(*button);
    }
    // Every control takes the keyboard focus, in the layout's order (set in layOut()); the
    // shortcuts act as clicks and follow the buttons' enable rule.
    setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
    const std::pair<juce::TextButton*, juce::KeyPress> shortcutTips[] = {
        { &btnScanDev, KeyboardOperation::scanKey },       { &btnRefresh, KeyboardOperation::refreshKey },
        { &btnIdDev, KeyboardOperation::identifyKey },     { &btnMuteAll, KeyboardOperation::muteAllKey },
        { &btnMuteNone, KeyboardOperation::unmuteAllKey },
    };
    for (const auto& [button, key] : shortcutTips)
        button->setTooltip(button->getTooltip() + " (" + KeyboardOperation::describe(key) + ")");

    comboBoxDev.setComponentID("comboBoxDev");
    addAndMakeVisible(comboBoxDev);
    comboBoxDev.setEditableText(false);
    comboBoxDev.setJustificationType(juce::Justification::centred);
    comboBoxDev.setTextWhenNothingSelected({});
    comboBoxDev.setTextWhenNoChoicesAvailable("No RVX units found. Click Scan Network to begin");
    comboBoxDev.setColour(juce::ComboBox::backgroundColourId, Palette::listBackground);
    comboBoxDev.setColour(juce::ComboBox::outlineColourId, Palette::listOutline);
    comboBoxDev.setColour(juce::ComboBox::arrowColourId, Palette::lightGrey);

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
            {
                controller.setMute(id, channel, toggle.getToggleState());
                showShownState(); // a change that cannot go out does not stay ticked
            }
        };
    }

    sliderAttenuation.setComponentID("sliderAttenuation");
    addAndMakeVisible(sliderAttenuation);
    sliderAttenuation.setLookAndFeel(&knobLookAndFeel);
    sliderAttenuation.setSliderStyle(juce::Slider::Rotary);
    sliderAttenuation.setRange(ControlState::lowestAttenuationDb, 0.0, ControlState::attenuationStepDb);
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
    // The arrows step 0.5 dB (the slider's own keys), Page Up and Down 6 dB.
    sliderAttenuation.setWantsKeyboardFocus(true);
    sliderAttenuation.addKeyListener(&knobPageKeys);
    for (auto* control : focusOrder())
        if (dynamic_cast<juce::Button*>(control) != nullptr)
            control->addKeyListener(&spacePresses);
    sliderAttenuation.setTooltip("Attenuation: arrow keys step 0.5 dB, Page Up and Page Down 6 dB");

    // The operator's actions, each forwarded to the controller, scan or no scan.
    btnScanDev.onClick = [this] { controller.scan(); };
    btnMore.onClick = [this] {
        createMoreMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&btnMore));
    };
    btnIdDev.onClick = [this] { identifySelectedUnit(); };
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
        {
            controller.setAttenuationDb(id, sliderAttenuation.getValue());
            showShownState();
        }
    };
    comboBoxDev.onUnitPicked = [this](const std::string& unitId) {
        // A unit that left the list since its entry showed is not picked: the list shows the
        // selection as it is.
        if (! controller.selectUnit(unitId))
            showUnits();
    };
    // The operator's first click or key fixes the selection (it no longer follows the first entry
    // during the first scan), so what they act on stays what they see.
    addMouseListener(this, true);
    operatorKeys.onKey = [this] { controller.holdSelection(); };
    addKeyListener(&operatorKeys);
    for (auto* control : focusOrder())
        control->addKeyListener(&operatorKeys);

    setSize(690, 415);
    statusColour = Palette::listBackground; // invisible on the list until a status is known
    enableControls();
    controller.addListener(this);
    if (controller.isScanning())
        scanStarted();
    else
        startTimer(firstScanTimer, firstScanDelayMs);
}

MainComponent::~MainComponent()
{
    stopTimer(firstScanTimer);
    stopTimer(scanProgressTimer);
    stopTimer(outcomeTimer);
    controller.removeListener(this);
    removeMouseListener(this);
    sliderAttenuation.removeKeyListener(&knobPageKeys);
    removeKeyListener(&operatorKeys);
    for (auto* control : focusOrder())
    {
        control->removeKeyListener(&spacePresses);
        control->removeKeyListener(&operatorKeys);
    }
    sliderAttenuation.setLookAndFeel(nullptr);
}

void MainComponent::mouseDown(const juce::MouseEvent&)
{
    controller.holdSelection();
}

void MainComponent::timerCallback(int timerID)
{
    switch (timerID)
    {
        case firstScanTimer:
            stopTimer(timerID);
            controller.scan();
            break;
        case scanProgressTimer:
            shownScanProgress = controller.scanProgress();
            repaint(Bounds::scanBar);
            break;
        case outcomeTimer:
            stopTimer(timerID);
            outcomeText.clear();
            showStatusText();
            break;
        default:
            break;
    }
}

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(Palette::background);
    if (! controller.isScanning())
        return;
    const auto bar = Bounds::scanBar.toFloat();
    g.setColour(Palette::listBackground);
    g.fillRect(bar);
    g.setColour(Palette::lightGrey);
    g.fillRect(bar.withWidth(bar.getWidth() * static_cast<float>(juce::jlimit(0.0, 1.0, shownScanProgress))));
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
    btnMore.setBounds(Bounds::more);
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

    KeyboardOperation::setTabOrder(focusOrder());
}

std::vector<juce::Component*> MainComponent::focusOrder()
{
    // The layout read as a page: the top row, the list and its row, the mutes row by row, the
    // knob beside them, then the bottom row.
    std::vector<juce::Component*> focusable { &btnMore, &btnScanDev, &comboBoxDev, &btnRenameDev, &btnIdDev };
    for (auto& toggle : muteButtons)
        focusable.push_back(&toggle);
    for (auto* control : std::initializer_list<juce::Component*> { &sliderAttenuation, &btnMuteAll, &btnMuteNone, &btnRefresh })
        focusable.push_back(control);
    return focusable;
}

bool MainComponent::keyPressed(const juce::KeyPress& key)
{
    return KeyboardOperation::handleShortcut(key, { btnScanDev, btnRefresh, btnIdDev, btnMuteAll, btnMuteNone });
}

std::string MainComponent::selectedId() const
{
    const auto* unit = controller.selectedUnit();
    return unit != nullptr ? unit->deviceId() : std::string();
}

void MainComponent::enableControls()
{
    const bool scanning = controller.isScanning();
    btnScanDev.setEnabled(started && ! scanning);
    btnScanDev.setButtonText(scanning ? "Scanning..." : "Scan Network");
    btnMore.setEnabled(started);
    comboBoxDev.setEnabled(started);
    labelDevsFound.setEnabled(started);

    const auto* selected = controller.selectedUnit();
    const bool unitControls = started && selected != nullptr;
    for (auto* control : std::initializer_list<juce::Component*> { &btnRefresh, &btnMuteAll, &btnMuteNone, &MutesGroup })
        control->setEnabled(unitControls);
    btnIdDev.setEnabled(unitControls && ! identifying);
    btnRenameDev.setEnabled(unitControls && ! renaming);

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
    started = true;
    shownScanProgress = 0.0; // the scan is told before its first pass has begun
    startTimer(scanProgressTimer, scanPollMs);
    enableControls();
    showStatusText();
    repaint();
}

void MainComponent::scanFinished()
{
    stopTimer(scanProgressTimer);
    shownScanProgress = 1.0;
    showUnits();
    showLinkOfSelectedUnit();
    enableControls();
    repaint();
}

void MainComponent::unitsChanged()
{
    showUnits();
    enableControls();
    showLinkOfSelectedUnit();
}

void MainComponent::selectionChanged()
{
    enableControls();
    updateTooltip();
    showLinkOfSelectedUnit();
}

void MainComponent::shownStateChanged()
{
    showShownState();
}

void MainComponent::linkChanged(const std::string& unitId, bool verified)
{
    repaintMenuEntries();
    if (unitId != selectedId())
        return;
    statusColour = verified ? Palette::connected : Palette::notConnected;
    repaint();
}

void MainComponent::showUnits()
{
    const auto& units = controller.units();
    menuEntries.clear();
    std::vector<UnitListBox::Entry> entries;
    const SafePointer<MainComponent> safe(this);
    for (const auto& unit : units)
    {
        const auto id = unit.deviceId();
        // The entry asks at each paint, through the window, which may be gone by then.
        juce::ReferenceCountedObjectPtr<UnitMenuEntry> entry(new UnitMenuEntry(
            UnitPresentation::entryText(unit), [safe, id] { return safe != nullptr && safe->controller.isLinkVerified(id); },
            [safe, id] { return safe != nullptr && safe->selectedId() == id; }));
        menuEntries.push_back(entry);
        entries.push_back({ id, entry });
    }
    comboBoxDev.setUnits(entries, selectedId());

    showStatusText();
    updateTooltip();
    repaint();
}

void MainComponent::repaintMenuEntries()
{
    for (auto& entry : menuEntries)
        entry->repaint();
}

void MainComponent::showStatusText()
{
    juce::String text = outcomeText;
    if (text.isEmpty() && controller.isScanning())
        text = "Scanning for RVX units... " + juce::String(static_cast<juce::uint64>(controller.unitsFoundThisScan()))
               + " found";
    // Before the first scan the label keeps its invitation.
    if (text.isEmpty() && ! started)
        return;
    const bool tall = text.isEmpty() && controller.units().empty();
    if (text.isEmpty())
        text = UnitPresentation::unitsFoundText(controller.units().size());

    tallStatusText = tall;
    labelDevsFound.setJustificationType(tall ? juce::Justification::topLeft : juce::Justification::centredLeft);
    labelDevsFound.setBounds(tall ? Bounds::statusTall : Bounds::status);
    labelDevsFound.setText(text, juce::dontSendNotification);
}

void MainComponent::showOutcome(const juce::String& text, int holdMs)
{
    outcomeText = text;
    if (holdMs > 0)
        startTimer(outcomeTimer, holdMs);
    else
        stopTimer(outcomeTimer);
    showStatusText();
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
    const auto* unit = controller.selectedUnit();
    comboBoxDev.setTooltip(unit != nullptr ? getDeviceInfoText(*unit)
                                           : juce::String("No RVX units found\nClick Scan Network to begin"));
}

juce::String MainComponent::getDeviceInfoText(const DiscoveredUnit& unit)
{
    return UnitPresentation::infoText(unit);
}

int MainComponent::runDialog(juce::Component& content, const juce::String& title)
{
    juce::DialogWindow::LaunchOptions options;
    options.content.setNonOwned(&content);
    options.dialogTitle = title;
    options.dialogBackgroundColour = Palette::lightGrey;
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    std::unique_ptr<juce::DialogWindow> dialog(options.create());
    return runModalDialog(*dialog); // the window goes here, before the caller's content
}

void MainComponent::identifySelectedUnit()
{
    const auto* unit = controller.selectedUnit();
    if (unit == nullptr || identifying)
        return;
    const auto ip = juce::String(ipToString(unit->ip()));
    identifying = true;
    enableControls();
    controller.identify(unit->deviceId(), [safe = SafePointer<MainComponent>(this), ip](bool written) {
        if (safe == nullptr)
            return;
        safe->identifying = false;
        safe->enableControls();
        safe->showOutcome(written ? "Identify sent to " + ip : "No answer from " + ip, outcomeHoldMs);
    });
}

void MainComponent::renameSelectedUnit()
{
    const auto* unit = controller.selectedUnit();
    if (unit == nullptr || renaming)
        return;
    const auto id = unit->deviceId();
    const auto ip = juce::String(ipToString(unit->ip()));
    const auto currentName = UnitPresentation::textFromNetwork(unit->userName());

    NameScreen screen;
    screen.newName = currentName;
    screen.newNameEdit->setText(currentName, juce::dontSendNotification);
    if (runDialog(screen, "Rename RVX Unit  [ IP:" + ip + " ]") == 0)
        return;

    // Only the exchange waits, off the message thread. An answer that comes at once means
    // nothing was asked (an empty or unchanged name, or the unit left the list meanwhile).
    const auto newName = screen.newName;
    auto asked = std::make_shared<bool>(false);
    renaming = true;
    enableControls();
    controller.rename(id, newName.toStdString(), [safe = SafePointer<MainComponent>(this), ip, newName, asked](bool answered) {
        if (safe == nullptr)
            return;
        safe->renaming = false;
        safe->enableControls();
        if (*asked)
            safe->showOutcome(answered ? "Renamed to " + newName : "No answer from " + ip, outcomeHoldMs);
    });
    *asked = true;
}

void MainComponent::addUnitByAddress()
{
    if (adding)
        return;
    AddressScreen screen([this](const std::string& text) { return controller.problemWithAddress(text); });
    if (runDialog(screen, "Add RVX Unit") == 0)
        return;

    const auto address = UnitAddress::canonical(screen.getAddress().toStdString());
    const auto shown = juce::String(address);
    adding = true;
    showOutcome("Asking " + shown + "...", 0);
    controller.addUnitAt(address, [safe = SafePointer<MainComponent>(this), address, shown](RemoteController::AddOutcome outcome) {
        if (safe == nullptr)
            return;
        safe->adding = false;
        switch (outcome)
        {
            case RemoteController::AddOutcome::added:
            {
                const auto before = safe->controller.rememberedAddresses();
                safe->controller.remember(address);
                safe->showOutcome(safe->withRememberedUnitsSaved("Added the unit at " + shown, before), outcomeHoldMs);
                break;
            }
            case RemoteController::AddOutcome::noAnswer:
                safe->showOutcome("No RVX unit answered at " + shown, outcomeHoldMs);
                break;
            case RemoteController::AddOutcome::notRvx:
                safe->showOutcome(shown + " is not an RVX16 or RVX24 unit", outcomeHoldMs);
                break;
        }
    });
}

void MainComponent::forgetSelectedUnit()
{
    const auto* unit = controller.selectedUnit();
    if (unit == nullptr || ! controller.isRemembered(unit->deviceId()))
        return;
    const auto ip = juce::String(ipToString(unit->ip()));
    const auto before = controller.rememberedAddresses();
    controller.forget(unit->deviceId());
    showOutcome(withRememberedUnitsSaved("Scans no longer ask " + ip, before), outcomeHoldMs);
}

juce::String MainComponent::withRememberedUnitsSaved(const juce::String& done, const std::vector<std::string>& before) const
{
    if (controller.rememberedAddresses() == before || ! rememberedUnitsSaveProblem)
        return done;
    const auto problem = rememberedUnitsSaveProblem();
    return problem.isEmpty() ? done : done + ", for this run only: not saved (" + problem + ")";
}

void MainComponent::editShowControlSettings()
{
    if (! showControlSettings || ! applyShowControlSettings)
        return;
    // A settings file that cannot be written is the owner's objection, shown in the dialog.
    ShowControlScreen screen(showControlSettings(), applyShowControlSettings);
    if (runDialog(screen, "Show Control (OSC)") != 0)
        showOutcome("Show control settings saved and applied", outcomeHoldMs);
}

void MainComponent::savePreset()
{
    const auto outcome = PresetFlows::save(controller, presets, [this](juce::Component& content, const juce::String& title) {
        return runDialog(content, title);
    });
    if (outcome.isNotEmpty())
        showOutcome(outcome, outcomeHoldMs);
}

void MainComponent::recallPreset()
{
    const auto outcome = PresetFlows::recall(controller, presets, [this](juce::Component& content, const juce::String& title) {
        return runDialog(content, title);
    });
    if (outcome.isNotEmpty())
        showOutcome(outcome, outcomeHoldMs);
}

juce::PopupMenu MainComponent::createMoreMenu()
{
    const auto* unit = controller.selectedUnit();
    const bool remembered = unit != nullptr && controller.isRemembered(unit->deviceId());
    const SafePointer<MainComponent> safe(this);
    // Each action runs after the menu has gone, when the window may be gone too.
    auto action = [safe](void (MainComponent::*work)()) {
        return [safe, work] {
            if (safe != nullptr)
                (safe.getComponent()->*work)();
        };
    };

    juce::PopupMenu menu;
    menu.addItem(juce::PopupMenu::Item("Add unit by address...").setID(addUnitItem).setEnabled(! adding)
                     .setAction(action(&MainComponent::addUnitByAddress)));
    menu.addItem(juce::PopupMenu::Item("Forget unit").setID(forgetUnitItem).setEnabled(remembered)
                     .setAction(action(&MainComponent::forgetSelectedUnit)));
    menu.addSeparator();
    menu.addItem(juce::PopupMenu::Item("Save preset...").setID(savePresetItem).setAction(action(&MainComponent::savePreset)));
    menu.addItem(juce::PopupMenu::Item("Recall preset...").setID(recallPresetItem).setAction(action(&MainComponent::recallPreset)));
    menu.addItem(juce::PopupMenu::Item("Show control (OSC)...").setID(showControlItem)
                     .setEnabled(showControlSettings != nullptr && applyShowControlSettings != nullptr)
                     .setAction(action(&MainComponent::editShowControlSettings)));
    menu.addItem(juce::PopupMenu::Item("Open log folder").setID(logFolderItem).setAction([] {
        ZYLFileSystem::getApplicationSupportDirectory().startAsProcess();
    }));
    return menu;
}
