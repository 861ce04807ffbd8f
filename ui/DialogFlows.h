#pragma once

#include "DialogLauncher.h"

#include "control/UnitController.h"
#include "presets/PresetStore.h"
#include "system/SystemModel.h"
#include "settings/ServiceSettingsText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

// What the program around the window provides for its dialogs. Show control belongs to it: the
// settings to show in the dialog and the taking of the ones the operator accepts (checked, saved
// and applied; empty when done, else the sentence to show); without them the dialog is not
// offered. The web remote belongs to it too: its settings, what it serves now (the addresses to
// open, the access code), the taking of the operator's settings as for show control, and the making
// of a new access code (empty when done, else the sentence to show); without them, no dialog. So
// are the remembered units, which it saves when Add unit by address or Forget unit
// changes them: why that save failed, empty when it worked (or without this hook).
struct WindowOwnerHooks
{
    std::function<ServiceSettingsText()> showControlSettings;
    std::function<juce::String(const ServiceSettingsText&)> applyShowControlSettings;
    std::function<ServiceSettingsText()> webRemoteSettings;
    std::function<WebRemoteServing()> webRemoteServing;
    std::function<juce::String(const ServiceSettingsText&)> applyWebRemoteSettings;
    std::function<juce::String()> makeNewWebAccessCode;
    std::function<juce::String()> rememberedUnitsSaveProblem;
    // The program's system, for the roles a preset keeps and matches; none without it.
    std::function<const SystemModel*()> currentSystem;
    // The System window's size as the operator last left it (empty: none yet), and the keeping of
    // a new one.
    std::function<juce::Rectangle<int>()> systemWindowSize;
    std::function<void(juce::Rectangle<int>)> keepSystemWindowSize;
};

// The main window's dialogs and what their answers start: rename the selected unit, add a unit by
// its address, forget a remembered unit, show control settings, web remote settings, save and recall a preset. Each
// dialog is asynchronous and one is open at a time (asking for another brings it to the front).
// Outcomes go to the window's status line through `showOutcome`; `busyChanged` tells the window
// when a rename or an add starts or ends waiting for its answer. The controller and the hooks
// outlive this; deleting it closes its open dialog as cancelled.
class DialogFlows
{
public:
    enum class Hold
    {
        aFewSeconds, // until the usual status text takes over again
        untilNext,   // until the next outcome
    };
    using ShowOutcome = std::function<void(const juce::String& text, Hold hold)>;

    DialogFlows(UnitController& controller, juce::Component& window, const WindowOwnerHooks& hooks, ShowOutcome showOutcome,
                std::function<void()> busyChanged);

    void renameSelectedUnit();
    void addUnitByAddress();
    void forgetSelectedUnit();
    void editShowControlSettings();
    void editWebRemoteSettings();
    void savePreset();
    void recallPreset();

    // A rename or an add waits for its answer.
    bool isRenaming() const { return renaming; }
    bool isAdding() const { return adding; }
    bool canForgetSelectedUnit() const;
    bool canEditShowControlSettings() const;
    bool canEditWebRemoteSettings() const;

private:
    // Opens no second dialog: the open one comes to the front instead (true).
    bool dialogAlreadyOpen();
    // `done`, or, when the remembered addresses changed from `before` and could not be saved,
    // `done` and why.
    juce::String withRememberedUnitsSaved(const juce::String& done, const std::vector<std::string>& before) const;
    void askToRename(const std::string& id, const juce::String& ip, const juce::String& newName);
    void askForUnitAt(const std::string& address);

    UnitController& controller;
    const WindowOwnerHooks& hooks;
    const ShowOutcome showOutcome;
    const std::function<void()> busyChanged;
    const PresetStore presets;
    bool renaming = false;
    bool adding = false;
    DialogLauncher dialogs; // last: its dialogs' ends use the members above

    JUCE_DECLARE_WEAK_REFERENCEABLE(DialogFlows)
    JUCE_DECLARE_NON_COPYABLE(DialogFlows)
};
