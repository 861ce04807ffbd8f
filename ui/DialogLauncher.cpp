/*
 * Wraps given content in a dialog window, makes it modal without blocking, and passes the result
 * on while the content still exists. `dialogs` holds safe pointers that turn null when a window is
 * deleted, so the queries check for null as well as for modality.
 */
#include "DialogLauncher.h"

#include "Palette.h"

#include <algorithm>

DialogLauncher::DialogLauncher(juce::Component& owner) : window(owner) {}

DialogLauncher::~DialogLauncher()
{
    // Deleted while modal, a dialog leaves its modal state as cancelled; its callback then finds
    // this launcher gone and does nothing.
    for (auto& dialog : dialogs)
        dialog.deleteAndZero();
}

bool DialogLauncher::isShowingDialog() const
{
    // An ended dialog may still exist while its callback runs, but it is no longer modal, so that
    // callback can open the next one. `false` also counts a dialog that has another modal
    // component above it.
    return std::any_of(dialogs.begin(), dialogs.end(), [](const auto& dialog) {
        return dialog != nullptr && dialog->isCurrentlyModal(false);
    });
}

void DialogLauncher::bringDialogToFront()
{
    for (auto& dialog : dialogs)
        if (dialog != nullptr && dialog->isCurrentlyModal(false))
            dialog->toFront(true);
}

void DialogLauncher::showComponent(std::unique_ptr<juce::Component> content, const juce::String& title,
                                   std::function<void(int)> ended)
{
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), nullptr), dialogs.end());

    const juce::Component::SafePointer<juce::Component> shown(content.get());
    const juce::Component::SafePointer<juce::Component> focused(juce::Component::getCurrentlyFocusedComponent());

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned(content.release());
    options.dialogTitle = title;
    options.dialogBackgroundColour = Palette::lightGrey;
    options.componentToCentreAround = &window;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    auto* dialog = options.create();
    dialogs.emplace_back(dialog);
    tooltips->watch(*dialog);

    // Runs before the window and its content are deleted (they go once every callback has run).
    auto whenEnded = [launcher = juce::WeakReference<DialogLauncher>(this), shown, focused, ended = std::move(ended)](int result) {
        if (launcher == nullptr || shown == nullptr)
            return;
        // Done before `ended`, so that a dialog opened from there records this control as the one
        // to return to.
        if (focused != nullptr && focused->isShowing())
            focused->grabKeyboardFocus();
        ended(result);
    };
    // The last argument has JUCE delete the window once it is dismissed.
    dialog->enterModalState(true, juce::ModalCallbackFunction::create(std::move(whenEnded)), true);
}
