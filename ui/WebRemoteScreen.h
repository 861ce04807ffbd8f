#pragma once

#include "QrCode.h"
#include "ServiceSettingsScreen.h"

#include <functional>

// The content of the "Web remote" dialog: whether the web remote is on, its TCP port and the local
// address it listens on (ServiceSettingsScreen, which says what OK, Return, Cancel and Escape do);
// while it listens, the addresses a phone opens (one a line) with a QR code of the first; the
// access code, and a button that makes a new one. It asks the network nothing: its owner gives
// what it serves. After a refusal it shows what a failed start left served. "New code" asks
// `newCode` and shows the code it then serves, or why there is none.
class WebRemoteScreen : public ServiceSettingsScreen
{
public:
    // Empty when a new access code was made, saved and applied; otherwise the sentence to show.
    using NewCode = std::function<juce::String()>;

    // Its form; the fields' keys are the settings file's (WebSettings).
    static const Form& form();

    WebRemoteScreen(const ServiceSettingsText& current, std::function<WebRemoteServing()> serving, Apply apply,
                    NewCode newCode);

    juce::String getShownCode() const { return codeValue.getText(); }
    juce::String getShownAddresses() const { return addressesValue.getText(); }
    // The QR code drawn (without its quiet zone); empty when none is.
    const QrCode::Modules& getShownQrCode() const { return qrView.modules; }

    // The "New code" button.
    void makeNewCode();

    juce::TextButton newCodeButton { "New code" };

private:
    // Black modules on white with the quiet zone, as large as whole pixels per module allow.
    struct QrView : juce::Component
    {
        void paint(juce::Graphics& g) override;
        QrCode::Modules modules;
    };

    void refused() override { showServing(); } // what a failed start left running
    void showServing();

    const std::function<WebRemoteServing()> serving;
    const NewCode newCode;
    juce::Label addressesValue { "addresses" };
    juce::Label codeValue { "code" };
    QrView qrView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WebRemoteScreen)
};
