#pragma once

#include "TooltipsOnMovement.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// Opens a window's dialogs: each modal and asynchronous (nothing waits for it), in the program's
// dialog style, centred on the window. The dialog window owns its content. When the dialog ends
// (its content ends the modal state, or Escape or the close button cancels it with 0), `onEnd`
// gets how it ended and the content, still alive, then the window and its content are deleted,
// and the keyboard focus goes back to where it was before the dialog opened.
//
// The launcher's owner ends first: deleting the launcher deletes the dialogs it has open, as
// cancelled, and no `onEnd` runs after that.
class DialogLauncher
{
public:
    template <typename Content>
    using OnEnd = std::function<void(int result, Content& content)>;

    explicit DialogLauncher(juce::Component& window);
    ~DialogLauncher();

    template <typename Content>
    void show(std::unique_ptr<Content> content, const juce::String& title, OnEnd<Content> onEnd)
    {
        auto* shown = content.get();
        showComponent(std::move(content), title, [shown, onEnd = std::move(onEnd)](int result) { onEnd(result, *shown); });
    }

    // True while one of its dialogs is open (modal).
    bool isShowingDialog() const;
    // Brings the open dialog to the front.
    void bringDialogToFront();

private:
    // `ended` runs only while the content exists.
    void showComponent(std::unique_ptr<juce::Component> content, const juce::String& title, std::function<void(int)> ended);

    juce::Component& window;
    juce::SharedResourcePointer<TooltipsOnMovement> tooltips;
    // Every dialog that may still exist: a dialog that ended is deleted after its `onEnd`, which
    // may have opened the next one.
    std::vector<juce::Component::SafePointer<juce::DialogWindow>> dialogs;

    JUCE_DECLARE_WEAK_REFERENCEABLE(DialogLauncher)
    JUCE_DECLARE_NON_COPYABLE(DialogLauncher)
};
