/*
 * Builds the program's main window and keeps it in step with a UnitController. Buttons, toggles
 * and the knob act on the controller's selected unit; what the controller reports (scan, units,
 * selection, shown state, link) comes back through listener calls that update the controls.
 * Buttons, shortcuts and the More menu share the commands bound in bindCommands(), and
 * enableControls() carries their enabled rules over to the buttons. The status line has one order
 * of precedence: a held outcome, a supervision alert, the running scan, then the count of
 * connected units.
 */
#include "MainComponent.h"

#include "ControlStyles.h"
#include "EmbeddedTypefaces.h"
#include "MainWindowLook.h"
#include "Palette.h"
#include "UnitPresentation.h"

#include "base/AppIdentity.h"
#include "base/AppFolders.h"
#include "protocol/AttenuationInput.h"

#include <algorithm>

namespace
{
    // Just long enough for the constructor to return: the first scan then starts from the message
    // loop, not from inside the constructor.
    constexpr int firstScanDelayMs = 1;
    constexpr int scanPollMs = 100;
    constexpr int outcomeHoldMs = 4000;
    // The toggles exist for the widest unit; with another type of unit, or none selected, the last
    // 8 of the 24 are hidden.
    constexpr int toggleCount = 24;

    // Ids for the window's separate timers, so that stopping or restarting one leaves the others
    // running.
    enum TimerIds
    {
        firstScanTimer,
        scanProgressTimer,
        outcomeTimer,
    };
}

using namespace MainWindowLook;

// The order matters. The dialog flows must exist before bindCommands(), which takes a reference to
// them, and the commands must be bound before a tooltip asks for a key or enableControls() asks
// what is enabled. The controller's reports are subscribed to near the end, when the controls they
// update are complete.
MainComponent::MainComponent(UnitController& remote)
    : controller(remote),
      // The embedded face carries one weight: asking JUCE for a bold style would drop it for a
      // system font, so the heading uses the face as it is.
      headingFont(juce::Font(EmbeddedTypefaces::heading()).withHeight(24.0f)),
      statusFont(juce::Font(EmbeddedTypefaces::robotoRegular()).withHeight(17.0f)),
      versionLabel("versionLabel", juce::String("v") + AppIdentity::applicationVersion)
{
    EmbeddedTypefaces::makeRobotoTheDefault();
    juce::LookAndFeel::setDefaultLookAndFeel(&windowLook.get());

    for (auto* label : { &headingLabel, &versionLabel })
    {
        label->setComponentID(label->getName());
        addAndMakeVisible(*label);
    }
    styleLabel(headingLabel, headingFont, juce::Justification::centredLeft, Palette::whiteSmoke);
    styleLabel(versionLabel, headingFont, juce::Justification::centredRight, Palette::whiteSmoke);

    const std::pair<juce::TextButton*, const char*> buttons[] = {
        { &scanButton, "scanButton" },   { &identifyButton, "identifyButton" },       { &renameButton, "renameButton" },
        { &muteAllButton, "muteAllButton" },   { &unmuteAllButton, "unmuteAllButton" }, { &refreshButton, "refreshButton" },
        { &moreButton, "moreButton" },
    };
    for (const auto& [button, id] : buttons)
    {
        button->setComponentID(id);
        addAndMakeVisible(*button);
        styleTextButton(*button);
    }
    // Every control takes the keyboard focus, in the layout's order (set in layOut()). The
    // buttons run the window's commands; a command's shortcut is named in its button's tooltip.
    setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
    // The flows report back through the two callbacks. A hold of aFewSeconds becomes 4000 ms; any
    // other hold becomes 0, which keeps the text until another outcome replaces it.
    dialogFlows = std::make_unique<DialogFlows>(
        controller, *this, *this,
        [this](const juce::String& text, DialogFlows::Hold hold) {
            showOutcome(text, hold == DialogFlows::Hold::aFewSeconds ? outcomeHoldMs : 0);
        },
        [this] { enableControls(); });
    bindCommands();
    const std::pair<juce::TextButton*, juce::CommandID> commandButtons[] = {
        { &scanButton, CommandIDs::scanNetwork },   { &refreshButton, CommandIDs::refreshUnit },
        { &identifyButton, CommandIDs::identifyUnit }, { &renameButton, CommandIDs::renameUnit },
        { &muteAllButton, CommandIDs::muteAll },     { &unmuteAllButton, CommandIDs::unmuteAll },
    };
    for (const auto& [button, id] : commandButtons)
    {
        // The init-capture copies the id out of the structured binding, which C++17 does not let a
        // lambda capture by its plain name.
        button->onClick = [this, id = id] { commands.invoke(id); };
        if (const auto key = commands.describeKey(id); key.isNotEmpty())
            button->setTooltip(button->getTooltip() + " (" + key + ")");
    }

    unitList.setComponentID("unitList");
    addAndMakeVisible(unitList);
    styleUnitList(unitList);

    statusLabel.setComponentID("statusLabel");
    addAndMakeVisible(statusLabel);
    styleLabel(statusLabel, statusFont, juce::Justification::centredLeft, Palette::lightGrey);

    for (auto* group : { &mutesGroup, &attenuationGroup })
    {
        group->setComponentID(group->getName());
        addAndMakeVisible(*group);
        styleGroup(*group);
    }

    // Indices run from 0 and channels from 1: index 0 is labelled "1", has the ID "muteToggle1"
    // and sends channel 1. The click handler may hold a reference to its toggle because the toggle
    // is an element of a member array and never moves.
    for (int i = 0; i < toggleCount; ++i)
    {
        auto& toggle = muteToggles[static_cast<size_t>(i)];
        toggle.setButtonText(juce::String(i + 1));
        toggle.setComponentID("muteToggle" + juce::String(i + 1));
        addAndMakeVisible(toggle);
        styleMuteToggle(toggle);
        toggle.setVisible(i < 16);
        toggle.onClick = [this, channel = i + 1, &toggle] {
            if (const auto id = selectedId(); ! id.empty())
            {
                controller.carryOut(id, UnitCommand::mute(channel, toggle.getToggleState()), toldInStatusLine());
                showShownState(); // a change that cannot go out does not stay ticked
            }
        };
    }

    attenuationKnob.setComponentID("attenuationKnob");
    addAndMakeVisible(attenuationKnob);
    styleKnob(attenuationKnob, knobLookAndFeel);
    // The arrows step 0.5 dB (the slider's own keys), Page Up and Down 6 dB.
    attenuationKnob.setWantsKeyboardFocus(true);
    // A key listener is asked before the knob's own key handling, so the page keys can be taken
    // here while the arrows still reach the slider.
    attenuationKnob.addKeyListener(&knobPageKeys);
    for (auto* control : focusOrder())
        if (dynamic_cast<juce::Button*>(control) != nullptr)
            control->addKeyListener(&spacePresses);
    attenuationKnob.setTooltip("Attenuation: arrow keys step 0.5 dB, Page Up and Page Down 6 dB");
    // A blank knob's box is empty; its value is no unit's. " dB" is written here, not as the
    // slider's suffix (see styleKnob).
    attenuationKnob.textFromValueFunction = [this](double value) {
        // A value of 6 shows as "6.0 dB". The blank state is read at each call, so whoever changes
        // it must have the text updated afterwards, as showShownState() does.
        return AttenuationKnobLookAndFeel::isBlank(attenuationKnob) ? juce::String() : juce::String(value, 1) + " dB";
    };
    tooltips->watch(*this);

    // The operator's actions, each forwarded to the controller, scan or no scan.
    moreButton.onClick = [this] {
        createMoreMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&moreButton));
    };
    // A value typed into the knob's box is read by the one rule for a typed attenuation. A refused
    // text sends nothing: the knob's own value comes back, so the box shows the unit's value again,
    // and the status line says why.
    attenuationKnob.valueFromTextFunction = [this](const juce::String& typed) {
        const auto checked = AttenuationInput::fromText(typed.toStdString());
        // The typed text yields either a code or a refusal. The refusal below is dereferenced
        // without a test, so it must hold a value whenever there is no code.
        if (checked.code)
            return ControlState::attenuationFromCode(*checked.code);
        showCommandOutcome(*UnitCommand::attenuation(checked).valueRefusal());
        return attenuationKnob.getValue();
    };
    // Runs for changes the operator makes. showShownState() sets the knob without notification, so
    // putting the controller's value back does not come round here and send another command.
    attenuationKnob.onValueChange = [this] {
        if (const auto id = selectedId(); ! id.empty())
        {
            controller.carryOut(id, UnitCommand::attenuationDb(attenuationKnob.getValue()), toldInStatusLine());
            showShownState();
        }
    };
    unitList.onUnitPicked = [this](const std::string& unitId) {
        // A unit that left the list since its entry showed is not picked: the list shows the
        // selection as it is.
        if (! controller.selectUnit(unitId))
            showUnits();
    };
    // The operator's first click or key fixes the selection (it no longer follows the first entry
    // during the first scan), so what they act on stays what they see.
    addMouseListener(this, true);
    // JUCE asks the listener added last first, so this one, added after spacePresses, holds the
    // selection before Space presses a button. The press then acts on a selection that no longer
    // moves.
    operatorKeys.onKey = [this] { controller.holdSelection(); };
    addKeyListener(&operatorKeys);
    // The window's own listener is not enough: a key that the focused control takes never travels
    // up to the window.
    for (auto* control : focusOrder())
        control->addKeyListener(&operatorKeys);

    // Setting the size runs resized() and so layOut(), which places the controls and sets their
    // Tab order; the children are therefore added and styled before this.
    setSize(690, 415);
    statusColour = Palette::listBackground; // invisible on the list until a status is known
    enableControls();
    // A scan already running told its start before this window listened, so scanStarted() is
    // called by hand to catch up. Otherwise the window starts a scan of its own, and the main
    // controls stay disabled until that scan's start is reported.
    controller.addListener(this);
    if (controller.isScanning())
        scanStarted();
    else
        startTimer(firstScanTimer, firstScanDelayMs);
}

// Undoes the constructor's registrations while the members are still alive. The system window goes
// first because it was given references to the controller, the supervisor and the editing object.
// The supervisor is asked to drop its listener here, so it must outlive this window or be taken
// away earlier with showSupervision(nullptr, nullptr).
MainComponent::~MainComponent()
{
    systemWindow.reset();
    stopTimer(firstScanTimer);
    stopTimer(scanProgressTimer);
    stopTimer(outcomeTimer);
    controller.removeListener(this);
    if (supervisor != nullptr)
        supervisor->removeListener(this);
    removeMouseListener(this);
    attenuationKnob.removeKeyListener(&knobPageKeys);
    removeKeyListener(&operatorKeys);
    for (auto* control : focusOrder())
    {
        // Controls that are not buttons never had this listener; removing one that was not added
        // does nothing.
        control->removeKeyListener(&spacePresses);
        control->removeKeyListener(&operatorKeys);
    }
    // JUCE requires that no component still uses a look and feel when it is deleted, so the knob
    // lets go of knobLookAndFeel before the members are destroyed.
    attenuationKnob.setLookAndFeel(nullptr);
    // The last main window gives JUCE its own look and feel back before this one goes.
    if (windowLook.getReferenceCount() == 1 && &juce::LookAndFeel::getDefaultLookAndFeel() == &windowLook.get())
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

// Presses on child controls arrive here too, because the constructor registered the window as a
// mouse listener for its nested children.
void MainComponent::mouseDown(const juce::MouseEvent&)
{
    controller.holdSelection();
}

// JUCE timers repeat, so the first-scan and outcome timers stop themselves to act once. The
// progress timer runs on until scanFinished() stops it.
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
            // With the outcome gone, whatever comes next in precedence shows again: an alert, the
            // scan, or the count of connected units.
            outcomeText.clear();
            showStatusText();
            break;
        default:
            break;
    }
}

// The progress bar is part of the window's background and exists just while a scan runs. When it
// ends, a repaint is needed to wipe the bar, which scanFinished() asks for.
void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(Palette::background);
    if (! controller.isScanning())
        return;
    const auto bar = Bounds::scanBar.toFloat();
    g.setColour(Palette::listBackground);
    g.fillRect(bar);
    g.setColour(Palette::lightGrey);
    // The limit keeps the filled part inside the bar whatever progress is reported: 0.25 fills a
    // quarter of the width, and 1.2 would fill it exactly.
    g.fillRect(bar.withWidth(bar.getWidth() * static_cast<float>(juce::jlimit(0.0, 1.0, shownScanProgress))));
}

// The link dot is drawn after the children because the unit list would otherwise cover it. It is
// 10 px wide, 10 px in from the list's left edge, and starts 4 px above the middle: in a list 30
// px high it spans 11 to 21. With no units listed there is no dot.
void MainComponent::paintOverChildren(juce::Graphics& g)
{
    if (controller.units().empty())
        return;
    const auto list = unitList.getBounds();
    g.setColour(statusColour);
    g.fillEllipse(static_cast<float>(list.getX() + 10), static_cast<float>(list.getY() + list.getHeight() / 2 - 4), 10.0f, 10.0f);
}

void MainComponent::resized()
{
    layOut();
}

void MainComponent::layOut()
{
    headingLabel.setBounds(Bounds::heading);
    versionLabel.setBounds(Bounds::version);
    moreButton.setBounds(Bounds::more);
    scanButton.setBounds(Bounds::scan);
    unitList.setBounds(Bounds::list);
    // showStatusText() sets these bounds too; the remembered flag makes a later layout keep the
    // height chosen for the current text.
    statusLabel.setBounds(tallStatusText ? Bounds::statusTall : Bounds::status);
    identifyButton.setBounds(Bounds::identify);
    renameButton.setBounds(Bounds::rename);
    mutesGroup.setBounds(Bounds::mutesGroup);
    for (int i = 0; i < toggleCount; ++i)
        muteToggles[static_cast<size_t>(i)].setBounds(Bounds::toggle(i));
    attenuationGroup.setBounds(Bounds::attenuationGroup);
    attenuationKnob.setBounds(Bounds::knob);
    muteAllButton.setBounds(Bounds::muteAll);
    unmuteAllButton.setBounds(Bounds::unmuteAll);
    refreshButton.setBounds(Bounds::refresh);

    KeyboardOperation::setTabOrder(focusOrder());
}

// This list also decides which controls get the key listeners, in the constructor, and lose them,
// in the destructor. A new control has to be added here to have a place in the Tab order and to
// hold the selection when a key is pressed on it. It names 33 controls, hidden toggles included,
// so its content does not depend on the selected unit.
std::vector<juce::Component*> MainComponent::focusOrder()
{
    // The layout read as a page: the top row, the list and its row, the mutes row by row, the
    // knob beside them, then the bottom row.
    std::vector<juce::Component*> focusable { &moreButton, &scanButton, &unitList, &renameButton, &identifyButton };
    for (auto& toggle : muteToggles)
        focusable.push_back(&toggle);
    for (auto* control : std::initializer_list<juce::Component*> { &attenuationKnob, &muteAllButton, &unmuteAllButton, &refreshButton })
        focusable.push_back(control);
    return focusable;
}

// Reached by keys that the focused control and its listeners left untaken, so a control's own use
// of a key wins over a shortcut.
bool MainComponent::keyPressed(const juce::KeyPress& key)
{
    return commands.handleShortcut(key);
}

// Empty when no unit is selected. Callers that act on a unit either test for that or run from a
// command that is enabled just with a selection.
std::string MainComponent::selectedId() const
{
    const auto* unit = controller.selectedUnit();
    return unit != nullptr ? unit->deviceId() : std::string();
}

// Works from the current state alone and sends nothing, so it can be called after any change.
// There are three levels: a scan has started, a unit is selected, and that unit is live. A
// selected unit whose link is lost therefore keeps Refresh and, outside an open rename, Rename,
// while its toggles, knob and mute buttons are disabled.
void MainComponent::enableControls()
{
    const bool scanning = controller.isScanning();
    scanButton.setEnabled(commands.isEnabled(CommandIDs::scanNetwork));
    scanButton.setButtonText(scanning ? "Scanning..." : "Scan Network");
    moreButton.setEnabled(started);
    unitList.setEnabled(started);
    statusLabel.setEnabled(started);

    const auto* selected = controller.selectedUnit();
    const bool unitControls = started && selected != nullptr;
    const bool stateControls = unitControls && selectedUnitIsLive();
    mutesGroup.setEnabled(stateControls);
    const std::pair<juce::Button*, juce::CommandID> commandButtons[] = {
        { &refreshButton, CommandIDs::refreshUnit }, { &muteAllButton, CommandIDs::muteAll },
        { &unmuteAllButton, CommandIDs::unmuteAll }, { &identifyButton, CommandIDs::identifyUnit },
        { &renameButton, CommandIDs::renameUnit },
    };
    for (const auto& [button, id] : commandButtons)
        button->setEnabled(commands.isEnabled(id));

    // For a VantrelRVX24 the toggles 17 to 24 appear; for another type, or with no selection, they
    // are hidden and disabled as well, so neither mouse nor Tab reaches them.
    const bool wide = selected != nullptr && selected->deviceType() == VantrelRVX24;
    for (int i = 0; i < toggleCount; ++i)
    {
        auto& toggle = muteToggles[static_cast<size_t>(i)];
        const bool visible = wide || i < 16;
        toggle.setVisible(visible);
        toggle.setEnabled(stateControls && visible);
    }
    attenuationKnob.setEnabled(stateControls);
    attenuationGroup.setEnabled(stateControls);
}

// Both conditions are needed: a connected unit whose state has not been read yet shows blank
// controls, and operating those would start from values that are not the unit's.
bool MainComponent::selectedUnitIsLive() const
{
    const auto id = selectedId();
    return ! id.empty() && controller.isConnected(id) && controller.isShownStateKnown();
}

// Connected is asked first and wins; "not answering" is told just for a unit without a connection.
UnitPresentation::Link MainComponent::linkOf(const std::string& unitId) const
{
    using Link = UnitPresentation::Link;
    if (controller.isConnected(unitId))
        return Link::connected;
    return controller.isNotAnswering(unitId) ? Link::notAnswering : Link::notConnected;
}

// ---- what the controller reports ----

void MainComponent::scanStarted()
{
    // Set by the first scan and not set back here: later scans leave the list and the unit
    // controls usable.
    started = true;
    shownScanProgress = 0.0; // the scan is told before its first pass has begun
    startTimer(scanProgressTimer, scanPollMs);
    enableControls();
    showStatusText();
    repaint();
}

void MainComponent::scanFinished()
{
    // Stopped by hand, as the progress timer would otherwise go on repainting the bar's area.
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
    enableControls(); // the state may have become known, or unknown
}

// Told for any unit, not just the selected one. The menu entries and the count concern the whole
// list, so they are refreshed before the early return; the dot, the tooltip and the enabled state
// belong to the selected unit.
void MainComponent::linkChanged(const std::string& unitId, bool connected)
{
    // A repaint is enough: the entries ask for their unit's link each time they are painted.
    repaintMenuEntries();
    showStatusText(); // the count of units connected
    if (unitId != selectedId())
        return;
    statusColour = connected ? Palette::connected : Palette::notConnected;
    enableControls();
    updateTooltip();
    repaint();
}

// Replaces the supervised system, or takes supervision away when given nullptr. The old supervisor
// is left before its pointer is overwritten, and the new one must stay alive until this is called
// again or the window is destroyed, because the listener registration, the status line and
// currentSystem all use the raw pointer.
void MainComponent::showSupervision(SystemSupervisor* systemSupervisor, SystemEditing* editing)
{
    if (supervisor != nullptr)
        supervisor->removeListener(this);
    systemWindow.reset(); // it shows the system it was made with
    supervisor = systemSupervisor;
    // Editing is never kept without a supervisor, so the system window cannot be opened for a
    // system that is gone.
    systemEditing = systemSupervisor != nullptr ? editing : nullptr;
    if (supervisor != nullptr)
        supervisor->addListener(this);
    // Without a supervisor the function itself is empty, so a user of it must test it before
    // calling. Otherwise it asks the supervisor at each call and so follows a changed system.
    currentSystem = supervisor == nullptr ? std::function<const SystemModel*()>()
                                          : [systemSupervisor] { return &systemSupervisor->system(); };
    supervisionChanged();
}

void MainComponent::supervisionChanged()
{
    showUnits(); // the roles
    showStatusText();
}

// Empty both when nothing is supervised and when the system does not know the unit; the entry text
// is then made with an empty role.
std::string MainComponent::roleOf(const std::string& unitId) const
{
    if (supervisor == nullptr)
        return {};
    const auto* expected = supervisor->system().find(unitId);
    return expected != nullptr ? expected->role : std::string();
}

void MainComponent::showUnits()
{
    const auto& units = controller.units();
    // The list as it is already shown is left alone: setting it again would show an open pop-up
    // anew, and a click made in it at that moment would be lost.
    std::vector<std::pair<std::string, juce::String>> listed;
    for (const auto& unit : units)
        listed.emplace_back(unit.deviceId(), UnitPresentation::entryText(unit, roleOf(unit.deviceId())));
    // The comparison covers ids, entry texts, order and selection. A changed role that alters an
    // entry's text rebuilds the list; a changed link does not, since the entries look that up when
    // painted.
    if (listed != shownList || selectedId() != shownListSelection)
    {
        shownList = std::move(listed);
        shownListSelection = selectedId();
        setListEntries(units);
    }
    else
    {
        unitList.showSelection(shownListSelection);
    }
    showStatusText();
    updateTooltip();
    repaint();
}

// Makes one menu entry for each unit and keeps a second reference to it in menuEntries, so that
// repaintMenuEntries() can reach entries the list has been given. Reference counting lets an entry
// outlive the clear() below if the list or an open pop-up still holds it.
void MainComponent::setListEntries(const std::vector<DiscoveredUnit>& units)
{
    menuEntries.clear();
    std::vector<UnitListBox::Entry> entries;
    const SafePointer<MainComponent> safe(this);
    for (const auto& unit : units)
    {
        const auto id = unit.deviceId();
        // The entry asks at each paint, through the window, which may be gone by then.
        juce::ReferenceCountedObjectPtr<UnitMenuEntry> entry(new UnitMenuEntry(
            UnitPresentation::entryText(unit, roleOf(id)), [safe, id] { return safe != nullptr && safe->controller.isConnected(id); },
            [safe, id] { return safe != nullptr && safe->selectedId() == id; }));
        menuEntries.push_back(entry);
        entries.push_back({ id, entry });
    }
    unitList.setUnits(entries, selectedId());
}

void MainComponent::repaintMenuEntries()
{
    for (auto& entry : menuEntries)
        entry->repaint();
}

// Takes the first text that applies and works it out afresh at each call, so callers need not know
// what is showing. A report that arrives during an outcome therefore leaves that outcome in place.
void MainComponent::showStatusText()
{
    juce::String text = outcomeText;
    // An expected unit missing or not answering is told whenever no outcome shows, over the scan.
    const auto alert = text.isEmpty() && supervisor != nullptr ? supervisor->summary() : std::string();
    if (! alert.empty())
        text = juce::String::fromUTF8(alert.c_str());
    if (text.isEmpty() && controller.isScanning())
        text = "Scanning for RVX units... " + juce::String(static_cast<juce::uint64>(controller.unitsFoundThisScan()))
               + " found";
    // Before the first scan the label keeps its invitation.
    if (text.isEmpty() && ! started)
        return;
    // The alert was read just if no outcome shows, so an outcome appears in light grey even while
    // an expected unit is missing.
    statusLabel.setColour(juce::Label::textColourId, alert.empty() ? Palette::lightGrey : Palette::notConnected);
    // Decided before the fallback text is filled in below: the taller label is for the case of no
    // outcome, alert or scan and an empty list. With three units listed and two connected, the
    // text is made from 2 and 3 and the label has its usual height.
    const bool tall = text.isEmpty() && controller.units().empty();
    if (text.isEmpty())
    {
        const auto& listed = controller.units();
        const auto connected = std::count_if(listed.begin(), listed.end(),
                                             [this](const DiscoveredUnit& unit) { return controller.isConnected(unit.deviceId()); });
        text = UnitPresentation::unitsConnectedText(static_cast<size_t>(connected), listed.size());
    }

    tallStatusText = tall;
    statusLabel.setJustificationType(tall ? juce::Justification::topLeft : juce::Justification::centredLeft);
    statusLabel.setBounds(tall ? Bounds::statusTall : Bounds::status);
    statusLabel.setText(text, juce::dontSendNotification);
}

// Restarting the timer counts from the newest outcome: one shown 3 seconds after another still
// stands its full 4. With 0 the timer is stopped, or the end of an earlier outcome would wipe this
// lasting one.
void MainComponent::showOutcome(const juce::String& text, int holdMs)
{
    outcomeText = text;
    if (holdMs > 0)
        startTimer(outcomeTimer, holdMs);
    else
        stopTimer(outcomeTimer);
    showStatusText();
}

// Puts the controls back to what the controller holds, which is also how a refused change is
// undone on screen. The updates are made without notification, so they do not come back as
// operator commands.
void MainComponent::showShownState()
{
    // A state that is not known shows as none: no toggle ticked, the knob blank.
    const bool known = controller.selectedUnit() != nullptr && controller.isShownStateKnown();
    const auto& state = controller.shownState();
    for (int i = 0; i < toggleCount; ++i)
        muteToggles[static_cast<size_t>(i)].setToggleState(known && state.isMuted(i + 1), juce::dontSendNotification);
    // The blank flag is set before the text is updated, because textFromValueFunction reads it to
    // choose between an empty box and the value.
    AttenuationKnobLookAndFeel::setBlank(attenuationKnob, ! known);
    attenuationKnob.setValue(state.attenuationDb(), juce::dontSendNotification);
    attenuationKnob.updateText(); // blank or not, though the value may be the same
}

// With nothing selected the dot keeps its last colour.
void MainComponent::showLinkOfSelectedUnit()
{
    if (const auto id = selectedId(); ! id.empty())
    {
        statusColour = controller.isConnected(id) ? Palette::connected : Palette::notConnected;
        repaint();
    }
}

void MainComponent::updateTooltip()
{
    const auto* unit = controller.selectedUnit();
    unitList.setTooltip(unit != nullptr ? getDeviceInfoText(*unit, linkOf(unit->deviceId()))
                                           : juce::String("No RVX units found\nClick Scan Network to begin"));
}

juce::String MainComponent::getDeviceInfoText(const DiscoveredUnit& unit, UnitPresentation::Link link)
{
    return UnitPresentation::infoText(unit, link);
}

// Binds each command to a rule for when it is enabled and to its action. The rules are asked at
// the moment of use, by enableControls(), the menu or a shortcut, so they read current state and
// store none. Several actions hold a reference to the dialog flows, so dialogFlows must not be
// replaced after this.
void MainComponent::bindCommands()
{
    const auto unitControls = [this] { return started && controller.selectedUnit() != nullptr; };
    // unitControls is captured by copy because it is a local that is gone by the time a command
    // asks.
    const auto stateControls = [this, unitControls] { return unitControls() && selectedUnitIsLive(); };
    const auto always = [] { return true; };
    auto& flows = *dialogFlows;
    commands.bind(CommandIDs::scanNetwork, [this] { return started && ! controller.isScanning(); }, [this] { controller.scan(); });
    commands.bind(CommandIDs::refreshUnit, unitControls, [this] { controller.requestStatus(selectedId()); });
    commands.bind(CommandIDs::identifyUnit, [this, unitControls] { return unitControls() && ! identifying; },
                  [this] { identifySelectedUnit(); });
    commands.bind(CommandIDs::renameUnit, [unitControls, &flows] { return unitControls() && ! flows.isRenaming(); },
                  [&flows] { flows.renameSelectedUnit(); });
    commands.bind(CommandIDs::muteAll, stateControls, [this] { setAllMuted(true); });
    commands.bind(CommandIDs::unmuteAll, stateControls, [this] { setAllMuted(false); });
    commands.bind(CommandIDs::addUnitByAddress, [&flows] { return ! flows.isAdding(); }, [&flows] { flows.addUnitByAddress(); });
    commands.bind(CommandIDs::forgetUnit, [&flows] { return flows.canForgetSelectedUnit(); }, [&flows] { flows.forgetSelectedUnit(); });
    commands.bind(CommandIDs::savePreset, always, [&flows] { flows.savePreset(); });
    commands.bind(CommandIDs::recallPreset, always, [&flows] { flows.recallPreset(); });
    commands.bind(CommandIDs::showControl, [&flows] { return flows.canEditShowControlSettings(); },
                  [&flows] { flows.editShowControlSettings(); });
    commands.bind(CommandIDs::webRemote, [&flows] { return flows.canEditWebRemoteSettings(); },
                  [&flows] { flows.editWebRemoteSettings(); });
    commands.bind(CommandIDs::systemWindow, [this] { return supervisor != nullptr && systemEditing != nullptr; },
                  [this] { openSystemWindow(); });
    commands.bind(CommandIDs::openLogFolder, always, [this] {
        const auto folder = AppFolders::supportDirectory();
        // A failure is told later from the message loop, hence the copy of the folder in the
        // callback. The opener, a member, runs no callback after it is destroyed, so `this` is
        // still valid there.
        folderOpener.open(folder, [this, folder] {
            showOutcome("No file manager could be started: the log folder is " + folder.getFullPathName(), outcomeHoldMs);
        });
    });
    // Comes after the bindings, so that the commands registered have their rules and actions.
    commands.registerCommands();
}

// Hands the controller one command for the whole unit instead of one for each channel. The
// command's rule has already required a live selected unit, so the id is not tested here.
void MainComponent::setAllMuted(bool muted)
{
    controller.carryOut(selectedId(), UnitCommand::muteAll(muted), toldInStatusLine());
    showShownState(); // a change that cannot go out does not stay ticked
}

// The outcome may arrive after the window has been deleted; the SafePointer is null by then and
// the outcome is dropped.
CommandDone MainComponent::toldInStatusLine()
{
    return [safe = SafePointer<MainComponent>(this)](const CommandOutcome& outcome) {
        if (safe != nullptr)
            safe->showCommandOutcome(outcome);
    };
}

// Speaks up in two cases: a refused value, with its reason, and a command that went out but was
// not confirmed. Other outcomes leave the status line as it is.
void MainComponent::showCommandOutcome(const CommandOutcome& outcome)
{
    // The rest shows in the controls themselves: what did not go out does not stay set.
    if (outcome.refusal == CommandOutcome::Refusal::badValue)
        showOutcome("Attenuation not changed: " + juce::String(outcome.reason), outcomeHoldMs);
    else if (outcome.refusal == CommandOutcome::Refusal::none && outcome.change == ChangeOutcome::notConfirmed)
        showOutcome(UnitController::describe(outcome.change), outcomeHoldMs);
}

void MainComponent::identifySelectedUnit()
{
    const auto* unit = controller.selectedUnit();
    if (unit == nullptr || identifying)
        return;
    // The address is copied as text now, because the list may change before the answer comes and
    // the unit pointer may not be used then.
    const auto ip = juce::String(ipToString(unit->ip()));
    // Disables Identify until the outcome arrives, so one request runs at a time. The outcome
    // callback must clear it on each path where the window still exists, or the button would stay
    // disabled.
    identifying = true;
    enableControls();
    controller.identify(unit->deviceId(), [safe = SafePointer<MainComponent>(this), ip](UnitController::RequestOutcome outcome) {
        using Outcome = UnitController::RequestOutcome;
        if (safe == nullptr)
            return;
        // Cleared before enableControls(), whose rule for Identify reads it, and before the early
        // return below.
        safe->identifying = false;
        safe->enableControls();
        if (outcome == Outcome::notAsked)
            return; // the unit left the list meanwhile
        safe->showOutcome(outcome == Outcome::done          ? "Identify sent to " + ip
                          : outcome == Outcome::anotherUnit ? juce::String(UnitController::anotherUnitAnswers(ip.toStdString()))
                                                            : "No answer from " + ip,
                          outcomeHoldMs);
    });
}

// The window is made on the first opening and used again afterwards, until showSupervision() or
// the destructor drops it. Without a systemWindowSize function it is given an empty rectangle as
// its size.
void MainComponent::openSystemWindow()
{
    if (supervisor == nullptr || systemEditing == nullptr)
        return;
    if (systemWindow == nullptr)
        systemWindow = std::make_unique<SystemWindow>(controller, SystemAccess { *supervisor, *systemEditing },
                                                      systemWindowSize ? systemWindowSize() : juce::Rectangle<int>(),
                                                      keepSystemWindowSize);
    // Also brings back a window that exists but is hidden.
    systemWindow->setVisible(true);
    systemWindow->toFront(true);
}

// Built anew at each click, since a command item takes its text and enabled state from the command
// manager when it is added. A menu that was kept would show old states, such as Forget for a
// selection that has changed.
juce::PopupMenu MainComponent::createMoreMenu()
{
    auto& manager = commands.getManager();
    juce::PopupMenu menu;
    menu.addCommandItem(&manager, CommandIDs::addUnitByAddress);
    menu.addCommandItem(&manager, CommandIDs::forgetUnit);
    menu.addCommandItem(&manager, CommandIDs::systemWindow);
    menu.addSeparator();
    for (const auto id : { CommandIDs::savePreset, CommandIDs::recallPreset, CommandIDs::showControl, CommandIDs::webRemote,
                           CommandIDs::openLogFolder })
        menu.addCommandItem(&manager, id);
    return menu;
}
