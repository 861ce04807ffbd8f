/*
 * Turns the window's commands into dialogs, and their answers into controller requests and status
 * texts. An action first checks that it applies and that no dialog is open, then shows a screen
 * whose end callback does the rest. Rename and add go on to an asynchronous request, guarded by a
 * busy flag that is set before asking and cleared when the answer arrives. The settings dialogs
 * leave checking and saving to the owner's hooks, and the preset actions hand over to PresetFlows,
 * which shows its dialogs through the same launcher.
 */
#include "DialogFlows.h"

#include "PresetFlows.h"
#include "ShowControlScreen.h"
#include "TextFieldScreens.h"
#include "UnitPresentation.h"
#include "WebRemoteScreen.h"

#include "base/DisplayText.h"
#include "control/UnitAddress.h"

namespace
{
    // The status line after a rename; empty when nothing was asked (an empty or unchanged name,
    // or the unit left the list meanwhile).
    juce::String renameOutcome(UnitController::RequestOutcome outcome, const juce::String& ip, const juce::String& newName)
    {
        using Outcome = UnitController::RequestOutcome;
        // Without a default label, compilers can point out an outcome that is added to the enum
        // but not handled here. The return after the switch covers values outside the enum.
        switch (outcome)
        {
            case Outcome::done: return "Renamed to " + DisplayText::withBidiControlsShown(newName);
            case Outcome::notAsked: return {};
            case Outcome::noAnswer: return "No answer from " + ip;
            case Outcome::anotherUnit: return UnitController::anotherUnitAnswers(ip.toStdString());
            case Outcome::notTaken: return ip + " did not take the name " + DisplayText::withBidiControlsShown(newName);
        }
        return {};
    }

    // The preset flows' dialogs, shown by the window's launcher.
    PresetFlows::DialogRunner runnerOn(DialogLauncher& dialogs)
    {
        // The launcher is captured by reference, so the runner must not be called once the
        // launcher is gone. The content is shown as a plain juce::Component, so `ended` receives
        // that base type whatever the screen is.
        return [&dialogs](std::unique_ptr<juce::Component> content, const juce::String& title,
                          std::function<void(int, juce::Component&)> ended) {
            dialogs.show<juce::Component>(std::move(content), title, std::move(ended));
        };
    }
}

// The hooks are kept by reference and looked at on each use, so a hook set or cleared later counts
// from the next action on.
DialogFlows::DialogFlows(UnitController& remote, juce::Component& window, const WindowOwnerHooks& ownerHooks,
                         ShowOutcome outcomes, std::function<void()> busy)
    : controller(remote), hooks(ownerHooks), showOutcome(std::move(outcomes)), busyChanged(std::move(busy)), dialogs(window)
{
}

bool DialogFlows::dialogAlreadyOpen()
{
    if (! dialogs.isShowingDialog())
        return false;
    dialogs.bringDialogToFront();
    return true;
}

void DialogFlows::renameSelectedUnit()
{
    const auto* unit = controller.selectedUnit();
    // dialogAlreadyOpen() comes last because it has a side effect: with no unit selected or a
    // rename under way, an open dialog is not brought to the front.
    if (unit == nullptr || renaming || dialogAlreadyOpen())
        return;
    // The id and address are copied because the selection can change while the dialog is open. The
    // rename then still goes to the unit named in the title, and no pointer to it is kept.
    const auto id = unit->deviceId();
    const auto ip = juce::String(ipToString(unit->ip()));
    const auto currentName = UnitPresentation::textFromNetwork(unit->userName());
    dialogs.show<TextFieldScreen>(std::make_unique<TextFieldScreen>(TextFieldScreens::unitName(currentName)),
                                  "Rename RVX Unit  [ IP:" + ip + " ]", [this, id, ip](int result, TextFieldScreen& screen) {
                                      if (result != 0)
                                          askToRename(id, ip, screen.getText());
                                  });
}

void DialogFlows::askToRename(const std::string& id, const juce::String& ip, const juce::String& newName)
{
    // The check in renameSelectedUnit was made before the dialog opened, so it is repeated here:
    // one rename at a time waits for its answer.
    if (renaming)
        return;
    // Only the exchange waits, off the message thread.
    renaming = true;
    // The flag is already set, so a window that calls isRenaming() from here sees the new value.
    // Both steps come before the request, so even an immediate answer would leave the flag
    // cleared.
    busyChanged();
    controller.rename(id, newName.toStdString(),
                      [self = juce::WeakReference<DialogFlows>(this), ip, newName](UnitController::RequestOutcome outcome) {
                          if (self == nullptr)
                              return;
                          self->renaming = false;
                          self->busyChanged();
                          // The outcome comes after busyChanged(), so a status text the window
                          // sets there does not replace it. An empty text leaves the status line
                          // alone.
                          if (const auto text = renameOutcome(outcome, ip, newName); text.isNotEmpty())
                              self->showOutcome(text, Hold::aFewSeconds);
                      });
}

void DialogFlows::addUnitByAddress()
{
    if (adding || dialogAlreadyOpen())
        return;
    auto check = [this](const std::string& text) { return controller.problemWithAddress(text); };
    dialogs.show<TextFieldScreen>(std::make_unique<TextFieldScreen>(TextFieldScreens::unitAddress(check)), "Add RVX Unit",
                                  [this](int result, TextFieldScreen& screen) {
                                      // From here on the trimmed, canonical form is what is asked,
                                      // shown and remembered, not the text as typed.
                                      if (result != 0)
                                          askForUnitAt(UnitAddress::canonical(screen.getText().trim().toStdString()));
                                  });
}

void DialogFlows::askForUnitAt(const std::string& address)
{
    if (adding)
        return;
    const auto shown = juce::String(address);
    adding = true;
    busyChanged();
    // The wait has no known length, so this text is held until one of the three outcomes below
    // replaces it.
    showOutcome("Asking " + shown + "...", Hold::untilNext);
    controller.addUnitAt(address, [self = juce::WeakReference<DialogFlows>(this), address, shown](UnitController::AddOutcome outcome) {
        if (self == nullptr)
            return;
        self->adding = false;
        self->busyChanged();
        switch (outcome)
        {
            case UnitController::AddOutcome::added:
            {
                // The list has to be copied before remember(), because the comparison with it
                // afterwards tells whether there was anything to save.
                const auto before = self->controller.rememberedAddresses();
                self->controller.remember(address);
                self->showOutcome(self->withRememberedUnitsSaved("Added the unit at " + shown, before), Hold::aFewSeconds);
                break;
            }
            case UnitController::AddOutcome::noAnswer:
                self->showOutcome("No RVX unit answered at " + shown, Hold::aFewSeconds);
                break;
            case UnitController::AddOutcome::notRvx:
                self->showOutcome(shown + " is not an RVX16 or RVX24 unit", Hold::aFewSeconds);
                break;
        }
    });
}

bool DialogFlows::canForgetSelectedUnit() const
{
    const auto* unit = controller.selectedUnit();
    return unit != nullptr && controller.isRemembered(unit->deviceId());
}

void DialogFlows::forgetSelectedUnit()
{
    // This also guarantees that the selected unit below is not null.
    if (! canForgetSelectedUnit())
        return;
    const auto* unit = controller.selectedUnit();
    // The address text is made before forget(), so the message does not depend on `unit`
    // afterwards.
    const auto ip = juce::String(ipToString(unit->ip()));
    const auto before = controller.rememberedAddresses();
    controller.forget(unit->deviceId());
    showOutcome(withRememberedUnitsSaved("Scans no longer ask " + ip, before), Hold::aFewSeconds);
}

juce::String DialogFlows::withRememberedUnitsSaved(const juce::String& done, const std::vector<std::string>& before) const
{
    // An unchanged list had nothing to save, so the owner is not asked about a problem that does
    // not belong to this action.
    if (controller.rememberedAddresses() == before || ! hooks.rememberedUnitsSaveProblem)
        return done;
    const auto problem = hooks.rememberedUnitsSaveProblem();
    // A failed save undoes nothing: the controller keeps the change until the program ends, and
    // the text says so. With the problem "disk full", `done` is followed by ", for this run only:
    // not saved (disk full)".
    return problem.isEmpty() ? done : done + ", for this run only: not saved (" + problem + ")";
}

bool DialogFlows::canEditShowControlSettings() const
{
    return hooks.showControlSettings != nullptr && hooks.applyShowControlSettings != nullptr;
}

void DialogFlows::editShowControlSettings()
{
    // The hooks are checked here too, not just by whoever offers the command, because calling an
    // empty std::function throws std::bad_function_call.
    if (! canEditShowControlSettings() || dialogAlreadyOpen())
        return;
    // A settings file that cannot be written is the owner's objection, shown in the dialog.
    dialogs.show<ShowControlScreen>(std::make_unique<ShowControlScreen>(hooks.showControlSettings(), hooks.applyShowControlSettings),
                                    "Show Control (OSC)", [this](int result, ShowControlScreen&) {
                                        // Nothing is applied at this point: the screen was given
                                        // the hook for that, and this only reports the result.
                                        if (result != 0)
                                            showOutcome("Show control settings saved and applied", Hold::aFewSeconds);
                                    });
}

bool DialogFlows::canEditWebRemoteSettings() const
{
    return hooks.webRemoteSettings != nullptr && hooks.webRemoteServing != nullptr && hooks.applyWebRemoteSettings != nullptr
        && hooks.makeNewWebAccessCode != nullptr;
}

void DialogFlows::editWebRemoteSettings()
{
    if (! canEditWebRemoteSettings() || dialogAlreadyOpen())
        return;
    // The settings are read once, as the dialog's starting values. What is being served is passed
    // as a function, so the screen can ask again while it is open, for instance after a new access
    // code was made.
    dialogs.show<WebRemoteScreen>(std::make_unique<WebRemoteScreen>(hooks.webRemoteSettings(), hooks.webRemoteServing,
                                                                    hooks.applyWebRemoteSettings, hooks.makeNewWebAccessCode),
                                  "Web Remote", [this](int result, WebRemoteScreen&) {
                                      if (result != 0)
                                          showOutcome("Web remote settings saved and applied", Hold::aFewSeconds);
                                  });
}

void DialogFlows::savePreset()
{
    if (dialogAlreadyOpen())
        return;
    // Without the hook the flow gets a null system. Its dialogs open in the shared launcher, so
    // the other actions see them as open and do not put a second one beside them.
    PresetFlows::save(controller, presets, hooks.currentSystem ? hooks.currentSystem() : nullptr, runnerOn(dialogs), [this](const juce::String& outcome) {
        if (outcome.isNotEmpty())
            showOutcome(outcome, Hold::aFewSeconds);
    });
}

void DialogFlows::recallPreset()
{
    if (dialogAlreadyOpen())
        return;
    // The system is fetched anew for each save or recall, so the flow works with the one the
    // program has now. An empty outcome shows nothing, as in savePreset.
    PresetFlows::recall(controller, presets, hooks.currentSystem ? hooks.currentSystem() : nullptr, runnerOn(dialogs), [this](const juce::String& outcome) {
        if (outcome.isNotEmpty())
            showOutcome(outcome, Hold::aFewSeconds);
    });
}
