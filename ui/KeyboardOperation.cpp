/*
 * Gives controls keys that JUCE does not, through listeners attached to them, and names shortcuts
 * for display. A listener returns true for a key it has used, which ends that key's journey, and
 * false to let it travel on.
 */
#include "KeyboardOperation.h"

#include <algorithm>

namespace KeyboardOperation
{
    juce::String describe(const juce::KeyPress& key)
    {
        // JUCE names the command modifier after the platform; on Linux and Windows it is Ctrl.
        return key.getTextDescription().replace("ctrl", "Ctrl").replace("shift", "Shift").replace(" + ", "+");
    }

    void setTabOrder(const std::vector<juce::Component*>& controls)
    {
        // Numbering starts at 1 because JUCE reads 0 as no explicit order.
        for (size_t i = 0; i < controls.size(); ++i)
            controls[i]->setExplicitFocusOrder(static_cast<int>(i) + 1);
    }

    bool SpacePresses::keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent)
    {
        auto* button = dynamic_cast<juce::Button*>(originatingComponent);
        if (button == nullptr || key != juce::KeyPress(juce::KeyPress::spaceKey))
            return false;
        // A disabled button is not pressed but still uses up the key, so Space goes no further.
        if (button->isEnabled())
            button->triggerClick();
        return true;
    }

    bool KnobPageKeys::keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent)
    {
        auto* knob = dynamic_cast<juce::Slider*>(originatingComponent);
        if (knob == nullptr || key.getModifiers().isAnyModifierKeyDown())
            return false;
        double step = 0.0;
        if (key == juce::KeyPress::pageUpKey)
            step = pageStepDb;
        else if (key == juce::KeyPress::pageDownKey)
            step = -pageStepDb;
        else
            return false;
        // The slider keeps the sum within its range, and the synchronous notification runs
        // `onValueChange` before this returns.
        knob->setValue(knob->getValue() + step, juce::sendNotificationSync);
        return true;
    }
}

bool KeyboardOperation::AnyKey::keyPressed(const juce::KeyPress&, juce::Component*)
{
    if (onKey)
        onKey();
    return false;
}
