#pragma once

#include "QrCode.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The content of the "Web remote" dialog: whether the web remote is on, its TCP port and the local
// address it listens on; while it listens, the addresses a phone opens (one a line) with a QR code
// of the first; the access code, and a button that makes a new one; a line for a problem, OK and
// Cancel. It keeps nothing itself and asks the network nothing: its owner gives the values and
// what it serves, Return or OK hands the values to `apply`, which checks, saves and applies them;
// a problem it reports shows in the dialog, which stays open, and success ends the dialog window's
// modal state with 1. Escape or Cancel ends it with 0. "New code" asks `newCode` and shows the
// code it then serves, or why there is none.
class WebRemoteScreen : public juce::Component,
                        private juce::TextEditor::Listener
{
public:
    // The settings as the operator types them.
    struct Values
    {
        bool enabled = false;
        juce::String port;
        juce::String bindAddress;
    };
    // What the web remote serves now.
    struct Serving
    {
        juce::StringArray addresses; // the pages to open ("http://A.B.C.D:PORT/"); empty while off
        juce::String groupedCode;    // the access code as shown to people ("1234 5678"); empty: none made yet
    };
    // Empty when the values were saved and applied; otherwise the sentence to show.
    using Apply = std::function<juce::String(const Values&)>;
    // Empty when a new access code was made, saved and applied; otherwise the sentence to show.
    using NewCode = std::function<juce::String()>;

    WebRemoteScreen(const Values& current, std::function<Serving()> serving, Apply apply, NewCode newCode);

    void paint(juce::Graphics& g) override;

    Values getValues() const;
    juce::String getProblem() const { return problem.getText(); }
    juce::String getShownCode() const { return codeValue.getText(); }
    juce::String getShownAddresses() const { return addressesValue.getText(); }
    // The QR code drawn (without its quiet zone); empty when none is.
    const QrCode::Modules& getShownQrCode() const { return qrView.modules; }

    // Return and OK, Escape and Cancel, the "New code" button.
    void accept();
    void cancel();
    void makeNewCode();
    void textEditorReturnKeyPressed(juce::TextEditor&) override { accept(); }
    void textEditorEscapeKeyPressed(juce::TextEditor&) override { cancel(); }

    juce::ToggleButton enabledToggle { "Web remote on" };
    juce::TextEditor portEdit { "portEdit" };
    juce::TextEditor bindEdit { "bindEdit" };
    juce::TextButton newCodeButton { "New code" };

private:
    // Black modules on white with the quiet zone, as large as whole pixels per module allow.
    struct QrView : juce::Component
    {
        void paint(juce::Graphics& g) override;
        QrCode::Modules modules;
    };

    void showServing();

    const std::function<Serving()> serving;
    const Apply apply;
    const NewCode newCode;
    juce::Font font;
    juce::Label heading { "heading", "Web Remote" };
    juce::OwnedArray<juce::Label> captions;
    juce::Label note { "note" };
    juce::Label addressesValue { "addresses" };
    juce::Label codeValue { "code" };
    QrView qrView;
    juce::Label problem { "problem" };
    juce::TextButton okButton { "OK" };
    juce::TextButton cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WebRemoteScreen)
};
