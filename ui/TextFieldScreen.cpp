/*
 * Builds a one-field dialog from its options and lets it end with 1 only when the text passes the
 * check. Typing is limited by the field's restrictions, while the check judges the whole text in
 * `accept()`, including an initial text that was never typed.
 */
#include "TextFieldScreen.h"

#include "DialogStyles.h"

namespace
{
    constexpr int focusDelayMs = 10;
    constexpr int width = 442;
    constexpr int heightWithProblemLine = 181;
    constexpr int heightWithout = 141;
}

TextFieldScreen::TextFieldScreen(Options options)
    : check(std::move(options.check)), acceptedText(options.initialText), font(DialogStyles::font()),
      okButton(options.goAheadText)
{
    const bool problemLine = options.hasProblemLine;
    // Without the problem line the dialog is 40 shorter (141 for 181), and the button row moves up
    // by the same 40 (104 for 144).
    setSize(width, problemLine ? heightWithProblemLine : heightWithout);

    addAndMakeVisible(heading);
    DialogStyles::styleHeading(heading, font.withHeight(options.headingHeight));
    heading.setText(options.heading, juce::dontSendNotification);
    heading.setBounds(39, 19, 370, 24);

    addAndMakeVisible(field);
    DialogStyles::styleField(field, font);
    field.addListener(this);
    field.setInputRestrictions(options.maxLength, options.allowedCharacters);
    field.setTooltip(options.tooltip);
    field.setText(options.initialText, juce::dontSendNotification);
    field.setBounds(43, 50, 357, 29);

    addChildComponent(problem);
    problem.setVisible(problemLine);
    DialogStyles::styleMessage(problem, font);
    problem.setBounds(39, 84, 370, 42);

    DialogStyles::placeButtonRow(*this, okButton, cancelButton, problemLine ? 144 : 104);
    okButton.onClick = [this] { accept(); };
    cancelButton.onClick = [this] { cancel(); };

    // The field can take the focus only once the dialog is on the screen.
    startTimer(focusDelayMs);
}

TextFieldScreen::~TextFieldScreen()
{
    // The Timer base outlives the members during destruction, so it is stopped before they go.
    stopTimer();
}

void TextFieldScreen::paint(juce::Graphics& g)
{
    g.fillAll(Palette::background);
}

void TextFieldScreen::timerCallback()
{
    // One shot: the focus is not taken again later.
    stopTimer();
    if (! field.isShowing())
        return;
    field.toFront(false);
    field.grabKeyboardFocus();
}

void TextFieldScreen::accept()
{
    const auto text = getText();
    // A screen without a rule accepts any text, an empty one included.
    if (const auto why = check ? check(text) : juce::String(); why.isNotEmpty())
    {
        problem.setText(why, juce::dontSendNotification);
        return; // stays open until the operator corrects it or cancels
    }
    // Set only past the check, so a refused or cancelled text leaves the earlier one in place.
    acceptedText = text;
    if (auto* window = getTopLevelComponent())
        window->exitModalState(1);
}

void TextFieldScreen::cancel()
{
    if (auto* window = getTopLevelComponent())
        window->exitModalState(0);
}
