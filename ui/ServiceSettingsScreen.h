#pragma once

#include "settings/ServiceSettingsText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

// The content of a network service's settings dialog (show control, the web remote), built from
// its form: a heading, whether the service is on, one captioned one-line field per row of the
// form's table, a note, room for the screen's own parts, a line for a problem, OK and Cancel. It
// keeps nothing itself: Return or OK hands the values to `apply`, which checks, saves and applies
// them; a problem it reports shows in the dialog, which stays open, and success ends the dialog
// window's modal state with 1. Escape or Cancel ends it with 0.
//
// The screens built on it, with their forms, are ShowControlScreen and WebRemoteScreen.
class ServiceSettingsScreen : public juce::Component,
                              private juce::TextEditor::Listener
{
public:
    // One row of the form: the settings file's key of the value the field edits (its text in
    // ServiceSettingsText), the field's component name, its caption and tooltip.
    struct Field
    {
        std::string key;
        juce::String name;
        juce::String caption;
        juce::String tooltip;
    };

    // The form and where its parts go: the heading and the toggle at the top, the rows from
    // y 86 on, 37 apart, then the note; `ownPartsHeight` below the note is the screen's own, and
    // the problem line follows.
    struct Form
    {
        juce::String heading;
        juce::String toggleText;
        std::vector<Field> fields;
        juce::String note;
        int width = 0;
        int height = 0;
        int fieldWidth = 0;
        int noteWidth = 0;
        int noteHeight = 0;
        int ownPartsHeight = 0;
        int problemWidth = 0;
        int buttonRowY = 0;
    };

    // Empty when the values were saved and applied; otherwise the sentence to show.
    using Apply = std::function<juce::String(const ServiceSettingsText&)>;

    ServiceSettingsScreen(const Form& form, const ServiceSettingsText& current, Apply apply);

    void paint(juce::Graphics& g) override;

    // The toggle and every field of the form, trimmed.
    ServiceSettingsText getValues() const;
    juce::String getProblem() const { return problem.getText(); }
    // The field of the form's row for `key`; the form has one (a programming error otherwise).
    juce::TextEditor& field(const std::string& key);

    // Return and OK, Escape and Cancel.
    void accept();
    void cancel();
    void textEditorReturnKeyPressed(juce::TextEditor&) override { accept(); }
    void textEditorEscapeKeyPressed(juce::TextEditor&) override { cancel(); }

    juce::ToggleButton enabledToggle;

protected:
    // The top of the room for the screen's own parts, below the note.
    int ownPartsTop() const { return belowNote; }
    // A caption in the form's style at the left, at `y`.
    void addCaption(const juce::String& text, int y);
    // After `apply` refused: its reason is shown.
    virtual void refused() {}

    juce::Font font;
    juce::Label problem { "problem" };

private:
    const Apply apply;
    const std::vector<Field> fields;
    juce::Label heading { "heading" };
    juce::OwnedArray<juce::Label> captions;
    juce::OwnedArray<juce::TextEditor> edits; // one per row of `fields`, in its order
    juce::Label note { "note" };
    int belowNote = 0;
    juce::TextButton okButton { "OK" };
    juce::TextButton cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ServiceSettingsScreen)
};
