/*
 * Lays out a settings dialog and connects it to its owner through three callbacks, which must all
 * be set. The constructor fills the fields from the given values and then reads the live state
 * through showServing(). accept() hands the typed values to `apply` and either ends the modal
 * state or shows the reason, while makeNewCode() leaves the dialog open whatever the result. Live
 * state is read again after a refused apply and after each request for a code.
 */
#include "WebRemoteScreen.h"

#include "DialogStyles.h"

WebRemoteScreen::WebRemoteScreen(const Values& current, std::function<Serving()> servingNow, Apply applyValues,
                                 NewCode makeCode)
    : serving(std::move(servingNow)), apply(std::move(applyValues)), newCode(std::move(makeCode)),
      font(DialogStyles::font())
{
    setSize(600, 446);

    addAndMakeVisible(heading);
    DialogStyles::styleHeading(heading, font);
    heading.setBounds(39, 19, 370, 24);

    addAndMakeVisible(enabledToggle);
    enabledToggle.setColour(juce::ToggleButton::textColourId, Palette::white);
    enabledToggle.setColour(juce::ToggleButton::tickColourId, Palette::white);
    enabledToggle.setToggleState(current.enabled, juce::dontSendNotification);
    enabledToggle.setBounds(39, 52, 250, 24);

    // The captions array owns each label; the component tree only refers to it.
    const auto addCaption = [this](const char* text, int y) {
        auto* caption = captions.add(std::make_unique<juce::Label>(juce::String(), text));
        addAndMakeVisible(*caption);
        DialogStyles::styleHeading(*caption, font.withHeight(16.0f));
        caption->setBounds(39, y, 140, 29);
    };

    // These references are used only inside the constructor, so `current` need not outlive it.
    struct Field
    {
        juce::TextEditor& edit;
        const char* caption;
        const char* tooltip;
        const juce::String& value;
    };
    const Field fields[] {
        { portEdit, "TCP port", "The TCP port the page is served on (1 to 65535)", current.port },
        { bindEdit, "Listen on", "This computer's IPv4 address to listen on; 0.0.0.0 for every interface",
          current.bindAddress },
    };
    // `y` is the running top edge of the rows. The fields sit at 86 and 123, the note at 162, the
    // addresses at 238, the code at 312 and the problem line at 349. That line ends at 391, above
    // the button row at 404, so a taller row must be checked against the buttons and the fixed
    // height of 446.
    int y = 86;
    for (const auto& field : fields)
    {
        addCaption(field.caption, y);
        addAndMakeVisible(field.edit);
        DialogStyles::styleField(field.edit, font);
        // Brings Return and Escape typed in a field to accept() and cancel().
        field.edit.addListener(this);
        field.edit.setTooltip(field.tooltip);
        field.edit.setText(field.value, juce::dontSendNotification);
        field.edit.setBounds(183, y, 180, 29);
        y += 37;
    }

    addAndMakeVisible(note);
    DialogStyles::styleHeading(note, font.withHeight(14.0f));
    note.setJustificationType(juce::Justification::topLeft);
    note.setColour(juce::Label::textColourId, Palette::lightGrey);
    note.setText("127.0.0.1: this computer only. 0.0.0.0 makes the web remote reachable from the show network, "
                 "where its traffic is not encrypted. OK saves and applies at once; --web-* options of this run "
                 "no longer apply.",
                 juce::dontSendNotification);
    note.setBounds(39, y + 2, 361, 70);
    y += 78;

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
    y += 37;

    addAndMakeVisible(problem);
    DialogStyles::styleMessage(problem, font);
    problem.setBounds(39, y, 530, 42);

    // Added hidden, since showServing() decides whether there is a code to show. It starts at x
    // 420, which is why the note beside it ends at 400.
    addChildComponent(qrView);
    qrView.setBounds(420, 40, 150, 150);

    DialogStyles::placeButtonRow(*this, okButton, cancelButton, 404);
    okButton.onClick = [this] { accept(); };
    cancelButton.onClick = [this] { cancel(); };

    // Comes last because it fills the labels and the QR view set up above.
    showServing();
}

void WebRemoteScreen::paint(juce::Graphics& g)
{
    g.fillAll(Palette::background);
}

void WebRemoteScreen::showServing()
{
    // Asked once per refresh, so the addresses, the code and the QR picture describe the same
    // moment.
    const auto now = serving();
    addressesValue.setText(now.addresses.isEmpty() ? juce::String("(the web remote is off)") : now.addresses.joinIntoString("\n"),
                           juce::dontSendNotification);
    codeValue.setText(now.groupedCode.isEmpty() ? juce::String("(none yet)") : now.groupedCode, juce::dontSendNotification);
    qrView.modules = now.addresses.isEmpty() ? QrCode::Modules() : QrCode::encode(now.addresses[0].toStdString());
    // Visibility follows the modules and not the addresses, so an empty result from the encoder
    // hides the view too.
    qrView.setVisible(! qrView.modules.empty());
    qrView.repaint();
}

WebRemoteScreen::Values WebRemoteScreen::getValues() const
{
    // The port stays text, so a bad number reaches `apply` as typed, apart from outer spaces: "
    // 8080 " becomes "8080".
    return { enabledToggle.getToggleState(), portEdit.getText().trim(), bindEdit.getText().trim() };
}

void WebRemoteScreen::accept()
{
    if (const auto why = apply(getValues()); why.isNotEmpty())
    {
        problem.setText(why, juce::dontSendNotification);
        showServing(); // what a failed start left running
        return; // stays open until the operator corrects it or cancels
    }
    if (auto* window = getTopLevelComponent())
        window->exitModalState(1);
}

void WebRemoteScreen::cancel()
{
    // Drops only the typed values. A code requested earlier went to `newCode` at once and is not
    // undone here.
    if (auto* window = getTopLevelComponent())
        window->exitModalState(0);
}

void WebRemoteScreen::makeNewCode()
{
    // An empty answer also clears an older problem. The request must precede showServing(), which
    // then reads the resulting code.
    problem.setText(newCode(), juce::dontSendNotification);
    showServing();
}

void WebRemoteScreen::QrView::paint(juce::Graphics& g)
{
    // Phone cameras want dark on light with the quiet zone around, in whole pixels per module.
    g.fillAll(juce::Colours::white);
    const auto size = static_cast<int>(modules.size());
    // Integer division keeps modules whole, and the remainder widens the margin. If the quiet zone
    // is 4, a 29-module code in 150 pixels gets 150 / 37 = 4 pixels per module and starts at (150
    // - 116) / 2 = 17. The lower limit of 1 keeps modules from vanishing in a small view.
    const auto modulePixels = juce::jmax(1, juce::jmin(getWidth(), getHeight()) / (size + 2 * QrCode::quietZone));
    const auto origin = (juce::jmin(getWidth(), getHeight()) - size * modulePixels) / 2;
    g.setColour(juce::Colours::black);
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column)
            if (modules[static_cast<size_t>(row)][static_cast<size_t>(column)])
                g.fillRect(origin + column * modulePixels, origin + row * modulePixels, modulePixels, modulePixels);
}
