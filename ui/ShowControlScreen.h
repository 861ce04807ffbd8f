#pragma once

#include "ServiceSettingsScreen.h"

// The content of the "Show control (OSC)" dialog: whether show control is on, the UDP port, the
// local address it listens on, the senders it obeys (a comma list) and the fixed feedback target,
// with a line for a problem, OK and Cancel (ServiceSettingsScreen, which says what each does).
class ShowControlScreen : public ServiceSettingsScreen
{
public:
    // Its form; the fields' keys are the settings file's (OscSettings).
    static const Form& form();

    ShowControlScreen(const ServiceSettingsText& current, Apply apply);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ShowControlScreen)
};
