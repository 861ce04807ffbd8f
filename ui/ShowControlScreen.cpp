/*
 * Lays out the show control settings, hands them as typed to the `apply` callback, and closes only
 * when that reports no problem. The constructor fills the fields from the current values; after
 * that the controls themselves hold the state, and `getValues()` reads it back from them. Return
 * in a field and the OK button both lead to `accept()`, Escape in a field and Cancel to
 * `cancel()`, which applies nothing.
 */
#include "ShowControlScreen.h"

#include "DialogStyles.h"

ShowControlScreen::ShowControlScreen(const Values& current, Apply applyValues)
    : apply(std::move(applyValues)), font(DialogStyles::font())
{
    setSize(442, 381);

    addAndMakeVisible(heading);
    DialogStyles::styleHeading(heading, font);
    heading.setBounds(39, 19, 370, 24);

    addAndMakeVisible(enabledToggle);
    enabledToggle.setColour(juce::ToggleButton::textColourId, Palette::white);
    enabledToggle.setColour(juce::ToggleButton::tickColourId, Palette::white);
    enabledToggle.setToggleState(current.enabled, juce::dontSendNotification);
    enabledToggle.setBounds(39, 52, 250, 24);

    // Holds references to the editors and to `current`, so it is good only while the constructor
    // runs.
    struct Field
    {
        juce::TextEditor& edit;
        const char* caption;
        const char* tooltip;
        const juce::String& value;
    };
    const Field fields[] {
        { portEdit, "UDP port", "The UDP port OSC messages come to (1 to 65535)", current.port },
        { bindEdit, "Listen on", "This computer's IPv4 address to listen on; 0.0.0.0 for every interface",
          current.bindAddress },
        { allowEdit, "Allowed senders", "IPv4 addresses of the senders obeyed, comma separated; empty: this computer only",
          current.allowedSenders },
        { feedbackEdit, "Feedback to", "A fixed A.B.C.D:PORT for replies and change messages; may be empty",
          current.feedbackTarget },
    };
    // The rows start at 86 and are 37 apart: 86, 123, 160 and 197. The loop leaves `y` at 234,
    // which puts the note at 236 and the problem line at 274, ending at 316, above the buttons at
    // 344. Another row moves both texts down by 37, but not the buttons or the dialog's height.
    int y = 86;
    for (const auto& field : fields)
    {
        // `captions` owns the label; addAndMakeVisible only makes it a child and does not keep it
        // alive.
        auto* caption = captions.add(std::make_unique<juce::Label>(juce::String(), field.caption));
        addAndMakeVisible(*caption);
        DialogStyles::styleHeading(*caption, font.withHeight(16.0f));
        caption->setBounds(39, y, 140, 29);

        addAndMakeVisible(field.edit);
        DialogStyles::styleField(field.edit, font);
        field.edit.addListener(this);
        field.edit.setTooltip(field.tooltip);
        field.edit.setText(field.value, juce::dontSendNotification);
        field.edit.setBounds(183, y, 217, 29);
        y += 37;
    }

    addAndMakeVisible(note);
    DialogStyles::styleHeading(note, font.withHeight(14.0f));
    note.setJustificationType(juce::Justification::topLeft);
    note.setColour(juce::Label::textColourId, Palette::lightGrey);
    note.setText("OK saves these settings and applies them at once; --osc-* options of this run no longer apply.",
                 juce::dontSendNotification);
    note.setBounds(39, y + 2, 370, 36);

    addAndMakeVisible(problem);
    DialogStyles::styleMessage(problem, font);
    problem.setBounds(39, y + 40, 370, 42);

    DialogStyles::placeButtonRow(*this, okButton, cancelButton, 344);
    okButton.onClick = [this] { accept(); };
    cancelButton.onClick = [this] { cancel(); };
}

void ShowControlScreen::paint(juce::Graphics& g)
{
    g.fillAll(Palette::background);
}

ShowControlScreen::Values ShowControlScreen::getValues() const
{
    // Only the outer spaces are removed. The port stays text, and judging it is left to `apply`.
    return { enabledToggle.getToggleState(), portEdit.getText().trim(), bindEdit.getText().trim(),
             allowEdit.getText().trim(), feedbackEdit.getText().trim() };
}

void ShowControlScreen::accept()
{
    // Applied before the window closes, so that a refusal can still be shown with the operator's
    // input in place.
    if (const auto why = apply(getValues()); why.isNotEmpty())
    {
        problem.setText(why, juce::dontSendNotification);
        return; // stays open until the operator corrects it or cancels
    }
    if (auto* window = getTopLevelComponent())
        window->exitModalState(1);
}

void ShowControlScreen::cancel()
{
    if (auto* window = getTopLevelComponent())
        window->exitModalState(0);
}
