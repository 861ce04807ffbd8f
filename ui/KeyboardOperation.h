#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// Operating the main window without a mouse.
namespace KeyboardOperation
{
    // The shortcut's name for a tooltip, e.g. "Ctrl+Shift+M".
    juce::String describe(const juce::KeyPress& key);
    // The window's shortcuts, the default keys of its commands (WindowCommands.h); each runs its
    // command only while the command is enabled, the same rule as its button's.
    const juce::KeyPress scanKey { juce::KeyPress::F5Key };
    const juce::KeyPress refreshKey { 'r', juce::ModifierKeys::commandModifier, 0 };
    const juce::KeyPress identifyKey { 'i', juce::ModifierKeys::commandModifier, 0 };
    const juce::KeyPress muteAllKey { 'm', juce::ModifierKeys::commandModifier, 0 };
    const juce::KeyPress unmuteAllKey { 'm', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0 };
    const juce::KeyPress systemKey { juce::KeyPress::F6Key };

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
