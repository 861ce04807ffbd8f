#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// Operating the main window without a mouse.
namespace KeyboardOperation
{
    // The window's shortcuts; each acts as a click on its button, and only when the button is
    // enabled (the same rule as the mouse).
    struct ShortcutButtons
    {
        juce::Button& scan;      // F5
        juce::Button& refresh;   // Ctrl+R
        juce::Button& identify;  // Ctrl+I
        juce::Button& muteAll;   // Ctrl+M
        juce::Button& unmuteAll; // Ctrl+Shift+M
    };
    // True when `key` is one of the shortcuts (whether or not its button was enabled).
    bool handleShortcut(const juce::KeyPress& key, const ShortcutButtons& buttons);
    // The shortcut's name for a tooltip, e.g. "Ctrl+Shift+M".
    juce::String describe(const juce::KeyPress& key);
    const juce::KeyPress scanKey { juce::KeyPress::F5Key };
    const juce::KeyPress refreshKey { 'r', juce::ModifierKeys::commandModifier, 0 };
    const juce::KeyPress identifyKey { 'i', juce::ModifierKeys::commandModifier, 0 };
    const juce::KeyPress muteAllKey { 'm', juce::ModifierKeys::commandModifier, 0 };
    const juce::KeyPress unmuteAllKey { 'm', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0 };

    // Gives `controls` their Tab order: the order of the list (controls hidden at the time are
    // passed over by the traversal).
    void setTabOrder(const std::vector<juce::Component*>& controls);

    // Space presses the focused button (JUCE's buttons take Return only): a channel toggle
    // toggles.
    class SpacePresses : public juce::KeyListener
    {
    public:
        bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override;
    };

    // Tells `onKey` of every key pressed on the controls it listens to, and takes none of them.
    class AnyKey : public juce::KeyListener
    {
    public:
        std::function<void()> onKey;
        bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override;
    };

    // The knob's keys beyond the arrows' 0.5 dB steps: Page Up and Page Down move it 6 dB.
    class KnobPageKeys : public juce::KeyListener
    {
    public:
        static constexpr double pageStepDb = 6.0;
        bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override;
    };
}
