#pragma once

#include "DialogLauncher.h"
#include "SystemTable.h"

#include "supervision/SystemEditing.h"
#include "supervision/SystemOverview.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The System window's content: every unit of the system at a glance (SystemTable), the run's
// alerts with their choices (Acknowledge, Restore, Keep, Restore all, Keep all, and "Use this
// unit as ROLE" for an unexpected unit while a unit of its kind is missing), and the system's
// editing (adopt the units listed now, a unit's role and channel names, forget, restore on
// return, Save as..., Open...).
//
// A view: drawn from what the controller and the supervisor hold, redrawn once per message-loop
// turn after any of them changed; the edits go through SystemEditing, their outcome in the line
// at the bottom. Selecting a row selects that unit in the main window. The controller, the
// supervisor and the editing outlive it.
class SystemComponent : public juce::Component,
                        private UnitController::Listener,
                        private SystemSupervisor::Listener,
                        private juce::AsyncUpdater
{
public:
    SystemComponent(UnitController& controller, SystemAccess system);
    ~SystemComponent() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    // Told after each paint of the whole (its children included): when the window first shows.
    std::function<void()> onPainted;

    // What the operator may do now, as the buttons show it (for the tests and the keys).
    SystemTable& getTable() { return table; }
    juce::ListBox& getAlertList() { return alertList; }
    juce::Button& button(const juce::String& name);
    juce::TextEditor& roleField() { return roleEditor; }
    juce::TextEditor& channelNameField() { return channelNameEditor; }
    juce::ComboBox& channelChoice() { return channelBox; }
    juce::String getOutcomeText() const { return outcomeLabel.getText(); }
    // The role "Use this unit as ..." offers for the selected row, "" when none.
    std::string replacementRole() const;
    // Redraws now what the next message-loop turn would (the tests' wait).
    void refreshNow() { handleUpdate(); }

    // Save as... and Open... ask for a file; a test answers in their place.
    std::function<void(bool saving, std::function<void(juce::File)> chosen)> chooseFile;

private:
    class AlertRows;

    // UnitController::Listener
    void unitsChanged() override { triggerAsyncUpdate(); }
    void unitLeft(const DiscoveredUnit&) override { triggerAsyncUpdate(); }
    void linkChanged(const std::string&, bool) override { triggerAsyncUpdate(); }
    void unitStateChanged(const std::string&, bool) override { triggerAsyncUpdate(); }
    void selectionChanged() override { triggerAsyncUpdate(); }
    // SystemSupervisor::Listener
    void supervisionChanged() override { triggerAsyncUpdate(); }

    void handleAsyncUpdate() override { handleUpdate(); }
    void handleUpdate();
    void enableButtons();
    void rowSelected(const std::string& mac);
    // The MAC the alert choices act on: the selected alert's, else the selected row's.
    std::string choiceMac() const;
    void edit(SystemEdit::Edit edit, const juce::String& done);
    void showOutcome(const juce::String& text);
    void replaceSelected();
    void askForFile(bool saving);

    UnitController& controller;
    SystemAccess system;
    DialogLauncher dialogs { *this };

    SystemTable table;
    std::unique_ptr<AlertRows> alertRows;
    juce::ListBox alertList;
    juce::Label alertsHeading { "alertsHeading", "Alerts" };
    juce::TextButton acknowledgeButton { "Acknowledge" };
    juce::TextButton restoreButton { "Restore" };
    juce::TextButton keepButton { "Keep" };
    juce::TextButton restoreAllButton { "Restore all" };
    juce::TextButton keepAllButton { "Keep all" };
    juce::TextButton replaceButton { "Use this unit as ..." };

    juce::TextButton adoptButton { "Adopt the units listed now" };
    juce::Label roleLabel { "roleLabel", "Role" };
    juce::TextEditor roleEditor { "role" };
    juce::TextButton setRoleButton { "Set role" };
    juce::ComboBox channelBox { "channel" };
    juce::TextEditor channelNameEditor { "channelName" };
    juce::TextButton setChannelButton { "Name channel" };
    juce::TextButton forgetButton { "Forget" };
    juce::ToggleButton restoreOnReturnToggle { "Restore a unit that comes back different at once" };
    juce::TextButton saveAsButton { "Save as..." };
    juce::TextButton openButton { "Open..." };
    juce::Label outcomeLabel { "outcome", "" };

    std::unique_ptr<juce::FileChooser> fileChooser;
    std::string editedMac; // the row whose fields were last filled in
    JUCE_DECLARE_WEAK_REFERENCEABLE(SystemComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SystemComponent)
};
