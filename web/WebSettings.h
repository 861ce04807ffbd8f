#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Where the web remote listens and the code it asks for. Off unless enabled; on 127.0.0.1 unless
// told otherwise, so that turning it on does not by itself open it to the show network.
struct WebSettings
{
    static constexpr int defaultPort = 8088;
    static constexpr size_t accessCodeDigits = 8;

    bool enabled = false;
    int port = defaultPort;                // TCP
    std::string bindAddress = "127.0.0.1"; // 0.0.0.0 listens on every interface
    std::string accessCode;                // accessCodeDigits decimal digits; empty: none made yet

    // Empty when every value is usable; else one line saying which is not.
    std::string validate() const;

    // The stored settings under these keys; a missing key keeps its default.
    static constexpr const char* enabledKey = "webEnabled";
    static constexpr const char* portKey = "webPort";
    static constexpr const char* bindKey = "webBind";
    static constexpr const char* accessCodeKey = "webAccessCode";
    static WebSettings fromProperties(const juce::PropertySet& properties);
    void toProperties(juce::PropertySet& properties) const;

    // Applies the program's options over these settings for one run:
    //   --web-port PORT   turns the web remote on, on PORT
    //   --web-bind ADDR   the IPv4 address to listen on
    // Empty on success; else one line naming the bad option (the settings are then unchanged).
    std::string applyCommandLine(const juce::StringArray& arguments);
    // Those options as the program's --help lists them.
    static constexpr const char* commandLineHelp =
        "  --web-port PORT             serve the web remote on this TCP port (turns it on)\n"
        "  --web-bind ADDR             the local IPv4 address to listen on (default 127.0.0.1)\n";

    // Whether `code` is accessCodeDigits decimal digits.
    static bool isAccessCode(const std::string& code);
    // A new random code of accessCodeDigits digits, from the system's random source.
    static std::string makeAccessCode();
    // `typed` without its spaces and dashes, as people write a code in groups.
    static std::string normaliseCode(const std::string& typed);
    // "1234 5678": the code as shown to people.
    static std::string groupedCode(const std::string& code);
};
