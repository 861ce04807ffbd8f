/*
 * Lays out the address dialog and turns the operator's choice into the result of the surrounding
 * modal window. The constructor wires the buttons to accept() and cancel() and starts a short
 * timer that moves the keyboard focus into the field.
 */
#include "AddressScreen.h"

#include "DialogStyles.h"

namespace
{
    constexpr int focusDelayMs = 10;
}

AddressScreen::AddressScreen(Check addressCheck)
    : check(std::move(addressCheck)), font(DialogStyles::font())
{
    setSize(442, 181);

    addAndMakeVisible(heading);
    DialogStyles::styleHeading(heading, font);
    heading.setBounds(39, 19, 370, 24);

    addAndMakeVisible(addressEdit);
    DialogStyles::styleField(addressEdit, font);
    addressEdit.addListener(this);
    // Limits the length to 40 characters but not which characters; judging the text is left to
    // `check`.
    addressEdit.setInputRestrictions(40);
    addressEdit.setTooltip("The unit's IPv4 address, for a unit on another network than this computer's");
    addressEdit.setBounds(43, 50, 357, 29);

    addAndMakeVisible(problem);
    DialogStyles::styleMessage(problem, font);
    problem.setBounds(39, 84, 370, 42);

    DialogStyles::placeButtonRow(*this, okButton, cancelButton, 144);
    okButton.onClick = [this] { accept(); };
    cancelButton.onClick = [this] { cancel(); };

    // The field can take the focus only once the dialog is on the screen.
    startTimer(focusDelayMs);
}

AddressScreen::~AddressScreen()
{
    stopTimer();
}

void AddressScreen::paint(juce::Graphics& g)
{
    g.fillAll(Palette::background);
}

void AddressScreen::timerCallback()
{
    // A juce::Timer repeats until stopped, so this makes it fire once. If the field is not showing
    // by then, the focus is not tried again.
    stopTimer();
    if (addressEdit.isShowing())
        addressEdit.grabKeyboardFocus();
}

void AddressScreen::accept()
{
    if (const auto why = check(getAddress().toStdString()); ! why.empty())
    {
        problem.setText(why, juce::dontSendNotification);
        return; // stays open until the operator corrects it or cancels
    }
    if (auto* window = getTopLevelComponent())
        window->exitModalState(1);
}

void AddressScreen::cancel()
{
    if (auto* window = getTopLevelComponent())
        window->exitModalState(0);
}
