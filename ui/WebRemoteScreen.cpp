/*
 * Extends the common service settings form with three read-only views: the addresses served, the
 * access code and a QR code. The constructor hands the form to the base class, places its own rows
 * below the base's and then fills them through showServing. That method asks `serving` for the
 * present state each time and alone fills the three views, so whatever changes the state has to
 * call it afterwards. QrView paints the modules it was last given.
 */
#include "WebRemoteScreen.h"

#include "DialogStyles.h"

const ServiceSettingsScreen::Form& WebRemoteScreen::form()
{
    // Built on the first call and kept for the run, so the returned reference stays valid. The
    // values are matched to the form's members by position, so their order matters.
    static const Form webRemote {
        "Web Remote",
        "Web remote on",
        {
            { "webPort", "portEdit", "TCP port", "The TCP port the page is served on (1 to 65535)" },
            { "webBind", "bindEdit", "Listen on", "This computer's IPv4 address to listen on; 0.0.0.0 for every interface" },
        },
        "127.0.0.1: this computer only. 0.0.0.0 makes the web remote reachable from the show network, "
        "where its traffic is not encrypted. OK saves and applies at once; --web-* options of this run "
        "no longer apply.",
        600, 446,  // the dialog
        180,       // the fields' width
        361, 70,   // the note
        117, 530,  // the addresses and the code; the problem line
        404,       // the buttons
    };
    return webRemote;
}

// form() is static, so it can be passed to the base before this class's own members exist.
WebRemoteScreen::WebRemoteScreen(const ServiceSettingsText& current, std::function<WebRemoteServing()> servingNow,
                                 Apply applyValues, NewCode makeCode)
    : ServiceSettingsScreen(form(), current, std::move(applyValues)), serving(std::move(servingNow)),
      newCode(std::move(makeCode))
{
    // `y` runs down from where the base's own parts end: the 66 pixel address box plus a gap of 8
    // makes the step of 74.
    int y = ownPartsTop() + 6;
    addCaption("Open", y);
    addAndMakeVisible(addressesValue);
    DialogStyles::styleHeading(addressesValue, font.withHeight(16.0f));
    addressesValue.setJustificationType(juce::Justification::topLeft);
    addressesValue.setBorderSize({ 6, 5, 1, 5 });
    addressesValue.setBounds(183, y, 390, 66);
    y += 74;

    addCaption("Access code", y);
    addAndMakeVisible(codeValue);
    DialogStyles::styleHeading(codeValue, font);
    codeValue.setBounds(183, y, 120, 29);
    addAndMakeVisible(newCodeButton);
    styleTextButton(newCodeButton);
    newCodeButton.setTooltip("Makes a new access code: every open page asks for it again");
    newCodeButton.setBounds(310, y + 1, 110, 27);
    newCodeButton.onClick = [this] { makeNewCode(); };

    // Added without being made visible; showServing decides whether there is a code to show.
    addChildComponent(qrView);
    qrView.setBounds(420, 40, 150, 150);

    // Calls `serving` during construction, so it must be callable by then.
    showServing();
}

void WebRemoteScreen::showServing()
{
    // One snapshot feeds all three views, so they agree with each other.
    const auto now = serving();
    addressesValue.setText(now.addresses.isEmpty() ? juce::String("(the web remote is off)") : now.addresses.joinIntoString("\n"),
                           juce::dontSendNotification);
    codeValue.setText(now.groupedCode.isEmpty() ? juce::String("(none yet)") : now.groupedCode, juce::dontSendNotification);
    // Tests for an empty list before taking the first address. No modules means the view is
    // hidden.
    qrView.modules = now.addresses.isEmpty() ? QrCode::Modules() : QrCode::encode(now.addresses[0].toStdString());
    qrView.setVisible(! qrView.modules.empty());
    qrView.repaint();
}

void WebRemoteScreen::makeNewCode()
{
    // An empty answer also clears an earlier problem. The views are refreshed after success and
    // failure alike, so they show the code then in force.
    problem.setText(newCode(), juce::dontSendNotification);
    showServing();
}

void WebRemoteScreen::QrView::paint(juce::Graphics& g)
{
    // Phone cameras want dark on light with the quiet zone around, in whole pixels per module.
    g.fillAll(juce::Colours::white);
    const auto size = static_cast<int>(modules.size());
    // Whole-number division keeps the modules square. With 150 pixels, 25 modules and a quiet zone
    // of 4, 150 / 33 gives 4 pixels per module and an origin of (150 - 100) / 2 = 25. The minimum
    // of 1 keeps a large code from shrinking to nothing.
    const auto modulePixels = juce::jmax(1, juce::jmin(getWidth(), getHeight()) / (size + 2 * QrCode::quietZone));
    const auto origin = (juce::jmin(getWidth(), getHeight()) - size * modulePixels) / 2;
    g.setColour(juce::Colours::black);
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column)
            if (modules[static_cast<size_t>(row)][static_cast<size_t>(column)])
                g.fillRect(origin + column * modulePixels, origin + row * modulePixels, modulePixels, modulePixels);
}
