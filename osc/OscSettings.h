#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the show-control interface listens on and whom it obeys and answers. Addresses are
// numeric IPv4 (no name is ever looked up). Off unless enabled.
struct OscSettings
{
    static constexpr int defaultPort = 9000;

    bool enabled = false;
    int port = defaultPort;                  // UDP
    std::string bindAddress = "127.0.0.1";   // 0.0.0.0 listens on every interface
    std::vector<std::string> allowedSenders; // empty: loopback senders only
    std::string feedbackTarget;              // "A.B.C.D:PORT", or empty for none

    // Whether a message from `senderIp` is obeyed.
    bool allows(const std::string& senderIp) const;

    // Empty when every value is usable; else one line saying which is not.
    std::string validate() const;

    // The stored settings under these keys; a missing key keeps its default.
    static constexpr const char* enabledKey = "oscEnabled";
    static constexpr const char* portKey = "oscPort";
    static constexpr const char* bindKey = "oscBind";
    static constexpr const char* allowKey = "oscAllow";
    static constexpr const char* feedbackKey = "oscFeedback";
    static OscSettings fromProperties(const juce::PropertySet& properties);
    void toProperties(juce::PropertySet& properties) const;

    // Applies the program's options over these settings for one run:
    //   --osc-port PORT   turns the interface on, on PORT
    //   --osc-bind ADDR   --osc-allow ADDR[,ADDR...]   --osc-feedback HOST:PORT
    // Empty on success; else one line naming the bad option (the settings are then unchanged).
    std::string applyCommandLine(const juce::StringArray& arguments);
    // Those options as the program's --help lists them.
    static constexpr const char* commandLineHelp =
        "  --osc-port PORT             listen for OSC on this UDP port (turns show control on)\n"
        "  --osc-bind ADDR             the local IPv4 address to listen on (default 127.0.0.1)\n"
        "  --osc-allow ADDR[,ADDR...]  the senders obeyed (default: loopback senders only)\n"
        "  --osc-feedback HOST:PORT    a fixed target (IPv4) for replies and change messages\n";
};

// Parses "A.B.C.D:PORT" into its parts; empty when it is not one.
std::optional<std::pair<std::string, uint16_t>> parseIpv4Endpoint(const std::string& text);
