#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

// Shows a folder in the desktop's file manager, and tells when none could be started. On Linux
// the desktop's opener (xdg-open) is started and its end is watched from the message loop: an
// opener that cannot be run, or that ends with a failure (no file manager for folders), counts as
// failed. On Windows the shell opens the folder and says at once whether it could.
//
// Message thread only. `failed` runs there, never inside open(), and never after the opener is
// destroyed; an opener still running then is left to run.
class FolderOpener : private juce::Timer
{
public:
    FolderOpener() = default;
    ~FolderOpener() override;

    void open(const juce::File& folder, std::function<void()> failed);

private:
    void timerCallback() override;

    struct Opening
    {
        int process; // the opener's process id; 0 when it could not be started
        std::function<void()> failed;
    };
    std::vector<Opening> openings;

    JUCE_DECLARE_NON_COPYABLE(FolderOpener)
};
