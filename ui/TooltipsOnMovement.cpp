/*
 * Creates a tooltip window on a real pointer movement and destroys it once the pointer has rested
 * for `hold`. Further movements only record place and time; the timer works out the remaining wait
 * when it fires.
 */
#include "TooltipsOnMovement.h"

#include <algorithm>

TooltipsOnMovement::TooltipsOnMovement() = default;

TooltipsOnMovement::~TooltipsOnMovement()
{
    stopTimer();
    for (auto& window : watched)
        if (window != nullptr)
            window->removeMouseListener(this);
}

void TooltipsOnMovement::watch(juce::Component& window)
{
    watched.erase(std::remove(watched.begin(), watched.end(), nullptr), watched.end());
    watched.emplace_back(&window);
    window.addMouseListener(this, true);
}

void TooltipsOnMovement::moved(const juce::MouseEvent& event)
{
    const auto place = event.getScreenPosition();
    if (lastPlace == place)
        return;
    lastPlace = place;
    lastMovement = juce::Time::getMillisecondCounter();
    if (tooltips != nullptr)
        return; // the running timer looks at lastMovement: no timer call per movement
    tooltips = std::make_unique<juce::TooltipWindow>();
    startTimer(static_cast<int>(hold.count()));
}

void TooltipsOnMovement::timerCallback()
{
    // Unsigned subtraction stays right when the millisecond counter wraps. With a hold of 5000 and
    // the last movement 3000 ms ago, 2000 is left and the timer is set again for that.
    const auto since = static_cast<juce::int64>(juce::Time::getMillisecondCounter() - lastMovement);
    const auto left = hold.count() - since;
    if (left > 0)
    {
        startTimer(static_cast<int>(left));
        return;
    }
    stopTimer();
    tooltips.reset();
}
