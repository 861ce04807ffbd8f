/*
 * Supplies the form for the show control settings and hands it to the base screen, which builds
 * the dialog and does the rest.
 */
#include "ShowControlScreen.h"

const ServiceSettingsScreen::Form& ShowControlScreen::form()
{
    // Built once, on the first call, so the returned reference stays valid. The four rows start at
    // 86, 123, 160 and 197, which puts the note at 236 to 272 and the problem line at 274 to 316,
    // clear of the buttons at 344.
    static const Form showControl {
        "Show Control (OSC)",
        "Show control on",
        {
            { "oscPort", "portEdit", "UDP port", "The UDP port OSC messages come to (1 to 65535)" },
            { "oscBind", "bindEdit", "Listen on", "This computer's IPv4 address to listen on; 0.0.0.0 for every interface" },
            { "oscAllow", "allowEdit", "Allowed senders",
              "IPv4 addresses of the senders obeyed, comma separated; empty: this computer only" },
            { "oscFeedback", "feedbackEdit", "Feedback to",
              "A fixed A.B.C.D:PORT for replies and change messages; may be empty" },
        },
        "OK saves these settings and applies them at once; --osc-* options of this run no longer apply.",
        442, 381,  // the dialog
        217,       // the fields' width
        370, 36,   // the note
        2, 370,    // nothing of its own; the problem line
        344,       // the buttons
    };
    return showControl;
}

ShowControlScreen::ShowControlScreen(const ServiceSettingsText& current, Apply applyValues)
    : ServiceSettingsScreen(form(), current, std::move(applyValues))
{
}
