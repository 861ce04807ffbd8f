#include "TextFieldScreen.h"

#include "DialogStyles.h"
#include "TypefaceChoice.h"

namespace
{
    constexpr int focusDelayMs = 10;
    constexpr int width = 442;
    constexpr int heightWithProblemLine = 181;
    constexpr int heightWithout = 141;

    // JUCE's own length and character filter, telling what it kept of each edit and whether it
    // refused a character of it.
    class NoticingRestriction : public juce::TextEditor::LengthAndCharacterRestriction
    {
    public:
        using Filtered = std::function<void(const juce::String& kept, bool refusedOne)>;

        NoticingRestriction(int limit, const juce::String& allowed, Filtered filtered)
            : LengthAndCharacterRestriction(limit, allowed), taken(allowed), onFiltered(std::move(filtered))
        {
        }

        juce::String filterNewText(juce::TextEditor& editor, const juce::String& offered) override
        {
            auto kept = LengthAndCharacterRestriction::filterNewText(editor, offered);
            onFiltered(kept, taken.isNotEmpty() && ! offered.containsOnly(taken));
            return kept;
        }

    private:
        const juce::String taken;
        const Filtered onFiltered;
    };
}

TextFieldScreen::TextFieldScreen(Options options)
    : check(std::move(options.check)), maxLength(options.maxLength), refusedNote(options.refusedNote),
      fullNote(options.fullNote), acceptedText(options.initialText), font(DialogStyles::font()),
      okButton(options.goAheadText)
{
    const bool problemLine = options.hasProblemLine;
    setSize(width, problemLine ? heightWithProblemLine : heightWithout);

    addAndMakeVisible(heading);
    DialogStyles::styleHeading(heading, font.withHeight(options.headingHeight));
    heading.setText(options.heading, juce::dontSendNotification);
    heading.setBounds(39, 19, 370, 24);

    addAndMakeVisible(field);
    // A current name in a script the dialog's face lacks (Hebrew, say) is drawn in one that has
    // it; the characters typed into the field are in both.
    DialogStyles::styleField(field, TypefaceChoice::fontFor(font, options.initialText));
    field.addListener(this);
    field.setInputFilter(new NoticingRestriction(options.maxLength, options.allowedCharacters,
                                                 [this](const juce::String& kept, bool refusedOne) { filtered(kept, refusedOne); }),
                         true);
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

void TextFieldScreen::filtered(const juce::String& kept, bool refusedOne)
{
    textAfterRefusal.reset();
    if (! refusedOne)
        return;
    // The text the edit leaves: the selection replaced by what was kept.
    const auto selection = field.getHighlightedRegion();
    textAfterRefusal = field.getText().replaceSection(selection.getStart(), selection.getLength(), kept);
}

void TextFieldScreen::textEditorTextChanged(juce::TextEditor&)
{
    // Told from the field as it is now, however many edits JUCE tells of at once: the refusal
    // holds while the text is the one its edit left.
    juce::StringArray notes;
    if (textAfterRefusal == field.getText() && refusedNote.isNotEmpty())
        notes.add(refusedNote);
    if (maxLength > 0 && field.getTotalNumChars() >= maxLength && fullNote.isNotEmpty())
        notes.add(fullNote);
    problem.setText(notes.joinIntoString("\n"), juce::dontSendNotification); // a reason given before goes too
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
