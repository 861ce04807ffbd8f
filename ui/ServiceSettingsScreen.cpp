/*
 * Lays out a settings dialog from a form and passes its values to the `apply` callback. The
 * constructor stacks the rows downwards and derives the places of the note, the screen's own parts
 * and the problem line from where the rows end. Values travel from the fields through getValues()
 * to `apply`, whose answer decides whether the window's modal state ends or the reason is shown.
 */
#include "ServiceSettingsScreen.h"

#include "DialogStyles.h"

#include <stdexcept>

ServiceSettingsScreen::ServiceSettingsScreen(const Form& form, const ServiceSettingsText& current, Apply applyValues)
    : font(DialogStyles::font()), apply(std::move(applyValues)), fields(form.fields)
{
    setSize(form.width, form.height);

    addAndMakeVisible(heading);
    heading.setText(form.heading, juce::dontSendNotification);
    DialogStyles::styleHeading(heading, font);
    heading.setBounds(39, 19, 370, 24);

    addAndMakeVisible(enabledToggle);
    enabledToggle.setName(form.toggleText);
    enabledToggle.setButtonText(form.toggleText);
    enabledToggle.setColour(juce::ToggleButton::textColourId, Palette::white);
    enabledToggle.setColour(juce::ToggleButton::tickColourId, Palette::white);
    enabledToggle.setToggleState(current.enabled, juce::dontSendNotification);
    enabledToggle.setBounds(39, 52, 250, 24);

    int y = 86;
    // `y` ends one step below the last row, so a form with more rows pushes the note and the
    // problem line down. The button row and the dialog's height come from the form and have to
    // leave room for that.
    for (const auto& row : fields)
    {
        addCaption(row.caption, y);
        auto* edit = edits.add(std::make_unique<juce::TextEditor>(row.name));
        addAndMakeVisible(*edit);
        DialogStyles::styleField(*edit, font);
        // While a field has the focus it takes Return and Escape itself; as its listener, the
        // screen turns them into accept() and cancel().
        edit->addListener(this);
        edit->setTooltip(row.tooltip);
        edit->setText(current.field(row.key), juce::dontSendNotification);
        edit->setBounds(183, y, form.fieldWidth, 29);
        y += 37;
    }

    addAndMakeVisible(note);
    DialogStyles::styleHeading(note, font.withHeight(14.0f));
    note.setJustificationType(juce::Justification::topLeft);
    note.setColour(juce::Label::textColourId, Palette::lightGrey);
    note.setText(form.note, juce::dontSendNotification);
    note.setBounds(39, y + 2, form.noteWidth, form.noteHeight);
    // Kept for ownPartsTop(), which a derived screen can use once this constructor has run.
    belowNote = note.getBottom();

    addAndMakeVisible(problem);
    DialogStyles::styleMessage(problem, font);
    problem.setBounds(39, belowNote + form.ownPartsHeight, form.problemWidth, 42);

    DialogStyles::placeButtonRow(*this, okButton, cancelButton, form.buttonRowY);
    okButton.onClick = [this] { accept(); };
    cancelButton.onClick = [this] { cancel(); };
}

void ServiceSettingsScreen::addCaption(const juce::String& text, int y)
{
    auto* caption = captions.add(std::make_unique<juce::Label>(juce::String(), text));
    addAndMakeVisible(*caption);
    DialogStyles::styleHeading(*caption, font.withHeight(16.0f));
    caption->setBounds(39, y, 140, 29);
}

void ServiceSettingsScreen::paint(juce::Graphics& g)
{
    g.fillAll(Palette::background);
}

ServiceSettingsText ServiceSettingsScreen::getValues() const
{
    ServiceSettingsText values;
    values.enabled = enabledToggle.getToggleState();
    // Row i of `fields` belongs to editor i, as the constructor adds them in the same loop.
    for (size_t i = 0; i < fields.size(); ++i)
        values.fields[fields[i].key] = edits[static_cast<int>(i)]->getText().trim();
    return values;
}

juce::TextEditor& ServiceSettingsScreen::field(const std::string& key)
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].key == key)
            return *edits[static_cast<int>(i)];
    jassertfalse; // the form has no such field
    // A reference must be returned and there is none to give, so the call ends here in release
    // builds too.
    throw std::logic_error("no field for " + key);
}

void ServiceSettingsScreen::accept()
{
    if (const auto why = apply(getValues()); why.isNotEmpty())
    {
        problem.setText(why, juce::dontSendNotification);
        // Called after the reason is set, so an override finds it in `problem`.
        refused();
        return; // stays open until the operator corrects it or cancels
    }
    if (auto* window = getTopLevelComponent())
        window->exitModalState(1);
}

// Does not call `apply`, so the edited values are dropped with the dialog.
void ServiceSettingsScreen::cancel()
{
    if (auto* window = getTopLevelComponent())
        window->exitModalState(0);
}
