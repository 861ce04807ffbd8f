/*
 * Asks for a unit's new name in a small modal dialog. OK and Return lead to accept(), Cancel and
 * Escape to cancel(); both end the modal state of the enclosing window, with 1 or 0 as the result.
 * The accepted text stays in newName for whoever opened the dialog. A short one-shot timer puts
 * the keyboard focus in the field once the dialog is on the screen.
 */
#include "NameScreen.h"

#include "ControlStyles.h"
#include "EmbeddedTypefaces.h"
#include "Palette.h"

namespace
{
    constexpr int focusTimer = 0;
    constexpr int focusDelayMs = 10;
}

NameScreen::NameScreen()
{
    // Calls resized() at once, while the child controls are still null, so that method must not
    // use them.
    setSize(442, 141);
    EmbeddedTypefaces::makeRobotoTheDefault();
    // Must exist before the header and the field below, which both dereference it.
    labelFont = std::make_unique<juce::Font>(juce::Font(EmbeddedTypefaces::robotoRegular()).withHeight(19.0f));

    okButton = std::make_unique<juce::TextButton>("OK");
    cancelButton = std::make_unique<juce::TextButton>("Cancel");
    const std::pair<juce::TextButton*, juce::Rectangle<int>> buttons[] = {
        { okButton.get(), { 41, 104, 152, 27 } },
        { cancelButton.get(), { 248, 104, 152, 27 } },
    };
    for (const auto& [button, bounds] : buttons)
    {
        addAndMakeVisible(*button);
        button->addListener(this);
        styleTextButton(*button);
        button->setBounds(bounds);
    }

    newNameHeader = std::make_unique<juce::Label>("newNameHeader", "Rename RVX Unit");
    addAndMakeVisible(*newNameHeader);
    newNameHeader->setFont(*labelFont);
    newNameHeader->setJustificationType(juce::Justification::centredLeft);
    newNameHeader->setColour(juce::Label::backgroundColourId, Palette::background);
    newNameHeader->setColour(juce::Label::textColourId, Palette::white);
    newNameHeader->setWantsKeyboardFocus(false);
    newNameHeader->setBounds(39, 19, 370, 24);

    newNameEdit = std::make_unique<juce::TextEditor>("newNameEdit", 0);
    addAndMakeVisible(*newNameEdit);
    newNameEdit->addListener(this);
    newNameEdit->setFont(*labelFont);
    newNameEdit->setColour(juce::TextEditor::backgroundColourId, Palette::background);
    newNameEdit->setColour(juce::TextEditor::textColourId, Palette::white);
    newNameEdit->setColour(juce::TextEditor::outlineColourId, Palette::background.brighter(0.2f));
    newNameEdit->setColour(juce::TextEditor::focusedOutlineColourId, Palette::background.brighter(0.4f));
    newNameEdit->setColour(juce::TextEditor::highlightColourId, Palette::background.brighter(0.6f));
    newNameEdit->setMultiLine(false);
    newNameEdit->setReturnKeyStartsNewLine(false);
    newNameEdit->setReadOnly(false);
    newNameEdit->setCaretVisible(true);
    newNameEdit->setPopupMenuEnabled(true);
    // Together with the timer's focus grab, this lets the first key typed replace the text already
    // in the field.
    newNameEdit->setSelectAllWhenFocused(true);
    const auto header = newNameHeader->getBounds();
    // Placed from the header, whose bounds must already be set: x is 39 + 4 = 43 and y is 19 + 24
    // + 7 = 50. The right edge, 43 + 357 = 400, lines up with that of Cancel, 248 + 152.
    newNameEdit->setBounds(header.getX() + 4, header.getBottom() + 7, 357, 29);
    newNameEdit->setInputRestrictions(maxNameLength, allowedCharacters);
    newNameEdit->setTooltip("Rename RVX Unit (max " + juce::String(maxNameLength)
                            + " alpha-numeric, underscore, hyphen, period, and space characters only)");

    startTimer(focusTimer, focusDelayMs);
}

NameScreen::~NameScreen()
{
    // The callback uses the name field, so it is stopped before the members are destroyed.
    stopTimer(focusTimer);
}

void NameScreen::paint(juce::Graphics& g)
{
    g.fillAll(Palette::background);
}

void NameScreen::resized()
{
    // The layout is fixed at construction.
}

void NameScreen::timerCallback(int timerID)
{
    // Makes the timer one-shot: if the field is not showing by now, the focus is not tried again.
    stopTimer(timerID);
    if (timerID != focusTimer || ! newNameEdit->isShowing())
        return; // focus can only go to a field on the screen
    newNameEdit->toFront(false);
    newNameEdit->grabKeyboardFocus();
}

void NameScreen::textEditorReturnKeyPressed(juce::TextEditor&)
{
    accept();
}

void NameScreen::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    cancel();
}

void NameScreen::buttonClicked(juce::Button* button)
{
    if (button == okButton.get())
        accept();
    else if (button == cancelButton.get())
        cancel();
}

void NameScreen::accept()
{
    // Stored before the length check, so a refused name stays here even if the operator then
    // cancels. The modal result, not this text, tells whether a name was accepted. An empty field
    // passes the check.
    newName = newNameEdit->getText();
    if (newName.length() > maxNameLength)
        return; // stays open until the operator shortens it
    // The modal state is ended on the top-level window that holds this component, not on the
    // component itself.
    if (auto* window = getTopLevelComponent())
        window->exitModalState(1);
}

void NameScreen::cancel()
{
    if (auto* window = getTopLevelComponent())
        window->exitModalState(0);
}
