/*
 * Shows the supervised system as a table of units with an alert list below it, and turns button
 * presses into calls on the supervisor or on the system's editing. The screen keeps no copy of the
 * system: handleUpdate() reads the supervisor and the controller again and refreshes the table,
 * the alerts and the buttons. Selecting a table row fills the role and channel editors and selects
 * that unit in the controller. Edits and file actions report back through callbacks, whose result
 * goes to the outcome line.
 */
#include "SystemComponent.h"

#include "Palette.h"
#include "PresetScreens.h"

#include "control/ListingRules.h"

namespace
{
    // Decodes the bytes as UTF-8, because juce::String's constructor from a plain char pointer
    // expects ASCII and would garble an accented role or channel name.
    juce::String utf8(const std::string& text) { return juce::String(juce::CharPointer_UTF8(text.c_str())); }

    juce::String alertLine(const SystemSupervisor::RunAlert& alert)
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(alert.when.time_since_epoch()).count();
        return juce::Time(ms).formatted("%H:%M:%S  ") + utf8(alert.alert.text());
    }
}

// The alert list: the run's alerts, the newest first; an acknowledged one dimmer.
class SystemComponent::AlertRows : public juce::ListBoxModel
{
public:
    explicit AlertRows(const SystemSupervisor& watched) : supervisor(watched) {}

    int getNumRows() override { return static_cast<int>(supervisor.alerts().size()); }

    // Returns null for a row outside the list, including the -1 a ListBox gives when nothing is
    // selected. The pointer leads into the supervisor's own list, so callers use it at once and do
    // not keep it.
    const SystemSupervisor::RunAlert* alertAt(int row) const
    {
        const auto& all = supervisor.alerts();
        if (row < 0 || row >= static_cast<int>(all.size()))
            return nullptr;
        // Turns the order round, as the supervisor's newest alert is its last: with five alerts,
        // row 0 is index 4 and row 4 is index 0.
        return &all[all.size() - 1 - static_cast<size_t>(row)];
    }

    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override
    {
        const auto* alert = alertAt(row);
        // A ListBox can ask for rows past the end to fill its visible area, and those have no
        // alert to draw.
        if (alert == nullptr)
            return;
        if (selected)
            g.fillAll(Palette::buttonFace);
        g.setColour(alert->acknowledged ? Palette::grey : Palette::notConnected.brighter(0.3f));
        g.drawText(alertLine(*alert) + (alert->acknowledged ? "  (acknowledged)" : ""), 6, 0, width - 12, height,
                   juce::Justification::centredLeft);
    }

    std::function<void()> onSelect;
    void selectedRowsChanged(int) override
    {
        if (onSelect)
            onSelect();
    }

private:
    const SystemSupervisor& supervisor;
};

SystemComponent::SystemComponent(UnitController& remote, SystemAccess access)
    : controller(remote), system(access), alertRows(std::make_unique<AlertRows>(access.supervisor))
{
    addAndMakeVisible(table);
    table.onSelect = [this](const std::string& mac) { rowSelected(mac); };

    alertList.setModel(alertRows.get());
    alertList.setRowHeight(20);
    alertList.setColour(juce::ListBox::backgroundColourId, Palette::listBackground);
    alertList.setColour(juce::ListBox::outlineColourId, Palette::listOutline);
    alertList.setOutlineThickness(1);
    alertList.setTitle("Alerts");
    alertRows->onSelect = [this] { enableButtons(); };
    addAndMakeVisible(alertList);
    addAndMakeVisible(alertsHeading);

    for (auto* button : { &acknowledgeButton, &restoreButton, &keepButton, &restoreAllButton, &keepAllButton, &replaceButton,
                          &adoptButton, &setRoleButton, &setChannelButton, &forgetButton, &saveAsButton, &openButton })
    {
        // The name is taken from the starting text and stays, so button() still finds the replace
        // button after enableButtons() has changed its text.
        button->setName(button->getButtonText());
        addAndMakeVisible(*button);
    }
    acknowledgeButton.onClick = [this] {
        // Acknowledges by the alert's number, not its row, since rows shift down when a new alert
        // arrives on top.
        if (const auto* alert = alertRows->alertAt(alertList.getSelectedRow()))
            system.supervisor.acknowledge(alert->number);
    };
    restoreButton.onClick = [this] {
        // Acts on choiceMac(), the same unit enableButtons() checked when it enabled this button.
        showOutcome(system.supervisor.restore(choiceMac()) ? "Its last known state sent" : "Nothing to restore");
    };
    keepButton.onClick = [this] {
        showOutcome(system.supervisor.keep(choiceMac()) ? "Its state kept as the known one" : "Nothing to keep");
    };
    restoreAllButton.onClick = [this] {
        showOutcome(juce::String(static_cast<int>(system.supervisor.restoreAll())) + " restored");
    };
    keepAllButton.onClick = [this] { showOutcome(juce::String(static_cast<int>(system.supervisor.keepAll())) + " kept"); };
    replaceButton.onClick = [this] { replaceSelected(); };

    adoptButton.onClick = [this] {
        system.editing.adoptListed(
            [safe = juce::WeakReference<SystemComponent>(this)](const std::string& problem) {
                // The answer may come after this component has been deleted; the weak reference is
                // then null and the outcome is dropped.
                if (safe != nullptr)
                    safe->showOutcome(problem.empty() ? "The units listed now are in the system"
                                                      : "Not adopted: " + utf8(problem));
            });
    };
    addAndMakeVisible(roleLabel);
    roleEditor.setTitle("Role");
    roleEditor.setTextToShowWhenEmpty("role, such as Sub L", Palette::grey);
    // Return goes through the button, so the role is checked and sent in one place.
    roleEditor.onReturnKey = [this] { setRoleButton.triggerClick(); };
    addAndMakeVisible(roleEditor);
    setRoleButton.onClick = [this] {
        const auto role = roleEditor.getText().toStdString();
        // A refused role stops here with its reason, and no edit is sent.
        if (const auto problem = SystemModel::checkRole(role); ! problem.empty())
            return showOutcome("Not a role: " + utf8(problem));
        edit(SystemEdit::SetRole { table.selectedMac(), role }, "Role set");
    };
    for (int channel = 1; channel <= ControlState::maxChannels; ++channel)
        channelBox.addItem("Channel " + juce::String(channel), channel);
    channelBox.setSelectedId(1, juce::dontSendNotification);
    channelBox.setTitle("Channel");
    // Shows the stored name of the chosen channel: channel 3 reads channelNames[2]. A unit outside
    // the system clears the field. rowSelected() calls this directly as well.
    channelBox.onChange = [this] {
        const auto* expected = system.supervisor.system().find(table.selectedMac());
        const auto channel = channelBox.getSelectedId();
        channelNameEditor.setText(expected != nullptr && channel >= 1
                                      ? utf8(expected->channelNames[static_cast<size_t>(channel - 1)])
                                      : juce::String(),
                                  false);
    };
    addAndMakeVisible(channelBox);
    channelNameEditor.setTitle("Channel name");
    channelNameEditor.setTextToShowWhenEmpty("channel name", Palette::grey);
    channelNameEditor.onReturnKey = [this] { setChannelButton.triggerClick(); };
    addAndMakeVisible(channelNameEditor);
    setChannelButton.onClick = [this] {
        const auto name = channelNameEditor.getText().toStdString();
        if (const auto problem = SystemModel::checkChannelName(name); ! problem.empty())
            return showOutcome("Not a channel name: " + utf8(problem));
        edit(SystemEdit::SetChannelName { table.selectedMac(), channelBox.getSelectedId(), name }, "Channel named");
    };
    forgetButton.onClick = [this] { edit(SystemEdit::ForgetUnit { table.selectedMac() }, "Unit forgotten"); };
    restoreOnReturnToggle.onClick = [this] {
        // The click has already flipped the toggle, so its state is the setting the operator
        // wants.
        edit(SystemEdit::SetRestoreOnReturn { restoreOnReturnToggle.getToggleState() },
             restoreOnReturnToggle.getToggleState() ? "A unit that comes back different is restored at once"
                                                    : "A unit that comes back different waits for a choice");
    };
    addAndMakeVisible(restoreOnReturnToggle);
    saveAsButton.onClick = [this] { askForFile(true); };
    openButton.onClick = [this] { askForFile(false); };
    addAndMakeVisible(outcomeLabel);

    controller.addListener(this);
    system.supervisor.addListener(this);
    setSize(900, 560);
    // Called directly for the first fill, so the screen does not open empty while it waits for a
    // change.
    handleUpdate();
}

SystemComponent::~SystemComponent()
{
    // An update still queued would otherwise call handleUpdate() on a deleted component.
    cancelPendingUpdate();
    system.supervisor.removeListener(this);
    controller.removeListener(this);
    // The list box holds a bare pointer to the model, so it is detached before the members are
    // destroyed.
    alertList.setModel(nullptr);
}

juce::Button& SystemComponent::button(const juce::String& name)
{
    // Looks through the direct children by component name, which the constructor sets from a
    // button's first text.
    for (auto* child : getChildren())
        if (auto* found = dynamic_cast<juce::Button*>(child); found != nullptr && found->getName() == name)
            return *found;
    jassertfalse;
    return acknowledgeButton;
}

void SystemComponent::paint(juce::Graphics& g)
{
    g.fillAll(Palette::background);
}

// JUCE calls this after the children have painted, so onPainted runs once the table and the list
// are drawn.
void SystemComponent::paintOverChildren(juce::Graphics&)
{
    if (onPainted)
        onPainted();
}

void SystemComponent::resized()
{
    // Takes strips off the bottom, in order, and leaves the rest to the table, so changing a
    // height here changes the table's. At the initial 900 by 560 the area is 880 by 540; the
    // strips and gaps use 22 + 4 + 196 + 8 + 58 + 8 = 296, so the table is 244 high.
    auto area = getLocalBounds().reduced(10);
    outcomeLabel.setBounds(area.removeFromBottom(22));
    area.removeFromBottom(4);

    auto alerts = area.removeFromBottom(196); // its six buttons
    auto alertButtons = alerts.removeFromRight(170);
    alertsHeading.setBounds(alerts.removeFromTop(20));
    alertList.setBounds(alerts);
    alertButtons.removeFromLeft(8);
    // Skips the height of the heading, so the first button lines up with the top of the list. Six
    // buttons at 24 with gaps of 4 then end at 184 of the 196.
    alertButtons.removeFromTop(20);
    for (auto* button : { &acknowledgeButton, &restoreButton, &keepButton, &restoreAllButton, &keepAllButton, &replaceButton })
    {
        button->setBounds(alertButtons.removeFromTop(24));
        alertButtons.removeFromTop(4);
    }
    area.removeFromBottom(8);

    auto editing = area.removeFromBottom(58);
    auto first = editing.removeFromTop(26);
    roleLabel.setBounds(first.removeFromLeft(40));
    roleEditor.setBounds(first.removeFromLeft(200));
    first.removeFromLeft(4);
    setRoleButton.setBounds(first.removeFromLeft(80));
    first.removeFromLeft(16);
    channelBox.setBounds(first.removeFromLeft(110));
    first.removeFromLeft(4);
    channelNameEditor.setBounds(first.removeFromLeft(150));
    first.removeFromLeft(4);
    setChannelButton.setBounds(first.removeFromLeft(110));
    first.removeFromLeft(16);
    forgetButton.setBounds(first.removeFromLeft(70));
    editing.removeFromTop(6);
    auto second = editing.removeFromTop(26);
    adoptButton.setBounds(second.removeFromLeft(190));
    second.removeFromLeft(16);
    restoreOnReturnToggle.setBounds(second.removeFromLeft(340));
    openButton.setBounds(second.removeFromRight(80));
    second.removeFromRight(4);
    saveAsButton.setBounds(second.removeFromRight(80));
    area.removeFromBottom(8);

    table.setBounds(area);
}

void SystemComponent::handleUpdate()
{
    table.setRows(SystemOverview::rows(system.supervisor, controller));
    alertList.updateContent();
    alertList.repaint();
    // Set without a notification, so that showing the stored setting does not send it back as an
    // edit.
    restoreOnReturnToggle.setToggleState(system.supervisor.system().restoreOnReturn, juce::dontSendNotification);
    // The editors are refilled only when the selection has changed. Refilling them on each update
    // would wipe out a role or channel name the operator is still typing.
    if (table.selectedMac() != editedMac)
        rowSelected(table.selectedMac());
    enableButtons();
}

// Makes the given unit the one being edited. A unit that belongs to the system but is not listed
// now still fills the editors; it just cannot be selected in the controller.
void SystemComponent::rowSelected(const std::string& mac)
{
    // Skips a unit that is already selected, so that refreshing this screen does not select it
    // again.
    if (! mac.empty() && controller.findUnit(mac) != nullptr && (controller.selectedUnit() == nullptr
                                                                 || controller.selectedUnit()->deviceId() != mac))
        controller.selectUnit(mac);
    // Remembered so that handleUpdate() can tell a new selection from a refresh of the same one.
    editedMac = mac;
    const auto* expected = system.supervisor.system().find(mac);
    roleEditor.setText(expected != nullptr ? utf8(expected->role) : juce::String(), false);
    // The channel number stays as it was while the unit changes, so the box itself reports no
    // change and its handler is run by hand.
    channelBox.onChange();
    enableButtons();
}

// Chooses the unit that Restore and Keep act on. A selected alert about a unit that came back
// different wins over the table; with another kind of alert, or none, it is the table's selected
// unit.
std::string SystemComponent::choiceMac() const
{
    if (const auto* alert = alertRows->alertAt(alertList.getSelectedRow()))
        if (alert->alert.state == Supervision::State::different)
            return alert->alert.mac;
    return table.selectedMac();
}

// Names the place the selected unit could take, or returns empty when there is none. The unit must
// be listed and not yet in the system, and the place must belong to a missing unit of the same
// type. When two such units are missing, the first in the system's order is offered.
std::string SystemComponent::replacementRole() const
{
    const auto mac = table.selectedMac();
    const auto* unit = controller.findUnit(mac);
    if (unit == nullptr || system.supervisor.system().find(mac) != nullptr)
        return {};
    for (const auto& expected : system.supervisor.system().units)
        if (expected.kind == unit->deviceType() && system.supervisor.stateOf(expected.mac) == Supervision::State::missing)
            return expected.role.empty() ? expected.mac : expected.role;
    return {};
}

void SystemComponent::enableButtons()
{
    const auto mac = table.selectedMac();
    const bool inSystem = system.supervisor.system().find(mac) != nullptr;
    const auto* alert = alertRows->alertAt(alertList.getSelectedRow());
    acknowledgeButton.setEnabled(alert != nullptr && ! alert->acknowledged);
    // True when the unit Restore and Keep would act on is among those that came back different and
    // await a choice.
    const bool waits = system.supervisor.cameBackDifferent().count(choiceMac()) != 0;
    restoreButton.setEnabled(waits);
    keepButton.setEnabled(waits);
    restoreAllButton.setEnabled(! system.supervisor.cameBackDifferent().empty());
    keepAllButton.setEnabled(! system.supervisor.cameBackDifferent().empty());
    const auto role = replacementRole();
    replaceButton.setButtonText(role.empty() ? juce::String("Use this unit as ...") : "Use this unit as " + utf8(role));
    replaceButton.setEnabled(! role.empty());
    adoptButton.setEnabled(! controller.units().empty());
    // The casts give the list one element type. These controls change a unit's entry in the
    // system, so they need the selected unit to have one.
    for (juce::Component* edits : { (juce::Component*) &roleEditor, (juce::Component*) &setRoleButton,
                                    (juce::Component*) &channelBox, (juce::Component*) &channelNameEditor,
                                    (juce::Component*) &setChannelButton, (juce::Component*) &forgetButton })
        edits->setEnabled(inSystem);
}

// Sends one change and shows `done` when the answer is an empty problem, or the problem otherwise.
void SystemComponent::edit(SystemEdit::Edit change, const juce::String& done)
{
    system.editing.edit({ std::move(change) },
                        [safe = juce::WeakReference<SystemComponent>(this), done](const std::string& problem) {
                            if (safe != nullptr)
                                safe->showOutcome(problem.empty() ? done : "Not changed: " + utf8(problem));
                        });
}

void SystemComponent::showOutcome(const juce::String& text)
{
    outcomeLabel.setText(text, juce::dontSendNotification);
}

void SystemComponent::replaceSelected()
{
    const auto newMac = table.selectedMac();
    const auto role = replacementRole();
    const auto* expected = system.supervisor.system().findByRole(role);
    const auto oldMac = expected != nullptr ? expected->mac : role; // a role-less unit is named by its MAC
    const auto* unit = controller.findUnit(newMac);
    // With no place to take, `role` is empty and the `oldMac` worked out above is not used.
    if (role.empty() || unit == nullptr)
        return;
    const auto shown = utf8(role);
    auto question = std::make_unique<MessageScreen>(
        "Use the unit " + juce::String(newMac) + " (" + ListingRules::textFromNetwork(unit->userName()) + " at "
            + juce::String(ipToString(unit->ip())) + ") as " + shown + "?\nIt takes " + shown
            + "'s channel names and gets its last known state.",
        "Use this unit", "Cancel");
    // Both MACs are captured by value, so the answer applies to the units named in the question
    // even if the table's selection changes while the dialog is open.
    dialogs.show<MessageScreen>(std::move(question), "Replace a unit",
                                [this, oldMac, newMac, shown](int result, MessageScreen&) {
                                    if (result != 1)
                                        return;
                                    system.editing.replace(oldMac, newMac,
                                                           [safe = juce::WeakReference<SystemComponent>(this),
                                                            shown](const std::string& problem) {
                                                               if (safe != nullptr)
                                                                   safe->showOutcome(problem.empty()
                                                                                         ? "This unit is " + shown + " now"
                                                                                         : "Not replaced: " + utf8(problem));
                                                           });
                                });
}

// Asks for a file and then saves to it or opens it; both ways of asking end in the same `then`.
void SystemComponent::askForFile(bool saving)
{
    auto then = [safe = juce::WeakReference<SystemComponent>(this), saving](juce::File file) {
        // A cancelled chooser gives an empty File, which ends the action without an outcome text.
        if (safe == nullptr || file == juce::File())
            return;
        auto told = [safe, saving, file](const std::string& problem) {
            if (safe != nullptr)
                safe->showOutcome(problem.empty() ? (saving ? "Saved as " : "Opened ") + file.getFullPathName()
                                                  : (saving ? "Not saved: " : "Not opened: ") + utf8(problem));
        };
        if (saving)
            safe->system.editing.saveCopy(file, told);
        else
            safe->system.editing.openFrom(file, told);
    };
    // When `chooseFile` is set it replaces the system's file dialog and is handed the same
    // continuation.
    if (chooseFile)
        return chooseFile(saving, then);
    // Held in a member because launchAsync() returns at once and the chooser must live until its
    // callback has run.
    fileChooser = std::make_unique<juce::FileChooser>(saving ? "Save the system as" : "Open a system",
                                                      system.editing.store().file().getParentDirectory(), "*.json");
    // The overwrite warning goes with saving alone; opening does not write to the chosen file.
    const auto chooserFlags = juce::FileBrowserComponent::canSelectFiles
                       | (saving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                                 : juce::FileBrowserComponent::openMode);
    fileChooser->launchAsync(chooserFlags, [then](const juce::FileChooser& chooser) { then(chooser.getResult()); });
}
