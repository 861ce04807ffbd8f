/*
 * Turns the web remote's settings into stored properties and back, lets command line options
 * override them, and makes, checks and formats the access code. Reading checks nothing, so
 * out-of-range values get as far as validate(), which reports the first one it finds. A code that
 * a person typed goes through normaliseCode() before it can pass isAccessCode().
 */
#include "WebSettings.h"

#include "base/ServiceOptions.h"
#include "protocol/DeviceIdentity.h"

#include <random>

bool WebSettings::isAccessCode(const std::string& code)
{
    return code.size() == accessCodeDigits && code.find_first_not_of("0123456789") == std::string::npos;
}

// Ignores `enabled`: settings that are off but have no code yet still fail here.
std::string WebSettings::validate() const
{
    if (port < 1 || port > 65535)
        return "Web remote port " + std::to_string(port) + " is not a port from 1 to 65535";
    if (! isCanonicalIpv4(bindAddress))
        return "Web remote bind address '" + bindAddress + "' is not an IPv4 address";
    if (! isAccessCode(accessCode))
        return "Web remote access code is not " + std::to_string(accessCodeDigits) + " digits";
    return {};
}

WebSettings WebSettings::fromProperties(const juce::PropertySet& properties)
{
    WebSettings settings;
    settings.enabled = properties.getBoolValue(enabledKey, settings.enabled);
    settings.port = properties.getIntValue(portKey, settings.port);
    settings.bindAddress = properties.getValue(bindKey, settings.bindAddress).toStdString();
    // With no fallback given, a missing key leaves the code empty, which isAccessCode() rejects.
    settings.accessCode = properties.getValue(accessCodeKey).toStdString();
    return settings;
}

void WebSettings::toProperties(juce::PropertySet& properties) const
{
    properties.setValue(enabledKey, enabled);
    properties.setValue(portKey, port);
    properties.setValue(bindKey, juce::String(bindAddress));
    properties.setValue(accessCodeKey, juce::String(accessCode));
}

std::string WebSettings::applyCommandLine(const juce::StringArray& arguments)
{
    // The handlers write to a copy, so a good --web-port followed by a bad --web-bind changes
    // nothing.
    WebSettings changed = *this;
    const auto problem = ServiceOptions::apply(arguments, "--web-", {
        { "--web-port", [&changed](const std::string& value) -> std::string {
             const auto number = parsePortNumber(value);
             if (! number)
                 return "--web-port '" + value + "' is not a port from 1 to 65535";
             // --web-bind has no such line: an address alone leaves the web remote on or off as it
             // was.
             changed.enabled = true;
             changed.port = *number;
             return {};
         } },
        { "--web-bind", [&changed](const std::string& value) -> std::string {
             if (! isCanonicalIpv4(value))
                 return "--web-bind '" + value + "' is not an IPv4 address";
             changed.bindAddress = value;
             return {};
         } },
    });
    if (problem.empty())
        *this = changed;
    return problem;
}

std::string WebSettings::makeAccessCode()
{
    std::random_device source;
    std::uniform_int_distribution<int> digit(0, 9);
    std::string code;
    // Built as text, digit by digit, so leading zeros count: "00420042" is a full code.
    while (code.size() < accessCodeDigits)
        code += static_cast<char>('0' + digit(source));
    return code;
}

// Other characters stay, so "1234-567a" becomes "1234567a" and still fails isAccessCode().
std::string WebSettings::normaliseCode(const std::string& typed)
{
    std::string code;
    for (const char c : typed)
        if (c != ' ' && c != '-')
            code += c;
    return code;
}

std::string WebSettings::groupedCode(const std::string& code)
{
    return code.size() == accessCodeDigits ? code.substr(0, 4) + " " + code.substr(4) : code;
}
