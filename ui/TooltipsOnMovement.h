#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// The program's tooltips (JUCE's TooltipWindow), there only while someone moves the pointer over
// one of its windows. JUCE's tooltip window looks for the pointer about eight times a second and,
// as a global mouse listener, keeps the desktop's ten-a-second pointer check running, for as long
// as it exists: two timer rounds on the message thread that an idle window would otherwise not
// pay. So it is made on a pointer movement over a watched window and deleted `hold` after the last
// one, which also hides a tip left showing (desktop tooltips hide on their own after about as long).
//
// Shared by every window of the program (juce::SharedResourcePointer<TooltipsOnMovement>); use it
// on the message thread. A watched window may be deleted before it.
class TooltipsOnMovement : private juce::MouseListener, private juce::Timer
{
public:
    TooltipsOnMovement();
    ~TooltipsOnMovement() override;

    // Shows tooltips for `window` and every component in it.
    void watch(juce::Component& window);
    // True while the tooltip window exists.
    bool isActive() const { return tooltips != nullptr; }
    // How long after the last movement the tooltip window goes (5 s unless changed).
    void setHold(std::chrono::milliseconds newHold) { hold = newHold; }

private:
    // Counts only a pointer that changed its place: a window appearing or going under a resting
    // pointer (the tip's own, say) brings an enter or a move at the same place.
    void moved(const juce::MouseEvent& event);
    void mouseMove(const juce::MouseEvent& event) override { moved(event); }
    void mouseEnter(const juce::MouseEvent& event) override { moved(event); }
    void mouseDrag(const juce::MouseEvent& event) override { moved(event); }
    void timerCallback() override;

    std::chrono::milliseconds hold { 5000 };
    juce::uint32 lastMovement = 0; // juce::Time::getMillisecondCounter()
    std::optional<juce::Point<int>> lastPlace; // on the screen
    std::unique_ptr<juce::TooltipWindow> tooltips;
    std::vector<juce::Component::SafePointer<juce::Component>> watched;

    JUCE_DECLARE_NON_COPYABLE(TooltipsOnMovement)
};
